// Normal distribution, error function and Mills ratio, and the other
// normal-family routines (inverse Gaussian distribution function, interval
// probability); the mixtures are in normal_mixture.h.
#pragma once

#include <cstdint>

namespace zav {

double compute_erfc(double x);     // complementary error function
double compute_erf(double x);      // error function
double compute_norm_cdf(double x); // Phi(x)

// e^(x^2) erfc(x) for kErfcScaledFrom < x <= 1e154: the rational factor of
// erfc on the ranges where erfc(x) is that factor times e^(-x^2), so that a
// caller holding x^2 exactly (or only its log) need not form the exponential.
inline constexpr double kErfcScaledFrom = 0.46875;
double compute_erfc_scaled(double x);

// ln Phi(x), ln(1 - Phi(x)) and ln phi(x) in one call: 0 ok, 1 when the
// Mills ratio fails (the log density is written in any case).
int compute_norm_log_tails(double x, double* log_cdf, double* log_sf, double* log_density);

// Phi^-1(p). Never fails: p = 0 (or NaN, or below 0) gives -37.64030867301701,
// p = 1 (or above 1) 7.941345326170997.
double compute_norm_quantile(double p);

// Phi^-1(p) for 0 < p < 1e-16 by Newton steps on ln Phi.
double solve_norm_quantile_tail(double p);

// (1 - Phi(x))/phi(x): 0 ok, 1 when the continued fraction did not settle.
int compute_mills_ratio(double x, double* ratio);

// Continued fraction of the Mills ratio for x >= 5: 0 ok, 1 no convergence.
int compute_mills_ratio_fraction(double x, double* ratio);

// Inverse Gaussian distribution function with mean 1 and shape lambda.
double compute_invgauss_cdf(double x, double shape);

// P(lower < Z < upper); width = upper - lower supplied by the caller.
double compute_norm_interval_prob(double upper, double lower, double width);

}  // namespace zav
