// The quantile search shared by the F, t, chi-square and gamma engines:
// from the engine's start value, move x by constant factors until the
// distribution function crosses p, then run a secant on the logit
// ln(F/(1 - F)), in x or in ln x, until the step is small against
// max(|x|, floor). Working on the logit keeps both ends of the probability
// scale well conditioned (a regula-falsi-free secant in the manner of
// Dekker's "Finding a zero by means of successive linear interpolation",
// 1969, without the bisection safeguard).
#include <cmath>

#include "probability/distribution_request.h"
#include "zav/verify.h"

namespace zav {

namespace {

// Logits are only interpolated; keeping them far from the double limit keeps
// differences of two of them finite.
constexpr double kLogitBound = 1e300;

struct SearchPoint {
  double x;
  double logit;
};

double bounded_logit(double log_cdf, double log_sf) {
  const double l = log_cdf - log_sf;
  if (l > kLogitBound) return kLogitBound;
  if (l < -kLogitBound) return -kLogitBound;
  return l;
}

}  // namespace

int search_distribution_quantile(QuantileSearch* s) {
  const double p = s->probability;
  // The engine has refused a probability outside (0, 1) before the search.
  ZAV_ASSERT(p > 0.0 && p < 1.0);
  const double target = std::log(p / (1.0 - p));
  const double log_p = std::log(p);
  double log_cdf = 0.0, log_sf = 0.0;

  // Evaluates at x; returns false on a failed step.
  auto evaluate = [&](double x, SearchPoint* point) {
    s->x_value = x;
    if (s->evaluate(s->request, x, &log_cdf, &log_sf) != 0) return false;
    point->x = x;
    point->logit = bounded_logit(log_cdf, log_sf);
    return true;
  };
  auto hits_target = [&](const SearchPoint& point) {
    return s->logit_hit_tolerance > 0.0 &&
           std::fabs(target - point.logit) < s->logit_hit_tolerance * std::fabs(target);
  };

  SearchPoint b;
  if (!evaluate(s->start, &b)) return 1;
  if (hits_target(b) || log_cdf == log_p) return 0;

  // Bracketing by factors; the search goes on with the last two points.
  SearchPoint a = b;
  const bool upward = log_cdf < log_p;
  for (int moves = 0; moves < 50; ++moves) {
    a = b;
    if (!evaluate(b.x * (upward ? s->bracket_up : s->bracket_down), &b)) return 1;
    if (hits_target(b)) return 0;
    if (upward ? log_cdf >= log_p : log_cdf <= log_p) break;
  }

  // Secant on the logit; a is the point before the last, b the last.
  for (int step = 0; step < 70; ++step) {
    const double rise = b.logit - a.logit;
    if (s->logit_flat_tolerance > 0.0 &&
        std::fabs(rise) < s->logit_flat_tolerance * std::fabs(target)) {
      s->x_value = a.x;
      return 0;
    }
    // No usable slope: a flat or vanishing rise would send x beyond any range.
    const double run = target - a.logit;
    // Two points with one logit that are already within the step tolerance
    // of each other: the root is found to the precision of the logit.
    if (rise == 0.0 && std::fabs(b.x - a.x) < std::fmax(std::fabs(b.x), s->abs_tolerance) * s->rel_tolerance) {
      s->x_value = b.x;
      return 0;
    }
    if (rise == 0.0 || (std::fabs(rise) < 1.0 && !(std::fabs(run) < 1e100 * std::fabs(rise)))) {
      return 1;
    }
    const double r = run / rise;
    double x;
    if (s->log_scale) {
      const double log_x = std::log(a.x) + (std::log(b.x) - std::log(a.x)) * r;
      if (log_x > 709.0 || log_x < -744.0) return 1;  // beyond the double range
      x = std::exp(log_x);
    } else {
      x = a.x + (b.x - a.x) * r;
    }
    if (s->min_secant_x > 0.0 && x < s->min_secant_x) {
      s->x_value = x;
      return 1;
    }
    SearchPoint next;
    if (!evaluate(x, &next)) return 1;
    if (hits_target(next)) return 0;
    // The step must be small against both points of the secant. A step that
    // is small against one of them only can come from a chord through a far
    // bracketing point, much steeper than the logit near the root (the
    // factors 1.5 and 0.7 are hundreds of spreads for large degrees of
    // freedom), and would stop the search well short of the quantile.
    const double bound = std::fmax(std::fabs(x), s->abs_tolerance) * s->rel_tolerance;
    if (std::fabs(a.x - x) < bound && std::fabs(b.x - x) < bound) return 0;
    a = b;
    b = next;
  }
  return 1;
}

}  // namespace zav
