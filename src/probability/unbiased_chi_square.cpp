// Uniformly most powerful unbiased interval points for a normal variance:
// the points c1 < c2 of the chi-square distribution with df degrees of
// freedom that give coverage 1 - alpha with equal values of
// c^(df/2) e^(-c/2) at both ends (Lehmann and Romano, Testing Statistical
// Hypotheses, 3rd ed., 2005, section 5.5; Tate and Klett, "Optimal
// confidence intervals for the variance of a normal distribution", JASA 54,
// 1959). Newton's method on ln F(c2) - ln(F(c1) + 1 - alpha) in c2, with c1
// tied to c2 by the equal-density condition and solved by Newton's method in
// ln c1. The helpers are a chi-square quantile by Newton and Halley steps on
// the incomplete gamma function from the Wilson-Hilferty start (A&S 26.4.17
// with 26.2.22), and the (noncentral) chi-square distribution function as a
// plain pair P, 1 - P.
#include "probability/unbiased_chi_square.h"

#include <cmath>

#include "probability/chi_square_distribution.h"
#include "probability/distribution_request.h"
#include "probability/gamma_distribution.h"
#include "probability/log_gamma.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"

namespace zav {

namespace {

constexpr double kUmpuExpOverflow = 709.782712893384;

}  // namespace

int find_equal_density_partner(double c, double nu, double* x) {
  const double k = nu * std::log(c) - c;
  double u = std::log(nu / 4.0);
  double v = nu / 4.0;
  int step = 1;
  for (;; ++step) {
    const double delta = (nu * u - k - v) / (nu - v);
    u -= delta;
    v = std::exp(u);
    if (std::fabs(delta) <= 1e-7 * std::fabs(u) || step >= 31) break;
  }
  *x = v;
  return step <= 29 ? 0 : 1;
}

int compute_chisq_quantile(double p, double nu, double* x) {
  if (!(p >= 0.0 && p < 0.9999999999999) || !(nu > 0.0 && nu < 1e14)) return 1;
  if (p == 0.0) {
    *x = 0.0;
    return 0;
  }
  const double a = nu / 2.0;
  const double q = std::fmin(p, 1.0 - p);
  const double theta = 1e-7 * q;
  const double t = std::sqrt(-std::log(q * q));
  double z = t - (2.30753 + 0.27061 * t) / (1.0 + (0.99229 + 0.04481 * t) * t);
  if (p < 0.5) z = -z;
  const double y = 1.0 - 1.0 / (9.0 * a) + z / std::sqrt(9.0 * a);
  double s = y > 0.0 ? y * y * y * a : std::exp((compute_log_gamma(a) + std::log(p * a)) / a);
  if (!(s > SMALLEST_NORMAL_HIGH)) s = a;
  for (int evaluations = 0; evaluations < 11;) {
    if (!(s > SMALLEST_NORMAL_HIGH)) return 1;
    double big_p = 0.0, big_q = 0.0, d = 0.0;
    if (compute_gammainc_pq(s, a, &big_p, &big_q, &d) != 0) return 1;
    ++evaluations;
    if (big_q == 0.0 || d == 0.0) {
      s /= 2.0;
      continue;
    }
    if (big_p == 0.0) {
      s *= 2.0;
      continue;
    }
    if (big_p == 1.0) return 1;
    if (p < 0.2) {
      s *= std::pow(p / big_p, big_p / (s * d));
    } else if (p > 0.8) {
      s -= compute_log1p((big_p - p) / (1.0 - big_p)) * (1.0 - big_p) / d;
    } else {
      s += (p - big_p) / (d + 0.5 * (p - big_p) * (std::fmax(a - 1.0, 0.0) / s - 1.0));
    }
    if (std::fabs(p - big_p) <= theta) {
      *x = 2.0 * s;
      return 0;
    }
  }
  return 1;
}

int compute_noncentral_chisq_cdf(double x, double nu, double lambda, double* p, double* q) {
  *q = MISSING_RESULT;
  if (!(x >= 0.0) || !(nu > 0.0) || !(lambda >= 0.0)) {
    *p = MISSING_RESULT;
    return 1;
  }
  if (x == 0.0) {
    *p = 0.0;
    *q = 1.0;
    return 0;
  }
  *p = MISSING_RESULT;
  const double X = x / 2.0, a = nu / 2.0, l = lambda / 2.0;
  int32_t k = 0;
  if (find_noncentral_chisq_peak(a, X, l, &k) != 0) return 1;
  double pk = 0.0, qk = 0.0, density = 0.0;
  if (compute_gammainc_pq(X, a + k, &pk, &qk, &density) != 0) return 1;
  if (l == 0.0) {
    *p = pk;
    *q = qk;
    return 0;
  }
  double log_term;
  if (a + k > 15.0) {
    const double m = a + k + 1.0;
    log_term = (m - 0.5) * std::log(X / m) - kLogSqrtTwoPi - X - 0.5 * std::log(X) -
               compute_stirling_correction(m) + m;
  } else {
    log_term = (a + k) * std::log(X) - X - compute_log_gamma(a + k + 1.0);
  }
  const double log_weight = k * std::log(l) - l - compute_log_gamma(k + 1.0);
  if (log_term + log_weight <= EXP_UNDERFLOW_CUTOFF) return 1;
  double s = 0.0, exponent = 0.0;
  const int status = sum_noncentral_chisq_terms(a, X, l, k, std::exp(log_term), std::exp(log_weight),
                                                1.110223024625157e-16, &s, &exponent);
  if (status != 0) return status;
  double total = pk + s * std::exp(exponent);
  if (total < 0.0) total = 0.0;
  if (total > 1.0) total = 1.0;
  *p = total;
  *q = 1.0 - total;
  return 0;
}

int find_umpu_chisq_points(double alpha, double nu, double* c1_out, double* c2_out) {
  if (!(nu >= 3.0)) return 1;
  double c2 = 0.0, c1 = 0.0, f2 = 0.0, q = 0.0;
  if (compute_chisq_quantile(1.0 - alpha / 2.0, nu, &c2) != 0) return 1;
  if (find_equal_density_partner(c2, nu, &c1) != 0) return 1;
  if (compute_noncentral_chisq_cdf(c2, nu, 0.0, &f2, &q) != 0) return 1;
  for (int step = 1;; ++step) {
    double f1 = 0.0, log_f2 = 0.0, log_f1 = 0.0;
    if (compute_noncentral_chisq_cdf(c1, nu, 0.0, &f1, &q) != 0) return 1;
    if (compute_chisq_log_density(c2, nu, 0.0, &log_f2) != 0) return 1;
    if (compute_chisq_log_density(c1, nu, 0.0, &log_f1) != 0) return 1;
    if (!(log_f1 <= kUmpuExpOverflow) || !(log_f2 <= kUmpuExpOverflow)) return 1;
    const double a = f1 + (1.0 - alpha);
    const double rho = (1.0 - nu / c2) / (1.0 - nu / c1);
    const double g = std::log(f2) - std::log(a);
    const double slope = std::exp(log_f2) / f2 - std::exp(log_f1) * rho / a;
    const double delta = g / slope;
    c2 -= delta;
    // The partner follows the new point before either is returned, so the
    // two points meet the equal-density condition at the final c2.
    if (find_equal_density_partner(c2, nu, &c1) != 0) return 1;
    if (step == 31 || std::fabs(delta) <= 1e-5 * std::fabs(c2)) {
      *c1_out = c1;
      *c2_out = c2;
      return step <= 29 ? 0 : 1;
    }
    if (compute_noncentral_chisq_cdf(c2, nu, 0.0, &f2, &q) != 0) return 1;
  }
}

}  // namespace zav
