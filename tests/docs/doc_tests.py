#!/usr/bin/env python3
"""Tests of the documents: what they show is what the program does.

    doc_tests.py listings QUOR ROOT   listing excerpts are what the programs print
    doc_tests.py options ROOT         docs/language.md's options are the grammar's
    doc_tests.py links ROOT           relative links resolve, anchors too
    doc_tests.py selftest QUOR ROOT   the checkers find the faults planted in
                                      tests/docs/fixtures

Each runs on whatever documents exist: a tree without docs/ checks the
README and the folder READMEs.

Listing excerpts. In any .md file of the tree:

    <!-- doc-test: examples/twosample.qor -->
    ```text
    ...lines of the listing...
    ```
    <!-- /doc-test -->

The program (a path from the repository root) is run by quor from the root
as a user runs it; the excerpt's lines must appear in its standard output as
one run of consecutive lines, blanks at the ends of lines ignored. A line of
exactly "..." separates runs that must appear in that order; blank lines at
either end of a run are not part of it.

Options. docs/language.md has for each statement a heading ### `NAME` and
below it a table whose header's first cell is "Option", one row per option
beginning | `ALPHA=` |. The names (without "=" and anything from "(") must be
the statement's option keywords in the grammar (src/procedure/grammar/
borva.grammar), and every keyword the grammar takes there must be in the
table. Spellings whose grammar text holds "$" (aliases, the developers'
XDEVTESTX) may be documented but need not be. The PLOTS option's section
(a heading "Plot requests" of any level) is held to its grammar the same
way: its "Option" table names the options before the requests (ONLY ...),
its "Plot request" table the requests.

Links. Every relative link and image in README.md, docs/ and the README.md of
every folder names a file or folder that exists, and a #anchor names a
heading of the Markdown file it points into, as GitHub forms anchors.
"""

import functools
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs"))
import quor_runner  # noqa: E402

SKIP_FOLDERS = {".git", "node_modules", "fixtures"}


def markdown_files(root, only_documents=False):
    """The .md files of the tree (build trees and fixtures left out). With
    only_documents: README.md files and everything under docs/."""
    found = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIP_FOLDERS and not d.startswith("build")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for f in sorted(files):
            if not f.endswith(".md"):
                continue
            in_docs = rel == "docs" or rel.startswith("docs" + os.sep)
            if only_documents and f != "README.md" and not in_docs:
                continue
            found.append(os.path.join(folder, f))
    return found


# ---------------------------------------------------------------------------
# Listing excerpts
# ---------------------------------------------------------------------------

EXCERPT_OPEN = re.compile(r"^<!--\s*doc-test:\s*(\S+)\s*-->\s*$")
EXCERPT_CLOSE = re.compile(r"^<!--\s*/doc-test\s*-->\s*$")


def read_excerpts(text):
    """(line number, program, excerpt lines) of each excerpt, and the faults
    of excerpts whose markers or fence are not well formed."""
    excerpts, faults = [], []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = EXCERPT_OPEN.match(lines[i])
        if not m:
            if EXCERPT_CLOSE.match(lines[i]):
                faults.append(f"line {i + 1}: a closing doc-test marker without its opening")
            i += 1
            continue
        start = i + 1
        j = i + 1
        if j >= len(lines) or not lines[j].startswith("```"):
            faults.append(f"line {start}: the doc-test marker is not followed by a ``` fence")
            i = j
            continue
        fence = lines[j][: len(lines[j]) - len(lines[j].lstrip("`"))]
        body = []
        j += 1
        while j < len(lines) and not lines[j].startswith(fence):
            body.append(lines[j])
            j += 1
        if j >= len(lines):
            faults.append(f"line {start}: the excerpt's fence is not closed")
            break
        j += 1
        while j < len(lines) and not lines[j].strip():
            j += 1
        if j >= len(lines) or not EXCERPT_CLOSE.match(lines[j]):
            faults.append(f"line {start}: the excerpt is not followed by <!-- /doc-test -->")
        else:
            j += 1
        excerpts.append((start, m.group(1), body))
        i = j
    return excerpts, faults


