// The shared t p-value rule and the quantile calls of the analyses, each on
// a caller-owned, zero-filled request block of the probability library, with
// the recent quantile answers kept for the calls that repeat them.
#include "procedure/probability_rules.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "probability/chi_square_distribution.h"
#include "probability/f_distribution.h"
#include "probability/t_distribution.h"
#include "probability/unbiased_chi_square.h"
#include "procedure/borva_state.h"
#include "procedure/numeric_rules.h"
#include "procedure/step_support.h"
#include "zav/recent_values.h"

namespace zav {

namespace {

constexpr double TINY_T = 1e-17;

// The recent answers of one quantile function of two arguments: every
// analysis of a BY group with the same counts asks for the same t and
// chi-square points, and the engines are pure functions of their
// arguments, so an answer kept for arguments equal bit for bit is the
// answer the engine would give again (a failure included). A miss replaces
// the oldest of the 8 kept. One memo per thread, since steps may run on
// several threads at once.
template <int Values>
struct QuantileAnswer {
  uint64_t a = 0, b = 0;  // the arguments' bits
  bool ok = false;
  double values[Values] = {};
};
template <int Values>
using QuantileMemo = RecentValues<QuantileAnswer<Values>, 8>;

// Answers from the memo, or from `compute(values)` (true when it succeeded),
// which is then kept (a failure with zero values).
template <int Values, class Compute>
bool remembered(QuantileMemo<Values>& memo, double a, double b, double (&values)[Values], Compute compute) {
  const uint64_t ka = std::bit_cast<uint64_t>(a), kb = std::bit_cast<uint64_t>(b);
  const QuantileAnswer<Values>& answer = memo.find_or_make(
      [&](const QuantileAnswer<Values>& kept) { return kept.a == ka && kept.b == kb; },
      [&](QuantileAnswer<Values>& made) {
        made.a = ka;
        made.b = kb;
        made.ok = compute(made.values);
        if (!made.ok)
          for (double& v : made.values) v = 0.0;
      });
  for (int v = 0; v < Values; ++v) values[v] = answer.values[v];
  return answer.ok;
}

thread_local QuantileMemo<1> t_quantiles;
thread_local QuantileMemo<1> chisq_quantiles;
thread_local QuantileMemo<2> umpu_points;

}  // namespace

void set_infinite_t(double numerator, double df, int32_t sides, double* t, double* p) {
  *t = numerator > 0.0 ? MISSING_PLUS_INFINITY : MISSING_MINUS_INFINITY;
  *p = t_probability(numerator > 0.0 ? LARGEST_DOUBLE : -LARGEST_DOUBLE, df, sides);
}

double t_probability(double t, double df, int32_t sides) {
  if (t > SQUARE_BOUND) return sides == SIDES_LOWER ? 1.0 : 0.0;
  if (t < -SQUARE_BOUND) return sides == SIDES_UPPER ? 1.0 : 0.0;
  // The t density never exceeds 1/sqrt(2 pi), so below this |t| a tail
  // differs from 1/2 by less than half an ulp: one-sided p is 0.5 and the
  // two-sided p is 1 to double precision (and t squared would leave the
  // normal range).
  if (std::fabs(t) < TINY_T) return sides == SIDES_TWO ? 1.0 : 0.5;
  if (sides == SIDES_TWO) {
    FDistRequest request{};
    request.x_value = t * t;
    request.df1 = 1.0;
    request.df2 = df;
    request.flags = DIST_LOG_CDF;
    if (eval_f_dist(&request) != 0) return standard_missing();
    return std::exp(request.log_sf);
  }
  TDistRequest request{};
  request.x_value = t;
  request.df = df;
  request.flags = DIST_LOG_CDF;
  if (eval_t_dist(&request) != 0) return standard_missing();
  return std::exp(sides == SIDES_LOWER ? request.log_cdf : request.log_sf);
}

namespace {

// A central quantile from the engine of its distribution (a t or a
// chi-square request), remembered as the others.
template <class Request>
bool engine_quantile(QuantileMemo<1>& memo, int (*eval)(Request*), double df, double probability,
                     double* quantile) {
  double x[1];
  const bool ok = remembered(memo, df, probability, x, [&](double (&out)[1]) {
    Request request{};
    request.df = df;
    request.probability = probability;
    request.flags = DIST_QUANTILE;
    if (eval(&request) != 0) return false;
    out[0] = request.x_value;
    return true;
  });
  if (ok) *quantile = x[0];
  return ok;
}

}  // namespace

bool t_quantile(double df, double probability, double* quantile) {
  return engine_quantile(t_quantiles, eval_t_dist, df, probability, quantile);
}

bool chisq_quantile(double df, double probability, double* quantile) {
  return engine_quantile(chisq_quantiles, eval_chisq_dist, df, probability, quantile);
}

bool umpu_chisq_points(double alpha, double df, double* c1, double* c2) {
  // The unbiased points' own search reaches further than the distribution
  // functions, but past their range the step notes every limit of the
  // analysis as missing: these are left missing with the equal-tailed ones.
  if (!(df <= LARGEST_DF)) return false;
  double points[2];
  const bool ok = remembered(umpu_points, alpha, df, points, [&](double (&out)[2]) {
    return zav::find_umpu_chisq_points(alpha, df, &out[0], &out[1]) == 0;
  });
  if (ok) {
    *c1 = points[0];
    *c2 = points[1];
  }
  return ok;
}

bool f_upper_tail(double x, double df1, double df2, double* tail) {
  FDistRequest request{};
  request.x_value = x;
  request.df1 = df1;
  request.df2 = df2;
  request.flags = DIST_LOG_CDF;
  if (eval_f_dist(&request) != 0) return false;
  *tail = std::exp(request.log_sf);
  return true;
}

}  // namespace zav
