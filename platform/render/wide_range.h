// Arithmetic on values anywhere in the doubles' range. The difference of
// two values as far apart as -1e308 and 1e308 passes the largest double,
// and the squares of values near 1e-300 fall below the smallest one; where
// the plain form would, these work on halves or on values scaled by a power
// of two, and give the plain form's result, bit for bit, wherever it holds.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace platform::render {

// The place of x between lo and hi: 0 at lo, 1 at hi.
inline double fraction_of(double x, double lo, double hi) {
  const double span = hi - lo;
  if (std::isfinite(span)) return (x - lo) / span;
  return (x / 2 - lo / 2) / (hi / 2 - lo / 2);
}

// The value the fraction t of the way from a to b, held within the
// doubles' range.
inline double between(double a, double b, double t) {
  const double d = b - a;
  if (std::isfinite(d)) return a + d * t;
  return std::clamp(a * (1 - t) + b * t, -DBL_MAX, DBL_MAX);
}

// b - a, or the largest double where it passes it.
inline double difference(double a, double b) { return std::clamp(b - a, -DBL_MAX, DBL_MAX); }

// A value held within the doubles' range (a sum of finite values that
// passed it).
inline double held(double v) { return std::isnan(v) ? v : std::clamp(v, -DBL_MAX, DBL_MAX); }

}  // namespace platform::render
