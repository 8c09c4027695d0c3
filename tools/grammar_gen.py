#!/usr/bin/env python3
"""Grammar table generator for the BORVA statement grammar.

Reads the readable grammar (src/procedure/grammar/borva.grammar) and the
list of action codes its markers name (include/zav/grammar_actions.def), and
writes the fifteen packed tables the host's LL(1) statement parser reads
through the GrammarDescriptor, as a C++ source and header:

    grammar_gen.py GRAMMAR ACTIONS_DEF OUT_CPP OUT_H

Derived here, never edited by hand:
  rhs_words, production_offsets, production_lhs   the productions
  parse_table, row_bases                          LL(1) predictions, rows packed
  action_codes, action_arg_offsets, action_args   the action markers
  token_texts, token_text_offsets, token_numbers  the terminal texts
  delete_costs, insert_costs                      error-repair costs
  cheapest_string_offsets, cheapest_strings       cheapest terminal strings

The generator stops with a message (exit status 1) when the grammar is not
well formed: numbering out of order, an unknown symbol or marker, left sides
not grouped in nonterminal order, or two productions competing for one
prediction cell. Python 3 standard library only.
"""

import re
import sys

from write_if_changed import write_if_changed

FIRST_NONTERMINAL = 122
END_MARKER_TEXT = "$$$"


class GrammarError(Exception):
    pass


def space_for(used):
    """Room a table occupies: its used entries rounded up to 16."""
    return (used + 15) // 16 * 16


# ---------------------------------------------------------------------------
# Reading the grammar source
# ---------------------------------------------------------------------------

def read_sections(path):
    sections = {}
    current = None
    with open(path, encoding="ascii") as f:
        for lineno, raw in enumerate(f, 1):
            # No token text holds "#", so a comment always runs to the end of the line.
            line = raw.split("#", 1)[0]
            if not line.strip():
                continue
            m = re.fullmatch(r"\[([a-z ]+)\]", line.strip())
            if m:
                current = m.group(1)
                if current in sections:
                    raise GrammarError(f"{path}:{lineno}: section [{current}] given twice")
                sections[current] = []
                continue
            if current is None:
                raise GrammarError(f"{path}:{lineno}: text before the first section")
            sections[current].append((lineno, line.strip()))
    for name in ("tokens", "costs", "markers", "nonterminals", "productions"):
        if name not in sections:
            raise GrammarError(f"{path}: section [{name}] missing")
    return sections


def read_numbered(lines, first, what, path):
    """Lines "NUMBER TEXT" numbered first, first + 1, ...; returns the texts."""
    texts = []
    for lineno, line in lines:
        parts = line.split(None, 1)
        if len(parts) != 2 or not parts[0].isdigit():
            raise GrammarError(f"{path}:{lineno}: expected '<number> <{what}>'")
        if int(parts[0]) != first + len(texts):
            raise GrammarError(f"{path}:{lineno}: {what} {parts[0]} out of order")
        texts.append(parts[1].strip())
    return texts


def parse_args(text, where):
    if not text.strip():
        return ()
    try:
        return tuple(int(a) for a in text.replace(",", " ").split())
    except ValueError:
        raise GrammarError(f"{where}: action arguments must be integers") from None


ACTION_LINE = re.compile(r"\s*ZAV_GRAMMAR_ACTION(?:_UNUSED)?\(\s*(\w+)\s*,\s*(\d+)\s*\)")


def read_action_codes(path):
    """The action codes of the X-macro list: name -> code, codes increasing."""
    codes = {}
    with open(path, encoding="ascii") as f:
        for lineno, raw in enumerate(f, 1):
            m = ACTION_LINE.match(raw)
            if not m:
                continue
            name, value = m.group(1), int(m.group(2))
            if name in codes:
                raise GrammarError(f"{path}:{lineno}: action code {name} given twice")
            if codes and value <= max(codes.values()):
                raise GrammarError(f"{path}:{lineno}: action code {name} out of order")
            codes[name] = value
    if not codes:
        raise GrammarError(f"{path}: no action codes")
    return codes


