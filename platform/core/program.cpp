// Program files: splitting a program text into procedure steps and OPTIONS
// statements, and binding a loaded module through its image record.
//
// A step begins with a procedure statement (its keyword, such as BORVA) and
// takes the statements that follow up to RUN;, the next procedure or
// OPTIONS statement, or the end of the text. Comments /* ... */ and
// statements * ... ; are removed (replaced by blanks, so line numbers stay).
// Semicolons and comment marks inside quotes do not count. Keywords are
// case-insensitive.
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

// Blanks out /* */ comments (keeping newlines). Returns false when one is not closed.
bool strip_block_comments(std::string& text, std::int32_t* open_line) {
  char quote = 0;
  std::int32_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) {
        *open_line = line;
        return false;
      }
      for (std::size_t j = i; j < end + 2; ++j) {
        if (text[j] == '\n') ++line;
        else text[j] = ' ';
      }
      i = end + 1;
    }
  }
  return true;
}

std::int32_t line_at(const std::string& text, std::size_t pos) {
  std::int32_t line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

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
  std::string text(source);
  std::int32_t open_line = 0;
  if (!strip_block_comments(text, &open_line)) {
    program.errors.push_back("line " + std::to_string(open_line) + ": the comment /* is not closed");
    return program;
  }
  bool in_step = false;
  std::size_t step_body = 0;  // where the current step's statements start
  std::size_t pos = 0;
  auto close_step = [&](std::size_t end) {
    if (in_step) program.items.back().statements = text.substr(step_body, end - step_body);
    in_step = false;
  };
  while (pos < text.size()) {
    // One statement: [pos, semi]; quotes may hold semicolons.
    std::size_t start = pos;
    while (start < text.size() && is_space(text[start])) ++start;
    if (start >= text.size()) break;
    std::size_t semi = start;
    char quote = 0;
    for (; semi < text.size(); ++semi) {
      const char c = text[semi];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ';') {
        break;
      }
    }
    const bool terminated = semi < text.size();
    const std::size_t end = terminated ? semi + 1 : text.size();
    if (text[start] == '*') {  // comment statement
      for (std::size_t j = start; j < end; ++j) {
        if (text[j] != '\n') text[j] = ' ';
      }
      pos = end;
      continue;
    }
    std::size_t w = start;
    while (w < end && (std::isalnum(static_cast<unsigned char>(text[w])) || text[w] == '_')) ++w;
    const std::string word = upper(std::string_view(text).substr(start, w - start));
    const std::int32_t line = line_at(text, start);
    if (word == "RUN") {
      close_step(start);
    } else if (word == "OPTIONS") {
      close_step(start);
      ProgramItem item{ProgramItem::Kind::Options, "", "", {}, line};
      std::string bad;
      if (!terminated) {
        program.errors.push_back("line " + std::to_string(line) + ": OPTIONS statement is not ended by ';'");
      } else if (!parse_options(std::string_view(text).substr(w, semi - w), &item.options, &bad)) {
        program.errors.push_back("line " + std::to_string(line) + ": OPTIONS expects name=value, found " + bad);
      } else {
        program.items.push_back(std::move(item));
      }
    } else if (is_procedure(word)) {
      close_step(start);
      program.items.push_back({ProgramItem::Kind::Step, word, "", {}, line});
      in_step = true;
      step_body = w;
    } else if (!in_step) {
      program.errors.push_back("line " + std::to_string(line) + ": statement " +
                               (word.empty() ? std::string(text.substr(start, 1)) : word) +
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
