// ParseStack: the LL(1) parser's stack of grammar symbols still to be
// matched (terminals, nonterminals) and action markers (negative entries)
// still to be carried out, top last; and the stack machine that feeds a
// terminal to a copy of it without actions, which token classification
// and syntax repair use to ask what the grammar takes next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "parser/grammar_view.h"
#include "parser/repair_work.h"

namespace platform::parser {

using ParseStack = std::vector<std::int16_t>;

// Deeper than this the grammar does not advance (a left recursion that the
// tables should not hold): the parse stops with an error.
inline constexpr std::size_t kMaxStackDepth = 10000;

// Whether `symbol` may stand on the stack: a terminal or nonterminal of the
// grammar, or an action marker (negative: -k is marker k).
bool stack_symbol_valid(const GrammarView& grammar, int symbol);

// The stack with nonterminal `symbol` on top replaced by the right side of
// production `production`, which `symbol` predicts.
void expand(const GrammarView& grammar, ParseStack& stack, int production);

// Feeds terminal `t` to `stack` as the parser would, without actions:
// markers are passed, nonterminals expanded, and the end marker of a
// finished statement unit starts the next one. False when the grammar does
// not take `t` there (the stack is then left part way), and always for 0,
// a token that stands for no terminal. Counts the symbols it works through
// in `work` when that is not null.
bool feed(const GrammarView& grammar, ParseStack& stack, int t, RepairWork* work);

// Whether the grammar takes terminal `t` (0: no terminal) on `stack`.
bool takes(const GrammarView& grammar, const ParseStack& stack, int t, RepairWork* work);

}  // namespace platform::parser
