// F and noncentral F distribution: the request engine eval_f_dist and its
// steps, and two plain-value routines of the library.
#pragma once

#include "probability/distribution_request.h"

// The engine (request protocol of distribution_request.h): 0 ok, 1 failure.
namespace zav {

int eval_f_dist(FDistRequest* request);

// The DIST_LOG_CDF step: ln P(F <= x) and ln P(F > x).
int compute_f_log_cdf(FDistRequest* request);

// ln f(x) for x >= 0, d1, d2 > 0, lambda >= 0 (MISSING_RESULT where the
// density does not exist): 0 ok, 1 bad argument or failed term.
int compute_f_log_density(double x, double df1, double df2, double noncentrality, double* log_density);

// mean and std_dev (MISSING_RESULT where undefined); leaves moments_done alone.
void compute_f_moments(FDistRequest* request);

// Noncentral log tails by the Poisson-weighted incomplete beta series.
int sum_noncentral_f_series(FDistRequest* request);

// Noncentral log tails by integrating over the chi-square numerator.
int integrate_noncentral_f(FDistRequest* request);

// Integrand of integrate_noncentral_f at t; `request` is the FDistRequest.
int eval_noncentral_f_integrand(double t, void* request, double* value);

// The DIST_QUANTILE step and its start value (which sets the bracket factors).
int solve_f_quantile(FDistRequest* request);
double compute_f_quantile_start(FDistRequest* request);

// Plain noncentral F distribution function P(F <= x) into *p: 0 ok, 1 failure.
int compute_noncentral_f_cdf(double x, double df1, double df2, double noncentrality, double* p);

// The status of compute_f_log_tails_fallback for an argument outside the
// distribution's domain (a negative x, a degree of freedom not above 0 or a
// negative noncentrality).
inline constexpr int F_TAILS_BAD_ARGUMENT = 1234567;

// Log tails through the engine with chi-square and normal fallbacks: 0 ok,
// F_TAILS_BAD_ARGUMENT for a bad argument, else the status of the last
// method tried.
int compute_f_log_tails_fallback(double x, double df1, double df2, double noncentrality,
                                 double* log_cdf, double* log_sf);

}  // namespace zav