class Grammar:
    def __init__(self, path, actions_path):
        sec = read_sections(path)
        self.tokens = read_numbered(sec["tokens"], 1, "token", path)
        self.terminal_of = {}
        for i, t in enumerate(self.tokens, 1):
            if t in self.terminal_of:
                raise GrammarError(f"{path}: token {t!r} given twice")
            self.terminal_of[t] = i
        if self.tokens[-1] != END_MARKER_TEXT:
            raise GrammarError(f"{path}: the last token must be the end marker {END_MARKER_TEXT}")
        self.nterm = len(self.tokens)
        if FIRST_NONTERMINAL != self.nterm + 1:
            raise GrammarError(f"{path}: nonterminals must follow the {self.nterm} terminals")

        # Costs.
        self.delete_cost = [None] * self.nterm
        self.insert_cost_t = [None] * self.nterm
        default = None
        for lineno, line in sec["costs"]:
            words = line.split()
            if words[0] == "default":
                default = (int(words[1]), int(words[2]))
                continue
            d, ins = int(words[0]), int(words[1])
            for t in words[2:]:
                if t not in self.terminal_of:
                    raise GrammarError(f"{path}:{lineno}: unknown token {t!r}")
                self.delete_cost[self.terminal_of[t] - 1] = d
                self.insert_cost_t[self.terminal_of[t] - 1] = ins
        if default is None:
            raise GrammarError(f"{path}: [costs] needs a default line")
        for i in range(self.nterm):
            if self.delete_cost[i] is None:
                self.delete_cost[i], self.insert_cost_t[i] = default

        # Action codes and markers.
        self.code_of = read_action_codes(actions_path)
        self.markers = []          # (code name, code, args)
        self.marker_of = {}        # (code, args) -> marker number
        for lineno, line in sec["markers"]:
            parts = line.split(None, 2)
            if int(parts[0]) != len(self.markers) + 1:
                raise GrammarError(f"{path}:{lineno}: marker {parts[0]} out of order")
            if parts[1] not in self.code_of:
                raise GrammarError(f"{path}:{lineno}: unknown action code {parts[1]}")
            code = self.code_of[parts[1]]
            args = parse_args(parts[2] if len(parts) > 2 else "", f"{path}:{lineno}")
            if (code, args) in self.marker_of:
                raise GrammarError(f"{path}:{lineno}: marker repeats marker {self.marker_of[(code, args)]}")
            self.markers.append((parts[1], code, args))
            self.marker_of[(code, args)] = len(self.markers)

        # Nonterminals.
        self.nonterminals = read_numbered(sec["nonterminals"], FIRST_NONTERMINAL, "nonterminal", path)
        self.symbol_of = dict(self.terminal_of)
        for i, n in enumerate(self.nonterminals):
            if n in self.symbol_of:
                raise GrammarError(f"{path}: symbol {n!r} given twice")
            self.symbol_of[n] = FIRST_NONTERMINAL + i
        self.nnonterm = len(self.nonterminals)

        # Productions: (left symbol, [right symbols, markers negative]).
        self.productions = []
        for lineno, line in sec["productions"]:
            m = re.fullmatch(r"(\d+)\s+(\S+)\s+:\s*(.*)", line)
            if not m:
                raise GrammarError(f"{path}:{lineno}: expected '<number> <left side> : <right side>'")
            if int(m.group(1)) != len(self.productions) + 1:
                raise GrammarError(f"{path}:{lineno}: production {m.group(1)} out of order")
            lhs = m.group(2)
            if lhs not in self.nonterminals:
                raise GrammarError(f"{path}:{lineno}: left side {lhs!r} is not a nonterminal")
            rhs = []
            text = m.group(3).strip()
            if text != "%empty":
                for brace, word in re.findall(r"\{([^}]*)\}|(\S+)", text):
                    if brace:
                        parts = brace.split(None, 1)
                        if parts[0] not in self.code_of:
                            raise GrammarError(f"{path}:{lineno}: unknown action code {parts[0]}")
                        key = (self.code_of[parts[0]],
                               parse_args(parts[1] if len(parts) > 1 else "", f"{path}:{lineno}"))
                        if key not in self.marker_of:
                            raise GrammarError(f"{path}:{lineno}: no marker is {{{brace}}}")
                        rhs.append(-self.marker_of[key])
                    elif word in self.symbol_of:
                        rhs.append(self.symbol_of[word])
                    else:
                        raise GrammarError(f"{path}:{lineno}: unknown symbol {word!r}")
            self.productions.append((self.symbol_of[lhs], rhs))
        lhs_seq = [lhs for lhs, _ in self.productions]
        if lhs_seq != sorted(lhs_seq):
            raise GrammarError(f"{path}: productions are not grouped by left side in nonterminal order")
        missing = set(range(FIRST_NONTERMINAL, FIRST_NONTERMINAL + self.nnonterm)) - set(lhs_seq)
        if missing:
            raise GrammarError(f"{path}: nonterminals without productions: "
                               + ", ".join(self.nonterminals[s - FIRST_NONTERMINAL] for s in sorted(missing)))

    def is_terminal(self, s):
        return 1 <= s <= self.nterm