def excerpt_runs(body):
    """The excerpt's runs: lines without their trailing blanks, split at
    lines of "...", blank lines at the ends of each run dropped."""
    runs, run = [], []
    for line in body + ["..."]:
        if line.rstrip() == "...":
            stripped = [l.rstrip() for l in run]
            while stripped and not stripped[0]:
                stripped.pop(0)
            while stripped and not stripped[-1]:
                stripped.pop()
            if stripped:
                runs.append(stripped)
            run = []
        else:
            run.append(line)
    return runs


def find_runs(listing, runs):
    """None when every run appears in the listing in order as consecutive
    lines; else the fault, naming the first run that does not."""
    lines = [l.rstrip() for l in listing.split("\n")]
    at = 0
    for n, run in enumerate(runs, 1):
        found = None
        for i in range(at, len(lines) - len(run) + 1):
            if lines[i:i + len(run)] == run:
                found = i
                break
        if found is None:
            anywhere = any(lines[i:i + len(run)] == run for i in range(0, len(lines) - len(run) + 1))
            where = "before the run ahead of it" if anywhere else "in the listing"
            first = next((l for l in run if l not in lines), None)
            detail = f"; its line {first!r} is not in the listing at all" if first is not None else ""
            return f"run {n} of the excerpt is not found {where}{detail}"
        at = found + len(run)
    return None


def check_listings(quor, root, files):
    faults = []
    listings = {}
    for path in files:
        with open(path, encoding="utf-8") as f:
            excerpts, bad = read_excerpts(f.read())
        rel = os.path.relpath(path, root)
        faults += [f"{rel}: {b}" for b in bad]
        for line, program, body in excerpts:
            runs = excerpt_runs(body)
            if not runs:
                faults.append(f"{rel}:{line}: the excerpt of {program} is empty")
                continue
            target = os.path.normpath(os.path.join(root, program))
            if not os.path.isfile(target):
                faults.append(f"{rel}:{line}: the program {program} does not exist")
                continue
            if program not in listings:
                run = quor_runner.run_quor(quor, program, cwd=root, graphics=None)
                listings[program] = run.listing
            fault = find_runs(listings[program], runs)
            if fault:
                faults.append(f"{rel}:{line}: {program}: {fault}")
    return faults, sum(1 for _ in listings)


# ---------------------------------------------------------------------------
# Options against the grammar
# ---------------------------------------------------------------------------

# The grammar nonterminals whose productions begin with a statement's
# options, by statement. A statement of the grammar missing here fails the
# test, so that a new statement is given its options.
OPTION_NONTERMINALS = {
    "BORVA": ["proc_option"],
    "VAR": ["var_suboption"],
    "BY": ["by_descending", "by_notsorted"],
    "CLASS": [],
    "PAIRED": [],
    "FREQ": [],
    "WEIGHT": [],
}

# Sections that document what one option takes, each as a statement of its
# own: {heading text: (name, {first header cell: [grammar nonterminals]})}.
OPTION_SECTIONS = {
    "Plot requests": ("PLOTS", {"Option": ["global_plot_option"], "Plot request": ["plot_request"]}),
}


def read_grammar(path):
    """The grammar's productions: {left side: [right side symbols]...}."""
    productions = {}
    section = None
    with open(path, encoding="ascii") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"\[([a-z ]+)\]", line)
            if m:
                section = m.group(1)
                continue
            if section != "productions":
                continue
            m = re.fullmatch(r"\d+\s+(\S+)\s*:\s*(.*)", line)
            if not m:
                raise ValueError(f"{path}: cannot read the production {line}")
            rhs = [s for s in re.sub(r"\{[^}]*\}", " ", m.group(2)).split() if s != "%empty"]
            productions.setdefault(m.group(1), []).append(rhs)
    return productions


