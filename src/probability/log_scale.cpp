// ln(1 + x), log-add-exp (plain and signed) and the guarded complement, the
// log-scale building blocks of the library.
//
// compute_log1p: for |x| <= 1/32 the series of ln((1 + y/2)/(1 - y/2)) in
// y = x/(1 + x/2), i.e. 2 atanh(y/2), with a rational remainder in y^2
// (the classical transformation, e.g. Hart et al., "Computer Approximations",
// 1968); elsewhere the library log.
#include "probability/log_scale.h"

#include <cmath>

#include "probability/distribution_request.h"
#include "probability/math_constants.h"

namespace zav {

double compute_log1p(double x) {
  if (std::fabs(x) > LOG1P_SERIES_BOUND) return std::log(1.0 + x);
  const double y = x / (1.0 + x / 2.0);
  const double y2 = y * y;
  return y + y * y2 * (0.08333333333333427 - 0.0023812878804825234 * y2) /
                 (1.0 - 0.178575454351365 * y2);
}

double compute_log_add_exp(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return a + kLn2;
  if (a > b) return a + compute_log1p(std::exp(b - a));
  if (a < b) return b + compute_log1p(std::exp(a - b));
  return a + kLn2;
}

int compute_log_add_signed(double p, double l, double sign, double* result) {
  if (p > l) {
    const double v = sign * std::exp(l - p);
    if (!(v > -1.0)) return 1;
    *result = p + compute_log1p(v);
  } else {
    const double v = std::exp(p - l) + sign;
    if (!(v > 0.0)) return 1;
    *result = l + std::log(v);
  }
  return 0;
}

int add_log_tail_correction(double pc, double ps, double s, double exponent, double* log_cdf, double* log_sf) {
  const double l = std::log(std::fabs(s)) + exponent;
  const double sign = s > 0.0 ? 1.0 : -1.0;
  double lower, upper;
  if (compute_log_add_signed(pc, l, sign, &lower) != 0 || compute_log_add_signed(ps, l, -sign, &upper) != 0) return 1;
  *log_cdf = lower > 0.0 ? 0.0 : lower;
  *log_sf = upper > 0.0 ? 0.0 : upper;
  return 0;
}

double log_complement_guarded(double log_p) {
  const double e = std::exp(log_p);
  return e >= 1.0 ? GUARDED_LOG_OF_ZERO : compute_log1p(-e);
}

}  // namespace zav
