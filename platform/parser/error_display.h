// Error display: how the parser's errors reach the log. Each error is a
// message of the parser's catalogue, after the statement's line with a row
// of '^' under the place where that helps; its status is kept in the parse
// result. A statement shows its first kMaxStatementErrors errors, then says
// that the rest are not shown (they still count).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "parser/grammar_view.h"
#include "parser/parse_result.h"
#include "parser/parse_stack.h"
#include "parser/parser_messages.h"
#include "parser/repair_work.h"
#include "parser/scanner.h"
#include "parser/token_classes.h"

namespace platform::parser {

class ErrorDisplay {
 public:
  // `first_line` is the program line of the text's first line; the bytes
  // read to find and show places are counted in `work`.
  ErrorDisplay(ParserLog& log, ParseResult& result, int first_line, RepairWork& work);

  // The statement whose errors follow (null after the last one: errors
  // then show no place and are never capped).
  void begin_statement(const ScannedStatement* statement);

  // Error `number` with its arguments: counted, its status kept when worse
  // than the one so far, and shown unless the statement has shown enough.
  // With `place`, the statement's line is shown first with a marker under
  // bytes [offset, offset + length).
  void error(int number, const std::vector<std::string>& args, int status, bool place = false,
             std::size_t offset = 0, std::size_t length = 1);

  // The grammar itself is at fault (it reaches the user as such).
  void grammar_problem(const std::string& what);

  // A note that follows an error (the repair made, what made a variable
  // character): shown unless that error was hidden.
  void note(int number, const std::vector<std::string>& args);

  // The syntax error at `bad`, with what the grammar takes on `stack`.
  void syntax_error(const GrammarView& grammar, const Token& bad, const ParseStack& stack);

  // Whether the statement's next error, or its last one, is not shown.
  bool next_error_hidden() const;
  bool errors_hidden() const;

  // Program line of byte `offset` of the statement.
  int line_of(std::size_t offset);

 private:
  void show_place(std::size_t offset, std::size_t length);

  ParserLog& log_;
  ParseResult& result_;
  int first_line_;
  RepairWork& work_;
  const ScannedStatement* statement_ = nullptr;
  int statement_errors_ = 0;                         // errors of the statement so far
  const ScannedStatement* line_ends_of_ = nullptr;  // the statement line_ends_ belongs to
  std::vector<std::size_t> line_ends_;               // offsets of its line ends
  std::vector<bool> alias_of_;                       // per terminal, found at the first syntax error
};

}  // namespace platform::parser
