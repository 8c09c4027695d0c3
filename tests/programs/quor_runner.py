#!/usr/bin/env python3
"""Runs quor programs and checks what a user reads against expected files.

    quor_runner.py check QUOR PROGRAM.qor     checks PROGRAM.expected
    quor_runner.py fill PROGRAM.expected      fills the values from R (needs Rscript)

The module is shared with the document tests (tests/docs), which run the
bundled examples through run_quor() and read their listings.

An expected file is read line by line; "#" starts a comment line, blank lines
are skipped. Each line is a statement:

    R: CODE                        R code the fill run evaluates first (data
                                   loading, helper functions); the check
                                   ignores it
    steps N                        the run has N steps
    status N                       quor's exit status
    rc STEP CODE                   the step's return code
    log STEP SEVERITY "TEXT"       the step's log holds an entry of that
                                   severity with exactly that text, where
                                   $DIR stands for the program's folder and
                                   \n for a line end (an entry of lines)
    nolog STEP SEVERITY ["TEXT"]   the step's log holds no entry of that severity
                                   (with that text, when one is given)
    tables STEP NAME...            the step's tables by name, in output order
                                   (a name once per instance)
    by STEP TABLE INSTANCE NAME=FORMATTED...
                                   the BY group of a table instance
    rows STEP TABLE INSTANCE N     the instance has N rows
    cell STEP TABLE INSTANCE ROW COLUMN VALUE [~BOUND] [= R EXPRESSION]
                                   one cell: a number compared at a relative
                                   1e-11 (or at BOUND, relative, or absolute
                                   when written ~Xabs), "text" compared
                                   exactly, or null for a missing value;
                                   INSTANCE and ROW count from 1; COLUMN is
                                   the column's name
    listing "LINE"                 the listing holds LINE (blanks at both ends
                                   ignored), after the line matched by the
                                   listing statement before

The fill run replaces the VALUE of every cell line that has "= EXPRESSION"
by the value R gives for it, to 17 significant digits, and keeps everything
else as it stands. The check needs no R: the file holds the values.
"""

import json
import os
import subprocess
import sys
import tempfile

# Relative. quor and R agree to about 1e-14 on the corpus; 1e-11 makes sure
# that a change of one unit in the 10th significant digit of any value
# (a relative change of at least 1e-10, for a value beginning with 9) fails.
DEFAULT_BOUND = "1e-11"


class Run:
    """One quor run: exit status, listing (standard output), log (standard
    error) and the --json document (None when none was written)."""

    def __init__(self, status, listing, log, document):
        self.status = status
        self.listing = listing
        self.log = log
        self.document = document


def run_quor(quor, program, cwd=None, graphics="off", extra=()):
    """Runs quor on program with --json, in cwd; graphics None leaves quor's
    own setting (on), as a user runs it."""
    with tempfile.TemporaryDirectory(prefix="quor_runner_") as tmp:
        json_path = os.path.join(tmp, "run.json")
        command = [quor, "--json", json_path, *extra, program]
        if graphics:
            command[1:1] = ["--graphics", graphics]
        done = subprocess.run(command, cwd=cwd, capture_output=True, timeout=600)
        document = None
        if os.path.exists(json_path):
            with open(json_path, encoding="utf-8") as f:
                document = json.load(f)
        return Run(done.returncode, done.stdout.decode("utf-8", "replace"),
                   done.stderr.decode("utf-8", "replace"), document)


# ---------------------------------------------------------------------------
# Reading the --json document. Every look-up of a table's cell by its column
# name goes through column_index(), so that a change of the document's
# layout of columns is followed there alone.
# ---------------------------------------------------------------------------

def table_columns(document, table):
    """The column descriptions of a table. A table of a run document gives
    them itself when it is the first with those columns, under its
    "columns_id"; a later one names that id in their place."""
    if "columns" in table:
        return table["columns"]
    known = document.setdefault("_columns_by_id", {})
    if not known:
        for step in document["steps"]:
            for output in step.get("outputs", []):
                if "columns" in output and "columns_id" in output:
                    known.setdefault(output["columns_id"], output["columns"])
    return known[table["columns_id"]]


def column_index(document, table, name):
    """Position of the column called name in the table's rows, or None."""
    for i, column in enumerate(table_columns(document, table)):
        if column["name"] == name:
            return i
    return None


