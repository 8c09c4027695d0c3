// Statement scanner: splits a step's text into statements at their
// semicolons and each statement into raw tokens (words, quoted strings and
// their literal forms, integers, numbers, missing values, two-level names,
// format-like names, punctuation). Which grammar terminal a raw token becomes
// is decided by the statement parser, which knows the grammar.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::parser {

enum class RawKind {
  kWord,             // a name: letter or underscore, then letters, digits, underscores
  kQuoted,           // 'text' or "text"
  kNameLiteral,      // 'text'n
  kDateLiteral,      // 'ddMONyyyy'd
  kTimeLiteral,      // 'hh:mm[:ss]'t
  kDateTimeLiteral,  // 'ddMONyyyy:hh:mm[:ss]'dt
  kInteger,          // digits only
  kNumber,           // digits with a decimal point or an exponent
  kMissing,          // . or .A to .Z or ._
  kCompound,         // name.name
  kFormat,           // name. or name.digits (a format-like name)
  kPunct,            // one character of punctuation
  kStatementEnd,     // ;
  kInvalid,          // an unterminated string, a bad literal, a stray character
};

struct RawToken {
  RawKind kind = RawKind::kInvalid;
  std::string text;       // the source text (the unquoted value for strings)
  double value = 0;       // numbers and date, time and datetime literals
  std::size_t offset = 0; // byte offset of the token in the statement's source
  std::size_t length = 0; // length of the token in the source
  bool sign_joins = false;  // a '-' or '+' followed by a number token
  std::string problem;      // why a token is kInvalid
};

struct ScannedStatement {
  std::string source;            // the statement's text, comments included, up to its ';'
  std::vector<RawToken> tokens;  // ends with kStatementEnd unless the text ended first
  int line = 1;                  // line of the text where the statement begins
};

// Splits `text` into statements. Comments /* ... */ are skipped anywhere and
// a statement that begins with '*' is a comment up to its ';'. Statements
// with no tokens (a lone ';') are dropped.
std::vector<ScannedStatement> scan_statements(std::string_view text);

// Days since 1 January 1960 of a date literal's text (ddMONyy or ddMONyyyy),
// seconds of a time (hh:mm[:ss[.f]]) and of a datetime (date:time); false
// when the text is not such a literal.
bool parse_date_text(std::string_view text, double& days);
bool parse_time_text(std::string_view text, double& seconds);
bool parse_datetime_text(std::string_view text, double& seconds);

}  // namespace platform::parser
