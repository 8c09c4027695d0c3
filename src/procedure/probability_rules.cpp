// The shared t p-value rule and the quantile calls of the analyses, each on
// a caller-owned, zero-filled request block of the probability library.
#include "procedure/probability_rules.h"

#include <cmath>

#include "probability/chi_square_distribution.h"
#include "probability/f_distribution.h"
#include "probability/t_distribution.h"
#include "probability/unbiased_chi_square.h"
#include "procedure/borva_state.h"
#include "procedure/numeric_rules.h"
#include "procedure/step_support.h"

using namespace zav;

namespace {

constexpr double TINY_T = 1e-17;

}  // namespace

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

bool t_quantile(double df, double probability, double* quantile) {
  TDistRequest request{};
  request.df = df;
  request.probability = probability;
  request.flags = DIST_QUANTILE;
  if (eval_t_dist(&request) != 0) return false;
  *quantile = request.x_value;
  return true;
}

bool chisq_quantile(double df, double probability, double* quantile) {
  ChiSquareRequest request{};
  request.df = df;
  request.probability = probability;
  request.flags = DIST_QUANTILE;
  if (eval_chisq_dist(&request) != 0) return false;
  *quantile = request.x_value;
  return true;
}

bool umpu_chisq_points(double alpha, double df, double* c1, double* c2) {
  return ::find_umpu_chisq_points(alpha, df, c1, c2) == 0;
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

