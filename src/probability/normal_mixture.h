// Finite normal mixtures: the request block, its validation, the log tails
// and density, and the quantile.
#pragma once

#include <cstdint>

// Quantile mode bit of NormalMixtureRequest::mode.
namespace zav {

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

}  // namespace zav
