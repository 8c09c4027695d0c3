// Regularised incomplete beta function I_x(a, b) and the beta distribution
// in log scale.
//
// Method: the continued fraction for I_x(a, b) in y = (1 - x)/x on the
// better-conditioned tail (the one the mean and spread put x on the short
// side of), evaluated by its forward three-term recurrence with rescaling;
// a first parameter below 1 is raised by one through
// I_x(a, b) = I_x(a + 1, b) + x^a (1 - x)^b / (a B(a, b)) (A&S 26.5.16).
// For the direct ratio, when the fraction does not settle and both
// parameters are large, the cube-root normal approximation (A&S 26.5.21).
// Quantile: start from the approximations of Abramowitz and Stegun 26.2.22
// and 26.5.22 (as in G. W. Cran, K. J. Martin and G. E. Thomas, "Algorithm
// AS 109", Appl. Statist. 26, 1977), Newton (or Halley) steps on the ratio,
// and as fallback a secant search on the log-odds in c = -ln(-ln x).
#include "probability/beta_distribution.h"

#include <cmath>

#include "probability/distribution_engine.h"
#include "probability/log_gamma.h"
#include "probability/log_scale.h"
#include "probability/normal_distribution.h"

#include "probability/quadrature.h"

namespace zav {

namespace {

constexpr double kLargestShape = 2147483647.0;
constexpr double kLowerProbe = 2.225073858507202e-293;
constexpr double kUpperProbe = 0.999999999999889;
constexpr double kLargestDouble = 1.7976931348623157e308;
// The fraction's usual budget of terms, and the continuation that runs when it
// has not settled by then. The number of terms the fraction needs grows like
// the square root of the smaller parameter when x lies near the mean, so for
// hundreds of thousands of observations and more 399 terms are not enough.
constexpr int kFractionTerms = 399;
constexpr int kFractionTermsExtended = 400000;
// frexp gives exponents e with |b| in [2^(e-1), 2^e): e > 354 means |b| >=
// 2^354, e < -354 means |b| < 2^-355.
constexpr double kFractionRescaleHigh = 0x1p354;
constexpr double kFractionRescaleLow = 0x1p-355;

struct Oriented {
  double p, q, x;  // parameters and point of the oriented problem
  bool upper;      // the upper tail is computed directly
};

// Upper tail directly when x lies beyond the mean by more than about two
// spreads, or beyond (a + 3)/(a + b + 6).
bool orient_upper(double x, double a, double b) {
  const double s = a + b;
  // The test without the square root first: where it holds, the spread is
  // not needed.
  return x * s + 6.0 * x > a + 3.0 || x * s > 2.0 * std::sqrt(a * b / (s + 1.0)) + a;
}

Oriented orient(double x, double a, double b) {
  if (orient_upper(x, a, b)) return Oriented{b, a, 1.0 - x, true};
  return Oriented{a, b, x, false};
}

struct FractionResult {
  double value;
  int terms;      // iterations run before the stop test held (or the limit)
  bool settled;
};

// The continued fraction in y = (1 - x)/x for first parameter p (already
// raised when it was below 1) and second parameter q, by the forward
// recurrence; stops when two successive values agree to `tol` relative.
FractionResult beta_fraction(double p, double q, double x, double tol, int limit) {
  // For x below 1e-250 the terms p(p + 1)y would overflow; the fraction then
  // differs from its first value 1 by O(pq/y), far below a unit in the last
  // place. Below 1e-300 (down to the subnormal x of quantile probes) y itself
  // would overflow.
  if (x < 1e-300) return FractionResult{1.0, 1, true};
  const double y = (1.0 - x) / x;
  if (y > 1e250) return FractionResult{1.0, 1, true};
  double m = -p * (q - 1.0), t = p * (p + 1.0) * y, r = p + q, o = 2.0 * p * y, d = p - q,
         e = p + q;
  double b0 = 1.0, b = 1.0, a0 = 0.0, a = 1.0;
  double f = 1.0, f_prev = 0.0;
  for (int k = 1; k <= limit; ++k) {
    if (std::fabs(f - f_prev) < tol * f) return FractionResult{f, k, true};
    f_prev = f;
    const double alpha = m / t;
    const double v = t + o + 2.0 * y;
    const double beta = r / v;
    b0 = alpha * b0 + b;
    b = beta * b + b0;
    a0 = alpha * a0 + a;
    a = beta * a + a0;
    if (b != 0.0) {
      // Rescaled when b's binary exponent leaves [-354, 354]; the test on
      // |b| against 2^353 and 2^-355 says the same without splitting b.
      const double mag = std::fabs(b);
      if (mag >= kFractionRescaleHigh || mag < kFractionRescaleLow) {
        int ex;
        const double mant = std::frexp(b, &ex);
        if (ex > 354 || ex < -354) {
          b = mant;
          a = std::ldexp(a, -ex);
          b0 = std::ldexp(b0, -ex);
          a0 = std::ldexp(a0, -ex);
        }
      }
      f = a / b;
    } else {
      f = kLargestDouble;
    }
    d += 2.0;
    m += d;
    e += 2.0;
    r += e;
    o += 4.0 * y;
    t = v + o;
  }
  return FractionResult{f, limit, false};
}

// The fraction of its usual length, continued when it has not settled.
FractionResult beta_fraction_extended(double p, double q, double x, double tol) {
  FractionResult res = beta_fraction(p, q, x, tol, kFractionTerms);
  if (!res.settled) res = beta_fraction(p, q, x, tol, kFractionTermsExtended);
  return res;
}

// u of the tail = x' density u: F/p without raising, else the raised form
// with p0 the unraised first parameter and s = a + b.
double tail_factor(double fraction, double x, double p0, bool raised, double shape_sum) {
  if (!raised) return fraction / p0;
  return (1.0 - x + fraction * x * shape_sum / (p0 + 1.0)) / p0;
}

void compute_moments(BetaRequest* r) {
  const double a = r->shape_a, b = r->shape_b, s = a + b;
  r->mean = a / s;
  r->std_dev = std::sqrt(a * b / (s * s * (s + 1.0)));
  r->moments_done = 1;
}

}  // namespace

int check_beta_request(BetaRequest* r) {
  // Bits beyond the three steps ask for nothing: with none of the three set
  // the engine checks the shapes and returns without computing.
  if (r->flags == 0) r->flags = DIST_LOG_CDF;
  const double a = r->shape_a, b = r->shape_b;
  if (std::isnan(a) || std::isnan(b) || a <= 0.0 || b <= 0.0) return 1;
  if (r->flags & DIST_LOG_CDF) {
    const double x = r->x_value;
    if (std::isnan(x) || x < 0.0 || x > 1.0) return 1;
  }
  if (r->flags & DIST_QUANTILE) {
    const double p = r->probability;
    if (std::isnan(p) || p < 0.0 || p > 1.0) return 1;
  }
  return 0;
}

int eval_beta_dist(BetaRequest* r) {
  const int status = check_beta_request(r);
  if (status != 0) return status;
  if (r->flags & DIST_LOG_CDF) return compute_beta_log_cdf(r);
  if (r->flags & DIST_QUANTILE) return solve_beta_quantile(r);
  if (r->flags & DIST_LOG_DENSITY) return eval_beta_log_density(r);
  return 0;
}

int eval_beta_log_density(BetaRequest* r) {
  return compute_beta_log_density(r->x_value, r->shape_a, r->shape_b, &r->log_density);
}

int compute_beta_log_density(double x, double a, double b, double* result) {
  if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return 1;
  if (x < 0.0 || x > 1.0 || a <= 0.0 || b <= 0.0) return 1;
  if (x == 0.0) {
    *result = a == 1.0 ? std::log(b) : MISSING_RESULT;
  } else if (x == 1.0) {
    *result = b == 1.0 ? std::log(a) : MISSING_RESULT;
  } else {
    *result = (a - 1.0) * std::log(x) + (b - 1.0) * compute_log1p(-x) - compute_log_beta(a, b);
  }
  return 0;
}

int compute_beta_log_cdf(BetaRequest* r, BetaTails tails) {
  if (tails == BETA_BOTH_TAILS && !r->moments_done) compute_moments(r);
  r->tolerance = at_least(r->tolerance, SERIES_TOLERANCE_FLOOR);
  const double x = r->x_value, a = r->shape_a, b = r->shape_b;
  r->saved_x = x;
  r->saved_a = a;
  r->saved_b = b;
  r->first_minus_1 = a - 1.0;
  if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return 1;
  if (a > kLargestShape || b > kLargestShape) return 1;
  if (x < 0.0 || x > 1.0 || a <= 0.0 || b <= 0.0) return 1;
  if (x == 0.0) {
    if (a != 1.0) return 1;
    r->log_density = std::log(b);
    r->log_cdf = GUARDED_LOG_OF_ZERO;
    r->log_sf = 0.0;
    return 0;
  }
  if (x == 1.0) {
    if (b != 1.0) return 1;
    r->log_density = std::log(a);
    r->log_cdf = 0.0;
    r->log_sf = GUARDED_LOG_OF_ZERO;
    return 0;
  }
  return compute_beta_log_tails(r, tails);
}

int compute_beta_log_tails(BetaRequest* r, BetaTails tails) {
  const double x = r->saved_x, a = r->saved_a, b = r->saved_b;
  const double log_x = std::log(x), log_x_bar = compute_log1p(-x);
  r->complement = 1.0 - x;
  r->shape_sum = a + b;
  r->upper_tail = orient_upper(x, a, b) ? 1 : 0;
  const int fraction_status = eval_beta_fraction(r);
  // ln B(a, b) after the fraction, whose quotients would otherwise wait for
  // its own.
  r->log_density = (a - 1.0) * log_x + (b - 1.0) * log_x_bar - compute_log_beta(a, b);
  const bool upper = r->upper_tail != 0;
  const double xo = upper ? 1.0 - x : x;
  const double p0 = upper ? b : a;
  const double u = tail_factor(r->fraction_value, xo, p0, r->raised != 0, a + b);
  r->x_value = x;
  r->shape_a = a;
  r->shape_b = b;
  r->upper_tail = 0;
  r->raised = 0;
  // A fraction that did not settle, or settled on a meaningless value, gives
  // no tail: reported, so that the caller stores a missing value.
  if (fraction_status != 0 || !(u > 0.0)) return 1;
  // ln x' is the density's own ln x, or its ln(1 - x) where that is the
  // library log of 1 - x (|x| > 1/32): the same value, not formed again.
  const double log_xo = !upper ? log_x : (std::fabs(x) > LOG1P_SERIES_BOUND ? log_x_bar : std::log(xo));
  const double h = at_most(log_xo + std::log(u) + r->log_density, 0.0);
  r->fraction_value = h;
  if (tails == (upper ? BETA_UPPER_TAIL : BETA_LOWER_TAIL)) {
    (upper ? r->log_sf : r->log_cdf) = h;
    return 0;
  }
  store_log_tails(h, upper, &r->log_cdf, &r->log_sf, log_complement_guarded);
  return 0;
}

int eval_beta_fraction(BetaRequest* r) {
  const double x = r->saved_x, a = r->saved_a, b = r->saved_b;
  double p = a, q = b, xo = x;
  if (r->upper_tail) {
    p = b;
    q = a;
    xo = 1.0 - x;
  }
  if (p < 1.0) {
    r->first_minus_1 = p;
    r->raised = 1;
    p += 1.0;
  } else {
    r->raised = 0;
  }
  // The request's x, a and b serve as scratch for the oriented problem.
  r->x_value = xo;
  r->shape_a = p;
  r->shape_b = q;
  const FractionResult res = beta_fraction_extended(p, q, xo, r->tolerance);
  r->fraction_value = res.value;
  return res.settled ? 0 : 1;
}

int compute_betainc_ratio(double x, double a, double b, double* ratio, double* density) {
  auto bad = [&](int status) {
    *ratio = -1.0;
    *density = 0.0;
    return status;
  };
  if (std::isnan(x) || std::isnan(a) || std::isnan(b)) return bad(-1);
  // Shapes past the largest the routine takes: the outputs stay as the
  // caller left them. The other argument errors write -1 and 0.
  if (a > kLargestShape || b > kLargestShape) return 1;
  if (x < 0.0 || x > 1.0 || a <= 0.0 || b <= 0.0) return bad(-1);
  if (x == 0.0 || x == 1.0) {
    *ratio = x;
    *density = 0.0;
    return 0;
  }
  const double l = (a - 1.0) * std::log(x) + (b - 1.0) * compute_log1p(-x) - compute_log_beta(a, b);
  if (l < EXP_UNDERFLOW_CUTOFF) {
    *ratio = x > a / (a + b) ? 1.0 : 0.0;
    *density = 0.0;
    return 0;
  }
  const double dens = std::exp(l);
  const Oriented o = orient(x, a, b);
  const bool raised = o.p < 1.0;
  const FractionResult res =
      beta_fraction_extended(raised ? o.p + 1.0 : o.p, o.q, o.x, ENGINE_TOLERANCE_FLOOR);
  double value;
  const double u = res.settled ? tail_factor(res.value, o.x, o.p, raised, a + b) : 0.0;
  if (res.settled && u > 0.0) {
    const double tail = o.x * dens * u;
    value = o.upper ? 1.0 - tail : tail;
  } else if (std::fmin(a, b) > 100.0 && std::fmax(a, b) > 5000.0) {
    const double w = std::cbrt(b * x / (a * (1.0 - x)));
    const double z = (w * (1.0 - 1.0 / (9.0 * b)) - (1.0 - 1.0 / (9.0 * a))) /
                     std::sqrt(w * w / (9.0 * b) + 1.0 / (9.0 * a));
    value = compute_norm_cdf(z);
  } else {
    return bad(-1);
  }
  *ratio = std::fmax(std::fmin(value, 1.0), 0.0);
  *density = dens;
  return 0;
}

int solve_beta_quantile(BetaRequest* r) {
  const double p = r->probability;
  if (p == 0.0) {
    r->x_value = 0.0;
    return 0;
  }
  if (p == 1.0) {
    r->x_value = 1.0;
    return 0;
  }
  r->lower_probe = kLowerProbe;
  r->upper_probe = kUpperProbe;
  if (check_beta_quantile_bounds(r) != 0) return 1;
  r->quantile_start = start_beta_quantile(r);
  if (refine_beta_quantile(r) != 0) return search_beta_quantile(r);
  return 0;
}

int check_beta_quantile_bounds(BetaRequest* r) {
  const double log_p = std::log(r->probability);
  r->log_probability = log_p;
  r->mirrored = 0;
  r->x_value = r->lower_probe;
  if (compute_beta_log_cdf(r) != 0) return 1;
  if (r->log_cdf > log_p) return 2;
  r->mirrored = 0;
  r->x_value = r->upper_probe;
  if (compute_beta_log_cdf(r) != 0) return 1;
  if (r->log_cdf < log_p) return 3;
  return 0;
}

double start_beta_quantile(BetaRequest* r) {
  if (!r->moments_done) compute_moments(r);
  double p = r->probability, big_p = r->shape_a, big_q = r->shape_b;
  if (p > 0.5) {
    r->mirrored = 1;
    p = 1.0 - p;
    big_p = r->shape_b;
    big_q = r->shape_a;
  } else {
    r->mirrored = 0;
  }
  r->target_probability = p;
  r->oriented_a = big_p;
  r->oriented_b = big_q;
  double y = std::sqrt(-2.0 * std::log(p));
  y -= (0.27061 * y + 2.30753) / ((0.04481 * y + 0.99229) * y + 1.0);
  if (big_p > 1.0 && big_q > 1.0) {
    r->newton_mode = 1;
    const double lambda = (y * y - 3.0) / 6.0;
    const double g = 1.0 / (2.0 * big_p - 1.0);
    const double k = 1.0 / (2.0 * big_q - 1.0);
    const double hm = 2.0 / (g + k);
    const double w = y * std::sqrt(lambda + hm) / hm - (k - g) * (lambda + 0.8333 - 0.6666 / hm);
    // e^(2w) beyond the double range puts the start at 0 (refined from there).
    return 2.0 * w > 709.0 ? 0.0 : big_p / (big_p + big_q * std::exp(2.0 * w));
  }
  r->newton_mode = 0;
  const double s = big_p / (big_p + big_q) -
                   y * std::sqrt(big_p * big_q / ((1.0 + big_p + big_q) * (big_p + big_q)));
  return s >= 1e-9 ? s : std::pow(p, 1.0 / big_p);
}

int refine_beta_quantile(BetaRequest* r) {
  r->x_value = -1.0;
  const double target = r->target_probability;
  const double big_p = r->oriented_a, big_q = r->oriented_b;
  double x = r->quantile_start;
  for (int evaluation = 1; evaluation <= 30; ++evaluation) {
    double ratio, density;
    if (compute_betainc_ratio(x, big_p, big_q, &ratio, &density) != 0) return 1;
    double x_new;
    if (density >= 5.562684646268004e-305) {
      double denom = density;
      if (r->newton_mode) {
        denom += (target - ratio) * 0.5 * ((big_p - 1.0) / x - (big_q - 1.0) / (1.0 - x));
      }
      if (denom == 0.0) return 1;
      x_new = x - (ratio - target) / denom;
    } else {
      x_new = ratio > target ? 0.0 : 1.0;
    }
    if (x_new >= 1.0) x_new = (x + 1.0) / 2.0;
    if (x_new <= 0.0) x_new = x / 2.0;
    if (std::fabs(target - ratio) < 1e-7 * target) {
      if (evaluation == 30) return 1;
      r->x_value = r->mirrored ? 1.0 - x_new : x_new;
      return 0;
    }
    x = x_new;
  }
  return 1;
}

int probe_beta_quantile(BetaRequest* r, double c) {
  double x = -c > 709.0 ? 0.0 : std::exp(-std::exp(-c));
  if (x <= r->lower_probe) {
    x = r->lower_probe;
    r->probe_bound = 1;
  } else if (x >= r->upper_probe) {
    x = r->upper_probe;
    r->probe_bound = 2;
  } else {
    r->probe_bound = 0;
  }
  r->x_value = x;
  r->mirrored = 0;
  if (compute_beta_log_cdf(r) != 0) return 1;
  if (r->probe_bound == 1 && r->log_cdf > r->log_probability) return 2;
  if (r->probe_bound == 2 && r->log_cdf < r->log_probability) return 3;
  return 0;
}

int search_beta_quantile(BetaRequest* r) {
  const double a = r->shape_a, b = r->shape_b, p = r->probability;
  if (a < 1e-12 || b < 0.001 || p == 0.0 || p > QUANTILE_PROBABILITY_CAP) return 1;
  r->secant_tolerance = 1e-7;
  r->lower_probe = kLowerProbe;
  r->upper_probe = kUpperProbe;
  r->log_probability = std::log(p);
  const double target = std::log(p / (1.0 - p));
  const double log_p = r->log_probability;
  const double start = std::fmin(std::fmax(r->quantile_start, kLowerProbe), kUpperProbe);
  struct Point {
    double c, logit;
  };
  auto probe = [&](double c, Point* pt) {
    if (probe_beta_quantile(r, c) != 0) return false;
    pt->c = c;
    pt->logit = r->log_cdf - r->log_sf;
    return true;
  };
  Point last;
  if (!probe(-std::log(-std::log(start)), &last)) return 1;
  if (r->log_cdf == log_p) return 0;
  Point before = last;
  const bool downward = r->log_cdf > log_p;
  for (int probes = 0; probes < 30; ++probes) {
    before = last;
    if (!probe(last.c + (downward ? -1.0 : 1.0), &last)) return 1;
    if (downward ? r->log_cdf <= log_p : r->log_cdf >= log_p) break;
  }
  // A probe clamped to an end of the probe range is not a quantile: two of
  // them in a row look flat or settled without being either, so both stop
  // tests accept only an unclamped probe.
  for (int step = 0; step < 30; ++step) {
    const double rise = last.logit - before.logit;
    if (std::fabs(rise) < r->tolerance * std::fabs(target)) return r->probe_bound == 0 ? 0 : 1;
    const double c_next = before.c + (last.c - before.c) * (target - before.logit) / rise;
    Point next;
    if (!probe(c_next, &next)) return 1;
    if (std::fabs(last.c - c_next) < r->secant_tolerance * std::fabs(c_next)) {
      return r->probe_bound == 0 ? 0 : 1;
    }
    before = last;
    last = next;
  }
  return 1;
}

int beta_integrand(double t, void* request, double* value) {
  BetaRequest* r = static_cast<BetaRequest*>(request);
  QuadratureControl* q = r->active_quadrature;
  double lambda = r->second_minus_1 * std::log(t) - r->integrand_shape_sum * compute_log1p(t) -
                  r->log_beta_oriented;
  if (q->log_scaling) {
    if (lambda > q->running_exponent) {
      if (!(std::fabs(lambda) <= 2147483647.0)) return 1;  // beyond the exponent's range
      q->running_exponent = static_cast<int32_t>(lambda);
    }
    lambda -= q->running_exponent;
  }
  *value = std::exp(lambda);
  return 0;
}

int integrate_beta_log_cdf(BetaRequest* r) {
  const double x = r->saved_x, a = r->saved_a, b = r->saved_b;
  const bool upper = x < a / (a + b);
  const double p = upper ? b : a, q = upper ? a : b, xo = upper ? 1.0 - x : x;
  r->second_minus_1 = q - 1.0;
  r->integrand_shape_sum = p + q;
  r->log_beta_oriented = compute_log_beta(p, q);
  QuadratureControl c = make_log_scaled_quadrature(QUADRATURE_HALF_LINE, 1e-13, 10, beta_integrand, r);
  c.strict_tails = 0;  // a degenerate abscissa ends no beta integration
  c.range_lower = (1.0 - xo) / xo;
  c.initial_step = 1.0;
  c.start = 1.1 * xo;
  r->active_quadrature = &c;
  double result;
  const int failed = integrate_quadrature(&c, &result);
  r->active_quadrature = nullptr;
  if (failed != 0 || !(result > 0.0)) return 1;
  const double h = std::fmin(std::log(result) + c.running_exponent, 0.0);
  store_log_tails(h, upper, &r->log_cdf, &r->log_sf, log_complement_guarded);
  return 0;
}

}  // namespace zav