def cell(document, table, row, name):
    """The cell of the table's row (from 0) in the column called name."""
    i = column_index(document, table, name)
    if i is None:
        raise KeyError(f"table {table['name']} has no column {name}")
    return table["rows"][row][i]


def step_tables(document, step):
    """The tables of a step (from 1), in output order."""
    steps = document["steps"]
    if step < 1 or step > len(steps):
        raise KeyError(f"the run has no step {step} (it has {len(steps)})")
    return [o for o in steps[step - 1]["outputs"] if o["kind"] == "table"]


def table_instance(document, step, name, instance):
    """The instance-th (from 1) table called name in the step."""
    found = [t for t in step_tables(document, step) if t["name"] == name]
    if instance < 1 or instance > len(found):
        raise KeyError(f"step {step} has no instance {instance} of table {name} (it has {len(found)})")
    return found[instance - 1]


# ---------------------------------------------------------------------------
# Expected files
# ---------------------------------------------------------------------------

def split_fields(text):
    """(quote, text) fields separated by blanks; a double-quoted field is
    taken whole, a doubled quote inside it standing for one."""
    fields = []
    i = 0
    while i < len(text):
        if text[i].isspace():
            i += 1
            continue
        if text[i] == '"':
            j = i + 1
            value = []
            while True:
                if j >= len(text):
                    raise ValueError(f"unclosed quote in: {text}")
                if text[j] == '"':
                    if j + 1 < len(text) and text[j + 1] == '"':
                        value.append('"')
                        j += 2
                        continue
                    break
                value.append(text[j])
                j += 1
            fields.append(('"', "".join(value)))
            i = j + 1
        else:
            j = i
            while j < len(text) and not text[j].isspace():
                j += 1
            fields.append(("", text[i:j]))
            i = j
    return fields


def cell_line_parts(text):
    """A line's statement and its R expression (None without one): the
    expression follows the first " = " outside quotes."""
    in_quote = False
    for i, ch in enumerate(text):
        if ch == '"':
            in_quote = not in_quote
        elif not in_quote and text.startswith(" = ", i):
            return text[:i], text[i + 3:].strip()
    return text, None


def parse_value(quote, text):
    if quote:
        return text
    if text == "null":
        return None
    return float(text)


def close(actual, expected, bound):
    """Relative comparison; a bound written "~Xabs" is absolute."""
    if actual == expected:
        return True
    if bound.endswith("abs"):
        return abs(actual - expected) <= float(bound[:-3])
    return abs(actual - expected) <= float(bound) * abs(expected)


def check_statement(run, word, args, state):
    """The fault of one statement (None when it holds)."""
    doc = run.document
    if word == "status":
        return None if run.status == int(args[0][1]) else f"quor's exit status is {run.status}"
    if word == "listing":
        want = args[0][1].strip()
        lines = state["listing"]
        found = next((i for i in range(state["last"] + 1, len(lines)) if lines[i] == want), None)
        if found is None:
            return f"not in the listing after its line {state['last'] + 1}"
        state["last"] = found
        return None
    if doc is None:
        return "quor wrote no --json document"
    if word == "steps":
        return None if len(doc["steps"]) == int(args[0][1]) else f"the run has {len(doc['steps'])} steps"
    if word == "rc":
        code = doc["steps"][int(args[0][1]) - 1]["return_code"]
        return None if code == int(args[1][1]) else f"the return code is {code}"
    if word in ("log", "nolog"):
        entries = [e["text"].replace(state["folder"], "$DIR") for e in doc["steps"][int(args[0][1]) - 1]["log"]
                   if e["severity"] == args[1][1]]
        text = args[2][1].replace("\\n", "\n") if len(args) > 2 else None
        if word == "log":
            held = text in entries
        else:
            held = not entries if text is None else text not in entries
        return None if held else f"the step's {args[1][1]} entries are {entries}"
    if word == "tables":
        names = [t["name"] for t in step_tables(doc, int(args[0][1]))]
        return None if names == [a[1] for a in args[1:]] else f"the step's tables are {' '.join(names)}"
    table = table_instance(doc, int(args[0][1]), args[1][1], int(args[2][1]))
    if word == "by":
        have = [f"{b['name']}={b['formatted']}" for b in table["by"]]
        return None if have == [a[1] for a in args[3:]] else f"the instance's BY group is {' '.join(have)}"
    if word == "rows":
        n = len(table["rows"])
        return None if n == int(args[3][1]) else f"the instance has {n} rows"
    if word == "cell":
        row = int(args[3][1]) - 1
        if row < 0 or row >= len(table["rows"]):
            return f"the instance has {len(table['rows'])} rows"
        actual = cell(doc, table, row, args[4][1])
        expected = parse_value(*args[5])
        bound = args[6][1][1:] if len(args) > 6 and args[6][1].startswith("~") else DEFAULT_BOUND
        if expected is None or isinstance(expected, str):
            held = actual == expected
        else:
            number = isinstance(actual, (int, float)) and not isinstance(actual, bool)
            held = number and close(float(actual), expected, bound)
        return None if held else f"quor has {actual!r}"
    return f"unknown statement {word}"


