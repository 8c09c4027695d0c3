#!/usr/bin/env python3
"""Message identifier generator of the module.

Reads the catalogue files (platform/catalogs/*.tsv) and writes the header
of the module's message identifiers: one constant for every catalogue row
that carries an identifier in its sixth column, typed by the row's argument
kinds, and the table of all of them:

    message_ids_gen.py OUT_H CATALOGUE...

A row is: catalogue, number, severity, argument kinds (- for none), text
and, for a message the module sends, its identifier. The generator stops
with a message (exit status 1) on a malformed row, an identifier given
twice or an unknown argument kind. Python 3 standard library only.
"""

import re
import sys

from write_if_changed import write_if_changed

KINDS = set("nsidk")


def read_rows(paths):
    rows = []
    seen = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\r\n")
                if not line or line.startswith("#"):
                    continue
                fields = line.split("\t")
                where = f"{path}:{number}"
                if len(fields) not in (5, 6):
                    sys.exit(f"{where}: expected 5 or 6 tab-separated fields")
                if len(fields) == 5:
                    continue
                catalog, message, _severity, kinds, _text, name = fields
                if not re.fullmatch(r"[A-Z][A-Z0-9_]*", name):
                    sys.exit(f"{where}: identifier {name!r} is not UPPER_CASE")
                if name in seen:
                    sys.exit(f"{where}: identifier {name} also names {seen[name]}")
                kinds = "" if kinds == "-" else kinds
                if set(kinds) - KINDS:
                    sys.exit(f"{where}: unknown argument kind in {kinds!r}")
                seen[name] = where
                rows.append((name, int(catalog), int(message), kinds))
    return rows


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: message_ids_gen.py OUT_H CATALOGUE...")
    out, paths = sys.argv[1], sorted(sys.argv[2:])
    rows = read_rows(paths)
    lines = [
        "// Generated from platform/catalogs/*.tsv by tools/message_ids_gen.py: do not edit.",
        "#pragma once",
        "",
        '#include "host/message_id.h"',
        "",
        "namespace msg {",
        "",
    ]
    for name, catalog, number, kinds in rows:
        params = ", ".join(f"'{k}'" for k in kinds)
        lines.append(f"inline constexpr zav::MessageId<{params}> {name}{{{catalog}, {number}}};")
    lines += [
        "",
        "// Every message above with its argument kinds, for the checks against the catalogues.",
        "inline constexpr zav::MessageEntry kAllMessages[] = {",
    ]
    for name, catalog, number, kinds in rows:
        lines.append(f'    {{"{name}", {catalog}, {number}, "{kinds}"}},')
    lines += ["};", "", "}  // namespace msg", ""]
    write_if_changed(out, "\n".join(lines))


if __name__ == "__main__":
    main()
