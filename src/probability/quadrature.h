// Numerical quadrature over the whole line, a half line or an interval:
// the trapezoid rule in a transformed variable, halved level by level until
// two successive estimates agree, with optional log scaling of the integrand
// so that values far outside the double range can be integrated.
#pragma once

#include <cstdint>

// Transforms of the integration variable (QuadratureControl::transform).
namespace zav {

inline constexpr int32_t QUADRATURE_WHOLE_LINE = 1;  // x = c + t
inline constexpr int32_t QUADRATURE_HALF_LINE = 2;   // x = a + c e^t
inline constexpr int32_t QUADRATURE_INTERVAL = 3;    // x = (a + b v)/(1 + v), v = c e^t

// precision_mode value that selects the relative precision tau^(3/4).
inline constexpr int32_t QUADRATURE_FINE_PRECISION = 1234567;

// The caller's integrand: value at x into *value; a nonzero status stops the
// integration with status 1. A log-scaled integrand returns its value
// divided by e^running_exponent and raises running_exponent as it needs.
using QuadratureIntegrand = int (*)(double x, void* user_data, double* value);

// Control block of one integration, owned and zero-filled by the caller;
// fields marked "driver" are written by integrate_quadrature.
struct QuadratureControl {
  double level_sum;         // driver: sum of the integrand values of the current pass
  double tolerance;         // convergence tolerance tau
  double tail_tolerance;    // driver: tau/3, where the first pass stops walking outward
  double last_value;        // driver: last integrand value added
  double reference;         // driver: magnitude a degenerate abscissa is judged against
  double range_lower;       // a (half line and interval)
  double range_upper;       // b (interval)
  double range_width;       // driver: b - a (interval)
  double integral;          // driver: running estimate; the result
  int32_t points_down;      // driver: points on the negative side of t
  int32_t points_up;        // driver: points on the positive side of t
  int32_t abort;            // set on a runaway sum (or by the integrand); checked after every point
  int32_t strict_tails;     // a degenerate abscissa with a non-negligible value fails
  double start;             // abscissa the points are laid around (becomes the scale c)
  double initial_step;      // step of the first pass in t
  double step;              // driver: current step in t
  double half_step;         // driver: offset of the new points
  int32_t level_limit;      // halvings allowed
  int32_t level;            // driver: halvings done
  int32_t transform;        // QUADRATURE_WHOLE_LINE, _HALF_LINE or _INTERVAL
  int32_t convergence_mode; // 0 or 1
  double last_change;       // driver: relative change at the last level
  double scale_base;        // base of the log scaling (e in every use)
  double inv_log_base;      // driver: 1/ln(scale_base)
  int32_t applied_exponent; // exponent the driver's sums are scaled to
  int32_t running_exponent; // exponent E used by the integrand
  int32_t log_scaling;      // 1: integrand values are scaled by e^-E
  void* user_data;          // passed to the integrand
  QuadratureIntegrand integrand;
  double log_base;          // driver: ln(scale_base)
  int32_t point_limit;      // points per side; the budget is max(point_limit, 32767)
  int32_t early_exit;       // log scaling, mode 1: stop once |log estimate| < tau
  int32_t precision_mode;   // QUADRATURE_FINE_PRECISION: precision tau^(3/4)
  int32_t degenerate;       // driver: an abscissa fell on an end of the range
  double degenerate_x;      // driver: that abscissa
  double degenerate_value;  // driver: last_value at that moment
};

// Integrates control->integrand as the control block describes. Returns 0
// with the (scaled) integral in *result, or 1 on failure (level limit, point
// budget, integrand status, abort, zero centre value, rescaling out of
// range, strict degenerate abscissa, runaway variable); *result is written
// only on success. With log scaling the log of the integral is
// ln(*result) + running_exponent.
int integrate_quadrature(QuadratureControl* control, double* result);

// The first pass (first = 1 also derives the scale c from `start`).
int start_quadrature(int first, QuadratureControl* control);

// One side of a pass: *count + 1 points from the variable c+o (or c*o), each
// next one at v+s (or v*s). With `first` set, stops walking outward once the
// terms are negligible and stores the number used in *count.
int sum_quadrature_points(int first, int32_t* count, double s, double o, QuadratureControl* control);

}  // namespace zav
