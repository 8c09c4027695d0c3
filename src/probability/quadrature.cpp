// Trapezoid-rule quadrature in a transformed variable with step halving.
//
// Method: the integral over the whole line, a half line [a, inf) or an
// interval [a, b] is mapped to the whole t line (x = c + t, x = a + c e^t,
// x = (a + b c e^t)/(1 + c e^t)) and integrated by the trapezoid rule, whose
// error for smooth, fast-decaying integrands falls exponentially in 1/h
// (Takahasi and Mori, "Double exponential formulas for numerical
// integration", Publ. RIMS Kyoto Univ. 9, 1974, analyse such maps; this
// driver uses the single-exponential ones). The first pass walks outward
// from the centre until the terms are negligible; every later level adds the
// midpoints, halving the step, until two estimates agree. Integrands that
// would under- or overflow return their value scaled by e^-E for a running
// exponent E that they raise; the driver rescales its sums when E moves.
#include "probability/quadrature.h"
#include "zav/verify.h"

#include <cmath>

namespace zav {

namespace {

constexpr double kLargeValue = 1.3407807929943e154;     // runaway bound on sums and variables
constexpr double kLargestDouble = 1.7976931348623157e308;
constexpr double kExpUnderflow = -708.3964185;           // e^g taken as 0 below this
constexpr double kExpOverflow = 709.782712893384;        // e^g overflows above this
constexpr double kEndRelative = 1.053671212772351e-8;    // start "equal" to b, relative

// Weighted integrand at the transformed variable v into *value. An abscissa
// that falls on an end of the range (or an unknown transform) is degenerate:
// its value is 0, and it fails the integration only under strict_tails
// while the last value was not negligible. Returns 0 or 1.
int evaluate_point(QuadratureControl* q, double v, double* value) {
  double x = v;
  double weight = 1.0;
  bool degenerate = false;
  switch (q->transform) {
    case QUADRATURE_WHOLE_LINE:
      break;
    case QUADRATURE_HALF_LINE:
      x = q->range_lower + v;
      weight = v;
      degenerate = x == q->range_lower;
      break;
    case QUADRATURE_INTERVAL: {
      const double d = 1.0 + v;
      x = (q->range_lower + q->range_upper * v) / d;
      weight = v / d / d;
      degenerate = x == q->range_lower || x == q->range_upper;
      break;
    }
    default:
      degenerate = true;
      break;
  }
  if (degenerate) {
    q->degenerate = 1;
    q->degenerate_x = x;
    q->degenerate_value = q->last_value;
    if (std::fabs(q->last_value) > std::fabs(q->reference) * q->tolerance) {
      if (q->strict_tails) return 1;
    } else {
      q->last_value = 0.0;
    }
    *value = 0.0;
    return 0;
  }
  double f = 0.0;
  if (q->integrand(x, q->user_data, &f) != 0) return 1;
  *value = weight * f;
  q->last_value = *value;
  return 0;
}

// The running estimate as the driver compares it: the plain integral, or
// with log scaling its logarithm in the scale base plus the exponent.
double comparable_estimate(const QuadratureControl* q) {
  if (!q->log_scaling) return q->integral;
  if (q->integral == 0.0) return -kLargeValue;
  return std::log(std::fabs(q->integral)) * q->inv_log_base + q->running_exponent;
}

// A previous-term magnitude rescaled by factor, kept finite (the runaway
// start value must not overflow when the exponent falls).
double rescale_term(double term, double factor) {
  if (factor <= 1.0) return term * factor;
  return term > kLargestDouble / factor ? term : term * factor;
}

}  // namespace

int sum_quadrature_points(int first, int32_t* count, double s, double o, QuadratureControl* q) {
  const int32_t n = *count;
  if (n < 0) return 0;
  const bool additive = q->transform == QUADRATURE_WHOLE_LINE;
  double v = additive ? q->start + o : q->start * o;
  double previous1 = kLargeValue;
  double previous2 = kLargeValue;
  for (int32_t i = 1;; ++i) {
    double value = 0.0;
    if (evaluate_point(q, v, &value) != 0) return 1;
    if (q->abort) return 1;
    if (q->log_scaling && q->running_exponent != q->applied_exponent) {
      const double g = -q->log_base * (static_cast<double>(q->running_exponent) - q->applied_exponent);
      double factor = 0.0;
      if (g > kExpOverflow) return 1;
      if (g >= kExpUnderflow) factor = std::exp(g);
      q->level_sum *= factor;
      q->integral *= factor;
      previous1 = rescale_term(previous1, factor);
      previous2 = rescale_term(previous2, factor);
      q->applied_exponent = q->running_exponent;
    }
    q->level_sum += value;
    if (first) {
      if (std::fabs(q->tail_tolerance * q->level_sum) >= std::fabs(value) + previous1 + previous2) {
        *count = i;
        return 0;
      }
      previous2 = previous1;
      previous1 = std::fabs(value);
    }
    if (std::fabs(q->level_sum) > kLargeValue) {
      q->abort = 1;
      return 1;
    }
    if (i > n) return 0;
    if (additive) {
      v += s;
    } else {
      if (s > 1.0 && v > kLargeValue / s) return 1;
      v *= s;
    }
    if (v > kLargeValue) return 1;
  }
}

int start_quadrature(int first, QuadratureControl* q) {
  q->step = q->half_step;
  const double a = q->range_lower;
  const double b = q->range_upper;
  if (first) {
    double c = q->start;
    if (q->transform == QUADRATURE_HALF_LINE) {
      c = q->start - a;
      if (!(c > 0.0)) c = q->initial_step;
    } else if (q->transform == QUADRATURE_INTERVAL) {
      q->range_width = b - a;
      if (std::fabs(q->start - b) < kEndRelative * std::fabs(b)) {
        c = 1.0;
      } else {
        c = (q->start - a) / (b - q->start);
        if (c < 0.0) c = 1.0;
      }
    }
    q->start = c;
  }
  const double c = q->start;
  const double scale = q->transform == QUADRATURE_WHOLE_LINE ? c + 1.0 : c;
  if (scale > kLargeValue) return 1;
  double centre = 0.0;
  if (evaluate_point(q, c, &centre) != 0) return 1;
  q->last_value = centre;
  q->integral = centre;
  if (q->log_scaling) q->applied_exponent = q->running_exponent;
  if (std::fabs(q->integral) < 1.0 / q->tolerance / kLargestDouble) return 1;
  if (q->abort) return 1;

  q->level_sum = 0.0;
  q->reference = q->log_scaling ? q->running_exponent + 1.0 : 1.0;
  const double h = q->step;
  const bool multiplicative = q->transform != QUADRATURE_WHOLE_LINE;
  const double up = multiplicative ? std::exp(h) : h;
  const double down = multiplicative ? std::exp(-h) : -h;
  if (sum_quadrature_points(first, &q->points_up, up, up, q) != 0) return 1;
  q->reference = q->level_sum + (q->log_scaling ? q->running_exponent : 0.0);
  if (q->abort) return 1;
  if (sum_quadrature_points(first, &q->points_down, down, down, q) != 0) return 1;
  if (q->abort) return 1;
  const double total = (q->level_sum + q->integral) * h;
  q->reference = total + (q->log_scaling ? q->running_exponent : 0.0);
  q->integral = q->transform == QUADRATURE_INTERVAL ? total * q->range_width : total;
  return 0;
}

int integrate_quadrature(QuadratureControl* q, double* result) {
  // The caller's control block names a transform the driver knows and an
  // integrand.
  ZAV_ASSERT(q->transform == QUADRATURE_WHOLE_LINE || q->transform == QUADRATURE_HALF_LINE ||
         q->transform == QUADRATURE_INTERVAL);
  ZAV_ASSERT(q->integrand != nullptr && q->level_limit >= 0);
  const int32_t budget = q->point_limit > 32767 ? q->point_limit : 32767;
  const double tau = q->tolerance;
  q->tail_tolerance = 0.33333333333333 * tau;
  q->points_down = 10000;
  q->points_up = 10000;
  q->integral = 0.0;
  double precision = std::sqrt(tau);
  if (q->precision_mode == QUADRATURE_FINE_PRECISION) precision *= std::sqrt(std::sqrt(tau));
  if (q->log_scaling) {
    q->log_base = std::log(q->scale_base);
    q->inv_log_base = 1.0 / q->log_base;
  }
  q->half_step = q->initial_step;
  if (start_quadrature(1, q) != 0) return 1;

  q->half_step = q->step / 2.0;
  q->level = 0;
  int32_t n_up = q->points_up;
  int32_t n_down = q->points_down;
  double previous = comparable_estimate(q);
  const bool multiplicative = q->transform != QUADRATURE_WHOLE_LINE;
  for (;;) {
    q->level += 1;
    if (q->level > q->level_limit) return 1;
    if (q->abort) return 1;
    q->level_sum = 0.0;
    const double s_up = multiplicative ? std::exp(q->step) : q->step;
    const double o_up = multiplicative ? std::exp(q->half_step) : q->half_step;
    if (sum_quadrature_points(0, &n_up, s_up, o_up, q) != 0 || q->abort) return 1;
    const double s_down = multiplicative ? std::exp(-q->step) : -q->step;
    const double o_down = multiplicative ? std::exp(-q->half_step) : -q->half_step;
    if (sum_quadrature_points(0, &n_down, s_down, o_down, q) != 0 || q->abort) return 1;

    double level_total = q->level_sum * q->step;
    if (q->transform == QUADRATURE_INTERVAL) level_total *= q->range_width;
    q->integral = (level_total + q->integral) / 2.0;
    const double current = comparable_estimate(q);

    q->step = q->half_step;
    q->half_step /= 2.0;
    n_up *= 2;
    n_down *= 2;
    if (q->points_down > budget || q->points_up > budget) return 1;
    q->points_down += n_down;
    q->points_up += n_up;

    const double change = std::fabs(previous - current);
    q->last_change = current == 0.0 ? kLargeValue : change / std::fabs(current);
    bool done = false;
    if (q->convergence_mode == 0) {
      done = change < std::fmax(precision * std::fabs(current), tau);
    } else if (q->convergence_mode == 1) {
      done = change < precision * std::fabs(current) ||
             (q->log_scaling && q->early_exit && std::fabs(current) < tau);
    }
    if (done) {
      *result = q->integral;
      return 0;
    }
    previous = current;
  }
}

}  // namespace zav
