// Numeric conventions of the procedure's analyses: the host's missing codes
// that results carry, what counts as a missing input, the near-zero
// tolerance, and the bounds that keep squares and exponentials finite.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "procedure/analysis_records.h"
#include "zav/host_records.h"

// Host missing values are NaNs whose top 16 bits are all ones and whose next
// byte is the missing code.
namespace zav {

inline constexpr double MISSING_NOT_APPLICABLE = std::bit_cast<double>(MISSING_NOT_APPLICABLE_BITS);
inline constexpr double MISSING_MINUS_INFINITY = std::bit_cast<double>(MISSING_MINUS_INFINITY_BITS);
inline constexpr double MISSING_PLUS_INFINITY = std::bit_cast<double>(MISSING_PLUS_INFINITY_BITS);

// Near-zero floor of values that must be positive or nonzero, and relative
// tolerance when two numbers are compared (500 ulps of 1, plus four).
inline constexpr double NEAR_ZERO_TOL = 1.110223024625157e-13;
// Square root of the largest double: bounds every value that is squared.
inline constexpr double SQUARE_BOUND = 1.3407807929942596e154;
// The largest argument of exp that does not overflow.
inline constexpr double EXP_ARGUMENT_LIMIT = 709.782712893384;
// The largest double.
inline constexpr double LARGEST_DOUBLE = 1.7976931348623157e308;
// The distribution functions take degrees of freedom up to 2^31 - 1.
inline constexpr double LARGEST_DF = 2147483647.0;
// The smallest normal double; weights must lie above it.
inline constexpr double SMALLEST_NORMAL = 2.2250738585072014e-308;

// A number counts as missing where the procedure tests its inputs when its
// exponent bits are all ones (every host missing code, and both infinities)
// or when it equals NOT_COMPUTED.
inline bool is_missing_input(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull || bits == NOT_COMPUTED_BITS;
}

// True for a NaN of any kind (every host missing code).
inline bool is_nan_value(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

// exp of a log-scale value into *out, true; past the range of exp, false
// with *out the plus-infinity code (a ratio beyond the largest double).
inline bool exp_within_range(double v, double* out) {
  if (v > EXP_ARGUMENT_LIMIT) {
    *out = MISSING_PLUS_INFINITY;
    return false;
  }
  *out = std::exp(v);
  return true;
}

}  // namespace zav
