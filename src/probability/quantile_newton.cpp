// Halley's iteration on the logit of a distribution function, in ln|x|.
//
// With L(x) = ln(F/(1 - F)), the target T = ln(p/(1 - p)) and
// u = ln|x| (x keeps its sign), the step is Halley's
//   du = g/L_u / (1 - g L_uu/(2 L_u^2)),  g = L - T,
// with L_u = x L' and L_uu = x L' + x^2 L'', where, from the density f and
// its log-derivative s = f'/f,
//   L' = f/F + f/(1 - F),   L'' = L' s - (f/F)^2 + (f/(1 - F))^2.
// The logit keeps both ends of the probability scale well conditioned, as
// in the bracket-and-secant search; the log scale keeps every iterate on
// the quantile's side of 0 and turns the power-law tails of the t, F and
// chi-square distributions into nearly straight lines. Halley's method
// (E. Halley, Phil. Trans. Roy. Soc. 18, 1694; the cubically convergent
// form in Traub, Iterative Methods for the Solution of Equations, 1964,
// section 8.3) needs one distribution function per step, since the density
// and its slope are closed forms. Far from the root, where the Halley
// correction is large, the step falls back to Newton's, and any step is
// bounded to a factor of e^2 in x.
//
// The search stops where the bracket-and-secant search stops: when a step
// is small against max(|x|, floor) times the relative tolerance, or when the
// logit is within the engine's hit tolerance of the target. It then returns
// the point of that last step, which is closer to the root than the point
// the step was computed from.
#include "probability/quantile_newton.h"

#include <cmath>

namespace {

constexpr int kStepLimit = 12;
constexpr double kMaxLogStep = 2.0;
// exp of more than this would overflow (an exception the host traps).
constexpr double kExpLimit = 700.0;

bool finite_probe(const QuantileProbe& p) {
  return std::isfinite(p.log_cdf) && std::isfinite(p.log_sf) && std::isfinite(p.log_density) &&
         std::isfinite(p.log_density_slope);
}

// exp(v) for v <= kExpLimit; false (and nothing stored) above.
bool bounded_exp(double v, double* out) {
  if (!(v <= kExpLimit)) return false;
  *out = std::exp(v);
  return true;
}

// The Halley step in u = ln|x| at x from a probe there, or false when the
// derivatives are not usable numbers.
bool halley_log_step(double x, double g, const QuantileProbe& probe, double* step) {
  double a = 0.0, b = 0.0;  // f/F and f/(1 - F)
  if (!bounded_exp(probe.log_density - probe.log_cdf, &a) || !bounded_exp(probe.log_density - probe.log_sf, &b)) {
    return false;
  }
  const double slope = a + b;
  // x L' and x^2 L'' must stay finite: |x| can be large only where the
  // density is small, but guard the products all the same.
  const double ax = std::fabs(x);
  if (!(ax < 1e150) || !(slope < 1e150)) return false;
  const double d1 = x * slope;
  if (d1 == 0.0) return false;
  const double curvature = slope * probe.log_density_slope - (a - b) * slope;
  if (!std::isfinite(curvature) || !(std::fabs(curvature) < 1e150 / (ax * ax + 1.0))) return false;
  const double d2 = d1 + x * x * curvature;
  double delta = g / d1;
  if (!std::isfinite(delta)) return false;
  const double h = 0.5 * delta * (d2 / d1);
  if (std::isfinite(h) && std::fabs(h) < 0.5) delta /= 1.0 - h;
  if (delta > kMaxLogStep) delta = kMaxLogStep;
  if (delta < -kMaxLogStep) delta = -kMaxLogStep;
  *step = delta;
  return true;
}

}  // namespace

int refine_quantile_newton(QuantileNewton* s) {
  const double p = s->probability;
  const double target = std::log(p / (1.0 - p));
  double x = s->start;
  if (!std::isfinite(x) || x == 0.0) return 1;
  for (int step = 0; step < kStepLimit; ++step) {
    QuantileProbe probe{};
    if (s->evaluate(s->request, x, &probe) != 0 || !finite_probe(probe)) return 1;
    const double g = probe.log_cdf - probe.log_sf - target;
    double delta = 0.0;
    if (!halley_log_step(x, g, probe, &delta)) return 1;
    const double next = x * std::exp(-delta);
    if (!std::isfinite(next) || next == 0.0) return 1;
    const bool hit = s->logit_hit_tolerance > 0.0 && std::fabs(g) < s->logit_hit_tolerance * std::fabs(target);
    if (hit || std::fabs(next - x) < std::fmax(std::fabs(next), s->abs_tolerance) * s->rel_tolerance) {
      s->x_value = next;
      return 0;
    }
    x = next;
  }
  return 1;
}
