// GrammarView: read-only access to a module's grammar descriptor and its
// fifteen packed tables (productions, prediction cells, action markers,
// token texts, repair costs and cheapest strings). The statement parser
// knows the grammar only through this view.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zav/parse_records.h"

namespace platform::parser {

class GrammarView {
 public:
  // Takes the descriptor's header and table pointers; the tables must stay
  // alive as long as the view. `valid()` is false when a header count is out
  // of range or a table pointer is null, with the reason in `problem()`.
  explicit GrammarView(const zav::GrammarDescriptor* descriptor);

  bool valid() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  int first_nonterminal() const { return first_nonterminal_; }
  int terminal_count() const { return terminal_count_; }
  int token_class_count() const { return token_class_count_; }
  int end_marker() const { return terminal_count_; }
  int goal() const { return first_nonterminal_; }
  int cost_limit() const { return cost_limit_; }
  int cost_infinity() const { return cost_infinity_; }

  bool is_terminal(int symbol) const { return symbol >= 1 && symbol <= terminal_count_; }
  bool is_nonterminal(int symbol) const { return symbol >= first_nonterminal_; }

  // The production that nonterminal `symbol` predicts on terminal `t`, or 0
  // when the pair is a syntax error. Cells outside the table, empty cells and
  // cells of another row (their production has another left side) count as
  // errors.
  int predict(int symbol, int t) const;

  // The right side of production n (1-based) in reverse order, as stored:
  // the last symbol first; negative entries are action markers.
  std::span<const std::int16_t> rhs_reversed(int production) const;
  // Left-side symbol number of production n.
  int lhs(int production) const;

  // Host action code and arguments of action marker k (1-based).
  int action_code(int marker) const;
  std::span<const std::int16_t> action_args(int marker) const;

  // Text of terminal t as the grammar spells it.
  std::string_view token_text(int t) const;
  // Name of a symbol for traces and messages: a terminal's text, or
  // "<n>" for nonterminal n.
  std::string symbol_name(int symbol) const;

  int delete_cost(int t) const;
  int insert_cost(int symbol) const;
  // The cheapest terminal string that nonterminal `symbol` derives.
  std::span<const std::int16_t> cheapest_string(int symbol) const;

  // Terminal whose text equals `text` among entries first..last, or 0.
  int find_token(std::string_view text, int first, int last) const;

 private:
  zav::GrammarDescriptor d_{};
  int first_nonterminal_ = 0;
  int terminal_count_ = 0;
  int table_size_ = 0;
  int token_class_count_ = 0;
  int cost_limit_ = 0;
  int cost_infinity_ = 0;
  int cheapest_length_ = 0;
  std::string problem_;
};

}  // namespace platform::parser
