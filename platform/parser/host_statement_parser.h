// StatementParser: the host's table-driven LL(1) statement parser. It reads
// a step's statements one statement unit at a time (each closed by the end
// marker) and predicts through the grammar's packed tables. The parts it
// drives have files of their own: token classification (token_classes.h),
// the stack (parse_stack.h), syntax repair (syntax_repair.h), error display
// (error_display.h) and the action markers' effects (statement_actions.h).
#pragma once

#include <string_view>

#include "parser/dataset_variables.h"
#include "parser/grammar_view.h"
#include "parser/parse_result.h"
#include "parser/parser_messages.h"
#include "parser/repair_work.h"

namespace platform::parser {

struct ParserSettings {
  bool trace_syntax = false;     // predictions and matched tokens
  bool trace_semantics = false;  // action markers and their effects
  int first_line = 1;            // program line of the text's first line
  bool show_repair_cost = false;  // each repair's NOTE ends with its cost
};

class StatementParser {
 public:
  // `datasets` may be null (then DATA= fails and there is no default).
  StatementParser(const GrammarView& grammar, DatasetSource* datasets, ParserLog& log,
                  ParserSettings settings = {});

  // Parses every statement of `text` into `result`; leaves the status there
  // (0 when the statements are free of errors).
  void parse(std::string_view text, ParseResult& result);

  // The work syntax errors cost in the parses so far.
  const RepairWork& repair_work() const { return work_; }

 private:
  const GrammarView& grammar_;
  DatasetSource* datasets_;
  ParserLog& log_;
  ParserSettings settings_;
  RepairWork work_;
};

}  // namespace platform::parser
