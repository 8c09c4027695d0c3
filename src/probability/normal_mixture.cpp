// Finite normal mixtures: validation of the components, the distribution
// function, survival function and density in log scale, and the quantile.
//
// The log probabilities of the components are combined by log-add-exp; the
// quantile is found by Newton steps on the log CDF (or log survival) beyond
// the outermost means, and between two means by Newton iterations on the
// cubic Hermite interpolant of the log CDF through the bracket ends
// (F. N. Fritsch and R. E. Carlson, "Monotone piecewise cubic
// interpolation", SIAM J. Numer. Anal. 17, 1980, for the Hermite form).
#include "probability/normal_mixture.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "probability/distribution_request.h"
#include "probability/log_scale.h"
#include "probability/math_constants.h"
#include "probability/normal_distribution.h"

namespace zav {

namespace {

constexpr double kLogOfZeroHere = -9007199254740992.0;  // -2^53
constexpr double kSmallestSigma = 1.053671212772351e-8;

// Folds one component's log value into the running log sum.
double fold(double running, double value) { return compute_log_add_exp(running, value); }

// Evaluates the mixture at x into the request; false on a Mills-ratio failure.
bool evaluate_at(NormalMixtureRequest* r, double x) {
  r->x_value = x;
  return compute_mixture_log_cdf(r) == 0;
}

// Cubic Hermite interpolant of the log CDF on [b, c]: w^2 (H(x) - target)
// and its derivative.
struct Hermite {
  double b, c, hb, hc, e, d, w, g;
  double value(double x, double target) const {
    const double s = x - b;
    return w * w * (hb - target) + d * s * s * s / 3.0 + g * (s * s * s / 3.0 - w * s * s / 2.0) +
           e * ((s - w) * (s - w) * (s - w) + w * w * w) / 3.0;
  }
  double slope(double x) const {
    return d * (x - b) * (x - b) + g * (x - b) * (x - c) + e * (x - c) * (x - c);
  }
};

}  // namespace

int eval_normal_mixture(NormalMixtureRequest* r) {
  if ((r->validated & 1u) == 0) {
    const int status = check_normal_mixture(r);
    if (status != 0) return status;
  }
  if (r->mode & MIXTURE_QUANTILE_MODE) return solve_mixture_quantile(r);
  return compute_mixture_log_cdf(r);
}

int check_normal_mixture(NormalMixtureRequest* r) {
  const int32_t n = r->component_count;
  if (n < 0) return 10 * n;
  if (n == 0) return -1;  // no components: rejected before any array is read
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double w = r->component_weights[i];
    if (std::isnan(w) || !(w > 0.0) || w > 1.0) return n + i;
    sum += w;
    if (sum > 1.000000000000001) return 10 * n;
    const double sd = r->component_std_devs[i];
    if (std::isnan(sd) || !(sd >= 0.0)) return 2 * n + i;
  }
  if (sum < 0.9999999999999989) return 10 * n;
  if (r->mode & MIXTURE_QUANTILE_MODE) sort_mixture_components(r);
  r->validated |= 1u;
  return 0;
}

int sort_mixture_components(NormalMixtureRequest* r) {
  const int32_t n = r->component_count;
  double* mean = r->component_means;
  double* sd = r->component_std_devs;
  double* weight = r->component_weights;
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    for (int32_t i = gap; i < n; ++i) {
      for (int32_t j = i; j >= gap && mean[j - gap] >= mean[j]; j -= gap) {
        std::swap(mean[j], mean[j - gap]);
        std::swap(sd[j], sd[j - gap]);
        std::swap(weight[j], weight[j - gap]);
      }
    }
  }
  return 0;
}

int compute_mixture_log_cdf(NormalMixtureRequest* r) {
  double log_cdf = kLogOfZeroHere, log_sf = kLogOfZeroHere, log_density = kLogOfZeroHere;
  const double x = r->x_value;
  for (int32_t i = 0; i < r->component_count; ++i) {
    const double sigma = std::fmax(r->component_std_devs[i], kSmallestSigma);
    const double z = (x - r->component_means[i]) / sigma;
    double lc, ls, ld;
    if (compute_norm_log_tails(z, &lc, &ls, &ld) != 0) {
      r->log_cdf = r->log_sf = r->log_density = MISSING_RESULT;
      return 1;
    }
    const double log_weight = std::log(r->component_weights[i]);
    log_cdf = std::fmin(fold(log_cdf, lc + log_weight), 0.0);
    log_sf = std::fmin(fold(log_sf, ls + log_weight), 0.0);
    log_density = fold(log_density, -z * z / 2.0 - kLogSqrtTwoPi + log_weight - std::log(sigma));
  }
  r->log_cdf = log_cdf;
  r->log_sf = log_sf;
  r->log_density = log_density;
  return 0;
}

