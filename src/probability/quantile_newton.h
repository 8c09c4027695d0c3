// The quantile search by steps of third order on the logit of the
// distribution function in ln|x|, from a closed-form approximation of the
// quantile, until a step is small against x (the central F, t and
// chi-square engines'). The engine falls back to the bracket-and-secant
// search of distribution_request.h whenever this search does not settle.
#pragma once

#include <cstdint>

// One evaluation of a distribution at x: the two log tails, the log of the
// density times |x| (the density with respect to ln|x|) and the first and
// second derivatives of ln f with respect to ln x, that is x (ln f)'(x) and
// x^2 (ln f)''(x), which stay finite where x or 1/x is huge.
namespace zav {

struct QuantileProbe {
  double log_cdf;
  double log_sf;
  double log_scaled_density;  // ln(|x| f(x))
  double scaled_slope;      // x (ln f)'(x)
  double scaled_curvature;  // x^2 (ln f)''(x)
};

// An engine describes its quantile problem through this record. `evaluate`
// runs the engine's log-CDF step at x (storing x in the engine's block) and
// fills the probe; it returns that step's status.
struct QuantileNewton {
  int (*evaluate)(void* request, double x, QuantileProbe* probe);
  void* request;            // the engine's request block
  double probability;       // p, already checked by the engine
  double start;             // start value x0, nonzero, on the quantile's side of 0
  double rel_tolerance;     // epsilon of the step test
  double abs_tolerance;     // absolute floor of the step test
  double logit_hit_tolerance;  // > 0: |T - L(x)| < this |T| after an evaluation ends the search
  double x_value;           // result: the quantile
};

// Runs the search: status 0 with the quantile in search->x_value; 1 when an
// evaluation fails, a step leaves the usable range or the steps do not
// settle (the caller then runs its bracket-and-secant search).
int refine_quantile_newton(QuantileNewton* search);

}  // namespace zav
