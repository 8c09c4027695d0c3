// Outside text made safe and short for messages.
#include "core/shown_text.h"

#include <cstdio>

namespace platform {

std::string escaped_byte(unsigned char c) {
  if (c >= 0x20 && c != 0x7F) return {};
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
  return buffer;
}

std::string shown_text(std::string_view text, std::size_t max_bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i < text.size() && out.size() < max_bytes; ++i) {
    const std::string e = escaped_byte(static_cast<unsigned char>(text[i]));
    out += e.empty() ? std::string(1, text[i]) : e;
  }
  if (i < text.size()) {
    // Do not end inside a UTF-8 sequence: drop its lead and continuation bytes.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "...";
  }
  return out;
}

}  // namespace platform