def leading_spellings(productions, symbol):
    """The keyword spellings a symbol can begin with, through the kw_
    nonterminals that list a keyword's spellings."""
    if symbol not in productions:
        return [symbol] if re.fullmatch(r"[A-Z_$][A-Z0-9_$]*", symbol) else []
    spellings = []
    for rhs in productions[symbol]:
        if rhs:
            spellings += leading_spellings(productions, rhs[0])
    return spellings


def canonical(spellings):
    """A keyword's name: its first spelling that is not an alias ($)."""
    return next((s for s in spellings if "$" not in s), spellings[0])


def keywords_of(productions, nonterminals):
    """{option: [spellings]}: the keywords the alternatives of the
    nonterminals begin with, each by its name."""
    options = {}
    for nonterminal in nonterminals:
        for rhs in productions[nonterminal]:
            if not rhs:
                continue
            spellings = leading_spellings(productions, rhs[0])
            options[canonical(spellings).replace("$", "")] = spellings
    return options


def statement_keywords(productions):
    """{statement keyword: {option: [spellings]}} from the grammar: the
    statements are the alternatives of `statement`, each named by the
    keyword it begins with; an option by its keyword's name. The options
    of OPTION_SECTIONS stand as statements of their own."""
    statements = {}
    for (symbol,) in productions["statement"]:
        name = canonical(leading_spellings(productions, symbol))
        if name not in OPTION_NONTERMINALS:
            raise ValueError(f"the grammar's statement {name} is not in OPTION_NONTERMINALS of {__file__}")
        statements[name] = keywords_of(productions, OPTION_NONTERMINALS[name])
    for name, tables in OPTION_SECTIONS.values():
        statements[name] = keywords_of(productions, [n for ns in tables.values() for n in ns])
    return statements


HEADING = re.compile(r"^###\s+`([^`]+)`\s*$")
ANY_HEADING = re.compile(r"^#+\s+(.*?)\s*$")


def documented_options(text):
    """{statement: [option names]} from the headings ### `NAME` and the
    first table below each whose header's first cell is "Option", and from
    the headings of OPTION_SECTIONS and the first table of each header
    they name."""
    found = {}
    statement, headers = None, ()
    taken = set()  # (statement, header) of the tables read
    in_table = False
    for line in text.split("\n"):
        m = HEADING.match(line)
        if m or line.startswith("#"):
            title = ANY_HEADING.match(line).group(1) if ANY_HEADING.match(line) else ""
            if m:
                statement, headers = m.group(1).strip().upper(), ("Option",)
            elif title in OPTION_SECTIONS:
                statement, headers = OPTION_SECTIONS[title][0], tuple(OPTION_SECTIONS[title][1])
            else:
                statement, headers = None, ()
            in_table = False
            continue
        if statement is None:
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.lstrip().startswith("|") else None
        if cells is None:
            in_table = False
            continue
        if not in_table:
            if cells[0] in headers and (statement, cells[0]) not in taken:
                taken.add((statement, cells[0]))
                found.setdefault(statement, [])
                in_table = True
            continue
        m = re.match(r"`([^`]+)`", cells[0])
        if m:
            found[statement].append(re.split(r"[=(]", m.group(1).strip(), 1)[0].strip().upper())
    return found


def compare_options(grammar_statements, documented):
    faults = []
    for statement, options in sorted(grammar_statements.items()):
        spellings = {s.replace("$", "").upper(): name for name, all_of in options.items() for s in all_of}
        documented_here = documented.get(statement)
        if documented_here is None:
            if options:
                section = next((t for t, (n, _) in OPTION_SECTIONS.items() if n == statement), None)
                faults.append(f"statement {statement}: no heading ### `{statement}` with an Option table" if section is None
                              else f"option {statement}: no heading \"{section}\" with its tables")
            continue
        for name in documented_here:
            if name not in spellings:
                faults.append(f"statement {statement}: the documented option {name} is not in the grammar")
        named = {spellings[n] for n in documented_here if n in spellings}
        for name, all_of in sorted(options.items()):
            if name not in named and all("$" in s for s in all_of) is False:
                faults.append(f"statement {statement}: the grammar's option {name} is not documented")
    for statement in sorted(set(documented) - set(grammar_statements)):
        faults.append(f"statement {statement}: documented, but the grammar has no such statement")
    return faults


