// ln(1 + x) and log-add-exp, the log-scale building blocks of the library.
//
// compute_log1p: for |x| <= 1/32 the series of ln((1 + y/2)/(1 - y/2)) in
// y = x/(1 + x/2), i.e. 2 atanh(y/2), with a rational remainder in y^2
// (the classical transformation, e.g. Hart et al., "Computer Approximations",
// 1968); elsewhere the library log.
#include "probability/log_scale.h"

#include <cmath>

double compute_log1p(double x) {
  if (std::fabs(x) > 0.03125) return std::log(1.0 + x);
  const double y = x / (1.0 + x / 2.0);
  const double y2 = y * y;
  return y + y * y2 * (0.08333333333333427 - 0.0023812878804825234 * y2) /
                 (1.0 - 0.178575454351365 * y2);
}

double compute_log_add_exp(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return a + 0.6931471805599453;
  if (a > b) return a + compute_log1p(std::exp(b - a));
  if (a < b) return b + compute_log1p(std::exp(a - b));
  return a + 0.6931471805599453;
}