# ---------------------------------------------------------------------------
# Derivations
# ---------------------------------------------------------------------------

def nullable_first_follow(g):
    """Nullable nonterminals, FIRST and FOLLOW sets (with $$$ following the
    goal), by iteration to a fixed point; markers derive nothing. Returns them
    with the FIRST function of a symbol sequence."""
    nullable = set()
    first = {a: set() for a in range(FIRST_NONTERMINAL, FIRST_NONTERMINAL + g.nnonterm)}
    follow = {a: set() for a in first}
    follow[FIRST_NONTERMINAL].add(g.terminal_of[END_MARKER_TEXT])

    def first_of(seq):
        """FIRST of a symbol sequence (markers skipped) and whether it is nullable."""
        out = set()
        for s in seq:
            if s < 0:
                continue
            if g.is_terminal(s):
                out.add(s)
                return out, False
            out |= first[s]
            if s not in nullable:
                return out, False
        return out, True

    changed = True
    while changed:
        changed = False
        for lhs, rhs in g.productions:
            f, nul = first_of(rhs)
            if not f <= first[lhs]:
                first[lhs] |= f
                changed = True
            if nul and lhs not in nullable:
                nullable.add(lhs)
                changed = True
    changed = True
    while changed:
        changed = False
        for lhs, rhs in g.productions:
            syms = [s for s in rhs if s > 0]
            for i, s in enumerate(syms):
                if g.is_terminal(s):
                    continue
                f, nul = first_of(syms[i + 1:])
                add = f | (follow[lhs] if nul else set())
                if not add <= follow[s]:
                    follow[s] |= add
                    changed = True
    return nullable, first, follow, first_of


def prediction_entries(g):
    """The LL(1) entries: {(nonterminal index, terminal): +n or -n}."""
    nullable, first, follow, first_of = nullable_first_follow(g)
    entries = {}
    for n, (lhs, rhs) in enumerate(g.productions, 1):
        a = lhs - FIRST_NONTERMINAL
        f, nul = first_of(rhs)
        for t in sorted(f):
            if (a, t) in entries:
                raise GrammarError(f"not LL(1): productions {abs(entries[(a, t)])} and {n} both "
                                   f"predict {g.nonterminals[a]} on {g.tokens[t - 1]!r}")
            entries[(a, t)] = n
    for n, (lhs, rhs) in enumerate(g.productions, 1):
        a = lhs - FIRST_NONTERMINAL
        f, nul = first_of(rhs)
        if not nul:
            continue
        for t in sorted(follow[lhs]):
            if (a, t) in entries:
                # Already predicted through FIRST: by this production the
                # cell stays positive; by another one the grammar is not LL(1).
                if abs(entries[(a, t)]) == n:
                    continue
                raise GrammarError(f"not LL(1): {g.nonterminals[a]} on {g.tokens[t - 1]!r} "
                                   f"is predicted by {abs(entries[(a, t)])} and by {n}")
            entries[(a, t)] = -n
    return entries


