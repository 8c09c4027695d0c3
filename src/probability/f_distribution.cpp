// F and noncentral F distribution on an FDistRequest.
//
// Central: P(F <= x) = I_y(d1/2, d2/2) with y = d1 x/(d1 x + d2), through
// the incomplete beta engine (Abramowitz and Stegun 26.6.2), evaluated on
// whichever side of the beta argument keeps y away from 1.
// Noncentral: the Poisson mixture sum_j w_j I_y(d1/2 + j, d2/2) (A&S
// 26.6.20), summed outward from an index near the peak of the weighted
// terms with the recurrence I_y(a + j - 1, b) = I_y(a + j, b) + t_{j-1}
// (A&S 26.5.16); for a large noncentrality, or when the series does not
// settle, the integral over the noncentral chi-square numerator,
// P(F <= x) = int f_chi2'(t; d1, lambda) P(G > t d2/(2 x d1)) dt with G a
// gamma variable of shape d2/2. The density is the matching Poisson
// mixture of beta densities. The quantile inverts the Wilson-Hilferty cube
// root normal approximation of the noncentral F (Patnaik, "The noncentral
// chi-square and F distributions and their applications", Biometrika 36,
// 1949, with the cube-root form of A&S 26.6.15) for its start and then
// runs the shared quantile search in ln x.
#include "probability/f_distribution.h"

#include <cmath>
#include <cstring>

#include "probability/beta_distribution.h"
#include "probability/bessel_mixture.h"
#include "probability/chi_square_distribution.h"
#include "probability/distribution_engine.h"
#include "probability/gamma_distribution.h"
#include "probability/log_gamma.h"
#include "probability/log_scale.h"
#include "probability/normal_distribution.h"
#include "probability/quadrature.h"
#include "probability/quantile_newton.h"

