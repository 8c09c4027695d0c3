// Program files: splitting a program text into procedure steps and OPTIONS
// statements, and binding a loaded module through its image record.
//
// A step begins with a procedure statement (its keyword, such as BORVA) and
// takes the statements that follow up to RUN;, the next procedure or
// OPTIONS statement, or the end of the text. Comments /* ... */ and
// statements * ... ; are removed (replaced by blanks, so line numbers stay).
// Semicolons and comment marks inside quotes do not count, and quotes inside
// comments do not either. A comment or quoted string that is never closed
// makes the program unreadable, named by the line where it opens. A leading
// UTF-8 byte-order mark is skipped. Keywords are case-insensitive.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

namespace {

const char* const kProcedures[] = {"BORVA"};

bool is_procedure(const std::string& word) {
  for (const char* p : kProcedures) {
    if (word == p) return true;
  }
  return false;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads OPTIONS name=value pairs from text (value may be quoted).
bool parse_options(std::string_view text, std::vector<std::pair<std::string, std::string>>* out, std::string* bad) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i]) && text[i] != '=') ++i;
    std::string name = upper(text.substr(start, i - start));
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size() || text[i] != '=' || name.empty()) {
      *bad = name.empty() ? std::string(text.substr(start, 1)) : name;
      return false;
    }
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
      const char q = text[i++];
      start = i;
      while (i < text.size() && text[i] != q) ++i;
      value = std::string(text.substr(start, i - start));
      if (i < text.size()) ++i;
    } else {
      start = i;
      while (i < text.size() && !is_space(text[i])) ++i;
      value = std::string(text.substr(start, i - start));
    }
    out->emplace_back(std::move(name), std::move(value));
  }
  return true;
}

// The reading of one program text, statement by statement: comments blanked
// in place (line ends kept, so that line numbers stay), each statement
// taken into the program's items, the errors named by their lines.
class ProgramSplitter {
 public:
  explicit ProgramSplitter(std::string_view source) : text_(source) {}

  // The program's items, or the items read before its first unreadable
  // comment or quoted string with the error naming it.
  Program split() {
    std::size_t pos = 0;
    while (pos < text_.size()) {
      const std::size_t start = skip_blanks(pos);
      if (start == kUnreadable) return std::move(program_);
      if (start >= text_.size()) break;
      const std::int32_t statement_line = line_;
      if (text_[start] == '*') {
        const std::size_t semi = skip_comment_statement(start);
        if (semi == kUnreadable) return std::move(program_);
        pos = semi + 1;
        continue;
      }
      const std::size_t semi = statement_end(start);
      if (semi == kUnreadable) return std::move(program_);
      pos = take_statement(start, semi, statement_line);
    }
    close_step(text_.size());
    return std::move(program_);
  }

 private:
  // What the readers below return for a comment or quoted string that is
  // never closed, the error recorded.
  static constexpr std::size_t kUnreadable = std::string::npos;

  // The start of the next statement at or after `at`, past blanks and
  // /* */ comments (text_.size() at the end).
  std::size_t skip_blanks(std::size_t at) {
    for (;;) {
      while (at < text_.size() && is_space(text_[at])) line_ += text_[at++] == '\n' ? 1 : 0;
      if (text_.compare(at, 2, "/*") != 0) return at;
      const std::size_t close = text_.find("*/", at + 2);
      if (close == std::string::npos) {
        fail(line_, "the comment /* is not closed");
        return kUnreadable;
      }
      blank(at, close + 2);
      at = close + 2;
    }
  }

  // A comment statement runs to its semicolon; quotes in it are part of
  // the comment. Blanks it and returns its semicolon.
  std::size_t skip_comment_statement(std::size_t start) {
    const std::size_t semi = text_.find(';', start);
    if (semi == std::string::npos) {
      fail(line_, "the comment statement * is not ended by ';'");
      return kUnreadable;
    }
    blank(start, semi + 1);
    return semi;
  }

