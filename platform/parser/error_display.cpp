// Error display: messages with their place in the statement, the cap on
// errors shown per statement, and line numbers in the program.
#include "parser/error_display.h"

#include <algorithm>

#include "core/shown_text.h"
#include "parser/near_words.h"
#include "zav/verify.h"

namespace platform::parser {

ErrorDisplay::ErrorDisplay(ParserLog& log, ParseResult& result, int first_line, RepairWork& work)
    : log_(log), result_(result), first_line_(first_line), work_(work) {}

void ErrorDisplay::begin_statement(const ScannedStatement* statement) {
  statement_ = statement;
  statement_errors_ = 0;
}

void ErrorDisplay::error(int number, const std::vector<std::string>& args, int status, bool place,
                         std::size_t offset, std::size_t length) {
  ZAV_ASSERT(status > 0);
  if (place && statement_ != nullptr) show_place(offset, length);
  if (statement_ != nullptr && ++statement_errors_ > kMaxStatementErrors) {
    if (statement_errors_ == kMaxStatementErrors + 1)
      log_.message(CATALOG_PARSER, MSG_TOO_MANY_ERRORS,
                   {std::to_string(kMaxStatementErrors), std::to_string(line_of(0))});
  } else {
    log_.message(CATALOG_PARSER, number, args);
  }
  ++result_.error_count;
  result_.status = static_cast<std::int16_t>(std::max<int>(result_.status, status));
}

void ErrorDisplay::grammar_problem(const std::string& what) { error(MSG_BAD_GRAMMAR, {what}, kStatusSyntaxError); }

void ErrorDisplay::note(int number, const std::vector<std::string>& args) {
  if (!errors_hidden()) log_.message(CATALOG_PARSER, number, args);
}

void ErrorDisplay::syntax_error(const GrammarView& g, const Token& bad, const ParseStack& stack) {
  ZAV_ASSERT(statement_ != nullptr);
  ++work_.errors;
  if (bad.raw != nullptr && bad.raw->kind == RawKind::kInvalid) {
    show_place(bad.offset, bad.length);
    error(MSG_INVALID_TOKEN, {bad.raw->problem}, kStatusSyntaxError, false);
    return;
  }
  // What the parse takes here, each keyword once in its main spelling: an
  // alias spelling (alias_spellings), or an option not for users, is listed
  // only where nothing else is taken.
  if (alias_of_.empty()) alias_of_ = alias_spellings(g);
  std::string expected, aliases;
  std::vector<std::string> keywords;
  for (int t = 1; t < g.terminal_count(); ++t) {
    if (!takes(g, stack, t, &work_)) continue;
    const std::string d = describe_terminal(g, t);
    if (d.empty()) continue;
    const bool alias = alias_of_[t];
    std::string& list = alias ? aliases : expected;
    list += (list.empty() ? "" : ", ") + d;
    if (!alias && t > g.token_class_count()) keywords.push_back(plain_spelling(g.token_text(t)));
  }
  if (expected.empty()) expected = aliases;
  const std::string line = std::to_string(line_of(bad.offset));
  if (bad.at_end) {
    show_place(bad.offset, 1);
    error(MSG_SYNTAX_ERROR_AT_END, {line, expected}, kStatusSyntaxError, false);
    return;
  }
  show_place(bad.offset, bad.length);
  const std::string shown = platform::shown_text(bad.text);
  const std::string near =
      bad.raw != nullptr && bad.raw->kind == RawKind::kWord ? nearest_word(bad.text, keywords) : std::string();
  if (!near.empty())
    error(MSG_SYNTAX_ERROR_NEAR, {shown, line, near, expected}, kStatusSyntaxError, false);
  else
    error(MSG_SYNTAX_ERROR, {shown, line, expected}, kStatusSyntaxError, false);
}

// After kMaxStatementErrors errors in one statement the parser goes on
// (every error still counts) but shows no more of them: neither their
// place, nor their message, nor their repair.
bool ErrorDisplay::next_error_hidden() const {
  return statement_ != nullptr && statement_errors_ >= kMaxStatementErrors;
}
bool ErrorDisplay::errors_hidden() const { return statement_ != nullptr && statement_errors_ > kMaxStatementErrors; }

// The statement's line ends are found once, so that every error of a long
// statement costs the same whatever its place.
int ErrorDisplay::line_of(std::size_t offset) {
  ZAV_ASSERT(statement_ != nullptr && offset <= statement_->source.size());
  if (line_ends_of_ != statement_) {
    line_ends_of_ = statement_;
    line_ends_.clear();
    const std::string& text = statement_->source;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
      line_ends_.push_back(at);
    work_.bytes_scanned += text.size();
  }
  const auto before = std::lower_bound(line_ends_.begin(), line_ends_.end(), offset) - line_ends_.begin();
  ++work_.bytes_scanned;  // a search among the line ends: counted as one step
  return first_line_ + statement_->line - 1 + static_cast<int>(before);
}

// Writes the line of the statement that holds byte `offset`, after its
// line number, and a marker under the bytes [offset, offset + length). A
// long line is shown as a window around the place ("..." where it is cut);
// control bytes are shown escaped (\x00), tabs and carriage returns as
// blanks, and the marker counts a UTF-8 character as one column.
void ErrorDisplay::show_place(std::size_t offset, std::size_t length) {
  if (next_error_hidden()) return;
  constexpr std::size_t kBefore = 60, kAfter = 60;
  const std::string& text = statement_->source;
  offset = std::min(offset, text.size());
  const std::size_t newline = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
  const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
  const std::size_t end = std::min(text.find('\n', offset), text.size());
  work_.bytes_scanned += end - begin;
  const std::size_t from = offset - begin > kBefore ? offset - kBefore : begin;
  const std::size_t mark_end = std::min({offset + std::max<std::size_t>(length, 1), end, offset + kAfter});
  const std::size_t to = std::min(end, std::max(mark_end, offset) + kAfter);
  std::string shown = from > begin ? "..." : "";
  std::size_t width = shown.size(), mark_column = width, mark_width = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (i == offset) mark_column = width;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::string piece = c == '\t' || c == '\r' ? std::string(" ") : platform::escaped_byte(c);
    if (piece.empty()) piece = std::string(1, static_cast<char>(c));
    const std::size_t columns = (c & 0xC0) == 0x80 ? 0 : piece.size();  // UTF-8 continuation bytes
    shown += piece;
    width += columns;
    if (i >= offset && i < mark_end) mark_width += columns;
  }
  if (offset >= to) mark_column = width;
  if (to < end) shown += "...";
  std::string number = std::to_string(line_of(offset));
  number.resize(std::max<std::size_t>(number.size() + 1, 6), ' ');
  log_.line(number + shown);
  log_.line(std::string(number.size() + mark_column, ' ') + std::string(std::max<std::size_t>(mark_width, 1), '^'));
}

}  // namespace platform::parser