namespace zav {

namespace {

constexpr double kFDfLower = 0.0009765625;  // 2^-10, exclusive
constexpr double kFDfUpper = 2147483647.0;
constexpr double kFLargest = 1.7976931348623157e308;
constexpr double kFExpOverflow = 709.782712893384;
constexpr double kFTwoPlus = 2.000000010536712;   // 2 + 2^-26.5
constexpr double kFFourPlus = 4.000000010536712;  // 4 + 2^-26.5
constexpr double kFTiny = 1.110223024625157e-16;

bool valid_df(double df) { return df > kFDfLower && df <= kFDfUpper; }

// Central log tails of the beta distribution at x' with shapes (a, b).
// When the beta engine fails (its continued fraction does not settle for
// large shapes near the mean), the same tails come from integrating the
// beta-prime density, which has no such limit; only when that fails too is
// the failure reported.
int beta_log_tails(double x, double a, double b, double tolerance, double* log_cdf, double* log_sf) {
  // The beta engine's log-CDF step itself, which checks the arguments as
  // the engine would: of the block it reads only the point, the shapes, the
  // tolerance and the moments mark. The beta mean and spread are not wanted
  // here: marked done so that the step does not form them.
  BetaRequest beta;
  beta.flags = DIST_LOG_CDF;
  beta.x_value = x;
  beta.shape_a = a;
  beta.shape_b = b;
  beta.tolerance = tolerance;
  beta.moments_done = 1;
  if (compute_beta_log_cdf(&beta) == 0) {
    *log_cdf = beta.log_cdf;
    *log_sf = beta.log_sf;
    return 0;
  }
  if (!(x > 0.0 && x < 1.0)) return 1;
  std::memset(&beta, 0, sizeof beta);
  beta.flags = DIST_LOG_CDF;
  beta.x_value = beta.saved_x = x;
  beta.shape_a = beta.saved_a = a;
  beta.shape_b = beta.saved_b = b;
  beta.tolerance = tolerance;
  if (integrate_beta_log_cdf(&beta) != 0) return 1;
  if (!(beta.log_cdf <= 0.0) || !(beta.log_sf <= 0.0)) return 1;
  *log_cdf = beta.log_cdf;
  *log_sf = beta.log_sf;
  return 0;
}

// Central F log tails at x (> 0): the beta argument on the side of the
// smaller of x and d2/d1, the tails exchanged when the shapes were swapped.
int central_f_log_tails(FDistRequest* r) {
  const double x = r->x_value;
  const double ratio = r->df2 / r->df1;
  const double s = x + ratio;
  if (ratio >= x) {
    return beta_log_tails(x / s, r->df1 / 2.0, r->df2 / 2.0, r->tolerance, &r->log_cdf, &r->log_sf);
  }
  return beta_log_tails(ratio / s, r->df2 / 2.0, r->df1 / 2.0, r->tolerance, &r->log_sf, &r->log_cdf);
}

// y = d1 x/(d1 x + d2) and 1 - y, each formed directly.
void beta_argument(double x, double d1, double d2, double* y, double* y_bar) {
  if (d1 < d2) {
    const double q = x * d1 / d2;
    *y_bar = 1.0 / (1.0 + q);
    *y = q * *y_bar;
  } else {
    const double r = d2 / d1;
    *y_bar = r / (x + r);
    *y = x / (x + r);
  }
}

// The outward sum S = sum_j w_j (I_y(a + j, b) - I_y(a + K, b)) from the
// peak index K, given w_K and t_K = y^(a+K) (1-y)^b/((a+K) B(a+K, b)).
// Returns 0 with *sum, or 1 when 1000 terms were not enough.
int sum_f_series_terms(double a, double b, double y, double half_lambda, int32_t peak, double weight,
                       double term, double tolerance, double* sum) {
  double s = 0.0;
  int32_t n = 0;
  // Downward state: index k, weight, term, cumulative T_d.
  int32_t k = peak;
  double w_down = weight, t_down = term, total_down = 0.0, last_down = 0.0;
  bool down_open = true, down_first = true;
  // Upward state.
  int32_t k_up = peak;
  double w_up = weight, t_up = term, total_up = 0.0, last_up = 0.0;
  bool up_open = true, up_first = true;
  for (;;) {
    double d = 0.0, u = 0.0;
    if (down_open && k > 0 && (down_first || std::fabs(last_down) > tolerance * std::fabs(s))) {
      w_down *= k / half_lambda;
      t_down *= (a + k) / (a + b + k - 1.0) / y;
      total_down += t_down;
      d = total_down * w_down;
      s += d;
      k -= 1;
      n += 1;
      last_down = d;
      down_first = false;
    } else {
      down_open = false;
    }
    if (up_open && (up_first || std::fabs(last_up) > tolerance * std::fabs(s))) {
      w_up *= half_lambda / (k_up + 1.0);
      total_up -= t_up;
      u = total_up * w_up;
      s += u;
      t_up *= (a + b + k_up) * y / (a + k_up + 1.0);
      k_up += 1;
      n += 1;
      last_up = u;
      up_first = false;
    } else {
      up_open = false;
    }
    if (tolerance * std::fabs(s) >= std::fabs(d) + std::fabs(u)) break;
    if (n >= 1000) return 1;
  }
  if (n >= 1000) return 1;
  *sum = s;
  return 0;
}

// ln t_K and the peak index for the noncentral series; 1 when K or the
// first term leaves its range.
int f_series_start(double a, double b, double y, double y_bar, double lambda, int32_t* peak,
                   double* log_term) {
  const double k_real = 1.16 * lambda / 2.0;
  if (!(k_real <= 2147483647.0)) return 1;
  const int32_t k = k_real > 0.0 ? static_cast<int32_t>(k_real) : 0;
  // ln of the larger of y and 1 - y as log1p of minus the smaller.
  const double log_y = y >= y_bar ? compute_log1p(-y_bar) : std::log(y);
  const double log_y_bar = y_bar >= y ? compute_log1p(-y) : std::log(y_bar);
  const double l = (a + k) * log_y + b * log_y_bar - std::log(a + k) - compute_log_beta(a + k, b);
  if (!(l >= EXP_UNDERFLOW_CUTOFF && l <= kFExpOverflow)) return 1;
  *peak = k;
  *log_term = l;
  return 0;
}

// ln w_K of the Poisson weight at K; 1 when it underflows.
int f_series_log_weight(double lambda, int32_t k, double* log_weight) {
  const double half = lambda / 2.0;
  const double l = k * std::log(half) - half - compute_log_gamma(k + 1.0);
  if (!(l >= EXP_UNDERFLOW_CUTOFF)) return 1;
  *log_weight = l;
  return 0;
}

}  // namespace

void compute_f_moments(FDistRequest* r) {
  const double d1 = r->df1, d2 = r->df2, lambda = r->noncentrality;
  if (d2 > kFTwoPlus) {
    r->mean = d2 / d1 * (d1 + lambda) / (d2 - 2.0);
    if (d2 > kFFourPlus) {
      const double spread = ((d1 + 2.0 * lambda) * (d2 - 2.0) / ((d1 + lambda) * (d1 + lambda)) + 1.0) / (d2 - 4.0);
      r->std_dev = r->mean * std::sqrt(2.0) * std::sqrt(spread);
    } else {
      r->std_dev = MISSING_RESULT;
    }
  } else {
    r->mean = MISSING_RESULT;
    r->std_dev = MISSING_RESULT;
  }
}

int compute_f_log_cdf(FDistRequest* r) {
  const double x = r->x_value, d1 = r->df1, d2 = r->df2, lambda = r->noncentrality;
  // Tested one by one: a list of the four would be read as two 16-byte
  // loads of fields the caller stored one at a time, and such a load waits
  // for both stores to reach the cache.
  if (std::isnan(x) || std::isnan(d1) || std::isnan(d2) || std::isnan(lambda)) return 1;
  if (!valid_df(d1) || !valid_df(d2) || !(lambda >= 0.0) || !(x >= 0.0)) return 1;
  if (x == 0.0) {
    r->log_cdf = -kFLargest;
    r->log_sf = 0.0;
    r->log_density = d1 < 2.0 ? kFLargest : (d1 == 2.0 ? 0.0 : -kFLargest);
    return 0;
  }
  if (lambda == 0.0) {
    // The moments after the tails, whose fraction would otherwise wait for
    // their quotients and square roots.
    const int status = central_f_log_tails(r);
    if (r->moments_done == 0) compute_f_moments(r);
    return status;
  }
  if (r->moments_done == 0) compute_f_moments(r);

  const double u = std::pow(x * d1 / (d1 + lambda), 0.3333333333333);
  const double b = (d1 + 2.0 * lambda) * 0.222222222222222 / ((d1 + lambda) * (d1 + lambda));
  const double c = 0.2222222222222222 / d2;
  const double z = ((1.0 - c) * u - 1.0 + b) / std::sqrt(c * u * u + b);
  r->lower_tail_hint = z > -2.0 ? 0 : 1;
  if (lambda > 500.0) return integrate_noncentral_f(r);
  if (sum_noncentral_f_series(r) == 0) return 0;
  return integrate_noncentral_f(r);
}

int sum_noncentral_f_series(FDistRequest* r) {
  if (r->tolerance < SERIES_TOLERANCE_FLOOR) r->tolerance = SERIES_TOLERANCE_FLOOR;
  const double tau = r->tolerance;
  const double d1 = r->df1, d2 = r->df2, lambda = r->noncentrality;
  const double a = d1 / 2.0, b = d2 / 2.0;
  double y, y_bar;
  beta_argument(r->x_value, d1, d2, &y, &y_bar);
  int32_t k = 0;
  double log_term = 0.0;
  if (f_series_start(a, b, y, y_bar, lambda, &k, &log_term) != 0) return 1;
  double pc, ps;
  if (y_bar < y) {
    if (beta_log_tails(y_bar, b, a + k, tau, &ps, &pc) != 0) return 1;
  } else {
    if (beta_log_tails(y, a + k, b, tau, &pc, &ps) != 0) return 1;
  }
  double log_weight = 0.0;
  if (f_series_log_weight(lambda, k, &log_weight) != 0) return 1;
  double s = 0.0;
  if (sum_f_series_terms(a, b, y, lambda / 2.0, k, std::exp(log_weight), std::exp(log_term), tau, &s) != 0) {
    return 1;
  }
  if (s == 0.0) return 1;
  return add_log_tail_correction(pc, ps, s, 0.0, &r->log_cdf, &r->log_sf);
}

int eval_noncentral_f_integrand(double t, void* request, double* value) {
  auto* r = static_cast<FDistRequest*>(request);
  QuadratureControl* q = r->active_quadrature;
  q->strict_tails = 0;
  double log_bessel, log_gauss;
  if (bessel_mixture_log_terms(t, r->noncentrality, r->sqrt_noncentrality, r->bessel_order, &log_bessel, &log_gauss) !=
      0)
    return 1;
  GammaRequest gamma;
  std::memset(&gamma, 0, sizeof gamma);
  gamma.flags = DIST_LOG_CDF;
  gamma.x_value = t * r->gamma_scale;
  gamma.shape = r->half_df2;
  gamma.tolerance = 1e-13;
  if (eval_gamma_dist(&gamma) != 0) return 1;
  const double l = log_bessel + (std::log(t) - r->log_noncentrality) * r->half_bessel_order + log_gauss +
                   (r->lower_tail_hint == 1 ? gamma.log_sf : gamma.log_cdf);
  return scaled_mixture_value(q, l, 2147483647.0, 0, value);
}

int integrate_noncentral_f(FDistRequest* r) {
  const double lambda = r->noncentrality;
  if (lambda == 0.0) return 1;
  const double d1 = r->df1, d2 = r->df2;
  r->log_noncentrality = std::log(lambda);
  r->sqrt_noncentrality = std::sqrt(lambda);
  r->bessel_order = d1 / 2.0 - 1.0;
  r->half_bessel_order = (d1 / 2.0 - 1.0) / 2.0;
  r->half_df2 = d2 / 2.0;
  r->half_df2_minus_one = d2 / 2.0 - 1.0;
  r->log_gamma_half_df2 = compute_log_gamma(d2 / 2.0);
  r->gamma_scale = (d2 / 2.0) / (r->x_value * d1);

  QuadratureControl q =
      make_log_scaled_quadrature(QUADRATURE_HALF_LINE, 1.110223024625157e-15, 10, eval_noncentral_f_integrand, r);
  q.range_lower = 0.0;
  q.start = d2 / 2.0;
  q.initial_step = 0.5 / std::sqrt(d2 / 2.0);
  return integrate_log_scaled_tail(r, &q);
}

int compute_f_log_density(double x, double d1, double d2, double lambda, double* log_density) {
  if (any_nan({x, d1, d2, lambda})) return 1;
  if (!(x >= 0.0) || !(d1 > 0.0) || !(d2 > 0.0) || !(lambda >= 0.0)) return 1;
  double y, g;
  if (d1 < d2 || x == 0.0) {
    const double q = x * d1 / d2;
    y = q / (1.0 + q);
    g = std::log(d1 / d2) - 2.0 * compute_log1p(q);
  } else {
    const double r = d2 / d1;
    y = 1.0 / (r / x + 1.0);
    g = -compute_log1p(x * d1 / d2) - std::log(x + r);
  }
  // 1 - y formed directly, for the beta density on the side where the
  // small one of y and 1 - y carries its full precision.
  double y_direct = y, y_bar = 1.0 - y;
  if (x > 0.0) beta_argument(x, d1, d2, &y_direct, &y_bar);
  const double a = d1 / 2.0, b = d2 / 2.0;
  if (lambda == 0.0) {
    double beta = 0.0;
    if (beta_log_density_accurate(y, y_bar, a, b, &beta) != 0) return 1;
    *log_density = is_missing_result(beta) ? MISSING_RESULT : g + beta;
    return 0;
  }
  const double u = y * lambda / 2.0;
  const double m = (a - 1.0 + u) / 2.0;
  const double radicand = m * m - a + (a + b) * u;
  double k_real = radicand > 0.0 ? std::sqrt(radicand) - m : 0.0;
  if (!(k_real >= 0.0)) k_real = 0.0;
  if (k_real > 2147483647.0) return 1;
  const int32_t k = static_cast<int32_t>(k_real);
  double log_weight = 0.0, beta = 0.0;
  if (compute_gamma_log_density(lambda / 2.0, k + 1.0, &log_weight) != 0) return 1;
  if (beta_log_density_accurate(y, y_bar, a + k, b, &beta) != 0) return 1;
  if (is_missing_result(beta) || is_missing_result(log_weight)) {
    *log_density = MISSING_RESULT;
    return 0;
  }
  const double lead = log_weight + beta + g;
  double s = 0.0;
  int32_t terms = 0;
  double ratio = 1.0;
  for (int32_t j = k; j >= 1; --j) {
    ratio *= (a - 1.0 + j) * j / (j + a + b - 1.0) / u;
    if (ratio < kFTiny * s) break;
    if (++terms > 1000) return 1;
    s += ratio;
  }
  ratio = 1.0;
  for (int32_t j = k + 1; ratio > kFTiny * s; ++j) {
    if (++terms > 1000) return 1;
    ratio *= u * (a + b - 1.0 + j) / j / (j + a - 1.0);
    s += ratio;
  }
  *log_density = lead + compute_log1p(s);
  return 0;
}

double compute_f_quantile_start(FDistRequest* r) {
  const double d1 = r->df1, d2 = r->df2, lambda = r->noncentrality;
  const double z = compute_norm_quantile(r->probability);
  const double b = (d1 + 2.0 * lambda) * 0.2222222222222222 / ((d1 + lambda) * (d1 + lambda));
  const double c = 0.2222222222222222 / d2;
  const double e = 1.0 - c;
  const double f = (1.0 - b) / e;
  const double s = 2.0 * f + c * z * z / (e * e);
  const double disc = s * s - 4.0 * (f * f - z * z * b / e);
  double x0;
  if (disc >= 0.0) {
    const double root = std::sqrt(disc);
    double g = (s + root) / 2.0;
    if (r->probability <= 0.5 && (s - root) / 2.0 > 0.0) g = (s - root) / 2.0;
    x0 = g * g * g * (lambda + d1) / d1;
  } else {
    x0 = s / 2.0;
  }
  r->bracket_up = 1.5;
  r->bracket_down = 0.7;
  return x0;
}

namespace {

// ln y (or ln(1 - y)) below which the power-law start is taken: there the
// next term of the series is a few parts in 1e3 of the first.
constexpr double kFarTailLog = -6.907755278982137;  // ln 1e-3

// The central quantile's probe: the log-CDF step at x and the closed-form
// log density ln f(x) = c + (d1/2 - 1) ln x - (d1 + d2)/2 ln(1 + x d1/d2)
// (handed on as ln x + ln f(x)) with its first two derivatives.
struct CentralFProbe {
  FDistRequest* request;
  double log_density_constant;  // c = d1/2 ln(d1/d2) - ln B(d1/2, d2/2)
};

int evaluate_central_f_probe(void* work, double x, QuantileProbe* probe) {
  if (!(x > 0.0)) return 1;
  auto* w = static_cast<CentralFProbe*>(work);
  FDistRequest* r = w->request;
  r->x_value = x;
  if (compute_f_log_cdf(r) != 0) return 1;
  const double d1 = r->df1, d2 = r->df2, ratio = d2 / d1;
  // ln(1 + x/ratio), without forming x/ratio where it could overflow.
  const double log_scaled = x < ratio ? compute_log1p(x / ratio) : std::log(ratio + x) - std::log(ratio);
  probe->log_cdf = r->log_cdf;
  probe->log_sf = r->log_sf;
  const double log_x = std::log(x);
  probe->log_scaled_density =
      log_x + (w->log_density_constant + (d1 / 2.0 - 1.0) * log_x - (d1 + d2) / 2.0 * log_scaled);
  // x (ln f)' and x^2 (ln f)'', with w = x/(ratio + x) in [0, 1].
  const double w_share = x / (ratio + x);
  probe->scaled_slope = (d1 / 2.0 - 1.0) - (d1 + d2) / 2.0 * w_share;
  probe->scaled_curvature = -(d1 / 2.0 - 1.0) + (d1 + d2) / 2.0 * w_share * w_share;
  return 0;
}

// Paulson's normal approximation to the central F ("An approximation to
// the incomplete beta function and percentage points of F", Annals of
// Mathematical Statistics 13, 1942): with u = x^(1/3), c1 = 2/(9 d1) and
// c2 = 2/(9 d2), ((1 - c2) u - (1 - c1))/sqrt(c2 u^2 + c1) is close to a
// standard normal variable; solved for u at the normal quantile z. 0 when
// the quadratic has no usable root.
double estimate_f_quantile_paulson(double z, double d1, double d2) {
  const double c1 = 0.2222222222222222 / d1, c2 = 0.2222222222222222 / d2;
  const double e1 = 1.0 - c1, e2 = 1.0 - c2;
  const double a = e2 * e2 - z * z * c2;
  const double disc = c1 * e2 * e2 + c2 * e1 * e1 - z * z * c1 * c2;
  if (!(a > 0.0) || !(disc >= 0.0)) return 0.0;
  const double u = (e1 * e2 + z * std::sqrt(disc)) / a;
  return u > 0.0 ? u * u * u : 0.0;
}

// The start of the central quantile's third-order steps: in the far tails,
// where y = d1 x/(d1 x + d2) or 1 - y is small, from the leading terms
// I_y(a, b) ~ y^a/(a B(a, b)) and 1 - I_y(a, b) ~ (1 - y)^b/(b B(a, b));
// elsewhere Paulson's approximation, or where it has no root the
// normal-approximation start of the secant search. log_beta is
// ln B(d1/2, d2/2).
double estimate_central_f_quantile(FDistRequest* r, double log_beta) {
  const double p = r->probability, a = r->df1 / 2.0, b = r->df2 / 2.0, ratio = r->df2 / r->df1;
  if (p < 0.5) {
    const double log_y = (std::log(p) + std::log(a) + log_beta) / a;
    if (log_y < kFarTailLog) {
      const double y = std::exp(log_y);
      return ratio * y / (1.0 - y);
    }
  } else {
    const double log_y_bar = (compute_log1p(-p) + std::log(b) + log_beta) / b;
    if (log_y_bar < kFarTailLog) {
      // x = ratio (1 - y_bar)/y_bar, in logs: y_bar can be below 1/DBL_MAX.
      const double log_x = std::log(ratio) + compute_log1p(-std::exp(log_y_bar)) - log_y_bar;
      if (log_x < 700.0) return std::exp(log_x);
    }
  }
  const double x = estimate_f_quantile_paulson(compute_norm_quantile(p), r->df1, r->df2);
  return x > 0.0 ? x : compute_f_quantile_start(r);
}

// The central quantile by third-order steps from the closed-form start,
// with the step test of the secant search; 1 when they do not settle.
int solve_central_f_quantile_newton(FDistRequest* r) {
  const double d1 = r->df1, d2 = r->df2;
  // The bracket factors of the secant search, as its start leaves them.
  r->bracket_up = 1.5;
  r->bracket_down = 0.7;
  const double log_beta = compute_log_beta(d1 / 2.0, d2 / 2.0);
  CentralFProbe work{r, d1 / 2.0 * std::log(d1 / d2) - log_beta};
  QuantileNewton search{};
  search.evaluate = evaluate_central_f_probe;
  search.request = &work;
  search.probability = r->probability;
  search.start = estimate_central_f_quantile(r, log_beta);
  search.rel_tolerance = r->rel_tolerance;
  search.abs_tolerance = STEP_ABS_TOLERANCE;
  if (refine_quantile_newton(&search) != 0) return 1;
  r->x_value = search.x_value;
  return 0;
}

}  // namespace

int solve_f_quantile(FDistRequest* r) {
  if (any_nan({r->df1, r->df2, r->noncentrality, r->probability})) return 1;
  if (!valid_df(r->df1) || !valid_df(r->df2) || !(r->noncentrality >= 0.0)) return 1;
  const double p = r->probability;
  if (!(p > 0.0 && p <= QUANTILE_PROBABILITY_CAP)) return 1;
  // The central quantile by third-order steps where they settle; the noncentral
  // one, and any central one they miss, by the bracket-and-secant search.
  if (r->noncentrality == 0.0 && solve_central_f_quantile_newton(r) == 0) return 0;
  QuantileSearch search{};
  search.evaluate = evaluate_log_cdf_probe<FDistRequest, compute_f_log_cdf>;
  search.start = compute_f_quantile_start(r);
  search.rel_tolerance = r->rel_tolerance;
  search.abs_tolerance = STEP_ABS_TOLERANCE;
  search.log_scale = 1;
  return run_quantile_search(r, search);
}

int eval_f_dist(FDistRequest* r) {
  if (!is_valid_request_flags(r->flags)) return 1;
  if (r->tolerance < ENGINE_TOLERANCE_FLOOR) r->tolerance = ENGINE_TOLERANCE_FLOOR;
  r->abs_tolerance = STEP_ABS_TOLERANCE;
  if (r->rel_tolerance < STEP_REL_TOLERANCE) r->rel_tolerance = STEP_REL_TOLERANCE;
  return run_distribution_engine(
      r, solve_f_quantile, compute_f_log_cdf, [](FDistRequest* q) {
        return compute_f_log_density(q->x_value, q->df1, q->df2, q->noncentrality, &q->log_density);
      });
}

int compute_noncentral_f_cdf(double x, double d1, double d2, double lambda, double* p) {
  *p = 0.0;
  if (!(d1 > 0.0) || !(d2 > 0.0) || !(lambda >= 0.0) || !(x >= 0.0)) return 1;
  if (x == 0.0) return 0;
  double y, y_bar;
  beta_argument(x, d1, d2, &y, &y_bar);
  const double a = d1 / 2.0, b = d2 / 2.0;
  double ratio = 0.0, density = 0.0;
  if (lambda == 0.0) {
    if (compute_betainc_ratio(y, a, b, &ratio, &density) != 0) return 1;
    *p = ratio;
    return 0;
  }
  int32_t k = 0;
  double log_term = 0.0, log_weight = 0.0, s = 0.0;
  if (f_series_start(a, b, y, y_bar, lambda, &k, &log_term) != 0) return 1;
  if (compute_betainc_ratio(y, a + k, b, &ratio, &density) != 0) return 1;
  if (f_series_log_weight(lambda, k, &log_weight) != 0) return 1;
  if (sum_f_series_terms(a, b, y, lambda / 2.0, k, std::exp(log_weight), std::exp(log_term), kFTiny, &s) != 0) {
    return 1;
  }
  *p = ratio + s;
  return 0;
}

int compute_f_log_tails_fallback(double x, double d1, double d2, double lambda, double* log_cdf,
                                 double* log_sf) {
  if (!(x >= 0.0) || !(d1 > 0.0) || !(d2 > 0.0) || !(lambda >= 0.0)) return F_TAILS_BAD_ARGUMENT;
  if (x == 0.0) {
    *log_cdf = -1.3407807929943e154;
    *log_sf = 0.0;
    return 0;
  }
  FDistRequest f;
  std::memset(&f, 0, sizeof f);
  f.flags = DIST_LOG_CDF;
  f.x_value = x;
  f.df1 = d1;
  f.df2 = d2;
  f.noncentrality = lambda;
  f.tolerance = STEP_REL_TOLERANCE;
  if (eval_f_dist(&f) == 0) {
    *log_cdf = f.log_cdf;
    *log_sf = f.log_sf;
    return 0;
  }
  const bool big2 = d2 > 1e7, big1 = d1 > 1e7;
  if (big2 != big1) {
    ChiSquareRequest c;
    std::memset(&c, 0, sizeof c);
    c.flags = DIST_LOG_CDF;
    c.tolerance = STEP_REL_TOLERANCE;
    c.df = big2 ? d1 : d2;
    c.x_value = big2 ? x * d1 : d2 / x;
    if (eval_chisq_dist(&c) == 0) {
      *log_cdf = big2 ? c.log_cdf : c.log_sf;
      *log_sf = big2 ? c.log_sf : c.log_cdf;
      return 0;
    }
  }
  // Normal approximation about the mean d2/(d2 - 2); it needs d2 > 4 for its
  // variance, so below that the failure is reported.
  if (!(d2 > 4.0)) return 1;
  const double m = d2 / (d2 - 2.0);
  const double z = (x - m) / (m * std::sqrt(2.0 * (d1 + d2 - 2.0) / (d1 * (d2 - 4.0))));
  double log_density = 0.0;
  return compute_norm_log_tails(z, log_cdf, log_sf, &log_density);
}

}  // namespace zav
