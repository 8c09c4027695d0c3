// Fieller's quadratic of a ratio of normal means and its roots.
#include "procedure/ratio_limits.h"

#include <cmath>

#include "procedure/numeric_rules.h"

namespace zav {

RatioQuadratic pooled_quadratic(const AnalysisAccumulator* a, const AnalysisAccumulator* b, double s2, double q) {
  const double q2 = q * q;
  return {a->mean * b->mean, q2 * s2 / b->sum_weights, b->mean * b->mean, q2 * s2 / a->sum_weights,
          a->mean * a->mean};
}

RatioQuadratic unequal_quadratic(const AnalysisAccumulator* a, const AnalysisAccumulator* b, double q) {
  const double q2 = q * q;
  return {a->mean * b->mean, q2 * b->css / (b->n - 1.0) / b->sum_weights, b->mean * b->mean,
          q2 * a->css / (a->n - 1.0) / a->sum_weights, a->mean * a->mean};
}

bool solve_ratio_limits(const RatioQuadratic& quad, double* lower, double* upper) {
  const double a = quad.a();
  const double scale = std::fmax(std::fabs(quad.a_var), std::fabs(quad.a_mean_sq));
  if (!(a < -NEAR_ZERO_TOL * scale) || scale == 0.0) return false;
  const double centre = quad.p / -a;
  // P^2 - a c is a sum of non-negative parts once a < 0; rounding may still
  // take it a hair below zero.
  const double half = std::sqrt(std::fmax(0.0, quad.p * quad.p - a * quad.c())) / a;
  *lower = centre + half;
  *upper = centre - half;
  return true;
}

}  // namespace zav
