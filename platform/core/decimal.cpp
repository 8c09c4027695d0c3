// Decimal numbers as doubles, with the floating-point traps held off.
#include "core/decimal.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

DecimalReading read_decimal(std::string_view text) {
  // strtod rounds to nearest also when the result underflows or overflows,
  // but raises the underflow, overflow and inexact flags while it does: the
  // environment (flags and traps) is put back as it was.
  std::fenv_t saved;
  std::feholdexcept(&saved);
  const std::string copy(text);
  DecimalReading r;
  r.value = std::strtod(copy.c_str(), nullptr);
  r.in_range = std::isfinite(r.value);
  std::fesetenv(&saved);
  return r;
}

}  // namespace platform
