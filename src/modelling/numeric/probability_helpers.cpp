// F and t tails, the t quantile and the inverse incomplete beta function
// (see probability_helpers.h).
//
// The t quantile follows Hill's algorithm 396 (G. W. Hill, "Student's
// t-quantiles", Communications of the ACM 13, 1970) near the centre and
// otherwise inverts I_y(df/2, 1/2) = 2 min(p, 1 - p). The inverse incomplete
// beta starts from the approximation of Abramowitz and Stegun 26.5.22 (or a
// small-x power start) and refines with Newton steps, Halley-corrected when
// both shapes exceed 1 (as in Majumder and Bhattacharjee, Applied
// Statistics algorithm AS 64 / AS 109, 1973).
#include "modelling/numeric/probability_helpers.h"

#include <cmath>
#include <limits>

#include "probability/beta_distribution.h"
#include "probability/distribution_request.h"
#include "probability/log_gamma.h"

namespace zav {

namespace {

bool bad(double v) { return std::isnan(v); }

// x = df2 / (f df1 + df2) of the F tail, after the argument tests; 0 where
// f df1 would overflow (which traps in the host's mode), as it tends to.
double f_beta_argument(double f, double df1, double df2) {
  if (f > 1 && df1 > std::numeric_limits<double>::max() / f / 2) return 0;
  return df2 / (f * df1 + df2);
}

bool bad_f_arguments(double f, double df1, double df2) {
  return bad(f) || bad(df1) || bad(df2) || f < 0 || df2 <= 0 || df1 <= 0;
}

}  // namespace

double compute_f_upper_tail(double f, double df1, double df2) {
  if (bad_f_arguments(f, df1, df2)) return -1;
  if (f == 0) return 1;
  const double x = f_beta_argument(f, df1, df2);
  if (x == 0) return 0;
  double ratio;
  double density;
  if (compute_betainc_ratio(x, df2 / 2, df1 / 2, &ratio, &density) != 0) return -2;
  return ratio;
}

std::int32_t compute_f_upper_tail_status(double f, double df1, double df2, double* p) {
  if (bad_f_arguments(f, df1, df2)) {
    *p = MISSING_RESULT;
    return -1;
  }
  if (f == 0) {
    *p = 1;
    return 0;
  }
  *p = MISSING_RESULT;
  const double x = f_beta_argument(f, df1, df2);
  if (x == 0) return 0;
  double density;
  return compute_betainc_ratio(x, df2 / 2, df1 / 2, p, &density) != 0 ? -2 : 0;
}

std::int32_t compute_t_quantile(double p, double df, double* t) {
  if (bad(p) || bad(df) || p <= 0 || p >= 1 || df <= 0) return 1;
  *t = 0;
  if (std::fabs(p - 0.5) < 0.001 && df >= 1) {
    const double a = (p - 0.5) * std::exp(0.5 * std::log(df) + compute_log_beta(0.5, df / 2));
    if (std::fabs(a) < 1.053671212772351e-8) {
      *t = a;
      return 0;
    }
    const double b = 1 / df;
    double e = a;
    double c;
    for (;;) {
      const double f = (1 - b) * (1 + b) * e * e;
      c = e - ((1 - e * e * (f / 40 + (1 + b) / 6)) * e - a) / (1 - e * e * (f / 8 + (1 + b) / 2));
      if (std::fabs(e - c) <= std::fabs(1e-7 * c)) break;
      e = c;
    }
    *t = c;
    return 0;
  }
  const double q = p > 0.5 ? 1 - p : p;
  double y;
  if (invert_betainc_ratio(2 * q, df / 2, 0.5, &y) != 0) return 1;
  const double magnitude = std::sqrt(df * (1 - y) / y);
  *t = p <= 0.5 ? -magnitude : magnitude;
  return 0;
}

std::int32_t invert_betainc_ratio(double p, double a, double b, double* x) {
  if (p == 0) {
    *x = 0;
    return 0;
  }
  if (p == 1) {
    *x = 1;
    return 0;
  }
  const bool swapped = p > 0.5;
  if (swapped) {
    p = 1 - p;
    const double t = a;
    a = b;
    b = t;
  }
  const double s = std::sqrt(-2 * std::log(p));
  const double y = s - (0.27061 * s + 2.30753) / ((0.04481 * s + 0.99229) * s + 1);
  double v;
  if (a > 1 && b > 1) {
    const double r = (y * y - 3) / 6;
    const double u = 1 / (2 * a - 1);
    const double w1 = 1 / (2 * b - 1);
    const double h = 2 / (u + w1);
    const double w = y * std::sqrt(r + h) / h - (w1 - u) * (r + 0.8333 - 0.6666 / h);
    v = a / (a + b * std::exp(2 * w));
  } else {
    v = a / (a + b) - y * std::sqrt(a * b / ((a + b + 1) * (a + b)));
    if (std::isnan(v) || v < 1e-9) v = std::exp(std::log(p) / a);
  }
  *x = -1;
  for (int evaluation = 1; evaluation <= 30; ++evaluation) {
    double ratio;
    double density;
    if (compute_betainc_ratio(v, a, b, &ratio, &density) != 0) return 1;
    double next;
    if (density >= 5.562684646268004e-305) {
      double step = (ratio - p) / density;
      if (a > 1 && b > 1) {
        step = (ratio - p) / (density + (p - ratio) * 0.5 * ((a - 1) / v - (b - 1) / (1 - v)));
      }
      next = v - step;
    } else {
      next = ratio > p ? 0 : 1;
    }
    if (next >= 1) next = (v + 1) / 2;
    if (next <= 0) next = v / 2;
    if (std::fabs(p - ratio) < 1e-7 * p) {
      *x = swapped ? 1 - next : next;
      return 0;
    }
    v = next;
  }
  return 1;
}

double compute_t_p_two_sided(double t_squared, std::int32_t df) {
  return compute_t_p_two_sided_real(t_squared, static_cast<double>(df));
}

double compute_t_p_two_sided_real(double t_squared, double df) {
  double ratio;
  double density;
  if (compute_betainc_ratio(df / (t_squared + df), df / 2, 0.5, &ratio, &density) != 0) return -2;
  return ratio;
}

std::int32_t compute_t_p_two_sided_status(double t_squared, double df, double* p) {
  *p = MISSING_RESULT;
  if (bad(t_squared) || bad(df) || t_squared < 0 || df <= 0) return -1;
  double density;
  return compute_betainc_ratio(df / (t_squared + df), df / 2, 0.5, p, &density) != 0 ? -2 : 0;
}

}  // namespace zav
