// Syntax repair: for each number of deleted tokens in turn, a search in
// order of cost for the cheapest string of inserted terminals after which
// the parse takes the next two tokens, within what is left of the cost
// limit.
#include "parser/syntax_repair.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <set>

#include "core/shown_text.h"
#include "zav/verify.h"

namespace platform::parser {

SyntaxRepair::SyntaxRepair(const GrammarView& g, const TokenClassifier& tokens, RepairWork& work)
    : g_(g), tokens_(tokens), work_(work) {}

int SyntaxRepair::delete_cost_of(const ScannedStatement& s, std::size_t index) const {
  ++work_.tokens_examined;
  const int t = tokens_.readings(s, index).front().terminal;
  return t == 0 ? 10 : g_.delete_cost(t);
}

// Whether the stack takes the raw token at `index` and the one after it
// (or the end marker once past the statement's tokens): a repair must let
// the parse go on, not only pass the token in front of it.
bool SyntaxRepair::takes_target(const ScannedStatement& s, const ParseStack& st, std::size_t index,
                                int ahead) const {
  if (index >= s.tokens.size()) return takes(g_, st, g_.end_marker(), &work_);
  ++work_.tokens_examined;
  for (const Token& t : tokens_.readings(s, index)) {
    ParseStack next = st;
    if (!feed(g_, next, t.terminal, &work_)) continue;
    if (ahead <= 1 || takes_target(s, next, index + t.raw_count, ahead - 1)) return true;
  }
  return false;
}

// Least-cost string of inserted terminals after which the stack takes the
// target token, of cost at most `budget`: a search in order of cost over
// the parser stacks reached by inserting one terminal, or the cheapest
// string of the nonterminal on top, at a time. The search is cut after a
// fixed number of stacks, so that one error costs bounded work.
bool SyntaxRepair::cheapest_insertion(const ScannedStatement& s, const ParseStack& start, std::size_t target,
                                      int budget, Repair& out) const {
  struct Node {
    int cost;
    long order;
    ParseStack stack;
    std::vector<std::int16_t> inserted;
    bool operator>(const Node& o) const { return cost != o.cost ? cost > o.cost : order > o.order; }
  };
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> open;
  std::set<ParseStack> seen;
  long order = 0;
  open.push({0, order++, start, {}});
  int expanded = 0;
  while (!open.empty() && expanded < 3000) {
    Node node = open.top();
    open.pop();
    ZAV_ASSERT(node.cost >= 0 && node.cost <= budget);
    if (!seen.insert(node.stack).second) continue;
    if (takes_target(s, node.stack, target)) {
      out.cost = node.cost;
      out.inserted = node.inserted;
      return true;
    }
    int top = 0;
    for (auto it = node.stack.rbegin(); it != node.stack.rend(); ++it)
      if (*it > 0) {
        top = *it;
        break;
      }
    // A repair may close the statement early (a missing ';') but does not
    // make up a statement of its own after it.
    if (top == g_.end_marker()) continue;
    ++expanded;
    for (int a = 1; a < g_.terminal_count(); ++a) {
      const int c = g_.insert_cost(a);
      if (c >= g_.cost_infinity() || node.cost + c > budget) continue;
      ParseStack next = node.stack;
      if (!feed(g_, next, a, &work_)) continue;
      std::vector<std::int16_t> ins = node.inserted;
      ins.push_back(static_cast<std::int16_t>(a));
      open.push({node.cost + c, order++, std::move(next), std::move(ins)});
    }
    if (g_.is_nonterminal(top)) {
      const int c = g_.insert_cost(top);
      const auto cheapest = g_.cheapest_string(top);
      if (c < g_.cost_infinity() && node.cost + c <= budget && cheapest.size() > 1) {
        ParseStack next = node.stack;
        bool ok = true;
        for (std::int16_t a : cheapest) ok = ok && feed(g_, next, a, &work_);
        if (ok) {
          std::vector<std::int16_t> ins = node.inserted;
          ins.insert(ins.end(), cheapest.begin(), cheapest.end());
          open.push({node.cost + c, order++, std::move(next), std::move(ins)});
        }
      }
    }
  }
  return false;
}

std::optional<Repair> SyntaxRepair::find(const ScannedStatement& s, std::size_t pos, const ParseStack& stack) const {
  ZAV_ASSERT(pos <= s.tokens.size());
  std::optional<Repair> best;
  int deleted_cost = 0;
  for (std::size_t d = 0;; ++d) {
    const std::size_t target = pos + d;
    const int budget = std::min(g_.cost_limit(), best ? best->cost - 1 : g_.cost_limit()) - deleted_cost;
    if (budget < 0) break;
    Repair r;
    if (cheapest_insertion(s, stack, target, budget, r)) {
      r.cost += deleted_cost;
      r.deleted = d;
      // Each repair found is cheaper than the one before, and within the limit.
      ZAV_ASSERT(r.cost <= g_.cost_limit() && (!best || r.cost < best->cost));
      best = std::move(r);
    }
    if (target >= s.tokens.size()) break;
    deleted_cost += delete_cost_of(s, target);
    if (deleted_cost > g_.cost_limit()) break;
  }
  ZAV_ASSERT(!best || pos + best->deleted <= s.tokens.size());
  if (best) work_.tokens_examined += best->deleted;
  return best;
}

// What the parser read in the user's words: the tokens it read past, and
// what it read as if it stood where: "without "(" and ")", and as if
// "DATA =" stood before "COCHRN"". Keywords and punctuation put in side by
// side are quoted as one run; a token class is named ("a number").
std::string SyntaxRepair::describe(const Repair& repair, const ScannedStatement& s, std::size_t pos) const {
  auto quoted = [](const std::string& text) { return "\"" + platform::shown_text(text) + "\""; };
  std::vector<std::string> deleted;
  for (std::size_t i = 0; i < repair.deleted; ++i) deleted.push_back(quoted(s.tokens[pos + i].text));
  std::string what;
  if (!deleted.empty()) {
    what = "without ";
    for (std::size_t i = 0; i < deleted.size(); ++i)
      what += (i == 0 ? "" : i + 1 == deleted.size() ? " and " : ", ") + deleted[i];
  }
  if (!repair.inserted.empty()) {
    std::string ins, run;
    auto flush = [&] {
      if (run.empty()) return;
      ins += (ins.empty() ? "" : " ") + ("\"" + run + "\"");
      run.clear();
    };
    for (std::int16_t t : repair.inserted) {
      const std::string d = describe_terminal(g_, t);
      if (d.size() >= 2 && d.front() == '"') {
        run += (run.empty() ? "" : " ") + d.substr(1, d.size() - 2);
      } else {
        flush();
        ins += (ins.empty() ? "" : " ") + d;
      }
    }
    flush();
    const std::size_t next = pos + repair.deleted;
    const std::string where = next < s.tokens.size() ? "before " + quoted(s.tokens[next].text) : "at its end";
    what += std::string(what.empty() ? "" : ", and ") + "as if " + ins + " stood " + where;
  }
  return what;
}

}  // namespace platform::parser
