// Chi-square and noncentral chi-square distribution: the request engine
// eval_chisq_dist with its steps, and the central quantile through the
// engine.
#pragma once

#include "probability/distribution_request.h"

// The engine (request protocol of distribution_request.h): 0 ok, 1 failure.
namespace zav {

int eval_chisq_dist(ChiSquareRequest* request);

// The DIST_LOG_CDF step (x > 0): ln P(X <= x) and ln P(X > x).
int compute_chisq_log_cdf(ChiSquareRequest* request);

// Central log tails through the gamma engine at x/2 with shape df/2.
int compute_central_chisq_log_cdf(ChiSquareRequest* request);

// Noncentral log tails by the Poisson-weighted incomplete gamma series:
// 0 ok, 1 failure, -1 when the series needs 1000 terms.
int sum_noncentral_chisq_series(ChiSquareRequest* request);

// Noncentral log tails by integrating the density over [0, x] or [x, inf).
int integrate_noncentral_chisq(ChiSquareRequest* request);

// Integrand of integrate_noncentral_chisq; `request` is the ChiSquareRequest.
int eval_noncentral_chisq_integrand(double t, void* request, double* value);

// ln f(x) of the (noncentral) chi-square density: 0 ok, 1 failure of a
// routine it calls (it checks no argument itself).
int compute_chisq_log_density(double x, double df, double noncentrality, double* log_density);

// The DIST_QUANTILE step: the central quantile by third-order steps from a
// closed-form start, falling back to search_chisq_quantile.
int solve_chisq_quantile(ChiSquareRequest* request);
// The bracket-and-secant search in ln x from the start of Patnaik's
// approximation (compute_chisq_quantile_start); the caller has checked the
// arguments.
int search_chisq_quantile(ChiSquareRequest* request);
double compute_chisq_quantile_start(ChiSquareRequest* request);

// Central quantile into request->x_value (a local block does the search).
int solve_central_chisq_quantile(ChiSquareRequest* request);
double compute_central_chisq_quantile_start(ChiSquareRequest* request);

// Central quantile through the engine: 0 ok (p = 0 gives 0), 1 failure.
int compute_chisq_quantile_by_engine(double p, double df, double* x);

// The two-way sum S = sum_j w_j (P(a + j, X) - P(a + K, X)) outward from the
// index K, shared by the log-scale series and the plain distribution
// function. Terms are carried multiplied by e^-E, starting from
// t_K e^-E = e^first_term_scaled and w_K = weight; *exponent holds E in and
// out (raised when the terms are rescaled). Returns 0 with *sum (scaled by
// e^-E), or -1 when 1000 terms were not enough.
int sum_noncentral_chisq_terms(double a, double half_x, double half_lambda, int32_t peak,
                               double first_term_scaled, double weight, double tolerance, double* sum,
                               double* exponent);

// Start index K of the noncentral series near the peak of the weighted
// terms; 1 when it leaves the int32 range.
int find_noncentral_chisq_peak(double a, double half_x, double half_lambda, int32_t* peak);

}  // namespace zav
