// Syntax repair: the least-cost change that lets the parse go on after a
// syntax error. Some tokens are deleted (the grammar's delete costs), then
// terminals inserted (insert costs, or a nonterminal's cheapest string at
// its insert cost), within the grammar's cost limit, such that the parse
// takes the next two tokens. A repair may close the statement early (a
// missing ';') but makes up no statement after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parser/grammar_view.h"
#include "parser/parse_stack.h"
#include "parser/repair_work.h"
#include "parser/scanner.h"
#include "parser/token_classes.h"

namespace platform::parser {

struct Repair {
  int cost = 0;                        // delete costs plus insert costs
  std::size_t deleted = 0;             // raw tokens deleted from the error's place on
  std::vector<std::int16_t> inserted;  // terminals then put in, in order
};

class SyntaxRepair {
 public:
  // Counts its work in `work`.
  SyntaxRepair(const GrammarView& grammar, const TokenClassifier& tokens, RepairWork& work);

  // The cheapest repair of statement `s` where the parse with `stack` fails
  // at raw token `pos` (past the last token: at its end); none when every
  // repair costs more than the grammar's limit. Of repairs of one cost, the
  // one that deletes the fewest tokens.
  std::optional<Repair> find(const ScannedStatement& s, std::size_t pos, const ParseStack& stack) const;

  // The repair as the log tells it: "deleting "x", then inserting ";""
  // (without its cost).
  std::string describe(const Repair& repair, const ScannedStatement& s, std::size_t pos) const;

 private:
  int delete_cost_of(const ScannedStatement& s, std::size_t index) const;
  bool takes_target(const ScannedStatement& s, const ParseStack& stack, std::size_t index, int ahead = 2) const;
  bool cheapest_insertion(const ScannedStatement& s, const ParseStack& start, std::size_t target, int budget,
                          Repair& out) const;

  const GrammarView& g_;
  const TokenClassifier& tokens_;
  RepairWork& work_;
};

}  // namespace platform::parser
