// Pieces shared by the data set loaders (CSV text, in-memory builder): the
// companion-file reader, number parsing and a scope that masks the
// floating-point traps while text is turned into numbers.
#pragma once

#include <cfenv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dataset.h"

namespace zav::data::detail {

// Applies companion-file text (labels, formats, value labels) to vars;
// returns the first error, naming `source` and its line.
std::optional<DataError> apply_meta(std::vector<Variable>& vars, std::string_view text,
                                    const std::string& source);

// Reads a number field: a decimal number (sign, digits, point, exponent) or
// a missing-value literal, surrounding blanks ignored. Nothing when the
// field is neither, or when the number does not fit a double. Call it inside
// a QuietFloatingPoint scope: reading 1e999 raises the overflow flag.
std::optional<double> parse_number_field(std::string_view field);

// Checks a whole variable list: valid names, no duplicate (letter case
// ignored). The error names `source` and `line`.
std::optional<DataError> check_names(const std::vector<Variable>& vars, const std::string& source,
                                     int64_t line);

// Masks the floating-point traps for its lifetime and restores the
// environment (flags and traps) afterwards: number parsing may raise the
// overflow flag for a field such as 1e999, which then reads as no number.
class QuietFloatingPoint {
 public:
  QuietFloatingPoint() {
    std::fegetenv(&saved_);
    fedisableexcept(FE_ALL_EXCEPT);
  }
  ~QuietFloatingPoint() { std::fesetenv(&saved_); }
  QuietFloatingPoint(const QuietFloatingPoint&) = delete;
  QuietFloatingPoint& operator=(const QuietFloatingPoint&) = delete;

 private:
  std::fenv_t saved_;
};

}  // namespace zav::data::detail
