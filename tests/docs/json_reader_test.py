#!/usr/bin/env python3
"""The Python reader of the run document that docs/outputs.md gives, run as
written there on bundled examples:

    json_reader_test.py QUOR ROOT

It must give every table's rows by the table's column names, a later table
of a column set (which carries only its columns_id) included, and the
numbers as written: the pooled t of examples/twosample.qor against the
two-sample formula worked here from the data, and against R.
"""

import csv
import math
import os
import re
import sys

MARKER = "<!-- json-reader: python -->"


def reader_code(root):
    """The code of the ```python block that follows the marker."""
    with open(os.path.join(root, "docs", "outputs.md"), encoding="utf-8") as f:
        text = f.read()
    at = text.find(MARKER)
    if at < 0:
        sys.exit("docs/outputs.md has no " + MARKER)
    block = re.match(r"\s*```python\n(.*?)\n```", text[at + len(MARKER):], re.S)
    if not block:
        sys.exit("the marker is not followed by a ```python block")
    return block.group(1)


def pooled_t(root):
    """The pooled two-sample t of sleep_groups.csv, from the formula."""
    groups = {}
    with open(os.path.join(root, "examples", "sleep_groups.csv"), encoding="utf-8") as f:
        for row in csv.DictReader(f):
            groups.setdefault(row["group"], []).append(float(row["extra"]))
    a, b = groups["1"], groups["2"]
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    ss = sum((x - ma) ** 2 for x in a) + sum((x - mb) ** 2 for x in b)
    s2 = ss / (len(a) + len(b) - 2)
    return (ma - mb) / math.sqrt(s2 * (1 / len(a) + 1 / len(b)))


def main(argv):
    quor, root = argv[1], argv[2]
    space = {}
    exec(compile(reader_code(root), "docs/outputs.md", "exec"), space)
    faults = []
    os.chdir(root)

    tables = space["run_tables"](quor, "examples/twosample.qor")
    names = [name for _, name, _, _ in tables]
    if names != ["Statistics", "ConfLimits", "TTests", "Equality"]:
        faults.append(f"twosample: the tables are {names}")
    else:
        pooled = tables[2][3][0]
        # R: t.test(extra ~ group, data = sleep, var.equal = TRUE)$statistic
        #    gives -1.8608134674868528
        for reference in (pooled_t(root), -1.8608134674868528):
            if abs(pooled["tValue"] / reference - 1) > 1e-14:
                faults.append(f"twosample: the pooled t is {pooled['tValue']!r}, not {reference!r}")
        if (pooled["Method"], pooled["Variances"], pooled["DF"]) != ("Pooled", "Equal", 18):
            faults.append(f"twosample: the pooled row is {pooled}")

    # BY groups: the second group's tables carry only their columns_id.
    tables = space["run_tables"](quor, "docs/examples/by_groups.qor")
    first = {}
    for _, name, by, rows in tables:
        if not rows:
            faults.append(f"by_groups: {name} of {by} has no rows")
            continue
        keys = list(rows[0])
        if name in first and keys != first[name]:
            faults.append(f"by_groups: {name} of {by} has the columns {keys}, not {first[name]}")
        first.setdefault(name, keys)
    groups = {b[0]["formatted"] for _, _, b, _ in tables if b}
    if len(groups) < 2:
        faults.append(f"by_groups: the BY groups read are {groups}")
    if "Variable" not in first.get("TTests", []) or "tValue" not in first.get("TTests", []):
        faults.append(f"by_groups: the T-Tests columns are {first.get('TTests')}")

    for fault in faults:
        print(fault)
    print("the document's Python reader:", "faults" if faults else "every check met")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
