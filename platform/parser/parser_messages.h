// Message numbers of the statement parser's catalogue (texts in
// platform/catalogs/parser.tsv) and the log the parser writes to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::parser {

// The statement parser's own catalogue.
inline constexpr int CATALOG_PARSER = 140;

enum ParserMessage : int {
  MSG_SYNTAX_ERROR = 1,        // %1 token, %2 line, %3 expected
  MSG_SYNTAX_ERROR_AT_END = 2, // %1 line, %2 expected
  MSG_REPAIRED = 3,            // %1 what the repair did
  MSG_NOT_REPAIRED = 4,        // statement ignored
  MSG_UNKNOWN_VARIABLE = 5,    // %1 name
  MSG_WRONG_TYPE = 6,          // %1 name
  MSG_BAD_RANGE = 7,           // %1 range
  MSG_NO_MATCH = 8,            // %1 element
  MSG_OUT_OF_RANGE = 9,        // %1 value, %2 low, %3 high
  MSG_EMPTY_PAIR_SIDE = 10,    // %1 left or right, %2 request number
  MSG_DATASET_NOT_OPENED = 11, // %1 name, %2 reason
  MSG_NO_DATASET = 12,         // list without a data set
  MSG_INVALID_TOKEN = 13,      // %1 problem
  MSG_BAD_GRAMMAR = 14,        // %1 problem
  MSG_NOT_WHOLE_NUMBER = 15,   // %1 value
  MSG_NO_PROC_STATEMENT = 16,  // the statements hold no procedure statement
  MSG_TOO_MANY_ERRORS = 17,    // %1 the cap, %2 line: later errors of the statement are not shown
  MSG_CHARACTER_CAUSE = 18,    // %1 name, %2 the field that made it character
  MSG_SYNTAX_ERROR_NEAR = 19,  // %1 token, %2 line, %3 the keyword it is near, %4 expected
  MSG_UNKNOWN_VARIABLE_NEAR = 20,  // %1 name, %2 the variable it is near
};

// Errors shown for one statement; the rest are counted but not shown.
inline constexpr int kMaxStatementErrors = 20;

// Parse status values: a syntax error or a data set that cannot be opened
// ends the step as a set-up error, a wrong variable or value as an option error.
inline constexpr int kStatusSyntaxError = 1008;
inline constexpr int kStatusValueError = 3000;

// Where the parser writes: catalogue messages with their text arguments,
// and free lines (the statement shown with a marker under an error, and
// the syntax and semantic traces).
class ParserLog {
 public:
  virtual ~ParserLog() = default;
  virtual void message(int catalog, int number, const std::vector<std::string>& args) = 0;
  virtual void line(std::string_view text) = 0;
};

}  // namespace platform::parser