def pack_rows(g, entries):
    """First-fit packing of the prediction rows: the rows with most entries
    first (nonterminal order among rows of equal size), each at the smallest
    displacement that puts its first cell at index 0 or later and none of its
    cells on a taken one. Returns (table, bases)."""
    rows = [[] for _ in range(g.nnonterm)]
    for (a, t), v in entries.items():
        rows[a].append((t, v))
    table = {}
    bases = [0] * g.nnonterm
    for a in sorted(range(g.nnonterm), key=lambda a: -len(rows[a])):
        row = rows[a]
        row.sort()
        if not row:
            raise GrammarError(f"nonterminal {g.nonterminals[a]} predicts nothing")
        base = -row[0][0]
        while any(base + t in table for t, _ in row):
            base += 1
        bases[a] = base
        for t, v in row:
            table[base + t] = v
    size = max(table) + 1
    return [table.get(i, 0) for i in range(size)], bases


def place_shared(records):
    """Lays out count-prefixed records so that each one stands at the first
    position where its words already occur (inside an earlier record too),
    appending it only when they occur nowhere. Returns (words, offsets);
    a record of None gets offset -1."""
    words = []
    offsets = []
    for rec in records:
        if rec is None:
            offsets.append(-1)
            continue
        seq = [len(rec)] + list(rec)
        at = -1
        for i in range(len(words) - len(seq) + 1):
            if words[i:i + len(seq)] == seq:
                at = i
                break
        if at < 0:
            at = len(words)
            words.extend(seq)
        offsets.append(at)
    return words, offsets


def cheapest_strings(g):
    """Cheapest terminal string of every nonterminal, by relaxation: passes
    over the productions in their numbered order, each production replacing
    its left side's string when every nonterminal of its right side already
    has a string and the total insert cost is strictly lower, until a pass
    changes nothing. Among productions of equal cost the one that reached it
    first keeps it; a nullable nonterminal ends with the empty string at
    cost 0 (every terminal costs at least 1). The goal's string is empty."""
    strings = {}
    cost = {}
    changed = True
    while changed:
        changed = False
        for lhs, rhs in g.productions:
            total, out = 0, []
            for s in rhs:
                if s < 0:
                    continue
                if g.is_terminal(s):
                    total += g.insert_cost_t[s - 1]
                    out.append(s)
                elif s in cost:
                    total += cost[s]
                    out.extend(strings[s])
                else:
                    break
            else:
                if lhs not in cost or total < cost[lhs]:
                    cost[lhs] = total
                    strings[lhs] = out
                    changed = True
    result = []
    for a in range(FIRST_NONTERMINAL, FIRST_NONTERMINAL + g.nnonterm):
        if a not in strings:
            raise GrammarError(f"{g.nonterminals[a - FIRST_NONTERMINAL]} derives no terminal string")
        result.append([] if a == FIRST_NONTERMINAL else strings[a])
    return result


# ---------------------------------------------------------------------------
# Output
# ---------------------------------------------------------------------------

class Tables:
    def __init__(self, g):
        self.g = g
        rhs_words, offsets = [], []
        for lhs, rhs in g.productions:
            offsets.append(len(rhs_words))
            rhs_words.append(len(rhs))
            rhs_words.extend(reversed(rhs))
        self.rhs_words = rhs_words
        self.production_offsets = offsets
        self.production_lhs = [lhs - FIRST_NONTERMINAL for lhs, _ in g.productions]

        self.entries = prediction_entries(g)
        self.parse_table, self.row_bases = pack_rows(g, self.entries)

        self.action_codes = [code for _, code, _ in g.markers]
        self.action_args, self.action_arg_offsets = place_shared(
            [args if args else None for _, _, args in g.markers])

        texts, text_offsets = [], []
        for t in g.tokens:
            b = t.encode("ascii")
            if len(b) > 255:
                raise GrammarError(f"token text {t!r} too long")
            text_offsets.append(len(texts))
            texts.append(len(b))
            texts.extend(b)
        self.token_texts = texts
        self.token_text_offsets = text_offsets
        self.token_numbers = list(range(1, g.nterm + 1))

        strings = cheapest_strings(g)
        self.cheapest_strings, self.cheapest_string_offsets = place_shared(strings)
        self.delete_costs = list(g.delete_cost)
        ins = list(g.insert_cost_t)
        infinity = g.insert_cost_t[g.terminal_of[END_MARKER_TEXT] - 1]
        for a, s in enumerate(strings):
            c = infinity if a == 0 else sum(g.insert_cost_t[t - 1] for t in s)
            ins.append(min(c, infinity))
        self.insert_costs = ins