def check(run, expected_lines, folder=""):
    """The faults of a run against an expected file's lines; folder is the
    program's, which log texts name as $DIR."""
    faults = []
    state = {"listing": [l.strip() for l in run.listing.split("\n")], "last": -1, "folder": folder or "\0"}
    for number, raw in enumerate(expected_lines, 1):
        line = raw.strip()
        if not line or line.startswith("#") or line.startswith("R:"):
            continue
        statement, _ = cell_line_parts(line)
        fields = split_fields(statement)
        try:
            fault = check_statement(run, fields[0][1], fields[1:], state)
        except (KeyError, IndexError, ValueError, TypeError) as e:
            fault = f"cannot be checked: {e}"
        if fault:
            faults.append(f"line {number}: {line}\n      {fault}")
    return faults


def expected_path(program):
    return os.path.splitext(program)[0] + ".expected"


def check_program(quor, program):
    with open(expected_path(program), encoding="utf-8") as f:
        lines = f.read().split("\n")
    program = os.path.abspath(program)
    run = run_quor(quor, program, cwd=os.path.dirname(program))
    faults = check(run, lines, os.path.dirname(program))
    if faults:
        print(f"{program}: {len(faults)} expected values not met", file=sys.stderr)
        for f in faults:
            print("  " + f, file=sys.stderr)
        print("--- quor's log (its end):\n" + run.log[-4000:], file=sys.stderr)
        return 1
    print(f"{program}: every expected value met")
    return 0


# ---------------------------------------------------------------------------
# Filling the values from R (for whoever writes or changes an expected file)
# ---------------------------------------------------------------------------

def fill(expected):
    with open(expected, encoding="utf-8") as f:
        lines = f.read().split("\n")
    setup = [l.strip()[2:].strip() for l in lines if l.strip().startswith("R:")]
    wanted = []
    for i, raw in enumerate(lines):
        if raw.strip().startswith("cell "):
            _, expression = cell_line_parts(raw.strip())
            if expression:
                wanted.append((i, expression))
    script = "\n".join(setup) + "\n"
    for _, expression in wanted:
        script += f"cat(sprintf('%.17g', as.numeric({expression})), '\\n', sep='')\n"
    folder = os.path.dirname(os.path.abspath(expected))
    with tempfile.NamedTemporaryFile("w", suffix=".R", delete=False) as f:
        f.write(script)
    try:
        done = subprocess.run(["Rscript", f.name], cwd=folder, capture_output=True, text=True)
    finally:
        os.remove(f.name)
    if done.returncode != 0:
        print(done.stderr, file=sys.stderr)
        return 1
    values = done.stdout.split()
    if len(values) != len(wanted):
        print(f"R gave {len(values)} values for {len(wanted)} expressions:\n{done.stdout}", file=sys.stderr)
        return 1
    for (i, _), value in zip(wanted, values):
        statement, expression = cell_line_parts(lines[i].strip())
        fields = split_fields(statement)
        head = statement.split()[:6]  # cell STEP TABLE INSTANCE ROW COLUMN
        bound = [f[1] for f in fields[7:]]  # kept as it stands
        value = "null" if value in ("NA", "NaN") else value
        lines[i] = " ".join(head + [value] + bound) + " = " + expression
    with open(expected, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "check":
        return check_program(argv[2], argv[3])
    if len(argv) == 3 and argv[1] == "fill":
        return fill(argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
