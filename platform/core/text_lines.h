// The lines of a text held in memory, split at '\n' (a '\r' before it kept),
// for the tables the host reads from its embedded files. No stream is used:
// a stream takes a failed allocation for the end of its text and would hand
// back part of a table as the whole; here the failure goes on to the caller.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Calls each(line) for every line of text in order (a last line without a
// '\n' too).
template <class Each>
void for_each_line(std::string_view text, Each each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace platform
