// Student's t and the noncentral t distribution on a TDistRequest.
//
// Central: P(|T| > t) = I_{df/(df+t^2)}(df/2, 1/2) (Abramowitz and Stegun
// 26.7.1 with 26.5.27), through the incomplete beta engine on the side of
// the beta argument away from 1; the tail at |t| is computed and the two
// tails exchanged for t < 0, so the two tails are mirror images exactly.
// Noncentral: for t and delta of one sign (up to |delta| = 20) both tails
// are sums of positive parts of the Poisson mixture of incomplete beta
// functions (the series of the plain distribution function below), taken
// where neither tail cancels; otherwise, with T = (Z + delta)/sqrt(V/df),
// P(T <= t) = E[Phi(t sqrt(V/df) - delta)], integrated over x = V/2 (a
// gamma variable of shape df/2) in log scale (the representation of Owen,
// "A special case of a bivariate non-central t-distribution", Biometrika
// 52, 1965). The
// density is closed-form at t = 0, a series in the Poisson mixture of beta
// densities for |delta| < 2, and otherwise an integral of the same kind.
// The central quantile takes third-order steps on the logit of the
// distribution function (quantile_newton.h) from Hill's approximation, or
// from the Fisher-Cornish expansion for large df; the noncentral quantile,
// and a central one those steps miss, starts from the Cornish-Fisher
// expansion of the noncentral t in powers of 1/df (Johnson, Kotz and
// Balakrishnan, Continuous Univariate Distributions 2, 2nd ed., 1995,
// chapter 31) and runs the shared bracket-and-secant search on the linear
// scale. The plain distribution function sums the
// Poisson mixture of incomplete beta functions of Lenth, "Algorithm AS 243:
// cumulative distribution function of the non-central t distribution",
// Applied Statistics 38, 1989, in its even and odd chains outward from the
// peak, or integrates for a large noncentrality or a negative t.
#include "probability/t_distribution.h"

#include <array>
#include <cmath>
#include <cstring>

#include "probability/beta_distribution.h"
#include "probability/distribution_engine.h"
#include "probability/gamma_distribution.h"
#include "probability/log_gamma.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"
#include "probability/normal_distribution.h"
#include "probability/quadrature.h"
#include "probability/quantile_newton.h"
#include "probability/t_tail_expansion.h"

