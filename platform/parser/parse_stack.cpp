// ParseStack: expansion of the top nonterminal and the action-free stack
// machine behind the parser's questions of what the grammar takes next.
#include "parser/parse_stack.h"

#include "zav/verify.h"

namespace platform::parser {

// Moves a parse stack over one terminal without carrying out actions: markers are dropped,
// nonterminals expanded by the predicted production, and a terminal on top ends the run by
// matching or not. The takes function runs feed on a copy, so asking leaves the caller's stack as
// it was.
bool stack_symbol_valid(const GrammarView& g, int symbol) {
  return symbol < 0 || g.is_terminal(symbol) || g.is_nonterminal(symbol);
}

void expand(const GrammarView& g, ParseStack& stack, int production) {
  ZAV_ASSERT(!stack.empty() && g.is_nonterminal(stack.back()));
  ZAV_ASSERT(production > 0 && g.lhs(production) == stack.back());
  stack.pop_back();
  // Pushing the right side from its last symbol to its first leaves the first on top.
  for (std::int16_t w : g.rhs_reversed(production)) {
    ZAV_ASSERT(w != 0 && stack_symbol_valid(g, w));
    stack.push_back(w);
  }
}

bool feed(const GrammarView& g, ParseStack& st, int t, RepairWork* work) {
  ZAV_ASSERT(t == 0 || g.is_terminal(t));
  for (int guard = 0; !st.empty() && guard < 5000; ++guard) {
    if (work != nullptr) ++work->symbols_fed;
    const int top = st.back();
    ZAV_ASSERT(stack_symbol_valid(g, top));
    if (top < 0) {
      st.pop_back();
      continue;
    }
    if (top == g.end_marker() && t != g.end_marker()) {
      st.back() = static_cast<std::int16_t>(g.goal());
      continue;
    }
    if (g.is_terminal(top)) {
      if (top != t) return false;
      st.pop_back();
      return true;
    }
    const int p = g.predict(top, t);
    // Zero means no production fits; this and the depth limit stop before anything is expanded.
    if (p == 0 || st.size() > kMaxStackDepth) return false;
    expand(g, st, p);
  }
  return false;
}

bool takes(const GrammarView& g, const ParseStack& st, int t, RepairWork* work) {
  if (t == 0) return false;
  ParseStack copy = st;
  return feed(g, copy, t, work);
}

}  // namespace platform::parser
