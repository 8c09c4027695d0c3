// The calling protocol that the F, t, chi-square and gamma engines share:
// reject a bad flags word, run the quantile step alone (restoring the flags
// word), or the log-CDF step and then, unless it failed, the log density.
// Each engine normalises its tolerances before calling
// run_distribution_engine. Also the pieces of the quantile step they share
// (the search's probe and the run of the search on the request block) and
// the run of a log-scaled tail integration.
#pragma once

#include <cmath>
#include <initializer_list>

#include "probability/beta_distribution.h"
#include "probability/distribution_request.h"
#include "probability/log_scale.h"
#include "probability/quadrature.h"
#include "zav/verify.h"

// True when any argument is a NaN (every host missing value is one). Tested
// before any ordered comparison, which would raise the invalid-operation
// exception the host runs with unmasked.
namespace zav {

inline bool any_nan(std::initializer_list<double> values) {
  for (double v : values) {
    if (std::isnan(v)) return true;
  }
  return false;
}

// max(v, floor) and min(v, cap) for a bound that is a number, with the
// answers of std::fmax and std::fmin (a NaN v gives the bound), as two
// compares: on the engines' hot paths, where the library functions would
// be calls.
inline double at_least(double v, double floor) { return v >= floor ? v : floor; }
inline double at_most(double v, double cap) { return v <= cap ? v : cap; }

// A flags word is usable when it is nonzero and sets no bit beyond the three
// request flags.
inline bool is_valid_request_flags(int32_t flags) {
  return flags != 0 && (flags & ~DIST_ALL_FLAGS) == 0;
}

// Runs the steps the flags word asks for on request and returns the status
// of the last step run. The caller has checked the flags word.
template <class Request, class Quantile, class LogCdf, class Density>
int run_distribution_engine(Request* request, Quantile quantile, LogCdf log_cdf, Density density) {
  const int32_t flags = static_cast<int32_t>(request->flags);
  ZAV_ASSERT(is_valid_request_flags(flags));
  if (flags & DIST_QUANTILE) {
    const int status = quantile(request);
    request->flags = flags;
    return status;
  }
  int status = 0;
  if (flags & DIST_LOG_CDF) {
    status = log_cdf(request);
    if (status != 0) return status;
  }
  if (flags & DIST_LOG_DENSITY) status = density(request);
  return status;
}

// The quantile search's probe for an engine whose log-CDF step is LogCdf:
// stores x in the request block, runs the step there and hands back its
// status and the two log tails the step left in the block.
template <class Request, int (*LogCdf)(Request*)>
int evaluate_log_cdf_probe(void* request, double x, double* log_cdf, double* log_sf) {
  auto* r = static_cast<Request*>(request);
  r->x_value = x;
  const int status = LogCdf(r);
  *log_cdf = r->log_cdf;
  *log_sf = r->log_sf;
  return status;
}

// Runs the quantile search on request with the probability and the bracket
// factors taken from the block; the caller has filled the probe, the start
// value (whose computation sets the bracket factors) and the tolerances.
// Leaves the last point evaluated in request->x_value and returns the
// search's status.
template <class Request>
int run_quantile_search(Request* request, QuantileSearch search) {
  search.request = request;
  search.probability = request->probability;
  search.bracket_up = request->bracket_up;
  search.bracket_down = request->bracket_down;
  const int status = search_distribution_quantile(&search);
  request->x_value = search.x_value;
  return status;
}

// Exponent a log-scaled integration starts from: below every value the
// integrand can reach, so the first point sets the running exponent.
inline constexpr int32_t QUADRATURE_LOWEST_EXPONENT = -2147483647;

// The control block of a log-scaled integration with the settings every
// engine shares (convergence mode 1, strict tails, base e, both exponents at
// lowest_exponent); the caller adds the range, the start and the first step.
inline QuadratureControl make_log_scaled_quadrature(int32_t transform, double tolerance, int32_t level_limit,
                                                    QuadratureIntegrand integrand, void* user_data,
                                                    int32_t lowest_exponent = QUADRATURE_LOWEST_EXPONENT) {
  QuadratureControl q{};
  q.transform = transform;
  q.tolerance = tolerance;
  q.level_limit = level_limit;
  q.convergence_mode = 1;
  q.strict_tails = 1;
  q.log_scaling = 1;
  q.scale_base = QUADRATURE_SCALE_BASE_E;
  q.applied_exponent = q.running_exponent = lowest_exponent;
  q.user_data = user_data;
  q.integrand = integrand;
  return q;
}

// Runs the log-scaled integration q of one tail of request, with
// request->active_quadrature pointing at q while it runs (the integrand
// reaches the control block through it). The log of the integral, with the
// running exponent added back and capped at 0, is stored as ln P(X <= x)
// when request->lower_tail_hint is 1 and as ln P(X > x) otherwise, the other
// tail from it. Returns 1 when the integration fails or its value is not
// positive (the tails are then left as they were).
template <class Request>
int integrate_log_scaled_tail(Request* request, QuadratureControl* q) {
  request->active_quadrature = q;
  double result = 0.0;
  const int status = integrate_quadrature(q, &result);
  request->active_quadrature = nullptr;
  if (status != 0 || !(result > 0.0)) return 1;
  double v = std::log(result) + q->running_exponent;
  if (v > 0.0) v = 0.0;
  store_log_tails(v, request->lower_tail_hint != 1, &request->log_cdf, &request->log_sf);
  return 0;
}

// The beta density at y with shapes (a, b), evaluated as the density at
// 1 - y with (b, a) when y is above 1/2, so that ln(1 - y) comes from the
// directly formed y_bar rather than from 1 minus a rounded y.
inline int beta_log_density_accurate(double y, double y_bar, double a, double b, double* result) {
  if (y > 0.5 && y_bar > 0.0) return compute_beta_log_density(y_bar, b, a, result);
  return compute_beta_log_density(y, a, b, result);
}

}  // namespace zav
