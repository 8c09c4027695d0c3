// Chi-square and noncentral chi-square distribution on a ChiSquareRequest.
//
// Central: P(X <= x) = P(df/2, x/2), the regularised incomplete gamma
// function, through the gamma engine (Abramowitz and Stegun 26.4.19).
// Noncentral: the Poisson mixture sum_j w_j P(df/2 + j, x/2) (A&S 26.4.25),
// summed outward from an index near the peak of the weighted terms with
// P(a + j - 1, X) = P(a + j, X) + X^(a+j-1) e^-X/Gamma(a + j) (A&S 6.5.21),
// in the manner of Ding, "Algorithm AS 275: computing the non-central chi^2
// distribution function", Applied Statistics 41, 1992, but two-sided; for a
// large noncentrality, or when the series does not settle, the density
// f(x) = e^-(x+lambda)/2 (x/lambda)^((df-2)/4) I_{df/2-1}(sqrt(lambda x))/2
// (A&S 26.4.26) is integrated over the tail on the side of the Wilson-
// Hilferty normal approximation. The central quantile takes third-order
// steps on the logit of the distribution function (quantile_newton.h) from
// Temme's asymptotic inversion for 24 df and more, else from the
// closed-form start of AS 91. The noncentral quantile, and a central
// one those steps miss, starts from Patnaik's approximation c chi^2(df')
// ("The non-central chi^2 and F-distributions and their applications",
// Biometrika 36, 1949), solved as a central quantile from the
// Wilson-Hilferty start (A&S 26.4.17 with 26.2.22), and runs the shared
// bracket-and-secant search in ln x.
#include "probability/chi_square_distribution.h"

#include <cmath>
#include <cstring>

#include "probability/bessel_i.h"
#include "probability/bessel_mixture.h"
#include "probability/distribution_engine.h"
#include "probability/gamma_distribution.h"
#include "probability/log_gamma.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"
#include "probability/normal_distribution.h"
#include "probability/quadrature.h"
#include "probability/quantile_newton.h"