def check_options(root, language=None, grammar=None):
    language = language or os.path.join(root, "docs", "language.md")
    grammar = grammar or os.path.join(root, "src", "procedure", "grammar", "borva.grammar")
    if not os.path.exists(language):
        return None
    with open(language, encoding="utf-8") as f:
        documented = documented_options(f.read())
    return compare_options(statement_keywords(read_grammar(grammar)), documented)


# ---------------------------------------------------------------------------
# Links
# ---------------------------------------------------------------------------

INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_LINK = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def unfenced_lines(text):
    """(line number, line) outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.split("\n"), 1):
        stripped = line.lstrip()
        if fence:
            if stripped.startswith(fence):
                fence = None
            continue
        if stripped.startswith("```") or stripped.startswith("~~~"):
            fence = stripped[:3]
            continue
        yield number, line


def prose_lines(text):
    """(line number, line) outside fenced code blocks, inline code blanked."""
    for number, line in unfenced_lines(text):
        stripped = line.lstrip()
        if line.startswith("    ") and not stripped.startswith(("-", "*", "|")):
            continue  # an indented code block (or a list's continuation: no link is lost there)
        yield number, re.sub(r"`[^`]*`", "", line)


def github_anchor(heading):
    """The anchor GitHub gives a heading's text."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # links: their text
    text = text.replace("`", "").replace("*", "")
    text = re.sub(r"<[^>]+>", "", text).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


