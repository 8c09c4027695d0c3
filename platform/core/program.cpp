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

}  // namespace

Program split_program(std::string_view source) {
  Program program;
  // A byte-order mark before the first statement is no part of the program.
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  std::string text(source);
  bool in_step = false;
  std::size_t step_body = 0;  // where the current step's statements start
  std::size_t pos = 0;
  std::int32_t line = 1;      // line of text[pos]
  auto close_step = [&](std::size_t end) {
    if (in_step) program.items.back().statements = text.substr(step_body, end - step_body);
    in_step = false;
  };
  auto blank = [&](std::size_t from, std::size_t to) {  // keeps line ends, so line numbers stay
    for (std::size_t j = from; j < to; ++j) {
      if (text[j] == '\n') ++line;
      else text[j] = ' ';
    }
  };
  auto fail = [&](std::int32_t at, const std::string& what) {
    program.errors.push_back("line " + std::to_string(at) + ": " + what);
  };
  while (pos < text.size()) {
    // Blanks and /* */ comments between statements.
    std::size_t start = pos;
    for (;;) {
      while (start < text.size() && is_space(text[start])) line += text[start++] == '\n' ? 1 : 0;
      if (text.compare(start, 2, "/*") != 0) break;
      const std::size_t close = text.find("*/", start + 2);
      if (close == std::string::npos) {
        fail(line, "the comment /* is not closed");
        return program;
      }
      blank(start, close + 2);
      start = close + 2;
    }
    if (start >= text.size()) break;
    const std::int32_t statement_line = line;
    if (text[start] == '*') {
      // A comment statement runs to its semicolon; quotes in it are part of
      // the comment.
      const std::size_t semi = text.find(';', start);
      if (semi == std::string::npos) {
        fail(statement_line, "the comment statement * is not ended by ';'");
        return program;
      }
      blank(start, semi + 1);
      pos = semi + 1;
      continue;
    }
    // One statement: [start, semi]; quotes may hold semicolons and comment
    // marks, and /* */ comments inside it are blanked.
    std::size_t semi = start;
    while (semi < text.size() && text[semi] != ';') {
      const char c = text[semi];
      if (c == '\'' || c == '"') {
        const std::size_t close = text.find(c, semi + 1);
        if (close == std::string::npos) {
          fail(line, std::string("the quoted string that starts with ") + c + " here is not closed");
          return program;
        }
        line += static_cast<std::int32_t>(std::count(text.begin() + static_cast<long>(semi),
                                                     text.begin() + static_cast<long>(close), '\n'));
        semi = close + 1;
      } else if (c == '/' && semi + 1 < text.size() && text[semi + 1] == '*') {
        const std::size_t close = text.find("*/", semi + 2);
        if (close == std::string::npos) {
          fail(line, "the comment /* is not closed");
          return program;
        }
        blank(semi, close + 2);
        semi = close + 2;
      } else {
        line += c == '\n' ? 1 : 0;
        ++semi;
      }
    }
    const bool terminated = semi < text.size();
    const std::size_t end = terminated ? semi + 1 : text.size();
    std::size_t w = start;
    while (w < end && (std::isalnum(static_cast<unsigned char>(text[w])) || text[w] == '_')) ++w;
    const std::string word = upper(std::string_view(text).substr(start, w - start));
    if (word == "RUN") {
      close_step(start);
    } else if (word == "OPTIONS") {
      close_step(start);
      ProgramItem item{ProgramItem::Kind::Options, "", "", {}, statement_line};
      std::string bad;
      if (!terminated) {
        fail(statement_line, "OPTIONS statement is not ended by ';'");
      } else if (!parse_options(std::string_view(text).substr(w, semi - w), &item.options, &bad)) {
        fail(statement_line, "OPTIONS expects name=value, found " + bad);
      } else {
        program.items.push_back(std::move(item));
      }
    } else if (is_procedure(word)) {
      close_step(start);
      program.items.push_back({ProgramItem::Kind::Step, word, "", {}, statement_line});
      in_step = true;
      step_body = w;
    } else if (!in_step) {
      fail(statement_line, "statement " + (word.empty() ? std::string(text.substr(start, 1)) : word) +
                               " does not belong to a procedure step");
    }
    pos = end;
  }
  close_step(text.size());
  return program;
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
