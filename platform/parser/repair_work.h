// RepairWork: how much work the statement parser spent on syntax errors,
// counted rather than timed, so that a test can check in every build that
// repairing a statement costs work in proportion to its length.
#pragma once

#include <cstdint>

namespace platform::parser {

struct RepairWork {
  std::uint64_t tokens_examined = 0;  // raw tokens read by the repair search, and tokens it deletes
  std::uint64_t symbols_fed = 0;      // stack symbols worked through while trying terminals on copies of the stack
  std::uint64_t bytes_scanned = 0;    // statement bytes read to find and show the places of errors
  std::uint64_t errors = 0;           // syntax errors met

  std::uint64_t total() const { return tokens_examined + symbols_fed + bytes_scanned; }
};

}  // namespace platform::parser