  // The semicolon that ends the statement at `start` (text_.size() where
  // none does): quotes may hold semicolons and comment marks, and /* */
  // comments inside the statement are blanked.
  std::size_t statement_end(std::size_t start) {
    std::size_t semi = start;
    while (semi < text_.size() && text_[semi] != ';') {
      const char c = text_[semi];
      if (c == '\'' || c == '"') {
        const std::size_t close = text_.find(c, semi + 1);
        if (close == std::string::npos) {
          fail(line_, std::string("the quoted string that starts with ") + c + " here is not closed");
          return kUnreadable;
        }
        line_ += static_cast<std::int32_t>(std::count(text_.begin() + static_cast<long>(semi),
                                                      text_.begin() + static_cast<long>(close), '\n'));
        semi = close + 1;
      } else if (c == '/' && semi + 1 < text_.size() && text_[semi + 1] == '*') {
        const std::size_t close = text_.find("*/", semi + 2);
        if (close == std::string::npos) {
          fail(line_, "the comment /* is not closed");
          return kUnreadable;
        }
        blank(semi, close + 2);
        semi = close + 2;
      } else {
        line_ += c == '\n' ? 1 : 0;
        ++semi;
      }
    }
    return semi;
  }

  // Takes the statement [start, semi] by its first word: RUN ends the step,
  // OPTIONS is an item of its own, a procedure keyword begins a step, and
  // anything else belongs to the step it is in. Returns where the next
  // statement may start.
  std::size_t take_statement(std::size_t start, std::size_t semi, std::int32_t statement_line) {
    const bool terminated = semi < text_.size();
    const std::size_t end = terminated ? semi + 1 : text_.size();
    std::size_t w = start;
    while (w < end && (std::isalnum(static_cast<unsigned char>(text_[w])) || text_[w] == '_')) ++w;
    const std::string word = upper(std::string_view(text_).substr(start, w - start));
    if (word == "RUN") {
      close_step(start);
    } else if (word == "OPTIONS") {
      close_step(start);
      ProgramItem item{ProgramItem::Kind::Options, "", "", {}, statement_line};
      std::string bad;
      if (!terminated) {
        fail(statement_line, "OPTIONS statement is not ended by ';'");
      } else if (!parse_options(std::string_view(text_).substr(w, semi - w), &item.options, &bad)) {
        fail(statement_line, "OPTIONS expects name=value, found " + bad);
      } else {
        program_.items.push_back(std::move(item));
      }
    } else if (is_procedure(word)) {
      close_step(start);
      program_.items.push_back({ProgramItem::Kind::Step, word, "", {}, statement_line});
      in_step_ = true;
      step_body_ = w;
    } else if (!in_step_) {
      fail(statement_line, "statement " + (word.empty() ? std::string(text_.substr(start, 1)) : word) +
                               " does not belong to a procedure step");
    }
    return end;
  }

  // Gives the step being read its statements, up to `end`.
  void close_step(std::size_t end) {
    if (in_step_) program_.items.back().statements = text_.substr(step_body_, end - step_body_);
    in_step_ = false;
  }

  // Blanks [from, to), keeping its line ends (and counting them).
  void blank(std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
      if (text_[j] == '\n') ++line_;
      else text_[j] = ' ';
    }
  }

  void fail(std::int32_t at, const std::string& what) {
    program_.errors.push_back("line " + std::to_string(at) + ": " + what);
  }

  std::string text_;
  Program program_;
  bool in_step_ = false;
  std::size_t step_body_ = 0;  // where the current step's statements start
  std::int32_t line_ = 1;      // the line of the text being read
};

}  // namespace

Program split_program(std::string_view source) {
  // A byte-order mark before the first statement is no part of the program.
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  return ProgramSplitter(source).split();
}

ModuleImage bind_module(const char* (*mcn_main)(zav::HostRoot*, void*), void* handle) {
  ModuleImage m;
  if (!mcn_main) return m;
  const char* marker = mcn_main(host_root(), handle);
  if (!marker || std::memcmp(marker, "ZAV_Image_Information=", 23) != 0) return m;
  m.image = reinterpret_cast<const zav::ImageInformationRecord*>(marker - zav::IMAGE_MARKER_OFFSET);
  m.procedure = *m.image->descriptor_link;
  return m;
}

}  // namespace platform
