// Regularised incomplete gamma function and the standard gamma distribution:
// the direct routine compute_gammainc_pq and the request engine
// eval_gamma_dist with its steps.
#pragma once

#include "probability/distribution_request.h"

namespace zav {

int eval_gamma_dist(GammaRequest* request);
int compute_gamma_log_cdf(GammaRequest* request);  // the DIST_LOG_CDF step
int compute_gamma_log_density(double x, double shape, double* result);
// ln(x^(f-1) e^-x / Gamma(f)) for x > 0 and f > 0 as the log tails form it:
// for shapes of 10 and more through Stirling's series without the
// cancellation of (f - 1) ln x against ln Gamma(f) (also the log of the
// Poisson weight l^k e^-l/k! at f = k + 1, x = l).
double compute_gamma_log_density_factor(double x, double f);
int solve_gamma_quantile(GammaRequest* request);   // the DIST_QUANTILE step
double start_gamma_quantile(GammaRequest* request);
int compute_gamma_log_tails(GammaRequest* request);  // series or fraction, x > 0
// The two log tails of compute_gamma_log_cdf at x for `shape` with the
// tolerance `tolerance`, the same values, for a caller that wants only them
// (no density is formed where the tails do not need it): 0 ok, 1 failure
// (the outputs then left as they were).
int compute_gamma_log_tail_pair(double x, double shape, double tolerance, double* log_cdf, double* log_sf);
int sum_gamma_series(GammaRequest* request);
int eval_gamma_lower_fraction(GammaRequest* request);
int eval_gamma_upper_fraction(GammaRequest* request);
int compute_gamma_wh_log_tails(GammaRequest* request);
int compute_gamma_asymptotic_tail(GammaRequest* request);
int integrate_gamma_log_cdf(GammaRequest* request);
// Integrand of integrate_gamma_log_cdf; `request` is the GammaRequest.
int gamma_integrand(double t, void* request, double* value);

// -1.3407807929943e154 for y = -1 (or NaN), else compute_log1p(y).
double compute_log1p_guarded(double y);

// P(s, x), Q(s, x) and the density at x. Note the order: the point first.
// 0 ok; 1 for a bad argument or no convergence (P = Q = -2, density 0).
int compute_gammainc_pq(double x, double shape, double* p, double* q, double* density);

// The x at which P(shape, x) = Phi(z), by the asymptotic inversion of
// Temme's uniform expansion (N. M. Temme, "Asymptotic inversion of the
// incomplete gamma function", Math. Comp. 58, 1992) to the order a^-3: a
// relative error below 1e-7 for shapes of 12 and more (2e-8 at 20), falling
// as a^-4. False for shapes below 12, or where |z|/sqrt(shape) exceeds 1.
bool invert_gamma_temme(double shape, double z, double* x);

// Wilson-Hilferty approximation with its correction term: returns P, stores Q.
double compute_gamma_wilson_hilferty(double shape, double x, double* q);

}  // namespace zav
