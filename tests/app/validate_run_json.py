#!/usr/bin/env python3
"""Checks quor --json documents against the run document's schema, and
the references of its tables to their column sets.

usage: validate_run_json.py SCHEMA DOCUMENT...
Prints every violation (document, place, message); exit status 0 when every
document is valid, 1 when one is not, 3 when the validator is not installed
(the Debian package python3-jsonschema, which tools/setup.sh installs for
the tests)."""
import json
import sys

try:
    import jsonschema
except ImportError:
    print("validate_run_json: the Python module jsonschema is not installed (python3-jsonschema)", file=sys.stderr)
    sys.exit(3)


def column_reference_errors(document):
    """The rules of table column sets that a schema cannot state: each
    columns_id is given its columns once, by the first table that names it,
    ids are new in the order 0, 1, 2, ...; a table without columns names an
    id given before it; and every row of a table has a cell for each of its
    columns."""
    errors = []
    sets = {}
    for s, step in enumerate(document.get("steps", [])):
        for o, output in enumerate(step.get("outputs", [])):
            if output.get("kind") != "table":
                continue
            place = f"steps/{s}/outputs/{o}"
            set_id = output.get("columns_id")
            columns = output.get("columns")
            if columns is not None and set_id is not None:
                if set_id in sets:
                    errors.append((place, f"columns_id {set_id} is given its columns a second time"))
                elif set_id != len(sets):
                    errors.append((place, f"columns_id {set_id} is new but the next id is {len(sets)}"))
                sets[set_id] = columns
            elif columns is None:
                if set_id not in sets:
                    errors.append((place, f"columns_id {set_id} names no earlier table's columns"))
                    continue
                columns = sets[set_id]
            for r, row in enumerate(output.get("rows", [])):
                if len(row) != len(columns):
                    errors.append((f"{place}/rows/{r}", f"{len(row)} cells for {len(columns)} columns"))
    return errors


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    bad = 0
    for name in argv[2:]:
        with open(name, encoding="utf-8") as f:
            document = json.load(f)
        for error in sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path)):
            bad += 1
            place = "/".join(str(p) for p in error.absolute_path)
            print(f"{name}: /{place}: {error.message[:300]}")
        for place, message in column_reference_errors(document):
            bad += 1
            print(f"{name}: /{place}: {message}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
