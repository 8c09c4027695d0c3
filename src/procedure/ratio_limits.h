// Fieller's limits of a ratio of two normal means: the quadratic
// a r^2 + 2 P r + c = 0 whose roots bound the ratio, built from the two
// groups' means and the variances of their means, and its solution.
#pragma once

#include "procedure/analysis_records.h"

// The quadratic of a ratio of means mA / mB. a = a_var - a_mean_sq and
// c = c_var - c_mean_sq are kept as their two parts, so that whether the
// denominator mean is clearly away from zero (a clearly below 0) can be
// judged relative to the size of those parts, whatever the units of the data.
namespace zav {

struct RatioQuadratic {
  double p;          // mA x mB
  double a_var;      // q^2 x variance of mB
  double a_mean_sq;  // mB^2
  double c_var;      // q^2 x variance of mA
  double c_mean_sq;  // mA^2
  double a() const { return a_var - a_mean_sq; }
  double c() const { return c_var - c_mean_sq; }
};

// The quadratic with the pooled variance s2 and the quantile q.
RatioQuadratic pooled_quadratic(const AnalysisAccumulator* a, const AnalysisAccumulator* b, double s2, double q);

// The quadratic with each group's own variance and the quantile q.
RatioQuadratic unequal_quadratic(const AnalysisAccumulator* a, const AnalysisAccumulator* b, double q);

// The two roots, lower <= upper. False when the interval is unbounded: a is
// not below -tol times the larger of its two parts (the denominator mean is
// not clearly away from 0 at this confidence level).
bool solve_ratio_limits(const RatioQuadratic& quad, double* lower, double* upper);

}  // namespace zav