@functools.lru_cache(maxsize=None)
def anchors_of(path):
    """The anchors a Markdown file's headings and <a name|id> tags give (read once a file)."""
    anchors = set()
    seen = {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for _, line in unfenced_lines(text):
        m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        base = github_anchor(m.group(1))
        n = seen.get(base, 0)
        anchors.add(base if n == 0 else f"{base}-{n}")
        seen[base] = n + 1
    for m in re.finditer(r"<a\s+(?:name|id)=\"([^\"]+)\"", text):
        anchors.add(m.group(1))
    return frozenset(anchors)


def check_links(root, files):
    faults = []
    for path in files:
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for number, line in prose_lines(text):
            targets = [m.group(1) for m in INLINE_LINK.finditer(line)]
            m = REFERENCE_LINK.match(line)
            if m:
                targets.append(m.group(1))
            for target in targets:
                if SCHEME.match(target) or target.startswith("//"):
                    continue
                file_part, _, anchor = target.partition("#")
                resolved = path if not file_part else os.path.normpath(
                    os.path.join(root if file_part.startswith("/") else os.path.dirname(path), file_part.lstrip("/")))
                if not os.path.exists(resolved):
                    faults.append(f"{rel}:{number}: the link {target} names nothing that exists")
                    continue
                if anchor:
                    if not resolved.endswith(".md") or os.path.isdir(resolved):
                        continue  # an anchor into a source file names a line; GitHub keeps no list of those
                    if anchor not in anchors_of(resolved):
                        faults.append(f"{rel}:{number}: the link {target}: no heading of "
                                      f"{os.path.relpath(resolved, root)} has the anchor #{anchor}")
    return faults


# ---------------------------------------------------------------------------
# The checkers on planted faults
# ---------------------------------------------------------------------------

def selftest(quor, root):
    """The faults planted in the fixtures are found, and nothing else."""
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
    problems = []

    def expect(what, faults, wanted):
        for w in wanted:
            if not any(w in f for f in faults):
                problems.append(f"{what}: no fault says {w!r}; the faults: {faults}")
        if len(faults) != len(wanted):
            problems.append(f"{what}: {len(faults)} faults where {len(wanted)} were planted: {faults}")

    listing = "\n".join(["", "  Title", "", "  a  b   ", "  1  2", "", "  Other", "  3  4"]) + "\n"
    match_cases = [
        (["  a  b", "  1  2"], None),
        (["  Title", "...", "  Other", "  3  4"], None),
        (["", "  a  b", "  1  2", ""], None),
        (["  a  b", "  1  3"], "not in the listing at all"),
        (["  Other", "...", "  Title"], "before the run ahead of it"),
        (["  a  b", "  Other"], "is not found in the listing"),
        (["a  b"], "not in the listing at all"),  # leading blanks count
    ]
    for body, wanted in match_cases:
        fault = find_runs(listing, excerpt_runs(body))
        if (fault is None) != (wanted is None) or (wanted and wanted not in fault):
            problems.append(f"excerpt {body}: {fault!r} where {wanted!r} was wanted")

    faults, _ = check_listings(quor, root, [os.path.join(fixtures, "listings.md")])
    expect("listings.md", faults, ["listings.md:17: examples/onesample.qor: run 2 of the excerpt",
                                   "listings.md:26: the program examples/nosuch.qor does not exist",
                                   "line 32: the excerpt is not followed by <!-- /doc-test -->"])

    faults = check_options(root, language=os.path.join(fixtures, "language.md"))
    expect("language.md", faults, ["the documented option COCHRANE is not in the grammar",
                                   "the grammar's option ALPHA is not documented",
                                   "the grammar's option COCHRAN is not documented",
                                   "the grammar's option IGNOREPERIOD is not documented",
                                   "statement BY: no heading",
                                   "statement PLOTS: the documented option SCATTER is not in the grammar",
                                   "statement PLOTS: the grammar's option AGREEMENT is not documented",
                                   "statement SORT: documented, but the grammar has no such statement"])

    faults = check_links(root, [os.path.join(fixtures, "links.md")])
    expect("links.md", faults, ["the link nosuch.md names nothing",
                                "the link other.md#missing-heading: no heading",
                                "the link #not-here: no heading",
                                "the link ../../../examples/nosuch.qor names nothing"])
    for anchor, heading in [("the-borva-procedure", "The BORVA Procedure"),
                            ("ci-umpu-and-equal", "`CI=` UMPU and EQUAL"),
                            ("data-beyond-memory-the-group-by-recipe", "Data beyond memory: the GROUP BY recipe"),
                            ("what-it-does-not-do", "What it *does not* do"),
                            ("tests_programs", "tests_programs")]:
        if github_anchor(heading) != anchor:
            problems.append(f"the anchor of {heading!r} is {github_anchor(heading)!r}, not {anchor!r}")
    for p in problems:
        print(p, file=sys.stderr)
    return problems


def report(what, faults, checked):
    if faults:
        print(f"{what}: {len(faults)} faults", file=sys.stderr)
        for f in faults:
            print("  " + f, file=sys.stderr)
        return 1
    print(f"{what}: {checked}")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "listings":
        files = markdown_files(argv[3])
        faults, programs = check_listings(argv[2], argv[3], files)
        return report("listing excerpts", faults, f"every excerpt of {programs} programs is in its listing")
    if len(argv) == 3 and argv[1] == "options":
        faults = check_options(argv[2])
        if faults is None:
            print("options: there is no docs/language.md to compare with the grammar")
            return 0
        return report("options", faults, "docs/language.md and the grammar name the same options")
    if len(argv) == 3 and argv[1] == "links":
        files = markdown_files(argv[2], only_documents=True)
        return report("links", check_links(argv[2], files), f"every relative link of {len(files)} documents resolves")
    if len(argv) == 4 and argv[1] == "selftest":
        problems = selftest(argv[2], argv[3])
        return report("the document checkers", problems, "every planted fault found, and no other")
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
