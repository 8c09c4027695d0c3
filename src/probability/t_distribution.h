// Student's t and the noncentral t distribution: the request engine
// eval_t_dist and its steps, and the library's plain noncentral t
// distribution function.
#pragma once

#include "probability/distribution_request.h"

// The engine (request protocol of distribution_request.h): 0 ok, 1 failure.
namespace zav {

int eval_t_dist(TDistRequest* request);

// The DIST_LOG_CDF step: ln P(T <= t) and ln P(T > t).
int compute_t_log_cdf(TDistRequest* request);

// ln f(t) of the (noncentral) t density: 0 ok, 1 failure.
int compute_t_log_density(double t, double df, double noncentrality, double* log_density);

// Series for the density when |noncentrality| < 2 (t != 0): 0 ok, 1 when it
// cannot be trusted (the caller then integrates).
int sum_noncentral_t_density_series(double t, double df, double noncentrality, double* log_density);

// The DIST_QUANTILE step: the central quantile by third-order steps from a
// closed-form start, falling back to search_t_quantile.
int solve_t_quantile(TDistRequest* request);
// The bracket-and-secant search on the linear scale from the Cornish-Fisher
// start compute_t_quantile_start (which sets the brackets); the caller has
// checked the arguments.
int search_t_quantile(TDistRequest* request);
double compute_t_quantile_start(TDistRequest* request);

// mean, std_dev (MISSING_RESULT where undefined) and moments_done.
void compute_t_moments(TDistRequest* request);

// Noncentral log tails by integrating over the chi-square variable.
int integrate_noncentral_t(TDistRequest* request);

// Integrands (QuadratureControl convention): of the noncentral log CDF on
// the request, and of the density on a work block.
int eval_noncentral_t_integrand(double x, void* request, double* value);
int eval_noncentral_t_density_integrand(double x, void* work, double* value);

// Plain noncentral t distribution function P(T <= t) into *p (clipped to
// [0, 1]; MISSING_RESULT on failure): 0 ok, 1 failure.
int compute_noncentral_t_cdf(double t, double df, double noncentrality, double* p);

// One parity chain of its series, from index k: *sum = sum_j w_j (I_j - I_k)
// over the indices k, k +- 2, ... and *q = I_k times half the chain's total
// weight, with w_j the halved Poisson-type weights and I_j =
// I_y(j/2 + 1/2, df/2), y = t^2/(t^2 + df): 0 ok, 1 failure.
int sum_noncentral_t_series(int32_t k, double t, double df, double noncentrality, double* sum, double* q,
                            double tolerance);

// Integrand of compute_noncentral_t_cdf's integration; `work` is a
// TDistRequest carrying scaled_t, noncentrality, half_df_minus_one and
// log_gamma_half_df.
int eval_noncentral_t_plain_integrand(double x, void* work, double* value);

}  // namespace zav
