// Steps of third order on the logit of a distribution function, in ln|x|.
//
// With L(x) = ln(F/(1 - F)), the target T = ln(p/(1 - p)), g = L - T and
// u = ln|x| (x keeps its sign), the step is the reverted Taylor series of L
// about u to third order,
//   du = e + (L_uu/(2 L_u)) e^2 + ((3 L_uu^2 - L_u L_uuu)/(6 L_u^2)) e^3,
//   e = g/L_u,
// whose error falls as the fourth power of the distance to the root (the
// inverse-series form of Householder's method of order 3; A. S.
// Householder, The Numerical Treatment of a Single Nonlinear Equation,
// 1970, chapter 4). The derivatives of L come from the density f and the
// first two derivatives s and s' of ln f, which the engine has in closed
// form, so that one distribution function serves a step: with a = f/F and
// b = f/(1 - F),
//   L' = a + b,  a' = a s - a^2,  b' = b s + b^2,  L'' = a' + b',
//   L3 = (a' + b') s + (a + b) s' - 2 a a' + 2 b b'  (the third derivative).
// The logit keeps both ends of the probability scale well conditioned, as
// in the bracket-and-secant search; the log scale keeps every iterate on
// the quantile's side of 0 and turns the power-law tails of the F
// distribution into nearly straight lines. Far from the root, where the
// higher terms are not small against e, the step is Newton's e, and any
// step is bounded to a factor of e^2 in x.
//
// The search stops where the bracket-and-secant search stops: when a step
// is small against max(|x|, floor) times the relative tolerance, or when the
// logit is within the engine's hit tolerance of the target. It then returns
// the point of that last step, which is closer to the root than the point
// the step was computed from.
#include "probability/quantile_newton.h"
#include "zav/verify.h"

#include <cmath>

namespace zav {

namespace {

constexpr int kStepLimit = 12;
constexpr double kMaxLogStep = 2.0;
// exp of more than this would overflow (an exception the host traps).
constexpr double kExpLimit = 700.0;
// Bound on the scaled derivatives, so that their products stay finite.
constexpr double kDerivativeBound = 1e100;

bool finite_probe(const QuantileProbe& p) {
  return std::isfinite(p.log_cdf) && std::isfinite(p.log_sf) && std::isfinite(p.log_scaled_density) &&
         std::isfinite(p.scaled_slope) && std::isfinite(p.scaled_curvature);
}

// exp(v) for v <= kExpLimit; false (and nothing stored) above.
bool bounded_exp(double v, double* out) {
  if (!(v <= kExpLimit)) return false;
  *out = std::exp(v);
  return true;
}

// The step in u = ln|x| at x from a probe there, or false when the
// derivatives are not usable numbers. Formed from A = x a and B = x b
// (exponentials of differences of logs, so that neither a tiny x nor a huge
// f/F overflows), S = x s and S2 = x^2 s' as the probe gives them, with dA = x^2 a' = A (S - A) and
// dB = x^2 b' = B (S + B):
//   L_u = A + B,  L_uu = L_u + dA + dB,
//   L_uuu = L_u + 3 (dA + dB) + (dA + dB) S + (A + B) S2 - 2 A dA + 2 B dB.
bool third_order_log_step(double x, double g, const QuantileProbe& probe, double* step) {
  double a = 0.0, b = 0.0;
  if (!bounded_exp(probe.log_scaled_density - probe.log_cdf, &a) ||
      !bounded_exp(probe.log_scaled_density - probe.log_sf, &b)) {
    return false;
  }
  if (x < 0.0) {
    a = -a;
    b = -b;
  }
  const double d1 = a + b;
  if (d1 == 0.0 || !(std::fabs(a) < kDerivativeBound) || !(std::fabs(b) < kDerivativeBound)) return false;
  const double s1 = probe.scaled_slope, s2 = probe.scaled_curvature;
  if (!(std::fabs(s1) < kDerivativeBound) || !(std::fabs(s2) < kDerivativeBound)) return false;
  const double da = a * (s1 - a), db = b * (s1 + b);
  const double d2 = d1 + da + db;
  const double d3 = d1 + 3.0 * (da + db) + (da + db) * s1 + d1 * s2 - 2.0 * a * da + 2.0 * b * db;
  const double e = g / d1;
  if (!std::isfinite(e) || !std::isfinite(d2) || !std::isfinite(d3)) return false;
  double delta = e;
  const double second = d2 / (2.0 * d1) * e * e;
  const double third = (3.0 * d2 * d2 - d1 * d3) / (6.0 * d1 * d1) * e * e * e;
  if (std::isfinite(second) && std::isfinite(third) && std::fabs(second) < 0.5 * std::fabs(e) &&
      std::fabs(third) < 0.5 * std::fabs(e)) {
    delta = e + second + third;
  }
  if (delta > kMaxLogStep) delta = kMaxLogStep;
  if (delta < -kMaxLogStep) delta = -kMaxLogStep;
  *step = delta;
  return true;
}

}  // namespace

int refine_quantile_newton(QuantileNewton* s) {
  const double p = s->probability;
  // The engine has refused a probability outside (0, 1) before the search.
  ZAV_ASSERT(p > 0.0 && p < 1.0);
  const double target = std::log(p / (1.0 - p));
  double x = s->start;
  if (!std::isfinite(x) || x == 0.0) return 1;
  for (int step = 0; step < kStepLimit; ++step) {
    QuantileProbe probe{};
    if (s->evaluate(s->request, x, &probe) != 0 || !finite_probe(probe)) return 1;
    const double g = probe.log_cdf - probe.log_sf - target;
    double delta = 0.0;
    if (!third_order_log_step(x, g, probe, &delta)) return 1;
    // x e^-delta as x plus a small correction, rounded once.
    const double next = x + x * std::expm1(-delta);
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

}  // namespace zav
