// Reading decimal numbers written by a person (program statements, CSV
// fields, companion files) as doubles, for every area of the host.
#pragma once

#include <string_view>

namespace platform {

struct DecimalReading {
  double value = 0;      // the nearest double; an infinity when out of range
  bool in_range = true;  // false when the magnitude exceeds the largest double
};

// Reads `text`, which must already have the shape of a decimal number
// (sign, digits, point, exponent), as the nearest double: a number too small
// for a double reads as the nearest one (0 or a subnormal), one too large is
// out of range. Raises no floating-point exception, so it may run inside a
// step with the traps unmasked.
DecimalReading read_decimal(std::string_view text);

}  // namespace platform
