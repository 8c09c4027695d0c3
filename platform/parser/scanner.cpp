// Statement scanner: raw tokens of a step's statements.
#include "parser/scanner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "core/decimal.h"
#include "core/shown_text.h"

namespace platform::parser {
namespace {

// Cuts the text into statements and their tokens in one forward pass, then marks signs that may
// belong to numbers. The first character of a token picks the method that reads it, and that
// method moves the shared position past what it took. Quoted text with a date or time suffix goes
// through the parsers at the end, which turn it into days or seconds counted from 1960 or, for a
// time alone, seconds from midnight. Text that cannot be read becomes an invalid token with its
// problem described, so scanning goes on after it.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Days from 1 January 1960 to the given civil date (proleptic Gregorian).
long days_from_1960(long y, int m, int d) {
  // Days from 1970-01-01 by the standard civil-date formula, then shifted.
  y -= m <= 2;
  // Years run from March here, so a leap day falls at the end of its year. Subtracting 399 makes
  // the division round down for a negative year: January of year 0 becomes year -1 and era -1.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // March counts as month 0, so 1 March gives 0 and 1 April gives (153 + 2) / 5 = 31.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The last term moves the origin from 1970 back to 1960: ten years with three leap days are 3653
  // days, so 1 January 1960 gives 0.
  return era * 146097 + doe - 719468 + 3653;
}

// Reads at most max_digits digits and leaves pos after them. Further digits stay unread for the
// caller to refuse: in 123JAN2020 the day is 12, and the 3 then fails as a month.
bool read_int(std::string_view text, std::size_t& pos, std::size_t max_digits, long& out) {
  const std::size_t start = pos;
  while (pos < text.size() && digit(text[pos]) && pos - start < max_digits) ++pos;
  if (pos == start) return false;
  std::from_chars(text.data() + start, text.data() + pos, out);
  return true;
}

// One object makes one pass: the position starts at 0 and is not reset.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<ScannedStatement> run() {
    std::vector<ScannedStatement> out;
    ScannedStatement current;
    std::size_t statement_start = 0;
    bool at_statement_start = true;
    while (true) {
      skip_space_and_comments();
      if (pos_ >= text_.size()) break;
      if (at_statement_start && text_[pos_] == '*') {
        // A comment statement: skipped up to and with its semicolon.
        const std::size_t end = text_.find(';', pos_);
        // The first semicolon ends the comment even when it stands between quotes; without one the
        // rest of the text is skipped.
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        statement_start = pos_;
        continue;
      }
      if (at_statement_start) {
        statement_start = pos_;
        current.line = 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<long>(pos_), '\n'));
      }
      at_statement_start = false;
      RawToken token = next_token();
      // Offsets count from the statement's first token, so they index its source text, which keeps
      // inner comments and line breaks.
      token.offset -= statement_start;
      const bool end = token.kind == RawKind::kStatementEnd;
      current.tokens.push_back(std::move(token));
      // Nothing is stored for an empty statement.
      if (end && current.tokens.size() == 1) {  // a lone ';'
        current = {};
        at_statement_start = true;
      } else if (end) {
        current.source = std::string(text_.substr(statement_start, pos_ - statement_start));
        out.push_back(std::move(current));
        current = {};
        at_statement_start = true;
      }
    }
    // A last statement without a semicolon is still delivered, with no end token and with trailing
    // blanks cut from its source.
    if (!current.tokens.empty()) {
      current.source = std::string(text_.substr(statement_start));
      while (!current.source.empty() && std::isspace(static_cast<unsigned char>(current.source.back())))
        current.source.pop_back();
      out.push_back(std::move(current));
    }
    mark_signs(out);
    return out;
  }

 private:
  void skip_space_and_comments() {
    while (pos_ < text_.size()) {
      if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        const std::size_t end = text_.find("*/", pos_ + 2);
        // A comment that is not closed takes the rest of the text.
        pos_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else {
        break;
      }
    }
  }

  // Needs a position inside the text and moves at least one character on in every branch, which
  // keeps the loop in run finite. Numbers are tried before missing values because both may begin
  // with a period: .5 is a number, a bare period is not.
  RawToken next_token() {
    RawToken token;
    token.offset = pos_;
    const char c = text_[pos_];
    if (c == ';') {
      token.kind = RawKind::kStatementEnd;
      token.text = ";";
      ++pos_;
    } else if (c == '\'' || c == '"') {
      quoted(token);
    } else if (digit(c) || (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1]))) {
      number(token);
    } else if (c == '.') {
      missing(token);
    } else if (name_start(c)) {
      word(token);
    } else {
      token.kind = RawKind::kPunct;
      token.text = std::string(1, c);
      ++pos_;
    }
    // The length covers the characters in the source, not those in the token's text: 'it''s' has
    // length 7 but the text it's has 4.
    token.length = pos_ - token.offset;
    return token;
  }

  // Stores the value without its quotes, a doubled quote counting as one. An unclosed string runs
  // to the end of the text, semicolons included.
  void quoted(RawToken& token) {
    const char quote = text_[pos_++];
    std::string value;
    bool closed = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == quote) {
        if (pos_ < text_.size() && text_[pos_] == quote) {  // doubled quote
          value += quote;
          ++pos_;
          continue;
        }
        closed = true;
        break;
      }
      value += c;
    }
    token.text = value;
    if (!closed) {
      token.kind = RawKind::kInvalid;
      token.problem = "The quoted string is not terminated.";
      return;
    }
    // The suffix must touch the closing quote and is read as a whole run of name characters, so DT
    // is not taken for D, and a word such as AND right after the quote makes the literal invalid.
    std::size_t suffix_end = pos_;
    while (suffix_end < text_.size() && name_char(text_[suffix_end])) ++suffix_end;
    std::string suffix;
    for (std::size_t i = pos_; i < suffix_end; ++i)
      suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[i])));
    token.kind = RawKind::kQuoted;
    if (suffix.empty()) return;
    pos_ = suffix_end;
    bool ok = true;
    if (suffix == "N") {
      token.kind = RawKind::kNameLiteral;
    } else if (suffix == "D") {
      token.kind = RawKind::kDateLiteral;
      ok = parse_date_text(value, token.value);
    } else if (suffix == "T") {
      token.kind = RawKind::kTimeLiteral;
      ok = parse_time_text(value, token.value);
    } else if (suffix == "DT") {
      token.kind = RawKind::kDateTimeLiteral;
      ok = parse_datetime_text(value, token.value);
    } else {
      ok = false;
    }
    if (!ok) {
      token.kind = RawKind::kInvalid;
      token.problem = "The literal '" + platform::shown_text(value) + "'" + platform::shown_text(suffix) + " is not valid.";
    }
  }

  void number(RawToken& token) {
    const std::size_t start = pos_;
    bool real = false;
    while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      real = true;
      ++pos_;
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      std::size_t p = pos_ + 1;
      if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
      // The exponent is taken only when a digit follows. Otherwise the position stays on the
      // letter and the check below turns 1E into an invalid token.
      if (p < text_.size() && digit(text_[p])) {
        real = true;
        pos_ = p;
        while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
      }
    }
    token.text = std::string(text_.substr(start, pos_ - start));
    token.kind = real ? RawKind::kNumber : RawKind::kInteger;
    if (pos_ < text_.size() && name_char(text_[pos_])) {
      // 12abc is neither a number nor a name.
      while (pos_ < text_.size() && name_char(text_[pos_])) ++pos_;
      token.text = std::string(text_.substr(start, pos_ - start));
      token.kind = RawKind::kInvalid;
      token.problem = "\"" + platform::shown_text(token.text) + "\" is not a number or a name.";
      return;
    }
    const platform::DecimalReading reading = platform::read_decimal(token.text);
    token.value = reading.value;
    if (!reading.in_range) {
      token.kind = RawKind::kInvalid;
      token.problem = "The number " + platform::shown_text(token.text) + " is out of range: its magnitude must not exceed 1.7976931348623157E308.";
    }
  }

  void missing(RawToken& token) {
    ++pos_;
    token.kind = RawKind::kMissing;
    token.text = ".";
    // The letter joins the period only when no name character follows it: .a becomes .A, while .ab
    // is a period and then the word ab.
    if (pos_ < text_.size() && (std::isalpha(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_') &&
        (pos_ + 1 >= text_.size() || !name_char(text_[pos_ + 1]))) {
      token.text += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_])));
      ++pos_;
    }
  }

  void word(RawToken& token) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && name_char(text_[pos_])) ++pos_;
    token.kind = RawKind::kWord;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      // What follows the period decides the kind: WORK.CLASS is a compound name, while BEST12.2
      // and BEST12. are formats, the digits after the period being optional.
      const std::size_t after = pos_ + 1;
      if (after < text_.size() && name_start(text_[after])) {
        pos_ = after;
        while (pos_ < text_.size() && name_char(text_[pos_])) ++pos_;
        token.kind = RawKind::kCompound;
      } else {
        pos_ = after;
        while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
        token.kind = RawKind::kFormat;
      }
    }
    token.text = std::string(text_.substr(start, pos_ - start));
  }

  // A '-' or '+' may be the sign of the number that follows it (spaces
  // between them allowed); the parser joins them where the grammar reads a
  // number and not the punctuation.
  static void mark_signs(std::vector<ScannedStatement>& statements) {
    for (ScannedStatement& s : statements) {
      for (std::size_t i = 0; i + 1 < s.tokens.size(); ++i) {
        RawToken& sign = s.tokens[i];
        const RawToken& next = s.tokens[i + 1];
        // The mark only says that joining is possible: the minus in 5 - 3 gets it too.
        if (sign.kind == RawKind::kPunct && (sign.text == "-" || sign.text == "+") &&
            (next.kind == RawKind::kInteger || next.kind == RawKind::kNumber))
          sign.sign_joins = true;
      }
    }
  }

  // Not owned: the text must outlive the scanner.
  std::string_view text_;
  std::size_t pos_ = 0;
};

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Reads day, month name and year with nothing between them, and leaves pos after the year so that
// a time may follow. The day may have one digit.
bool parse_date_prefix(std::string_view text, std::size_t& pos, double& days) {
  long day = 0, year = 0;
  if (!read_int(text, pos, 2, day) || pos + 3 > text.size()) return false;
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    bool same = true;
    for (int k = 0; k < 3; ++k)
      same = same && std::toupper(static_cast<unsigned char>(text[pos + k])) == kMonths[m][k];
    if (same) month = m + 1;
  }
  if (month == 0) return false;
  pos += 3;
  const std::size_t year_start = pos;
  if (!read_int(text, pos, 4, year)) return false;
  // 59 becomes 2059 and 60 becomes 1960; years of one or three digits are refused.
  if (pos - year_start == 2) year += year < 60 ? 2000 : 1900;  // two-digit years
  else if (pos - year_start != 4) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table allows 29 days in February, so the leap test must refuse 29FEB1900 while 29FEB2000
  // passes.
  if (day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  days = static_cast<double>(days_from_1960(year, month, static_cast<int>(day)));
  return true;
}

