// GrammarView: decoding of the descriptor header and the packed grammar
// tables by their reading rules.
#include "parser/grammar_view.h"

#include <cstdlib>
#include <iterator>


namespace platform::parser {

// Copies the header and the table pointers, not the tables. A null descriptor leaves all counts at
// zero. Each failed check overwrites the reason before it, so problem() gives the last one found.
GrammarView::GrammarView(const zav::GrammarDescriptor* descriptor) {
  if (descriptor == nullptr) {
    problem_ = "no grammar descriptor";
    return;
  }
  d_ = *descriptor;
  first_nonterminal_ = d_.first_nonterminal;
  terminal_count_ = d_.terminal_count;
  table_size_ = d_.table_size;
  token_class_count_ = d_.token_class_count;
  cost_infinity_ = d_.cost_infinity;
  cost_limit_ = d_.cost_limit;
  cheapest_length_ = d_.cheapest_strings_length;
  const void* tables[] = {d_.rhs_words,    d_.production_offsets, d_.production_lhs,     d_.parse_table,
                          d_.row_bases,    d_.action_codes,       d_.action_arg_offsets, d_.action_args,
                          d_.token_texts,  d_.token_text_offsets, d_.token_numbers,      d_.delete_costs,
                          d_.insert_costs, d_.cheapest_string_offsets, d_.cheapest_strings};
  for (std::size_t i = 0; i < std::size(tables); ++i)
    if (tables[i] == nullptr) problem_ = "grammar table " + std::to_string(i + 1) + " is missing";
  // Terminals and nonterminals share one numbering without a gap: with 50 terminals, 1 to 50 are
  // terminals, 50 is the end marker and 51 the goal.
  if (terminal_count_ < 2 || first_nonterminal_ != terminal_count_ + 1 || table_size_ <= 0 ||
      token_class_count_ < 0 || token_class_count_ >= terminal_count_ || cheapest_length_ < 0)
    problem_ = "grammar descriptor header is inconsistent";
}

int GrammarView::predict(int symbol, int t) const {
  if (!is_nonterminal(symbol) || !is_terminal(t)) return 0;
  const int row = symbol - first_nonterminal_;
  // Rows overlap in one table, each shifted by its base: a base of 40 and terminal 7 read cell 47.
  const int index = d_.row_bases[row] + t;
  if (index < 0 || index >= table_size_) return 0;
  const int v = d_.parse_table[index];
  if (v == 0) return 0;
  // Only the cell's magnitude numbers the production; its sign is dropped here.
  const int production = std::abs(v);
  // The cell may belong to an overlapping row. The production's left side, stored as a zero-based
  // row, tells whose it is.
  if (d_.production_lhs[production - 1] != row) return 0;
  return production;
}

std::span<const std::int16_t> GrammarView::rhs_reversed(int production) const {
  // A record is a count followed by that many words: 3, a, b, c gives the span a, b, c. Pushed in
  // this order, the leftmost symbol ends on top of the stack.
  const std::int16_t* record = d_.rhs_words + d_.production_offsets[production - 1];
  return {record + 1, static_cast<std::size_t>(record[0] < 0 ? 0 : record[0])};
}

int GrammarView::lhs(int production) const {
  return d_.production_lhs[production - 1] + first_nonterminal_;
}

int GrammarView::action_code(int marker) const { return d_.action_codes[marker - 1]; }

std::span<const std::int16_t> GrammarView::action_args(int marker) const {
  const int offset = d_.action_arg_offsets[marker - 1];
  // A negative offset marks an action without arguments.
  if (offset < 0) return {};
  const std::int16_t* record = d_.action_args + offset;
  return {record + 1, static_cast<std::size_t>(record[0] < 0 ? 0 : record[0])};
}

std::string_view GrammarView::token_text(int t) const {
  if (!is_terminal(t)) return {};
  // The first byte is the length, so a text has at most 255 bytes and needs no terminator.
  const std::uint8_t* record = d_.token_texts + d_.token_text_offsets[t - 1];
  return {reinterpret_cast<const char*>(record + 1), record[0]};
}

std::string GrammarView::symbol_name(int symbol) const {
  if (is_terminal(symbol)) return std::string(token_text(symbol));
  return "<" + std::to_string(symbol) + ">";
}

int GrammarView::delete_cost(int t) const { return is_terminal(t) ? d_.delete_costs[t - 1] : cost_infinity_; }

int GrammarView::insert_cost(int symbol) const {
  // Terminals and nonterminals share this table, indexed by symbol number less one.
  return symbol >= 1 ? d_.insert_costs[symbol - 1] : cost_infinity_;
}

std::span<const std::int16_t> GrammarView::cheapest_string(int symbol) const {
  if (!is_nonterminal(symbol)) return {};
  const int offset = d_.cheapest_string_offsets[symbol - first_nonterminal_];
  if (offset < 0 || offset >= cheapest_length_) return {};
  const std::int16_t* record = d_.cheapest_strings + offset;
  const int count = record[0];
  // The count word and its entries must fit: with length 100 and offset 97, a count of 2 passes
  // and 3 gives an empty span.
  if (count < 0 || offset + 1 + count > cheapest_length_) return {};
  return {record + 1, static_cast<std::size_t>(count)};
}

int GrammarView::find_token(std::string_view text, int first, int last) const {
  for (int t = first; t <= last && t <= terminal_count_; ++t)
    if (token_text(t) == text) return t;
  // Terminals start at 1, so 0 can't be mistaken for a match.
  return 0;
}

}  // namespace platform::parser
