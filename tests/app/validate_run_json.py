#!/usr/bin/env python3
"""Checks quor --json documents against the run document's schema.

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
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
