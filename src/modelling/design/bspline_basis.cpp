// B-spline basis values and the checked power (see bspline_basis.h).
#include "modelling/design/bspline_basis.h"

#include <cmath>

#include "host/module_entry.h"

namespace zav {

// Evaluates basis functions at a point by finding its knot span and then raising the degree one
// step at a time in N, with left and right as scratch distances to the knots. Separately, computes
// a power by settling special bases and exponents first, then testing an estimate of the result's
// logarithm, and only then multiplying or calling pow. The power's error exits go through one
// helper that sets the status.
std::int32_t compute_bspline_basis(double x, std::int32_t d, std::int32_t K, std::int32_t* span, const double* t,
                                   double* N, double* left, double* right) {
  // The search stops at cap, so x equal to that knot still goes through the recursion: d = 1,
  // knots 0 1 2 3, x = 3 stops at i = 3 and gives N = 0, 1.
  const std::int32_t cap = K - (d > 1 ? d : 1);
  std::int32_t i = *span;
  while (i < cap && std::isgreaterequal(x, t[i])) ++i;  // quiet: x may be a NaN
  *span = i;
  if (std::isgreater(x, t[i])) {
    for (std::int32_t j = 0; j <= d; ++j) N[j] = j == d ? 1 : 0;
    return 1;
  }
  if (d != 0 && !std::isgreaterequal(x, t[d - 1])) {
    for (std::int32_t j = 0; j <= d; ++j) N[j] = j == 0 ? 1 : 0;
    return -1;
  }
  N[0] = 1;
  for (std::int32_t j = 1; j <= d; ++j) {
    right[j - 1] = t[i + j - 1] - x;
    left[j - 1] = x - t[i - j];
    double saved = 0;
    for (std::int32_t r = 0; r < j; ++r) {
      // x cancels here: den is the knot distance t[i + r] - t[i - j + r].
      const double den = right[r] + left[j - 1 - r];
      const double q = den != 0 ? N[r] / den : 0;  // coinciding knots: a zero term
      N[r] = saved + right[r] * q;
      saved = left[j - 1 - r] * q;
    }
    N[j] = saved;
  }
  return 0;
}

namespace {

double failed(std::int32_t* status, std::int32_t code) {
  *status = code;
  return host_root->constants->standard_missing_value;
}

}  // namespace

double compute_power_checked(double a, double b, std::int32_t* status) {
  // Quiet comparisons throughout: a or b may be a NaN.
  if (!std::isless(a, 0) && !std::isgreater(a, 0)) {
    if (std::isgreater(b, 0)) {
      *status = POWER_OK;
      return 0;
    }
    return failed(status, POWER_ZERO_BASE);
  }
  *status = POWER_OK;
  if (b == 1) return a;
  if (!std::isless(b, 0) && !std::isgreater(b, 0)) return 1;
  const double c = std::fabs(b);
  const bool integral = c < 2147483647.0 && c == std::trunc(c);
  const bool odd = integral && (static_cast<std::int64_t>(c) % 2) == 1;
  if (a < 0 && !integral) return failed(status, POWER_NEGATIVE_BASE);
  const double g = std::fabs(a);
  const bool negate = a < 0 && odd;
  if (g == 1) return negate ? -1 : 1;
  if (c >= 1.3407807929942596e154) {
    if ((g > 1) != (b > 0)) return 0;
    return failed(status, POWER_OVERFLOW);
  }
  // The factor moves h slightly away from zero, so rounding in the logarithm errs towards
  // reporting a result near the limit as out of range.
  const double h = std::log(g) * b * 1.0000000000000007;
  if (h >= 709.782712893384) return failed(status, POWER_OVERFLOW);
  if (h <= -708.3964185) return 0;
  double value;
  if (!integral || std::fabs(h) >= 72.0873067782343) {
    value = std::pow(g, b);
  } else {
    value = 1;
    double square = g;
    for (auto e = static_cast<std::uint32_t>(c); e; e >>= 1) {
      if (e & 1) value *= square;
      // No squaring after the last bit, so each square formed is part of the result: 3 to the 5
      // takes 3, then 81, giving 243.
      if (e > 1) square *= square;
    }
    if (!(b > 0)) value = 1 / value;
  }
  return negate ? -value : value;
}

}  // namespace zav