namespace zav {

namespace {

constexpr double kTDfUpper = 2147483647.0;
constexpr double kTTwoPlus = 2.000000010536712;  // 2 + 2^-26.5
constexpr double kTTiny = 1.110223024625157e-16;
constexpr double kTExpOverflow = 709.782712893384;
constexpr double kSquarableBound = 1.3407807929942596e154;  // sqrt(DBL_MAX): t^2 stays finite
constexpr double kTLargestDouble = 1.7976931348623157e308;

// The engine's noncentral series is used up to this noncentrality (beyond,
// the Poisson weights spread over more terms than the chains run) ...
constexpr double kSeriesNoncentralityLimit = 20.0;
// ... and while each tail keeps this fraction of the size of its parts.
constexpr double kSeriesCancellation = 1e-3;
// The even chain's first tails come from the central t expansion below this
// df (from 20, where it reaches); from the beta engine above, which there
// meets the references a little closer.
constexpr double kChainExpansionDfLimit = 1e7;

int sum_noncentral_t_log_tails(TDistRequest* r);
bool noncentral_t_series_start(double delta, int32_t* k);

// ln P(T > |t|) of the central distribution from the beta engine, with
// the beta density at the beta argument (y = q/(1 + q) with shapes 1/2 and
// df/2, or 1 - y with the shapes exchanged: one value).
int beta_central_t_upper_tail(TDistRequest* r, double* upper, double* beta_log_density) {
  const double q = r->t_squared_over_df;
  BetaRequest beta;
  std::memset(&beta, 0, sizeof beta);
  beta.tolerance = r->tolerance;
  bool use_cdf;
  if (q > 1.0) {
    beta.x_value = 1.0 / (1.0 + q);
    beta.shape_a = r->df / 2.0;
    beta.shape_b = 0.5;
    use_cdf = true;
  } else {
    beta.x_value = q / (1.0 + q);
    beta.shape_a = 0.5;
    beta.shape_b = r->df / 2.0;
    use_cdf = false;
  }
  // Only the tail used below: the beta engine skips the complement when it
  // is the tail its fraction gives.
  beta.flags = DIST_LOG_CDF;
  if (check_beta_request(&beta) != 0 || compute_beta_log_cdf(&beta, use_cdf ? BETA_LOWER_TAIL : BETA_UPPER_TAIL) != 0) {
    return 1;
  }
  *beta_log_density = beta.log_density;
  *upper = (use_cdf ? beta.log_cdf : beta.log_sf) - kLn2;
  return 0;
}

// Both central tails from ln P(T > |t|): the other by complement, the two
// exchanged for t < 0, so that they are mirror images exactly.
void store_central_t_tails(TDistRequest* r, double upper) {
  const double lower = log_complement(upper);
  if (r->x_value < 0.0) {
    r->log_cdf = upper;
    r->log_sf = lower;
  } else {
    r->log_sf = upper;
    r->log_cdf = lower;
  }
}

// Central tails: from the expansion for many degrees of freedom
// (t_tail_expansion.h) where it reaches, else from the beta engine.
int central_t_log_tails(TDistRequest* r) {
  double upper = 0.0, beta_log_density = 0.0;
  if (expand_t_upper_tail(r->df, r->t_squared_over_df, &upper, nullptr) != 0 &&
      beta_central_t_upper_tail(r, &upper, &beta_log_density) != 0) {
    return 1;
  }
  store_central_t_tails(r, upper);
  return 0;
}

// A log-scaled integrand's exponent bookkeeping: raise running_exponent to
// trunc(l) when l exceeds it; 1 when l leaves the int32 range.
int raise_exponent(QuadratureControl* q, double l) {
  if (l > q->running_exponent) {
    if (!(l >= -2147483647.0 && l <= 2147483647.0)) return 1;
    q->running_exponent = static_cast<int32_t>(l);
  }
  return 0;
}

// At and above this df the Fisher-Cornish expansion of the quantile is
// closer than Hill's approximation ...
constexpr double kCornishFisherDf = 60.0;
// ... as long as z^2/df stays below this (the expansion's terms grow as z^2/df).
constexpr double kCornishFisherReach = 0.25;

// The bracket factors of the secant search: a positive quantile is moved
// up by 1.5 and down by 0.7, a negative one the other way round.
void set_t_bracket_factors(TDistRequest* r, bool positive) {
  r->bracket_up = positive ? 1.5 : 0.7;
  r->bracket_down = positive ? 0.7 : 1.5;
}

// Hill's approximation to the upper t quantile at the two-sided tail
// probability P (G. W. Hill, "Algorithm 396: Student's t-quantiles",
// Communications of the ACM 13, 1970), for df >= 1; exact for 1 and 2 df.
// Where its power-law branch would underflow the result comes from the
// leading term of that branch in logarithms.
double estimate_t_quantile_hill(double P, double n) {
  constexpr double kHalfPi = 1.5707963267948966;
  if (n == 1.0) return 1.0 / std::tan(P * kHalfPi);
  if (n == 2.0) return P < 1e-300 ? 1.0 / std::sqrt(P) : std::sqrt(2.0 / (P * (2.0 - P)) - 2.0);
  const double a = 1.0 / (n - 0.5);
  const double b = 48.0 / (a * a);
  double c = ((20700.0 * a / b - 98.0) * a - 16.0) * a + 96.36;
  const double d = ((94.5 / (b + c) - 3.0) / b + 1.0) * std::sqrt(a * kHalfPi) * n;
  const double log_x = std::log(d * P);
  const double log_y = 2.0 * log_x / n;
  if (log_y < -600.0) return std::exp(0.5 * (std::log(n) - log_y));
  double y = std::exp(log_y);
  if (y > 0.05 + a) {
    // Asymptotic inverse expansion about the normal quantile.
    const double x = compute_norm_quantile(0.5 * P);
    y = x * x;
    if (n < 5.0) c += 0.3 * (n - 4.5) * (x + 0.6);
    c = (((0.05 * d * x - 5.0) * x - 7.0) * x - 2.0) * x + b + c;
    y = (((((0.4 * y + 6.3) * y + 36.0) * y + 94.5) / c - y - 3.0) / b + 1.0) * x;
    y = a * y * y;
    y = y > 0.002 ? std::exp(y) - 1.0 : 0.5 * y * y + y;
  } else {
    y = ((1.0 / (((n + 6.0) / (n * y) - 0.089 * d - 0.822) * (n + 2.0) * 3.0) + 0.5 / (n + 4.0)) * y - 1.0) *
            (n + 1.0) / (n + 2.0) +
        1.0 / y;
  }
  return std::sqrt(n * y);
}

// For df below 1: the tail's power law P(|T| > t) ~ 2 c df^((df-1)/2) t^-df
// (c = f(0), the density at 0), or the line through the median, t ~
// (1 - P)/(2 c), where the power law gives less than 1.
double estimate_t_quantile_small_df(double P, double n) {
  const double log_c = compute_log_gamma((n + 1.0) / 2.0) - compute_log_gamma(n / 2.0) - 0.5 * std::log(n * kPi);
  const double log_t = (kLn2 + log_c + (n - 1.0) / 2.0 * std::log(n) - std::log(P)) / n;
  if (log_t > 0.0) return log_t > 354.0 ? 1e154 : std::exp(log_t);
  return (1.0 - P) / (2.0 * std::exp(log_c));
}

// A closed-form estimate of the central t quantile at p (p != 1/2).
double estimate_central_t_quantile(double p, double nu) {
  const double two_tail = 2.0 * std::fmin(p, 1.0 - p);  // exact: 1 - p is exact for p >= 1/2
  const double sign = p < 0.5 ? -1.0 : 1.0;
  double magnitude;
  const double z = nu >= kCornishFisherDf ? -compute_norm_quantile(two_tail / 2.0) : 0.0;
  if (nu >= kCornishFisherDf && z * z <= kCornishFisherReach * nu) {
    // Fisher-Cornish expansion in powers of 1/df about the normal quantile
    // of the upper tail (A&S 26.7.5).
    const double z2 = z * z;
    const double g1 = (z2 + 1.0) * z / 4.0;
    const double g2 = ((5.0 * z2 + 16.0) * z2 + 3.0) * z / 96.0;
    const double g3 = (((3.0 * z2 + 19.0) * z2 + 17.0) * z2 - 15.0) * z / 384.0;
    const double g4 = ((((79.0 * z2 + 776.0) * z2 + 1482.0) * z2 - 1920.0) * z2 - 945.0) * z / 92160.0;
    const double w = 1.0 / nu;
    magnitude = z + (g1 + (g2 + (g3 + g4 * w) * w) * w) * w;
  } else if (nu >= 1.0) {
    magnitude = estimate_t_quantile_hill(two_tail, nu);
  } else {
    magnitude = estimate_t_quantile_small_df(two_tail, nu);
  }
  return sign * magnitude;
}

}  // namespace

void compute_t_moments(TDistRequest* r) {
  const double nu = r->df, delta = r->noncentrality;
  const double b = nu / 2.0;
  r->half_df = b;
  if (delta == 0.0) {
    r->mean = 0.0;
    r->std_dev = nu > kTTwoPlus ? std::sqrt(b / (b - 1.0)) : MISSING_RESULT;
  } else if (nu > kTTwoPlus) {
    // mean = delta sqrt(b) Gamma(b - 1/2)/Gamma(b). With the ratio carried
    // up to c = b + n >= 15.5 by Gamma(c - 1/2)/Gamma(c) = Gamma(c + 1/2)/
    // Gamma(c + 1) (c/(c - 1/2)), where both log gammas are Stirling's and
    // the large terms of their difference cancel by hand:
    // sqrt(c) Gamma(c - 1/2)/Gamma(c) = exp((c - 1) ln(1 - 1/(2c)) + 1/2 +
    // S(c - 1/2) - S(c)) with S Stirling's correction.
    double c = b, factor = 1.0;
    while (c < 15.5) {
      factor *= c / (c - 0.5);
      c += 1.0;
    }
    const double log_ratio =
        (c - 1.0) * compute_log1p(-0.5 / c) + 0.5 + compute_stirling_correction(c - 0.5) - compute_stirling_correction(c);
    r->mean = delta * factor * std::sqrt(b / c) * std::exp(log_ratio);
    const double w = b / (b - 1.0) * (delta * delta + 1.0) - r->mean * r->mean;
    r->std_dev = w >= kTTiny ? std::sqrt(w) : MISSING_RESULT;
  } else {
    r->mean = MISSING_RESULT;
    r->std_dev = MISSING_RESULT;
  }
  r->moments_done = 1;
}

namespace {

// The checks and work fields of the log-CDF step at t; 1 when t, df or the
// noncentrality is unusable there.
int prepare_t_point(TDistRequest* r) {
  const double t = r->x_value, nu = r->df, delta = r->noncentrality;
  // Degrees of freedom must be a positive number at every t (t = 0 too,
  // where the value itself does not depend on them).
  if (any_nan({t, nu, delta}) || !(nu > 0.0) || nu > kTDfUpper) return 1;
  // t^2 must exist: beyond sqrt(DBL_MAX) the point is reported as a failure
  // (the beta argument would underflow), never squared into an overflow.
  if (!(std::fabs(t) <= kSquarableBound)) return 1;
  // Below 1 df, t^2/df can overflow where t^2 does not: a failure as well.
  if (nu < 1.0 && t * t > kTLargestDouble * nu) return 1;
  if (r->moments_done == 0) compute_t_moments(r);
  r->abs_t = std::fabs(t);
  r->t_squared = t * t;
  r->t_squared_over_df = r->t_squared / nu;
  r->half_df = nu / 2.0;
  r->half_df_minus_one = nu / 2.0 - 1.0;
  return 0;
}

}  // namespace

int compute_t_log_cdf(TDistRequest* r) {
  if (prepare_t_point(r) != 0) return 1;
  const double t = r->x_value, nu = r->df, delta = r->noncentrality;
  if (t == 0.0) {
    double log_density = 0.0;
    return compute_norm_log_tails(-delta, &r->log_cdf, &r->log_sf, &log_density);
  }
  if (delta == 0.0) return central_t_log_tails(r);
  if (nu < 0.5) return 1;
  r->sign_flipped = 0;
  if (delta < 0.0) {
    r->x_value = -t;
    r->noncentrality = -delta;
    r->sign_flipped = 1;
  }
  r->lower_tail_hint = r->x_value < r->noncentrality ? 1 : 0;
  // The series where both tails come out as sums of positive parts (t > 0
  // with delta > 0 after the reflection), the integral elsewhere.
  int status = sum_noncentral_t_log_tails(r);
  if (status != 0) status = integrate_noncentral_t(r);
  if (r->sign_flipped == 1) {
    r->x_value = t;
    r->noncentrality = delta;
    if (status == 0) {
      const double swap = r->log_cdf;
      r->log_cdf = r->log_sf;
      r->log_sf = swap;
    }
  }
  return status;
}

int eval_noncentral_t_integrand(double x, void* request, double* value) {
  auto* r = static_cast<TDistRequest*>(request);
  QuadratureControl* q = r->active_quadrature;
  q->strict_tails = 0;
  const double z = std::sqrt(x) * r->scaled_t - r->noncentrality;
  double log_cdf = 0.0, log_sf = 0.0, log_density = 0.0;
  const int status = compute_norm_log_tails(z, &log_cdf, &log_sf, &log_density);
  if (status != 0) return status;
  const double l = std::log(x) * r->half_df_minus_one - x - r->log_gamma_half_df +
                   (r->lower_tail_hint == 1 ? log_cdf : log_sf);
  if (raise_exponent(q, l) != 0) return 1;
  *value = std::exp(l - q->running_exponent);
  return 0;
}

int integrate_noncentral_t(TDistRequest* r) {
  const double nu = r->df, t = r->x_value, delta = r->noncentrality;
  if (nu < 0.5) return 1;
  QuadratureControl q =
      make_log_scaled_quadrature(QUADRATURE_HALF_LINE, r->tolerance, 20, eval_noncentral_t_integrand, r);
  q.range_lower = 0.0;
  q.applied_exponent = -100000;
  q.point_limit = r->quadrature_point_limit > 0 ? r->quadrature_point_limit : 0;
  r->log_gamma_half_df = compute_log_gamma(nu / 2.0);
  r->scaled_t = t * kSqrt2 / std::sqrt(nu);
  if (nu / 2.0 - 1.0 >= 0.5) {
    const double s = is_missing_result(r->std_dev) ? 1.0 : r->std_dev;
    q.initial_step = 1.0 / std::sqrt(s);
    if (t * delta >= 0.0) {
      const double ratio = delta / std::fmax(r->scaled_t, 1.0);
      q.start = ratio * ratio;
    } else {
      q.start = STEP_REL_TOLERANCE;
    }
  } else {
    q.start = STEP_REL_TOLERANCE;
    q.initial_step = 1.0;
  }
  return integrate_log_scaled_tail(r, &q);
}

int eval_noncentral_t_density_integrand(double x, void* work, double* value) {
  auto* w = static_cast<TDistRequest*>(work);
  QuadratureControl* q = w->active_quadrature;
  const double gap = std::sqrt(x) * w->x_value - w->noncentrality;
  double l = w->half_df_minus_one * std::log(x) - x - w->log_gamma_half_df - 0.5 * gap * gap;
  if (q->log_scaling) {
    if (!(std::fabs(l) < 2147483647.0)) {
      q->abort = 1;
      return 1;
    }
    const int32_t e = static_cast<int32_t>(l);
    if (e > q->running_exponent) q->running_exponent = e;
    l -= q->running_exponent;
  }
  if (l > kTExpOverflow) {
    q->abort = 1;
    return 1;
  }
  *value = std::exp(l);
  return 0;
}

int sum_noncentral_t_density_series(double t, double nu, double delta, double* log_density) {
  const double t2 = t * t;
  const double e = t2 / (nu + t2);
  const double e_bar = nu / (nu + t2);  // 1 - e, formed directly
  // ln of |t| nu/(nu + t^2)^2, in logs: the plain value underflows for huge t.
  const double log_a = std::log(std::fabs(t)) + std::log(nu) - 2.0 * std::log(nu + t2);
  const double half_nu = nu / 2.0;
  if (std::fabs(delta) < kTTiny) {
    double b0 = 0.0;
    if (beta_log_density_accurate(e, e_bar, 0.5, half_nu, &b0) != 0 || is_missing_result(b0)) return 1;
    *log_density = log_a + b0;
    return 0;
  }
  const double c = delta * delta / 2.0;
  const double h = t * delta > 0.0 ? 1.0 : -1.0;
  const double f = (3.0 - delta * delta * e) / 2.0;
  const double g = f * f - 2.0 + (1.0 + nu) * e * delta * delta;
  int64_t l = g > 0.0 ? static_cast<int64_t>(std::sqrt(g) - f) : 1;
  int64_t r = (l % 2 != 0) ? l : l + 1;
  if (r <= 0) r = 1;
  double log_g_r, log_b_r, log_g_prev, log_b_prev;
  if (compute_gamma_log_density(c, r / 2.0 + 1.0, &log_g_r) != 0 ||
      beta_log_density_accurate(e, e_bar, (r + 1) / 2.0, half_nu, &log_b_r) != 0 ||
      compute_gamma_log_density(c, (r - 1) / 2.0 + 1.0, &log_g_prev) != 0 ||
      beta_log_density_accurate(e, e_bar, r / 2.0, half_nu, &log_b_prev) != 0) {
    return 1;
  }
  if (is_missing_result(log_g_r) || is_missing_result(log_b_r) || is_missing_result(log_g_prev) ||
      is_missing_result(log_b_prev)) {
    return 1;
  }
  const double t_b0 = std::exp(log_b_prev - log_b_r);
  const double t_g0 = std::exp(log_g_prev - log_g_r);
  const double pair = t_b0 * t_g0;
  double w = h + pair;
  // Each series term is the product of a gamma and a beta factor relative to
  // the peak term; the factors are carried as their products only, since one
  // alone can pass the largest double (or fall to zero) when the peak index
  // is large while the product stays near the peak's own size.
  double af = 1.0;    // big_a x big_f
  double gb = pair;   // t_g x t_b
  for (int64_t n = r - 2; n >= 1; n -= 2) {
    const double d = n / 2.0;
    af *= ((1.0 + d) / c) * ((0.5 + d) / (0.5 + half_nu + d) / e);
    w += h * af;
    gb *= ((0.5 + d) / c) * (d / (half_nu + d) / e);
    w += gb;
  }
  if (pair + 1.0 > 2e-15 * std::fabs(w)) {
    af = 1.0;
    double eu = pair;  // big_e x u
    for (int64_t pass = 0;; ++pass) {
      if (pass > 100000) return 1;
      const double b = (r + 2.0 + 2.0 * pass) / 2.0;
      af *= (c / b) * ((half_nu - 0.5 + b) * e / (b - 0.5));
      eu *= ((half_nu - 1.0 + b) * e / (b - 1.0)) * (c / (b - 0.5));
      const double added = af + eu;
      w += h * af + eu;
      if (added <= 2e-15 * std::fabs(w)) break;
    }
  }
  if (!(w > STEP_REL_TOLERANCE)) return 1;
  *log_density = log_b_r + log_g_r + log_a + std::log(w);
  return 0;
}

int compute_t_log_density(double t, double nu, double delta, double* log_density) {
  if (any_nan({t, nu, delta}) || !(std::fabs(t) <= kSquarableBound)) return 1;
  if (t == 0.0) {
    *log_density = 0.5 * (-delta * delta + 2.0 * (compute_log_gamma(nu / 2.0 + 0.5) - compute_log_gamma(nu / 2.0)) -
                          std::log(kTwoPi * nu / 2.0));
    return 0;
  }
  if (std::fabs(delta) < 2.0 && sum_noncentral_t_density_series(t, nu, delta, log_density) == 0) return 0;
  if (nu < 0.5) return 1;
  TDistRequest work;
  std::memset(&work, 0, sizeof work);
  work.x_value = t * kSqrt2 / std::sqrt(nu);
  work.noncentrality = delta;
  work.half_df = nu / 2.0;
  work.half_df_minus_one = nu / 2.0 - 0.5;
  work.log_gamma_half_df = compute_log_gamma(nu / 2.0) + kLogSqrtTwoPi + 0.5 * std::log(nu / 2.0);
  QuadratureControl q =
      make_log_scaled_quadrature(QUADRATURE_HALF_LINE, 2e-15, 7, eval_noncentral_t_density_integrand, &work, -100000);
  q.range_lower = 0.0;
  q.start = 1.0;
  q.initial_step = 1.0;
  work.active_quadrature = &q;
  double result = 0.0;
  if (integrate_quadrature(&q, &result) != 0 || !(result > 0.0)) return 1;
  *log_density = std::log(result) + q.running_exponent;
  return 0;
}

double compute_t_quantile_start(TDistRequest* r) {
  const double p = r->probability, nu = r->df, delta = r->noncentrality;
  const double z = compute_norm_quantile(p);
  const double d = z * z, e = delta * delta;
  double x0 = z + delta + (z * (1.0 + d) + z * e + (1.0 + 2.0 * d) * delta) / (4.0 * nu) +
              ((6.0 * d + 24.0) * z * e + (16.0 * d + 3.0 + 5.0 * d * d) * z - 3.0 * z * e * e +
               (36.0 * d + 3.0 + 12.0 * d * d) * delta - 4.0 * (d - 1.0) * e * delta) /
                  // nu squared would overflow for huge df; the term is 0 there
                  (nu < kSquarableBound ? 96.0 * nu * nu : 1.7976931348623157e308);
  const bool positive = p >= compute_norm_cdf(-delta);
  set_t_bracket_factors(r, positive);
  if (positive) {
    if (x0 <= 0.0) x0 = 1.0;
  } else {
    if (x0 >= 0.0) x0 = -1.0;
  }
  return x0;
}

namespace {

// The central quantile's probe at t != 0: the central tails and the log
// density, handed on as ln|t| + ln f(t). The expansion gives ln f(t) with
// the tail; from the beta engine, ln f(t) = ln g(y) + ln|t| - ln df -
// 2 ln(1 + q) with q = t^2/df and g the beta density at its argument (y =
// q/(1 + q) with shapes 1/2 and df/2, or 1 - y with the shapes exchanged:
// one value), since y rises with |t| at the rate 2|t|/(df (1 + q)^2) and
// P(|T| > |t|) = 1 - I_y. With t (ln f)'(t) = -(df + 1) q/(1 + q) and
// t^2 (ln f)''(t) = -(df + 1) q (1 - q)/(1 + q)^2, formed from the share
// w = q/(1 + q) as -(df + 1) w (1 - 2 w).
struct CentralTProbe {
  TDistRequest* request;
  double log_df = 0.0;  // ln df, formed when the beta engine first serves
  bool log_df_known = false;
};

int evaluate_central_t_probe(void* work, double t, QuantileProbe* probe) {
  auto* w = static_cast<CentralTProbe*>(work);
  TDistRequest* r = w->request;
  r->x_value = t;
  if (t == 0.0 || prepare_t_point(r) != 0) return 1;
  const double nu = r->df, q = r->t_squared_over_df;
  const double log_t = std::log(r->abs_t);
  double upper = 0.0, log_density = 0.0;
  if (expand_t_upper_tail(nu, q, &upper, &log_density) != 0) {
    double beta_log_density = 0.0;
    if (beta_central_t_upper_tail(r, &upper, &beta_log_density) != 0) return 1;
    if (!w->log_df_known) {
      w->log_df = std::log(nu);
      w->log_df_known = true;
    }
    log_density = beta_log_density + log_t - w->log_df - 2.0 * compute_log1p(q);
  }
  store_central_t_tails(r, upper);
  const double share = q / (1.0 + q);  // in [0, 1], finite for every q
  probe->log_cdf = r->log_cdf;
  probe->log_sf = r->log_sf;
  probe->log_scaled_density = log_t + log_density;
  probe->scaled_slope = -(nu + 1.0) * share;
  probe->scaled_curvature = -(nu + 1.0) * share * (1.0 - 2.0 * share);
  return 0;
}

// The central quantile by third-order steps from the closed-form estimate,
// with the step test of the secant search; 1 when they do not settle (the
// caller then runs the secant search).
int solve_central_t_quantile_newton(TDistRequest* r) {
  const double p = r->probability, nu = r->df;
  set_t_bracket_factors(r, p >= 0.5);
  if (p == 0.5) {
    // The median is 0 exactly; the log-CDF step there still checks df.
    r->x_value = 0.0;
    return compute_t_log_cdf(r);
  }
  CentralTProbe work{r};
  QuantileNewton search{};
  search.evaluate = evaluate_central_t_probe;
  search.request = &work;
  search.probability = p;
  search.start = estimate_central_t_quantile(p, nu);
  search.rel_tolerance = r->rel_tolerance;
  search.abs_tolerance = r->abs_tolerance;
  if (refine_quantile_newton(&search) != 0) return 1;
  r->x_value = search.x_value;
  return 0;
}

}  // namespace

int solve_t_quantile(TDistRequest* r) {
  if (any_nan({r->df, r->noncentrality, r->probability}) || !(r->df >= STEP_REL_TOLERANCE)) return 1;
  const double p = r->probability;
  if (!(p > 0.0 && p <= QUANTILE_PROBABILITY_CAP)) return 1;
  // The central quantile by third-order steps where they settle; the
  // noncentral one, and any central one they miss, by the bracket-and-secant
  // search.
  if (r->noncentrality == 0.0 && r->df <= kTDfUpper && solve_central_t_quantile_newton(r) == 0) return 0;
  return search_t_quantile(r);
}

int search_t_quantile(TDistRequest* r) {
  QuantileSearch search{};
  search.evaluate = evaluate_log_cdf_probe<TDistRequest, compute_t_log_cdf>;
  search.start = compute_t_quantile_start(r);
  search.rel_tolerance = r->rel_tolerance;
  search.abs_tolerance = r->abs_tolerance;
  search.log_scale = 0;
  search.logit_flat_tolerance = r->tolerance;
  return run_quantile_search(r, search);
}

int eval_t_dist(TDistRequest* r) {
  if (!is_valid_request_flags(r->flags)) return 1;
  if (r->tolerance < ENGINE_TOLERANCE_FLOOR) r->tolerance = ENGINE_TOLERANCE_FLOOR;
  if (r->abs_tolerance < STEP_REL_TOLERANCE) r->abs_tolerance = STEP_REL_TOLERANCE;
  if (r->rel_tolerance < STEP_REL_TOLERANCE) r->rel_tolerance = STEP_REL_TOLERANCE;
  return run_distribution_engine(r, solve_t_quantile, compute_t_log_cdf, [](TDistRequest* q) {
    return compute_t_log_density(q->x_value, q->df, q->noncentrality, &q->log_density);
  });
}

int eval_noncentral_t_plain_integrand(double x, void* work, double* value) {
  auto* w = static_cast<TDistRequest*>(work);
  const double z = std::sqrt(x) * w->scaled_t - w->noncentrality;
  const double log_weight = -x - w->log_gamma_half_df + std::log(x) * w->half_df_minus_one;
  *value = compute_norm_cdf(z) * (log_weight < EXP_UNDERFLOW_CUTOFF ? 0.0 : std::exp(log_weight));
  return 0;
}

namespace {

// One parity chain of the noncentral t series from index k at y = t^2/(t^2
// + df) (y_bar = 1 - y formed directly), c = delta^2/2: the sum
// sum_j w_j (I_j - I_k) over the indices k, k +- 2, ..., with w_j the
// halved Poisson-type weights and I_j = I_y(j/2 + 1/2, df/2), by the
// recurrence I(a + 1) = I(a) - y^a (1 - y)^g/(a B(a, g)) outward from k.
// The chain's sum from its first weight w_k and first term tau_a (see
// below), both already formed.
int sum_noncentral_t_chain_from(int32_t k, double y, double nu, double c, double weight, double term,
                                double tolerance, double* sum);

// ln(2 w_k) of the chain from index k: (k/2) ln c - c - ln Gamma(1 + k/2),
// given ln c.
double noncentral_t_log_weight(int32_t k, double c, double log_c) {
  return log_c * k / 2.0 - c - compute_log_gamma(1.0 + k / 2.0);
}

int sum_noncentral_t_chain(int32_t k, double y, double y_bar, double nu, double c, double tolerance, double* sum) {
  const double a = k / 2.0 + 0.5, g = nu / 2.0;
  const double log_weight = noncentral_t_log_weight(k, c, std::log(c));
  if (log_weight < EXP_UNDERFLOW_CUTOFF) return 1;
  const double weight = 0.5 * std::exp(log_weight);
  // tau_a = y^a (1-y)^g/(a B(a, g)): I(a+1) = I(a) - tau_a.
  const double term = std::exp(std::log(y) * a + std::log(y_bar) * g - std::log(a) - compute_log_beta(a, g));
  return sum_noncentral_t_chain_from(k, y, nu, c, weight, term, tolerance, sum);
}

// 2/n, the reciprocal of the half-integer n/2, from a table of the doubles
// nearest (formed at compile time) for the upward chains' factors
// c/(a_i + 1/2) and 1/(a_i + 1), whose divisors are such halves: a
// multiplication a step in place of a division.
constexpr int32_t kHalfReciprocalCount = 512;
constexpr std::array<double, kHalfReciprocalCount> kHalfReciprocals = [] {
  std::array<double, kHalfReciprocalCount> out{};
  for (int32_t n = 1; n < kHalfReciprocalCount; ++n) out[n] = 2.0 / n;
  return out;
}();
inline double half_reciprocal(int32_t n) { return n < kHalfReciprocalCount ? kHalfReciprocals[n] : 2.0 / n; }

int sum_noncentral_t_chain_from(int32_t k, double y, double nu, double c, double weight, double term,
                                double tolerance, double* sum) {
  const double a = k / 2.0 + 0.5, g = nu / 2.0;
  const double inv_c = 1.0 / c, inv_y = 1.0 / y;
  const int32_t m = k / 2;
  const int32_t lowest = m - 1000 > 0 ? m - 1000 : 0;
  double s = 0.0;
  // Downward: index j (chain position), a_j = a - (m - j).
  double w_down = weight, t_down = term, diff_down = 0.0, last_down = 0.0;
  int32_t j = m;
  bool down_open = true, down_first = true;
  double w_up = weight, t_up = term, diff_up = 0.0, last_up = 0.0;
  int32_t i = m;
  bool up_open = true, up_first = true;
  for (;;) {
    double d = 0.0, u = 0.0;
    if (down_open && j > lowest && (down_first || std::fabs(last_down) > tolerance * std::fabs(s))) {
      const double aj = a - (m - j);  // parameter at index j
      w_down *= (aj - 0.5) * inv_c;   // weight at j - 1: divide by c/(k_j/2), k_j/2 = aj - 1/2
      t_down *= aj * inv_y / (aj + g - 1.0);  // tau at aj - 1
      diff_down += t_down;            // I(aj - 1) - I(a)
      d = w_down * diff_down;
      s += d;
      j -= 1;
      last_down = d;
      down_first = false;
    } else {
      down_open = false;
    }
    if (up_open && (up_first || std::fabs(last_up) > tolerance * std::fabs(s))) {
      if (i + 1 >= m + 1000) return 1;
      const double ai = a + (i - m);
      const int32_t n = k + 2 + 2 * (i - m);       // 2 (ai + 1/2)
      w_up *= c * half_reciprocal(n);              // weight at i + 1: times c/(k_i/2 + 1)
      diff_up -= t_up;                             // I(ai + 1) - I(a)
      u = w_up * diff_up;
      s += u;
      t_up *= y * (ai + g) * half_reciprocal(n + 1);  // times y (ai + g)/(ai + 1)
      i += 1;
      last_up = u;
      up_first = false;
    } else {
      up_open = false;
    }
    if (std::fabs(d) + std::fabs(u) <= tolerance * std::fabs(s)) break;
    if (!down_open) {
      // Only the upward part is left (it is open, or the test above would
      // have held): the same steps without the downward part's tests, each
      // term's stop test being the next step's condition.
      for (;;) {
        if (i + 1 >= m + 1000) return 1;
        const double ai = a + (i - m);
        const int32_t n = k + 2 + 2 * (i - m);
        w_up *= c * half_reciprocal(n);
        diff_up -= t_up;
        u = w_up * diff_up;
        s += u;
        t_up *= y * (ai + g) * half_reciprocal(n + 1);
        i += 1;
        if (std::fabs(u) <= tolerance * std::fabs(s)) break;
      }
      break;
    }
    if (!up_open) {
      // Likewise the downward part alone, to its lowest index.
      while (j > lowest) {
        const double aj = a - (m - j);
        w_down *= (aj - 0.5) * inv_c;
        t_down *= aj * inv_y / (aj + g - 1.0);
        diff_down += t_down;
        d = w_down * diff_down;
        s += d;
        j -= 1;
        if (std::fabs(d) <= tolerance * std::fabs(s)) break;
      }
      break;
    }
  }
  *sum = s;
  return 0;
}

// e^(-delta^2/2) with delta^2 carried in two parts: delta = h + l with h
// of 26 bits (so h^2 is exact), delta^2/2 = h^2/2 + r, r = h l + l^2/2 at
// most 2^-26 delta^2, and e^-r to second order; the rounding of delta^2
// does not enter the result.
double noncentral_t_exp_minus_half_square(double delta) {
  constexpr double kVeltkampSplit = 134217729.0;  // 2^27 + 1
  const double p = delta * kVeltkampSplit;
  const double h = p - (p - delta);
  const double l = delta - h;
  const double r = h * l + l * l / 2.0;
  return std::exp(-(h * h) / 2.0) * (1.0 - r + r * r / 2.0);
}

// Up to this half start index m = K/2 the chains' first weights are
// e^-c c^m/m! and e^-c c^(m + 1/2)/Gamma(m + 3/2) as products from e^-c
// (c/1 ... c/m and c^(1/2)/Gamma(3/2) c/(3/2) ... c/(m + 1/2)); beyond,
// exponentials of their logarithms.
constexpr int32_t kProductWeightHalfIndex = 4;

// 1 - e^l from e = e^l: by subtraction where e <= 1/2 (the difference
// then keeps the digits of e), else as -expm1(l).
double lower_of_complement(double e, double l) { return e <= 0.5 ? 1.0 - e : -std::expm1(l); }

// The series' start index: 0.55 (delta^2 - 1) truncated, made even, at
// least 0; false above the int32 range.
bool noncentral_t_series_start(double delta, int32_t* k) {
  const double k_real = 0.55 * (delta * delta - 1.0);
  if (k_real > 2147483647.0) return false;
  int32_t start = k_real > 0.0 ? static_cast<int32_t>(k_real) : 0;
  if (start % 2 != 0) start -= 1;
  *k = start < 0 ? 0 : start;
  return true;
}

// Both log tails of the noncentral t at t > 0, delta > 0 from the series of
// compute_noncentral_t_cdf, each tail as a sum of positive parts:
//   P(T <= t) = Phi(-delta) + sum_c (W_c I_c + s_c),
//   P(T > t)  = sum_c (W_c (1 - I_c) - s_c),
// over the two parity chains c from the start indices K and K + 1, with
// I_c = I_y(k_c/2 + 1/2, df/2) and 1 - I_c from the beta engine's tail on
// its better-conditioned side (the other as its complement; for a first
// shape of 1 both in closed form, I_y(1, g) = 1 - (1 - y)^g; for a first
// shape of 1/2 from 20 to 1e7 df, from the central t expansion of
// t_tail_expansion.h, since I_y(1/2, g) = P(|T| <= t)), W_c the
// chain's total weight (1/2 and erf(delta/sqrt 2)/2) and
// s_c = sum_j w_j (I_j - I_c). The chain's first term
// tau = y^a (1 - y)^g/(a B(a, g)) is the beta density there times
// y (1 - y)/a (2 t f(t) with f the central t density, for a = 1/2). Status 1 when the series does not apply or a tail would lose
// more than three digits to cancellation (the caller then integrates).
int sum_noncentral_t_log_tails(TDistRequest* r) {
  const double t = r->x_value, nu = r->df, delta = r->noncentrality;
  if (!(t > 0.0) || !(delta > 0.0) || delta > kSeriesNoncentralityLimit) return 1;
  const double t2 = r->t_squared;
  const double y = t2 / (t2 + nu);
  const double y_bar = nu / (t2 + nu);
  if (y_bar < 1e-15) return 1;
  int32_t k = 0;
  if (!noncentral_t_series_start(delta, &k)) return 1;
  const double c = delta * delta / 2.0;
  const double log_y_bar = std::log(y_bar);
  const double g = nu / 2.0;
  // e^-c, shared by Phi(-delta) and the first weights where they are
  // products.
  const double e_minus_c = noncentral_t_exp_minus_half_square(delta);
  // Phi(-delta) = erfc(delta/sqrt 2)/2 = e^-c erfcx(delta/sqrt 2)/2 where
  // the scaled function applies, and erf(delta/sqrt 2) = 1 - 2 Phi(-delta)
  // from it where that loses no digit (delta >= 1, erf >= 0.68).
  const double half_root_delta = delta * kInvSqrt2;
  const double phi_minus = half_root_delta > kErfcScaledFrom
                               ? 0.5 * e_minus_c * compute_erfc_scaled(half_root_delta)
                               : compute_norm_cdf(-delta);
  const double erf_half = delta >= 1.0 ? 1.0 - 2.0 * phi_minus : compute_erf(delta / kSqrt2);
  const double chain_weight[2] = {0.5, 0.5 * erf_half};
  // The two chains' first weights w_K, w_(K+1) (without the halving).
  double first_weight[2];
  const int32_t m = k / 2;
  if (m <= kProductWeightHalfIndex) {
    double even = e_minus_c, odd = e_minus_c * delta * kSqrtTwoOverPi;
    for (int32_t j = 1; j <= m; ++j) {
      even *= c / j;
      odd *= c / (j + 0.5);
    }
    first_weight[0] = even;
    first_weight[1] = odd;
  } else {
    const double log_c = std::log(c);
    first_weight[0] = std::exp(noncentral_t_log_weight(k, c, log_c));
    first_weight[1] = std::exp(noncentral_t_log_weight(k + 1, c, log_c));
  }
  double lower = phi_minus, upper = 0.0;
  double lower_size = lower, upper_size = 0.0;
  for (int chain = 0; chain < 2; ++chain) {
    const int32_t kc = k + chain;
    const double a = kc / 2.0 + 0.5;
    if (!(first_weight[chain] >= SMALLEST_NORMAL_HIGH)) return 1;
    double i = 0.0, i_bar = 0.0, term = 0.0;
    double log_half_bar = 0.0, log_t_density = 0.0;
    if (a == 0.5 && nu < kChainExpansionDfLimit && expand_t_upper_tail(nu, t2 / nu, &log_half_bar, &log_t_density) == 0) {
      // I_y(1/2, g) = P(|T| <= t) of the central t with df degrees of
      // freedom, whose upper tail P(T > t) = (1 - I)/2 the expansion gives
      // for many of them; tau_(1/2) = 2 y^(1/2) (1 - y)^g/B(1/2, g) = 2 t f(t).
      i_bar = std::exp(log_half_bar + kLn2);
      i = lower_of_complement(i_bar, log_half_bar + kLn2);
      term = 2.0 * t * std::exp(log_t_density);
    } else if (a == 1.0) {
      // I_y(1, g) = 1 - y_bar^g and B(1, g) = 1/g: tau_1 = g y y_bar^g,
      // from the power itself where it is a normal double.
      const double log_power = g * log_y_bar;
      i_bar = std::exp(log_power);
      i = lower_of_complement(i_bar, log_power);
      term = i_bar >= SMALLEST_NORMAL_HIGH ? g * y * i_bar : std::exp(std::log(y) + log_power + std::log(g));
    } else {
      BetaRequest beta;
      std::memset(&beta, 0, sizeof beta);
      beta.tolerance = r->tolerance;
      beta.flags = DIST_LOG_CDF;
      const bool mirrored = y_bar < y;
      beta.x_value = mirrored ? y_bar : y;
      beta.shape_a = mirrored ? g : a;
      beta.shape_b = mirrored ? a : g;
      // Marks the tail the engine does not store, to tell which one it gave.
      beta.log_sf = 1.0;
      if (check_beta_request(&beta) != 0 || compute_beta_log_cdf(&beta, BETA_LOWER_TAIL) != 0) return 1;
      if (beta.log_sf == 1.0) {
        // Only the lower tail of the request (the fraction's side).
        const double lower_tail = std::exp(beta.log_cdf);
        (mirrored ? i_bar : i) = lower_tail;
        (mirrored ? i : i_bar) = 1.0 - lower_tail;
      } else {
        i = std::exp(mirrored ? beta.log_sf : beta.log_cdf);
        i_bar = std::exp(mirrored ? beta.log_cdf : beta.log_sf);
      }
      term = std::exp(beta.log_density + std::log(y) + log_y_bar - std::log(a));
    }
    double s = 0.0;
    if (sum_noncentral_t_chain_from(kc, y, nu, c, 0.5 * first_weight[chain], term, r->tolerance,
                                    &s) != 0) {
      return 1;
    }
    const double w = chain_weight[chain];
    const double wi = w * i, wi_bar = w * i_bar;
    lower += wi + s;
    upper += wi_bar - s;
    lower_size += wi + std::fabs(s);
    upper_size += wi_bar + std::fabs(s);
  }
  if (!(lower > kSeriesCancellation * lower_size) || !(upper > kSeriesCancellation * upper_size)) return 1;
  r->log_cdf = std::log(lower);
  r->log_sf = std::log(upper);
  if (r->log_cdf > 0.0) r->log_cdf = 0.0;
  if (r->log_sf > 0.0) r->log_sf = 0.0;
  return 0;
}

}  // namespace

int sum_noncentral_t_series(int32_t k, double t, double nu, double delta, double* sum, double* q,
                            double tolerance) {
  const double t2 = t * t;
  const double y = t2 / (t2 + nu);
  const double y_bar = nu / (t2 + nu);
  if (y_bar < 1e-15) return 1;
  const double a = k / 2.0 + 0.5, g = nu / 2.0;
  double ratio = 0.0, density = 0.0;
  if (compute_betainc_ratio(y, a, g, &ratio, &density) != 0) return 1;
  if (sum_noncentral_t_chain(k, y, y_bar, nu, delta * delta / 2.0, tolerance, sum) != 0) return 1;
  *q = k % 2 == 0 ? ratio / 2.0 : ratio * 0.5 * compute_erf(std::fabs(delta) / kSqrt2);
  return 0;
}

int compute_noncentral_t_cdf(double t, double nu, double delta, double* p) {
  *p = MISSING_RESULT;
  if (any_nan({t, nu, delta}) || !(nu > 0.0) || !(std::fabs(t) <= kSquarableBound)) return 1;
  double result;
  if (t == 0.0) {
    result = compute_norm_cdf(-delta);
  } else if (delta == 0.0) {
    double ratio = 0.0, density = 0.0;
    if (compute_betainc_ratio(nu / (t * t + nu), nu / 2.0, 0.5, &ratio, &density) != 0) return 1;
    result = t > 0.0 ? 1.0 - ratio / 2.0 : ratio / 2.0;
  } else if ((t >= 0.0 && delta > 20.0) || (t < 0.0 && delta > 0.0)) {
    if (nu < 0.5) return 1;
    TDistRequest work;
    std::memset(&work, 0, sizeof work);
    work.scaled_t = t * kSqrt2 / std::sqrt(nu);
    work.noncentrality = delta;
    work.half_df_minus_one = nu / 2.0 - 1.0;
    work.log_gamma_half_df = compute_log_gamma(nu / 2.0);
    double start = 0.0;
    for (double s = 1.0; s <= 256.0; s *= 2.0) {
      double v = 0.0;
      eval_noncentral_t_plain_integrand(s, &work, &v);
      if (v >= 4.0083367200179447e-292) {
        start = s;
        break;
      }
    }
    if (start == 0.0) return 1;
    QuadratureControl q;
    std::memset(&q, 0, sizeof q);
    q.transform = QUADRATURE_HALF_LINE;
    q.range_lower = 0.0;
    q.start = start;
    q.initial_step = 1.0;
    q.level_limit = 8;
    q.tolerance = 2e-15;
    q.convergence_mode = 1;
    q.integrand = eval_noncentral_t_plain_integrand;
    q.user_data = &work;
    work.active_quadrature = &q;
    if (integrate_quadrature(&q, &result) != 0) return 1;
  } else {
    int32_t k = 0;
    if (!noncentral_t_series_start(delta, &k)) return 1;
    double s1 = 0, q1 = 0, s2 = 0, q2 = 0;
    if (sum_noncentral_t_series(k, t, nu, delta, &s1, &q1, 2e-15) != 0) return 1;
    if (sum_noncentral_t_series(k + 1, t, nu, delta, &s2, &q2, 2e-15) != 0) return 1;
    const double s = t * delta > 0.0 ? s1 + s2 + q1 + q2 : s1 - s2 + q1 - q2;
    result = t > 0.0 ? compute_norm_cdf(-delta) + s : compute_norm_cdf(-delta) - s;
  }
  *p = result < 0.0 ? 0.0 : (result > 1.0 ? 1.0 : result);
  return 0;
}

}  // namespace zav