// Reads hours and minutes with optional seconds up to the end of the text. Hours are bounded only
// by their two digits: 99:59 gives 359940 seconds, and 12:34:56.5 gives 45296.5.
bool parse_time_at(std::string_view text, std::size_t pos, double& seconds) {
  long h = 0, m = 0;
  if (!read_int(text, pos, 2, h) || pos >= text.size() || text[pos] != ':') return false;
  ++pos;
  if (!read_int(text, pos, 2, m) || m > 59) return false;
  double s = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && (digit(text[pos]) || text[pos] == '.')) ++pos;
    if (pos == start) return false;
    const std::string_view part = text.substr(start, pos - start);
    // Refuses a lone or repeated period before the conversion, whose range result is not looked at
    // here.
    if (std::count(part.begin(), part.end(), '.') > 1 || part == ".") return false;
    s = platform::read_decimal(part).value;
    if (s >= 60) return false;
  }
  if (pos != text.size()) return false;
  seconds = static_cast<double>(h * 3600 + m * 60) + s;
  return true;
}

}  // namespace

bool parse_date_text(std::string_view text, double& days) {
  std::size_t pos = 0;
  // Text left after the date makes this false although days has already been set.
  return parse_date_prefix(text, pos, days) && pos == text.size();
}

bool parse_time_text(std::string_view text, double& seconds) { return parse_time_at(text, 0, seconds); }

bool parse_datetime_text(std::string_view text, double& seconds) {
  std::size_t pos = 0;
  double days = 0, time = 0;
  // The first colon separates date from time: 02JAN1960:01:00 gives 86400 + 3600 = 90000.
  if (!parse_date_prefix(text, pos, days) || pos >= text.size() || text[pos] != ':') return false;
  if (!parse_time_at(text, pos + 1, time)) return false;
  seconds = days * 86400.0 + time;
  return true;
}

std::vector<ScannedStatement> scan_statements(std::string_view text) { return Scanner(text).run(); }

}  // namespace platform::parser
