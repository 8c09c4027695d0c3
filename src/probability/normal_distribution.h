// Normal distribution, error function and Mills ratio, and the other
// normal-family routines (inverse Gaussian distribution function, interval
// probability, normal mixtures).
#pragma once

#include <cstdint>

double compute_erfc(double x);     // complementary error function
double compute_erf(double x);      // error function
double compute_norm_cdf(double x); // Phi(x)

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

// Quantile mode bit of NormalMixtureRequest::mode.
inline constexpr uint8_t MIXTURE_QUANTILE_MODE = 2;

// A normal mixture: caller-owned, zero-filled before use.
struct NormalMixtureRequest {
  uint32_t validated;    // bit 0: components checked (and sorted in quantile mode)
  uint8_t mode;          // bit value 2: quantile mode
  int32_t region;        // quantile search: 1 lower tail, 2 between means, 3 upper tail
  double x_value;        // point of evaluation; result of quantile mode
  double target;         // log probability the quantile search matches
  double probability;    // p, input of quantile mode
  int32_t component_count;     // n
  double* component_weights;   // n mixing weights
  double* component_means;     // n means
  double* component_std_devs;  // n standard deviations
  double log_cdf;        // result ln P(X <= x)
  double log_sf;         // result ln P(X > x)
  double log_density;    // result ln density
};

// Work of the mixture quantile search: the bracket ends with their log CDF
// values and slopes, and the Newton point.
struct MixtureSearchWork {
  double left, right;              // bracket [b, c]
  double left_value, right_value;  // H(b), H(c): log CDF at the ends
  double left_slope, right_slope;  // density/CDF at the ends
  double point, point_value, point_log_density;  // Newton point (regions 1, 3)
};

int eval_normal_mixture(NormalMixtureRequest* request);
int check_normal_mixture(NormalMixtureRequest* request);
int sort_mixture_components(NormalMixtureRequest* request);
int compute_mixture_log_cdf(NormalMixtureRequest* request);
int solve_mixture_quantile(NormalMixtureRequest* request);
int next_mixture_quantile_point(NormalMixtureRequest* request, MixtureSearchWork* work,
                                double* next_x);