int next_mixture_quantile_point(NormalMixtureRequest* r, MixtureSearchWork* w, double* next_x) {
  const double target = r->target;
  if (r->region == 1) {
    const double x = w->point + std::exp(w->point_value - w->point_log_density) * (target - w->point_value);
    *next_x = std::fmin(x, w->right);
    return 0;
  }
  if (r->region == 3) {
    const double x = w->point - std::exp(w->point_value - w->point_log_density) * (target - w->point_value);
    *next_x = std::fmax(x, w->left);
    return 0;
  }
  Hermite h;
  h.b = w->left;
  h.c = w->right;
  h.hb = w->left_value;
  h.hc = w->right_value;
  h.e = w->left_slope;
  h.d = w->right_slope;
  h.w = h.c - h.b;
  h.g = 6.0 * (h.hb - h.hc) / h.w + 2.0 * (h.d + h.e);
  const double delta = h.g * h.g - 4.0 * h.d * h.e;
  double x = h.b;
  if (delta > 0.0 && h.d != 0.0) {
    const double root = std::sqrt(delta);
    double critical[2];
    for (int k = 0; k < 2; ++k) {
      const double s = (-h.g + (k == 0 ? root : -root)) / (2.0 * h.d);
      critical[k] = s == 1.0 ? HUGE_VAL : (h.b - h.c * s) / (1.0 - s);
    }
    const double smaller = std::fmin(critical[0], critical[1]);
    const bool below = std::isfinite(smaller) && h.value(smaller, target) > 0.0;
    x = below ? h.b : h.c;
  }
  bool restarted = false;
  for (int step = 0; step < 30; ++step) {
    const double slope = h.slope(x);
    if (slope == 0.0) break;
    const double change = h.value(x, target) / slope;
    x -= change;
    if (x < h.b || x > h.c) {
      if (restarted) return 1;
      restarted = true;
      x = x < h.b ? h.c : h.b;  // once more from the other end
      step = -1;
      continue;
    }
    if (std::fabs(change) < 1e-7 * std::fmax(std::fabs(x), 0.001)) break;
  }
  *next_x = std::fmin(std::fmax(x, h.b), h.c);
  return 0;
}

int solve_mixture_quantile(NormalMixtureRequest* r) {
  const double p = r->probability;
  // The quantile exists only inside (0, 1); ln 0 would raise a division by zero.
  if (std::isnan(p) || !(p > 0.0 && p < 1.0)) return 1;
  const double log_p = std::log(p), log_q = compute_log1p(-p);
  const int32_t n = r->component_count;
  int32_t first = n;
  for (int32_t i = 0; i < n; ++i) {
    if (!evaluate_at(r, r->component_means[i])) return 1;
    if (r->log_cdf > log_p) {
      first = i;
      break;
    }
  }
  MixtureSearchWork w{};
  const double* mean = r->component_means;
  const double* sd = r->component_std_devs;
  auto ends_from_point = [&](double x, bool right) {
    const double slope = std::exp(r->log_density - r->log_cdf);
    if (right) {
      w.right = x, w.right_value = r->log_cdf, w.right_slope = slope;
    } else {
      w.left = x, w.left_value = r->log_cdf, w.left_slope = slope;
    }
  };
  double x;
  if (first == 0 || first == n) {
    r->region = first == 0 ? 1 : 3;
    r->target = first == 0 ? log_p : log_q;
    const int32_t k = first == 0 ? 0 : n - 1;
    w.right = mean[0];
    w.left = mean[n - 1];
    x = mean[k] + sd[k] * compute_norm_quantile(p);
    if (!evaluate_at(r, x)) return 1;
    w.point = x;
    w.point_value = r->region == 1 ? r->log_cdf : r->log_sf;
    w.point_log_density = r->log_density;
  } else {
    r->region = 2;
    r->target = log_p;
    ends_from_point(mean[first], true);
    if (!evaluate_at(r, mean[first - 1])) return 1;
    ends_from_point(mean[first - 1], false);
    for (double probe : {mean[first - 1] + 5.0 * sd[first - 1], mean[first] - 5.0 * sd[first]}) {
      if (!(probe > w.left && probe < w.right)) continue;
      if (!evaluate_at(r, probe)) return 1;
      ends_from_point(probe, r->log_cdf > log_p);
    }
    x = w.left;
  }
  for (int iteration = 0; iteration < 40; ++iteration) {
    double next;
    if (next_mixture_quantile_point(r, &w, &next) != 0) return 1;
    if (!evaluate_at(r, next)) return 1;
    const double value = r->region == 3 ? r->log_sf : r->log_cdf;
    const bool settled = std::fabs(value - r->target) < 1e-5 && std::fabs(next - x) < 1e-5;
    x = next;
    if (settled) {
      r->x_value = x;
      return 0;
    }
    if (r->region == 2) {
      ends_from_point(x, r->log_cdf > r->target);
    } else {
      w.point = x;
      w.point_value = value;
      w.point_log_density = r->log_density;
    }
  }
  r->x_value = x;
  return 1;
}

}  // namespace zav
