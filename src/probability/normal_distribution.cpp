// Error function, its complement, the standard normal distribution function,
// its log tails and quantile, the Mills ratio, the inverse Gaussian
// distribution function and the normal interval probability.
//
// erf and erfc: W. J. Cody, "Rational Chebyshev approximations for the error
// function", Math. Comp. 23 (1969) 631-637, with the coefficient sets of his
// published routine (W. J. Cody, "Algorithm 715", ACM TOMS 19, 1993): erf on
// |x| <= 0.46875, erfc on 0.46875 < |x| <= 4 and erfc on |x| > 4 in 1/x^2.
// Mills ratio for x >= 5: Laplace's continued fraction
// 1/(x + 1/(x + 2/(x + 3/(x + ...)))) (Abramowitz and Stegun 26.2.14).
// Quantile: rational approximations in sqrt(-2 ln p) on two ranges, and below
// p = 1e-16 Newton steps on ln Phi.
#include "probability/normal_distribution.h"

#include <cmath>

#include "probability/distribution_request.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"

namespace zav {

namespace {

constexpr double kInvSqrtTwo = 0.7071067811865476;
constexpr double kInvSqrtPi = 0.5641895835477563;
constexpr double kErfcZeroBeyond = 1003.7843389117924;  // ln(DBL_MAX) sqrt(2)
constexpr double kSmallArgument = 4.2e-16;
// Largest magnitude whose square is finite; beyond it the density is 0.
constexpr double kSqrtDoubleMax = 1.3407807929942596e154;

// Cody's erf set on |x| <= 0.46875.
constexpr double kA[] = {3.16112374387056560e00, 1.13864154151050156e02, 3.77485237685302021e02,
                         3.20937758913846947e03, 1.85777706184603153e-1};
constexpr double kB[] = {2.36012909523441209e01, 2.44024637934444173e02, 1.28261652607737228e03,
                         2.84423683343917062e03};
// Cody's erfc set on 0.46875 < x <= 4.
constexpr double kC[] = {5.64188496988670089e-1, 8.88314979438837594e00, 6.61191906371416295e01,
                         2.98635138197400131e02, 8.81952221241769090e02, 1.71204761263407058e03,
                         2.05107837782607147e03, 1.23033935479799725e03, 2.15311535474403846e-8};
constexpr double kD[] = {1.57449261107098347e01, 1.17693950891312499e02, 5.37181101862009858e02,
                         1.62138957456669019e03, 3.29079923573345963e03, 4.36261909014324716e03,
                         3.43936767414372164e03, 1.23033935480374942e03};
// Cody's erfc set on x > 4, in 1/x^2.
constexpr double kP[] = {3.05326634961232344e-1, 3.60344899949804439e-1, 1.25781726111229246e-1,
                         1.60837851487422766e-2, 6.58749161529837803e-4, 1.63153871373020978e-2};
constexpr double kQ[] = {2.56852019228982242e00, 1.87295284992346725e00, 5.27905102951428412e-1,
                         6.05183413124413191e-2, 2.33520497626869185e-3};

// x A(x^2)/B(x^2), the small-argument erf.
double erf_small(double x) {
  const double y = std::fabs(x) <= kSmallArgument ? 0.0 : x * x;
  double num = kA[4] * y;
  double den = y;
  for (int i = 0; i < 3; ++i) {
    num = (num + kA[i]) * y;
    den = (den + kB[i]) * y;
  }
  return x * (num + kA[3]) / (den + kB[3]);
}

// P(a)/Q(a) of the middle range, without the factor exp(-a^2).
double erfc_middle_ratio(double a) {
  double num = kC[8] * a;
  double den = a;
  for (int i = 0; i < 7; ++i) {
    num = (num + kC[i]) * a;
    den = (den + kD[i]) * a;
  }
  return (num + kC[7]) / (den + kD[7]);
}

// (1/sqrt(pi) - R(1/a^2))/a of the large range, without the factor exp(-a^2).
double erfc_large_ratio(double a) {
  const double u = 1.0 / (a * a);
  double num = kP[5] * u;
  double den = u;
  for (int i = 0; i < 4; ++i) {
    num = (num + kP[i]) * u;
    den = (den + kQ[i]) * u;
  }
  const double r = u * (num + kP[4]) / (den + kQ[4]);
  return (kInvSqrtPi - r) / a;
}

// erfc(a) for a > 0.46875.
double erfc_tail(double a) {
  if (a > kErfcZeroBeyond) return 0.0;
  if (a > 4.0) {
    const double e = -a * a;
    return e >= EXP_UNDERFLOW_CUTOFF ? std::exp(e) * erfc_large_ratio(a) : 0.0;
  }
  // exp(-a^2) as exp(-s^2) exp(-(a - s)(a + s)) with s = a rounded down to
  // 1/16, so that the rounding of a^2 does not enter the result.
  const double s = std::floor(a * 16.0) / 16.0;
  const double del = (a - s) * (a + s);
  return std::exp(-s * s) * std::exp(-del) * erfc_middle_ratio(a);
}

}  // namespace

double compute_erfc_scaled(double x) { return x <= 4.0 ? erfc_middle_ratio(x) : erfc_large_ratio(x); }

double compute_erfc(double x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(x);
  if (a <= kErfcScaledFrom) return 1.0 - erf_small(x);
  const double t = erfc_tail(a);
  return x >= 0.0 ? t : 2.0 - t;
}

double compute_erf(double x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(x);
  if (a > kErfcZeroBeyond) return x > 0.0 ? 1.0 : -1.0;
  if (a <= kErfcScaledFrom) return erf_small(x);
  const double t = erfc_tail(a);
  return x >= 0.0 ? 1.0 - t : -(1.0 - t);
}

double compute_norm_cdf(double x) {
  if (std::isnan(x)) return x;
  if (x > 0.0) return (1.0 + compute_erf(x * kInvSqrtTwo)) / 2.0;
  return std::ldexp(compute_erfc(-x * kInvSqrtTwo), -1);
}

int compute_norm_log_tails(double x, double* log_cdf, double* log_sf, double* log_density) {
  if (std::isnan(x)) {
    *log_density = *log_cdf = *log_sf = x;
    return 1;
  }
  const double a = std::fabs(x);
  if (a > kSqrtDoubleMax) {
    // x^2 would overflow: the density and the small tail are 0.
    *log_density = LOG_OF_ZERO;
    store_log_tails(LOG_OF_ZERO, x > 0.0, log_cdf, log_sf);
    return 0;
  }
  *log_density = -x * x / 2.0 - kLogSqrtTwoPi;
  double u;
  if (a >= 5.0) {
    double m;
    if (compute_mills_ratio(a, &m) != 0) return 1;
    u = std::log(m) + *log_density;
  } else {
    u = std::log(compute_erfc(a * kInvSqrtTwo) / 2.0);
  }
  store_log_tails(u, x > 0.0, log_cdf, log_sf);
  return 0;
}

double compute_norm_quantile(double p) {
  if (std::isnan(p) || p == 0.0) return -37.64030867301701;
  if (p == 1.0) return 7.941345326170997;
  // No quantile exists outside [0, 1]: the undefined result, never a number.
  if (p < 0.0 || p > 1.0) return MISSING_RESULT;
  if (p < 1e-16) return solve_norm_quantile_tail(p);
  constexpr double n1[] = {0.00023850990628812184, 0.007748014532123519, 0.09433047102597236,
                           0.5906175347671243,     2.0524292014826053,   3.926527220876258,
                           3.827787912267809,      1.4756646266356057};
  constexpr double d1[] = {0.00023846672191006805, 0.007472090148248392, 0.08675117268832777,
                           0.5155497927835685,     1.6853868285749263,   3.0193046324086072,
                           2.757985744718407,      1.0};
  constexpr double n2[] = {2.2366406817573622e-07, 1.4756630668977935, 2.9349133839409465,
                           2.302486886454419,      0.9208235553699621, 0.1971184884114817,
                           0.021322238814693088,   0.0009933095513250212,
                           1.3896718225467155e-05};
  constexpr double d2[] = {1.0,                   2.152916059924272,   1.8195065884540687,
                           0.7785719242838022,    0.1775558927085442,  0.020255719894916695,
                           0.000977052221781334,  1.389640654034189e-05};
  const double a = p > 0.5 ? 1.0 - p : p;
  const double c = std::sqrt(-2.0 * std::log(a)) - 1.1774100225154747;
  auto horner = [](const double* k, int n, double t) {
    double r = k[0];
    for (int i = 1; i < n; ++i) r = r * t + k[i];
    return r;
  };
  double v;
  if (a > 0.01) {
    v = c * horner(n1, 8, c) / horner(d1, 8, c);
  } else {
    const double d = 1.0 / c;
    v = c * horner(n2, 9, d) / horner(d2, 8, d);
  }
  return p > 0.5 ? v : -v;
}

double solve_norm_quantile_tail(double p) {
  const double log_p = std::log(p);
  double z = -std::sqrt(-2.0 * log_p);
  const double fallback = -std::sqrt(-2.0 * std::log(2.225073858507202e-306));
  for (int iteration = 1; iteration <= 30; ++iteration) {
    double log_cdf, log_sf, log_density;
    if (compute_norm_log_tails(z, &log_cdf, &log_sf, &log_density) != 0) return fallback;
    const double delta = log_cdf - log_p;
    z -= delta * std::exp(log_cdf - log_density);
    if (std::fabs(delta) < 1e-12 * std::fabs(log_p)) return iteration < 30 ? z : fallback;
  }
  return fallback;
}

int compute_mills_ratio(double x, double* ratio) {
  if (std::isnan(x)) {
    *ratio = x;
    return 1;
  }
  if (x >= 5.0) return compute_mills_ratio_fraction(x, ratio);
  // 1/phi(x) overflows a double below about -37.68: report it rather than
  // raise an overflow, leaving the largest double as the ratio.
  const double exponent = x < -40.0 ? HUGE_VAL : x * x / 2.0 + kLogSqrtTwoPi;
  if (exponent > 709.782712893384) {
    *ratio = LOG_OF_INFINITY;
    return 1;
  }
  double r = std::exp(exponent);
  if (x >= -10.0) r *= compute_norm_cdf(-x);
  *ratio = r;
  return 0;
}

int compute_mills_ratio_fraction(double x, double* ratio) {
  const double a = 1.0 / x;
  const double a2 = a * a;
  // Convergents A_n/B_n of a/(1 + a^2/(1 + 2a^2/(1 + ...))).
  double a_prev = 0.0, b_prev = 1.0;  // A_0, B_0
  double a_cur = a, b_cur = 1.0;      // A_1, B_1
  double previous = a;
  double current = a;
  for (int k = 1; k <= 101; ++k) {
    const double num = k * a2;
    const double a_next = a_cur + num * a_prev;
    const double b_next = b_cur + num * b_prev;
    a_prev = a_cur;
    b_prev = b_cur;
    a_cur = a_next;
    b_cur = b_next;
    current = a_cur / b_cur;
    if (k > 1 && std::fabs(current - previous) <= 5.551115123125785e-16 * current && k <= 100) {
      *ratio = current;
      return 0;
    }
    previous = current;
  }
  *ratio = current;
  return 1;
}

double compute_invgauss_cdf(double x, double shape) {
  if (std::isnan(x) || x == 0.0) return 0.0;
  const double s = std::sqrt(x);
  const double r = 1.0 / s;
  const double root_shape = std::sqrt(shape);
  const double d = (s + r) * root_shape * kInvSqrtTwo;
  double e;
  if (d > 4.0) {
    const double exponent = 2.0 * shape - d * d;
    e = exponent < EXP_UNDERFLOW_CUTOFF ? 0.0
                                        : std::ldexp(std::exp(exponent) * erfc_large_ratio(d), -1);
  } else {
    e = std::ldexp(std::exp(2.0 * shape) * compute_erfc(d), -1);
  }
  return compute_norm_cdf(root_shape * (s - r)) + e;
}

double compute_norm_interval_prob(double upper, double lower, double width) {
  if (std::fabs(upper - lower) >= 1e-4) {
    if (upper > 0.0 && lower > 0.0) return compute_norm_cdf(-lower) - compute_norm_cdf(-upper);
    return compute_norm_cdf(upper) - compute_norm_cdf(lower);
  }
  const double h = width;
  const double l = lower;
  const double l2 = l * l;
  const double density = kInvSqrtTwoPi * std::exp(-l2 / 2.0);
  return density * h *
         (1.0 - l * h / 2.0 + (l2 - 1.0) * h * h / 6.0 + (3.0 * l - l2 * l) * h * h * h / 24.0 +
          (l2 * l2 - 6.0 * l2 + 3.0) * h * h * h * h / 120.0);
}

}  // namespace zav