namespace zav {

namespace {

constexpr double kChisqRescaleBound = 1.3407807929943e154;

// The quantile search's probe with the log-CDF step LogCdf: fails at once
// for an x that is not positive, where the chi-square has no interior.
template <int (*LogCdf)(ChiSquareRequest*)>
int evaluate_chisq_probe(void* request, double x, double* log_cdf, double* log_sf) {
  if (!(x > 0.0)) return 1;
  return evaluate_log_cdf_probe<ChiSquareRequest, LogCdf>(request, x, log_cdf, log_sf);
}

}  // namespace

int find_noncentral_chisq_peak(double a, double half_x, double half_lambda, int32_t* peak) {
  if (half_lambda == 0.0) {
    *peak = 0;
    return 0;
  }
  const double s = half_lambda + a;
  const double g = (1.0 + half_lambda / s) * 0.11111111111 / s;
  const double z = (std::pow(half_x / s, 0.333333) - 1.0 + g) / std::sqrt(g);
  const double k = half_lambda / (1.0 + std::fmax(-1.2 * (half_lambda / s) * z, 1.0) * 0.5 / std::sqrt(half_lambda));
  if (!(k <= 2147483647.0)) return 1;
  *peak = k > 0.0 ? static_cast<int32_t>(k) : 0;
  return 0;
}

int sum_noncentral_chisq_terms(double a, double half_x, double half_lambda, int32_t peak,
                               double first_term_scaled, double weight, double tolerance, double* sum,
                               double* exponent) {
  const double X = half_x, l = half_lambda;
  double w_down = weight * peak / l;
  double t_down = first_term_scaled * (a + peak) / X;
  double c_down = t_down, s_down = 0.0;
  int64_t j = peak;
  double w_up = weight * l / (peak + 1.0);
  double t_up = first_term_scaled;
  double c_up = t_up, s_up = 0.0;
  int64_t k = peak + 1;
  int32_t n = 1;
  for (;;) {
    double d = 0.0;
    j -= 1;
    if (j >= 0) {
      d = w_down * c_down;
      s_down += d;
      t_down *= (a + j) / X;
      w_down *= j / l;
      c_down += t_down;
      n += 1;
    }
    const double u = w_up * c_up;
    s_up -= u;
    k += 1;
    w_up *= l / k;
    t_up *= X / (a + k - 1.0);
    c_up += t_up;
    n += 1;
    if (t_down > kChisqRescaleBound || t_up > kChisqRescaleBound) {
      const double f = std::log(std::fmax(c_down, c_up));
      *exponent += f;
      const double factor = std::exp(-f);
      c_down *= factor;
      c_up *= factor;
      t_down *= factor;
      t_up *= factor;
      s_down *= factor;
      s_up *= factor;
    }
    if (d + u < tolerance * std::fabs(s_down + s_up)) break;
    if (n >= 1000) return -1;
  }
  if (n >= 1000) return -1;
  *sum = s_down + s_up;
  return 0;
}

int compute_central_chisq_log_cdf(ChiSquareRequest* r) {
  // The gamma engine's log-CDF step itself, with the tolerance floor the
  // engine would apply: the request needs no flags check or dispatch.
  return compute_gamma_log_tail_pair(r->x_value / 2.0, r->df / 2.0, at_least(r->tolerance, ENGINE_TOLERANCE_FLOOR),
                                     &r->log_cdf, &r->log_sf);
}

int sum_noncentral_chisq_series(ChiSquareRequest* r) {
  const double x = r->x_value, nu = r->df, lambda = r->noncentrality;
  if (!(x >= 0.0) || !(nu > 0.0) || !(lambda >= 0.0)) return 1;
  const double tau = r->tolerance;
  const double X = x / 2.0, a = nu / 2.0, l = lambda / 2.0;
  int32_t k = 0;
  if (find_noncentral_chisq_peak(a, X, l, &k) != 0) return 1;
  GammaRequest gamma;
  std::memset(&gamma, 0, sizeof gamma);
  gamma.flags = DIST_LOG_CDF;
  gamma.x_value = X;
  gamma.shape = a + k;
  gamma.tolerance = tau;
  if (eval_gamma_dist(&gamma) != 0) return 1;
  const double pc = gamma.log_cdf, ps = gamma.log_sf;
  if (l == 0.0) {
    r->log_cdf = pc;
    r->log_sf = ps;
    return 0;
  }
  // The density of shape a + K at X as the gamma step formed it beside the
  // tails pc and ps, so that the terms added to them carry the same
  // rounding of the density factor: where the sum nearly cancels the
  // central tail, a factor formed another way would not cancel with it.
  if (!(X > 0.0)) return 1;
  const double log_term = std::log(X / (a + k)) + gamma.log_density;
  double exponent = std::trunc(log_term);
  const double f = log_term - exponent;
  // ln(l^K e^-l/K!) as a density factor: near K = l its terms cancel, and
  // where the sum nearly cancels the central tail the weight's error is
  // magnified with it.
  const double log_weight = compute_gamma_log_density_factor(l, k + 1.0);
  if (f + log_weight <= EXP_UNDERFLOW_CUTOFF) return 1;
  double s = 0.0;
  const int status = sum_noncentral_chisq_terms(a, X, l, k, std::exp(f), std::exp(log_weight), tau, &s, &exponent);
  if (status != 0) return status;
  if (s == 0.0) {
    r->log_cdf = pc;
    r->log_sf = ps;
    return 0;
  }
  return add_log_tail_correction(pc, ps, s, exponent, &r->log_cdf, &r->log_sf);
}

int eval_noncentral_chisq_integrand(double t, void* request, double* value) {
  auto* r = static_cast<ChiSquareRequest*>(request);
  QuadratureControl* q = r->active_quadrature;
  q->strict_tails = 0;
  double log_bessel, log_gauss;
  const int status =
      bessel_mixture_log_terms(t, r->noncentrality, r->sqrt_noncentrality, r->bessel_order, &log_bessel, &log_gauss);
  if (status != 0) return status;
  // t / lambda falls below the doubles for the tiny t of the transform's
  // outer points; its logarithm is then taken as a difference.
  const double ratio = t / r->noncentrality;
  const double log_ratio = ratio > 0.0 ? std::log(ratio) : std::log(t) - std::log(r->noncentrality);
  const double l = log_bessel + log_ratio * r->half_bessel_order + log_gauss;
  return scaled_mixture_value(q, l, 2147483646.0, 1, value);
}

int integrate_noncentral_chisq(ChiSquareRequest* r) {
  const double x = r->x_value, lambda = r->noncentrality, nu = r->df;
  const bool lower = r->lower_tail_hint == 1;
  QuadratureControl q = make_log_scaled_quadrature(lower ? QUADRATURE_INTERVAL : QUADRATURE_HALF_LINE, r->tolerance,
                                                   10, eval_noncentral_chisq_integrand, r);
  if (lower) {
    q.range_lower = 0.0;
    q.range_upper = x;
    q.start = 0.999 * x;
  } else {
    q.range_lower = x;
    q.start = std::fmax(1.0 + x, lambda);
  }
  q.initial_step = 1.0;
  r->sqrt_noncentrality = std::sqrt(lambda);
  r->bessel_order = (nu - 2.0) / 2.0;
  r->half_bessel_order = (nu - 2.0) / 4.0;
  return integrate_log_scaled_tail(r, &q);
}

int compute_chisq_log_cdf(ChiSquareRequest* r) {
  const double x = r->x_value, nu = r->df, lambda = r->noncentrality;
  // Tested one by one: a list of the three would be read as one 16-byte
  // load of the point and the df, which the caller stored one at a time,
  // and such a load waits for both stores to reach the cache.
  if (std::isnan(x) || std::isnan(nu) || std::isnan(lambda)) return 1;
  if (!(x > 0.0) || !(nu >= 1e-8) || !(lambda >= 0.0)) return 1;
  if (r->tolerance < SERIES_TOLERANCE_FLOOR) r->tolerance = SERIES_TOLERANCE_FLOOR;
  // The moments after the central tails, whose series and fractions would
  // otherwise wait for the square root.
  const int central_status = lambda == 0.0 ? compute_central_chisq_log_cdf(r) : 0;
  if (r->moments_done == 0) {
    r->moments_done = 1;
    r->mean = nu + lambda;
    r->std_dev = std::sqrt(nu + 2.0 * lambda) * kSqrt2;
  }
  if (lambda == 0.0) return central_status;
  const double m = nu + lambda;
  const double h = (lambda / m + 1.0) * 0.2222222222222222 / m;
  const double z = (std::cbrt(x / m) - 1.0 + h) / std::sqrt(h);
  r->lower_tail_hint = z > -2.0 ? 0 : 1;
  if (lambda > 500.0) return integrate_noncentral_chisq(r);
  if (sum_noncentral_chisq_series(r) == 0) return 0;
  return integrate_noncentral_chisq(r);
}

int compute_chisq_log_density(double x, double nu, double lambda, double* log_density) {
  if (any_nan({x, nu, lambda})) return 1;
  if (lambda == 0.0) {
    double g = 0.0;
    if (compute_gamma_log_density(x / 2.0, nu / 2.0, &g) != 0) return 1;
    *log_density = is_missing_result(g) ? g : g - kLn2;
    return 0;
  }
  BesselIWork bessel{};
  bessel.argument = std::sqrt(lambda * x);
  bessel.nu = nu / 2.0 - 1.0;
  bessel.result_mode = BESSEL_LOG;
  const int status = eval_bessel_i_any_order(&bessel);
  if (status != 0) return status;
  const double gap = std::sqrt(lambda) - std::sqrt(x);
  *log_density = (nu / 2.0 - 1.0) * 0.5 * std::log(x / lambda) - 0.5 * gap * gap - kLn2 + bessel.value -
                 bessel.argument;
  return 0;
}

double compute_central_chisq_quantile_start(ChiSquareRequest* r) {
  const double p = r->probability;
  const double a = r->df / 2.0;
  const double q = std::fmin(p, 1.0 - p);
  const double t = std::sqrt(-2.0 * std::log(q));
  double z = t - (2.30753 + 0.27061 * t) / (1.0 + (0.99229 + 0.04481 * t) * t);
  if (p < 0.5) z = -z;
  const double y = 1.0 - 1.0 / (9.0 * a) + z / std::sqrt(9.0 * a);
  double s;
  if (y > 0.0) {
    s = y * y * y * a;
  } else {
    s = std::exp((compute_log_gamma(a) + std::log(p * a)) / a);
    if (!(s > 0.0)) s = a;
  }
  r->bracket_up = 1.5;
  r->bracket_down = 0.7;
  return 2.0 * s;
}

int solve_central_chisq_quantile(ChiSquareRequest* r) {
  const double p = r->probability;
  if (!(p > 0.0 && p < 1.0) || !(r->df > 0.0)) return 1;
  ChiSquareRequest local;
  std::memset(&local, 0, sizeof local);
  local.probability = p;
  local.df = r->df;
  local.tolerance = r->tolerance;
  QuantileSearch search{};
  search.evaluate = evaluate_chisq_probe<compute_central_chisq_log_cdf>;
  search.start = compute_central_chisq_quantile_start(&local);
  search.rel_tolerance = 1e-7;
  search.abs_tolerance = r->abs_tolerance;
  search.log_scale = 1;
  if (run_quantile_search(&local, search) != 0) return 1;
  r->x_value = local.x_value;
  return 0;
}

double compute_chisq_quantile_start(ChiSquareRequest* r) {
  const double nu = r->df, lambda = r->noncentrality;
  const double c = lambda / (nu + lambda) + 1.0;
  r->df = (nu + lambda) / c;
  double x0;
  if (solve_central_chisq_quantile(r) == 0) {
    x0 = r->x_value * c;
  } else {
    const double z = compute_norm_quantile(r->probability);
    x0 = std::fabs(1.0 - 0.222222222222222 * c + z * std::sqrt(2.0 * c));
  }
  r->df = nu;
  r->bracket_up = 1.5;
  r->bracket_down = 0.7;
  return x0;
}

namespace {

// A closed-form estimate of the central chi-square quantile: for 24 df and
// more, where the normal quantile z has |z| <= sqrt(df/2), Temme's
// asymptotic inversion (to 1e-7, so that one evaluation mostly settles the
// search); otherwise after Best and
// Roberts, "Algorithm AS 91: the percentage points of the chi^2
// distribution", Applied Statistics 24, 1975: in the far lower tail from
// P(a, X) ~ X^a/Gamma(a + 1), in the far upper tail from Q(a, X) ~
// X^(a-1) e^-X/Gamma(a), elsewhere the Wilson-Hilferty cube root (A&S
// 26.4.17) about the normal quantile.
double estimate_central_chisq_quantile(double p, double nu) {
  const double a = nu / 2.0;
  const double z = compute_norm_quantile(p);
  double x_half = 0.0;
  if (invert_gamma_temme(a, z, &x_half)) return 2.0 * x_half;
  const double log_p = std::log(p);
  if (nu < -1.24 * log_p) return 2.0 * std::exp((log_p + compute_log_gamma(a + 1.0)) / a);
  const double c = 0.2222222222222222 / nu;
  const double w = 1.0 - c + z * std::sqrt(c);
  double x = nu * w * w * w;
  if (!(x > 0.0)) return 2.0 * std::exp((log_p + compute_log_gamma(a + 1.0)) / a);
  if (x > 2.2 * nu + 6.0) x = -2.0 * (compute_log1p(-p) - (a - 1.0) * std::log(0.5 * x) + compute_log_gamma(a));
  return x;
}

// The central quantile's probe: the log-CDF step at x and the closed-form
// log density ln f(x) = (df/2 - 1) ln(x/2) - x/2 - ln Gamma(df/2) - ln 2,
// handed on as ln(x f(x)) = df/2 ln(x/2) - x/2 - ln Gamma(df/2), with
// x (ln f)'(x) = df/2 - 1 - x/2 and x^2 (ln f)''(x) = -(df/2 - 1).
struct CentralChisqProbe {
  ChiSquareRequest* request;
  double log_gamma_half_df;  // ln Gamma(df/2)
};

int evaluate_central_chisq_probe(void* work, double x, QuantileProbe* probe) {
  if (!(x > 0.0)) return 1;
  auto* w = static_cast<CentralChisqProbe*>(work);
  ChiSquareRequest* r = w->request;
  r->x_value = x;
  if (compute_chisq_log_cdf(r) != 0) return 1;
  const double shape_minus_one = r->df / 2.0 - 1.0;
  probe->log_cdf = r->log_cdf;
  probe->log_sf = r->log_sf;
  probe->log_scaled_density = r->df / 2.0 * std::log(x / 2.0) - x / 2.0 - w->log_gamma_half_df;
  probe->scaled_slope = shape_minus_one - x / 2.0;
  probe->scaled_curvature = -shape_minus_one;
  return 0;
}

// The central quantile by third-order steps from the closed-form estimate,
// with the stop test of the central secant search (a relative step of
// 1e-7); 1 when they do not settle. The outer search's test of a logit
// within 1e-7 |T| is left out: the central search it starts from has no
// such test, and in the far tails, where 1e-7 |T| is large, it would end
// the search on a point too far from the root for one step to finish.
int solve_central_chisq_quantile_newton(ChiSquareRequest* r) {
  CentralChisqProbe work{r, compute_log_gamma(r->df / 2.0)};
  QuantileNewton search{};
  search.evaluate = evaluate_central_chisq_probe;
  search.request = &work;
  search.probability = r->probability;
  search.start = estimate_central_chisq_quantile(r->probability, r->df);
  search.rel_tolerance = 1e-7;
  search.abs_tolerance = r->abs_tolerance;
  if (refine_quantile_newton(&search) != 0) return 1;
  r->x_value = search.x_value;
  return 0;
}

}  // namespace

int solve_chisq_quantile(ChiSquareRequest* r) {
  if (any_nan({r->df, r->noncentrality, r->probability})) return 1;
  if (!(r->df > 1e-8 && r->df <= 2147483647.0) || !(r->noncentrality >= 0.0)) return 1;
  const double p = r->probability;
  if (!(p > 0.0 && p <= QUANTILE_PROBABILITY_CAP)) return 1;
  // The central quantile by third-order steps where they settle; the
  // noncentral one, and any central one they miss, by the bracket-and-secant
  // search.
  if (r->noncentrality == 0.0) {
    r->bracket_up = 1.5;
    r->bracket_down = 0.7;
    if (solve_central_chisq_quantile_newton(r) == 0) return 0;
  }
  return search_chisq_quantile(r);
}

int search_chisq_quantile(ChiSquareRequest* r) {
  QuantileSearch search{};
  search.evaluate = evaluate_chisq_probe<compute_chisq_log_cdf>;
  search.start = compute_chisq_quantile_start(r);
  search.rel_tolerance = 1e-7;
  search.abs_tolerance = r->abs_tolerance;
  search.log_scale = 1;
  search.logit_hit_tolerance = 1e-7;
  return run_quantile_search(r, search);
}

int eval_chisq_dist(ChiSquareRequest* r) {
  if (!is_valid_request_flags(r->flags)) return 1;
  if (r->tolerance < ENGINE_TOLERANCE_FLOOR) r->tolerance = ENGINE_TOLERANCE_FLOOR;
  const double floor = SMALLEST_NORMAL_HIGH / r->tolerance;
  if (r->abs_tolerance < floor) r->abs_tolerance = floor;
  return run_distribution_engine(r, solve_chisq_quantile, compute_chisq_log_cdf, [](ChiSquareRequest* q) {
    return compute_chisq_log_density(q->x_value, q->df, q->noncentrality, &q->log_density);
  });
}

int compute_chisq_quantile_by_engine(double p, double df, double* x) {
  if (!(p >= 0.0 && p < 1.0) || !(df > 0.0)) return 1;
  if (p == 0.0) {
    *x = 0.0;
    return 0;
  }
  ChiSquareRequest r;
  std::memset(&r, 0, sizeof r);
  r.flags = DIST_QUANTILE;
  r.probability = p;
  r.df = df;
  if (eval_chisq_dist(&r) != 0) return 1;
  *x = r.x_value;
  return 0;
}

}  // namespace zav
