// Log gamma, Stirling remainder, log beta and the multivariate log gamma and
// log beta functions. The sentinels -99 (log gamma) and 99 (log beta) are
// ordinary results, not statuses.
#pragma once

#include <cstdint>

// ln Gamma(x) for x > 0; -99 for x <= 2.225073858507202e-308 or NaN.
namespace zav {

double compute_log_gamma(double x);

// compute_log_gamma(x), the same value bit for bit, looked up in a table
// formed at load for the whole and half-integers up to 100 (the shapes
// df/2 of the chi-square, t and F distributions) and formed otherwise.
double lookup_log_gamma(double x);

// Remainder of Stirling's series, ln Gamma(x) - ((x - 1/2) ln x - x + ln sqrt(2 pi)),
// from its first six terms (meant for x >= 10 or so).
double compute_stirling_correction(double x);

// ln B(a, b); 99 when a <= 0 or b <= 0. Its log gammas are looked up
// (lookup_log_gamma).
double compute_log_beta(double a, double b);

// ln Gamma_p(x), the multivariate gamma of dimension p: 0 ok, 1 invalid
// (MISSING_RESULT then stored).
int compute_log_mv_gamma(double x, int32_t p, double* result);

// ln B_p(a, b) = ln Gamma_p(a) + ln Gamma_p(b) - ln Gamma_p(a + b): 0 ok, 1 invalid.
int compute_log_mv_beta(double a, double b, int32_t p, double* result);

}  // namespace zav
