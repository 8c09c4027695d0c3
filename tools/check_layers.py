#!/usr/bin/env python3
"""check_layers.py SRC_DIR: fails when a module subsystem includes a folder
its README does not allow.

Each folder of SRC_DIR (src/) says in its README.md, in one sentence, which
folders its code may include: "May include `host/`, `probability/` and
`include/zav/`." or "Includes only itself and `include/zav/`." or "Includes
nothing outside itself and the standard library." That sentence is the rule:
every `#include "X/..."` of the folder's sources must name the folder itself
or one named there (`include/zav/` is included as `zav/`). A quoted include
without a folder is a generated header of the build and is not checked.

Prints every include that breaks its folder's rule, and a folder whose README
states no rule, and exits 1 if there is any; exits 0 otherwise.
"""
import pathlib
import re
import sys

RULE = re.compile(r"(May include|Includes only|Includes nothing)(.*?)(?:[.;](?:\s|$))", re.S)
FOLDER = re.compile(r"`([^`]+)/`")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"/]+)/', re.M)


def allowed_folders(readme_text):
    """The folders the README's rule names, or None when it states no rule."""
    match = RULE.search(readme_text)
    if not match:
        return None
    if match.group(1) == "Includes nothing":
        return set()
    return {"zav" if name == "include/zav" else name for name in FOLDER.findall(match.group(2))}


def check(src):
    problems = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        readme = folder / "README.md"
        rule = allowed_folders(readme.read_text(encoding="utf-8")) if readme.exists() else None
        if rule is None:
            problems.append(f"{folder.name}/: its README.md says nothing of what it may include")
            continue
        rule.add(folder.name)
        for source in sorted(folder.rglob("*")):
            if source.suffix not in (".h", ".cpp", ".def", ".inc"):
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for m in INCLUDE.finditer(text):
                if m.group(1) not in rule:
                    line = text.count("\n", 0, m.start()) + 1
                    problems.append(f"{source.relative_to(src)}:{line}: includes {m.group(1)}/, "
                                    f"which {folder.name}/README.md does not allow")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: check_layers.py SRC_DIR", file=sys.stderr)
        return 2
    problems = check(pathlib.Path(sys.argv[1]))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