TABLES = [
    # (name, C element type), in descriptor order
    ("rhs_words", "int16_t"),
    ("production_offsets", "int16_t"),
    ("production_lhs", "int16_t"),
    ("parse_table", "int16_t"),
    ("row_bases", "int16_t"),
    ("action_codes", "int16_t"),
    ("action_arg_offsets", "int16_t"),
    ("action_args", "int16_t"),
    ("token_texts", "uint8_t"),
    ("token_text_offsets", "int16_t"),
    ("token_numbers", "int16_t"),
    ("delete_costs", "uint8_t"),
    ("insert_costs", "uint8_t"),
    ("cheapest_string_offsets", "int16_t"),
    ("cheapest_strings", "int16_t"),
]


def c_array(name, ctype, values, space):
    lines = [f"const {ctype} {name}[{space}] = {{"]
    vals = list(values) + [0] * (space - len(values))
    per = 16
    for i in range(0, len(vals), per):
        lines.append("    " + ", ".join(str(v) for v in vals[i:i + per]) + ",")
    lines.append("};")
    return "\n".join(lines)


def write_outputs(t, grammar_path, out_cpp, out_h):
    g = t.g
    used = {name: len(getattr(t, name)) for name, _ in TABLES}
    head = ("// Generated by tools/grammar_gen.py from src/procedure/grammar/borva.grammar.\n"
            "// Do not edit: change the grammar and rebuild.\n")
    h = [head,
         "// The fifteen packed tables of the BORVA statement grammar, in the order",
         "// of their pointers in the GrammarDescriptor, with the counts the",
         "// generator derived for them.",
         "#pragma once", "", "#include <cstdint>", "", "namespace zav::grammar_tables {", ""]
    for name, ctype in TABLES:
        h.append(f"inline constexpr int32_t k_{name}_used = {used[name]};")
        h.append(f"inline constexpr int32_t k_{name}_space = {space_for(used[name])};")
    h += ["",
          f"inline constexpr int32_t kTerminals = {g.nterm};",
          f"inline constexpr int32_t kNonterminals = {g.nnonterm};",
          f"inline constexpr int32_t kProductions = {len(g.productions)};",
          f"inline constexpr int32_t kActionMarkers = {len(g.markers)};",
          f"inline constexpr int32_t kPredictionEntries = {len(t.entries)};",
          f"inline constexpr int32_t kMinRowBase = {min(t.row_bases)};",
          f"inline constexpr int32_t kMaxRowBase = {max(t.row_bases)};",
          ""]
    for name, ctype in TABLES:
        h.append(f"extern const {ctype} {name}[{space_for(used[name])}];")
    h += ["", "}  // namespace zav::grammar_tables", ""]

    c = [head,
         "// The packed tables of the BORVA statement grammar (see grammar_tables.h).",
         '#include "grammar_tables.h"', "", '#include "zav/parse_records.h"', "",
         "// The grammar's action code names are the shared GrammarAction values."]
    for name, value in sorted(g.code_of.items(), key=lambda kv: kv[1]):
        c.append(f"static_assert(zav::{name} == {value});")
    c += ["", "namespace zav::grammar_tables {", ""]
    for name, ctype in TABLES:
        c.append(c_array(name, ctype, getattr(t, name), space_for(used[name])))
        c.append("")
    c += ["}  // namespace zav::grammar_tables", ""]

    for path, text in ((out_h, "\n".join(h)), (out_cpp, "\n".join(c))):
        write_if_changed(path, text, encoding="ascii")


def main(argv):
    if len(argv) != 5:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        t = Tables(Grammar(argv[1], argv[2]))
        write_outputs(t, argv[1], argv[3], argv[4])
    except GrammarError as e:
        print(f"grammar_gen: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
