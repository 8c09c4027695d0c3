// One cell of a recorded row: a double bit for bit, or the exact bytes of a
// character cell.
#pragma once

#include <string>

namespace platform::output {

struct Cell {
  bool is_text = false;
  double number = 0.0;
  std::string text;
};

}  // namespace platform::output
