// StatementParser: the host's table-driven LL(1) statement parser. It reads
// a step's statements one statement unit at a time (each closed by the end
// marker), predicts through the grammar's packed tables, repairs syntax
// errors at the least insert and delete cost within the grammar's limit,
// carries out the action markers into a ParseResult and writes errors and
// traces to the parser log.
#pragma once

#include <string_view>

#include "parser/dataset_variables.h"
#include "parser/grammar_view.h"
#include "parser/parse_result.h"
#include "parser/parser_messages.h"

namespace zav::parser {

struct ParserSettings {
  bool trace_syntax = false;     // predictions and matched tokens
  bool trace_semantics = false;  // action markers and their effects
  int first_line = 1;            // program line of the text's first line
};

class StatementParser {
 public:
  // `datasets` may be null (then DATA= fails and there is no default).
  StatementParser(const GrammarView& grammar, DatasetSource* datasets, ParserLog& log,
                  ParserSettings settings = {});

  // Parses every statement of `text` into `result`; leaves the status there
  // (0 when the statements are free of errors).
  void parse(std::string_view text, ParseResult& result);

 private:
  const GrammarView& grammar_;
  DatasetSource* datasets_;
  ParserLog& log_;
  ParserSettings settings_;
};

// Spelling of terminal t for a user: punctuation and keywords in quotes
// (without the grammar's '$' alias marks), token classes in words.
std::string describe_terminal(const GrammarView& grammar, int t);

}  // namespace zav::parser
