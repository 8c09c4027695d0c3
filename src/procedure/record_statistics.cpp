// Derived statistics and confidence limits of an accumulator record: mean,
// corrected sum of squares, standard deviation and error, lognormal CVs, the
// t limits of the mean, and the chi-square limits (equal-tailed and
// uniformly most powerful unbiased) of the standard deviation and the CV.
#include "procedure/record_statistics.h"

#include <cmath>

#include "procedure/borva_state.h"
#include "procedure/numeric_rules.h"
#include "procedure/probability_rules.h"
#include "procedure/step_support.h"

namespace zav {

namespace {

// Indices of the crossover half treatment records, which carry the CV of
// four times the variance as well.
bool has_four_variance_cv(int32_t index) { return index == ACC_SEQ1_TRT_HALF || index == ACC_SEQ2_TRT_HALF; }

// sqrt(exp(v) - 1), false when v would overflow exp.
bool cv_from_variance(double v, double* cv) {
  if (v > EXP_ARGUMENT_LIMIT) return false;
  *cv = std::sqrt(std::expm1(v));
  return true;
}

// ss / x for x > 0, false when the quotient would overflow.
bool variance_ratio(double ss, double x, double* ratio) {
  if (x < 1.0 && ss > LARGEST_DOUBLE * x) return false;
  *ratio = ss / x;
  return true;
}

// One end of the standard deviation and CV limits from the chi-square point
// x: fills *sd, *cv and *cv4 (the last two only for lognormal, *cv4 only for
// the half treatment records). `lower` says which end, which decides what a
// point not above 0 gives. Returns 0 or READ_OVERFLOW.
int32_t sd_limit_from_point(double ss, double x, bool lower, bool lognormal, bool four_variance,
                            double* sd, double* cv, double* cv4) {
  if (!(x > 0.0)) {
    *sd = lower ? 0.0 : MISSING_PLUS_INFINITY;
    if (lognormal) *cv = lower ? 0.0 : MISSING_PLUS_INFINITY;
    return 0;
  }
  double v;
  if (!variance_ratio(ss, x, &v)) return READ_OVERFLOW;
  *sd = std::sqrt(v);
  if (lognormal) {
    if (!cv_from_variance(v, cv)) return READ_OVERFLOW;
    if (four_variance) {
      if (v > EXP_ARGUMENT_LIMIT / 4.0) return READ_OVERFLOW;
      *cv4 = std::sqrt(std::expm1(4.0 * v));
    }
  }
  return 0;
}

// Limits of the mean of a record whose mean and standard error are set.
int32_t mean_limits(const BorvaState* state, AnalysisAccumulator* r, int32_t rule) {
  const bool lognormal = state->lognormal != 0;
  const double probability = rule == LIMITS_TWO_SIDED ? 1.0 - state->alpha / 2.0 : 1.0 - state->alpha;
  double q;
  if (!t_quantile(r->n - 1.0, probability, &q)) {
    r->mean_lcl = r->mean_ucl = standard_missing();
    if (lognormal) r->geomean_lcl = r->geomean_ucl = standard_missing();
    return 0;
  }
  if (q > 1.0 && r->std_err > (LARGEST_DOUBLE - std::fabs(r->mean)) / q) return READ_OVERFLOW;
  const double half_width = q * r->std_err;
  r->mean_lcl = rule == LIMITS_UPPER_ONLY ? MISSING_MINUS_INFINITY : r->mean - half_width;
  r->mean_ucl = rule == LIMITS_LOWER_ONLY ? MISSING_PLUS_INFINITY : r->mean + half_width;
  if (lognormal) {
    if (rule == LIMITS_UPPER_ONLY) {
      r->geomean_lcl = 0.0;
    } else {
      if (r->mean_lcl > EXP_ARGUMENT_LIMIT) return READ_OVERFLOW;
      r->geomean_lcl = std::exp(r->mean_lcl);
    }
    if (rule == LIMITS_LOWER_ONLY) {
      r->geomean_ucl = MISSING_PLUS_INFINITY;
    } else {
      if (r->mean_ucl > EXP_ARGUMENT_LIMIT) return READ_OVERFLOW;
      r->geomean_ucl = std::exp(r->mean_ucl);
    }
  }
  return 0;
}

// Equal-tailed and UMPU limits of the standard deviation and the CV of a
// record with positive variance s2.
int32_t dispersion_limits(const BorvaState* state, AnalysisAccumulator* r, int32_t index, double s2) {
  const bool lognormal = state->lognormal != 0;
  const bool four = has_four_variance_cv(index);
  const double df = r->n - 1.0;
  const double ss = s2 * df;
  double x;
  int32_t code = 0;
  if (chisq_quantile(df, 1.0 - state->alpha / 2.0, &x)) {
    code = sd_limit_from_point(ss, x, true, lognormal, four, &r->std_dev_lcl, &r->cv_lcl, &r->cv_4var_lcl);
    if (code != 0) return code;
  }
  if (chisq_quantile(df, state->alpha / 2.0, &x)) {
    code = sd_limit_from_point(ss, x, false, lognormal, four, &r->std_dev_ucl, &r->cv_ucl, &r->cv_4var_ucl);
    if (code != 0) return code;
  }
  if (r->n > 3.0) {
    double c1, c2;
    if (umpu_chisq_points(state->alpha, df, &c1, &c2)) {
      code = sd_limit_from_point(ss, c2, true, lognormal, four, &r->std_dev_umpu_lcl, &r->cv_umpu_lcl,
                                 &r->cv_4var_umpu_lcl);
      if (code != 0) return code;
      code = sd_limit_from_point(ss, c1, false, lognormal, four, &r->std_dev_umpu_ucl, &r->cv_umpu_ucl,
                                 &r->cv_4var_umpu_ucl);
      if (code != 0) return code;
    }
  } else {
    r->std_dev_umpu_lcl = r->std_dev_lcl;
    r->std_dev_umpu_ucl = r->std_dev_ucl;
    if (lognormal) {
      r->cv_umpu_lcl = r->cv_lcl;
      r->cv_umpu_ucl = r->cv_ucl;
    }
  }
  return 0;
}

}  // namespace

int32_t limit_rule_for(const BorvaState* state, int32_t index) {
  bool follows_sides;
  if (state->analysis_kind == KIND_CROSSOVER) {
    follows_sides = index == ACC_AB_DIFF;
  } else {
    follows_sides = !state->tost && state->analysis_kind != KIND_TWO_SAMPLE;
  }
  if (!follows_sides) return LIMITS_TWO_SIDED;
  if (state->sides == SIDES_UPPER) return LIMITS_LOWER_ONLY;
  if (state->sides == SIDES_LOWER) return LIMITS_UPPER_ONLY;
  return LIMITS_TWO_SIDED;
}

int32_t derive_record_statistics(const BorvaState* state, AnalysisAccumulator* r, int32_t index,
                                 int32_t limit_rule) {
  if (!(r->n > 0.0)) {
    r->minimum = r->maximum = NOT_COMPUTED;
    return 0;
  }
  const bool lognormal = state->lognormal != 0;
  // The weighted mean deviation lies within the extremes of the deviations,
  // and (sum_dev / sum_weights) * sum_dev never exceeds sum_sq_dev, so
  // neither form can overflow where sum_dev squared could.
  const double mean_dev = r->sum_dev / r->sum_weights;
  r->mean = mean_dev + r->shift;
  if (lognormal) {
    if (r->mean > EXP_ARGUMENT_LIMIT) return READ_OVERFLOW;
    r->geometric_mean = std::exp(r->mean);
  }
  double css = r->sum_sq_dev - mean_dev * r->sum_dev;
  if (css < 0.0) css = 0.0;
  r->css = css;
  // Squares below the normal range keep only part of their digits (or none):
  // values that differ need a sum of squared deviations the doubles can
  // still carry.
  if (r->maximum > r->minimum && r->sum_sq_dev < SMALLEST_NORMAL) return READ_UNDERFLOW;
  if (!(r->n > 1.0)) return 0;

  const double s2 = css / (r->n - 1.0);
  r->std_dev = std::sqrt(s2);
  if (lognormal) {
    if (!cv_from_variance(s2, &r->cv)) return READ_OVERFLOW;
    if (has_four_variance_cv(index)) {
      if (s2 > EXP_ARGUMENT_LIMIT / 4.0) return READ_OVERFLOW;
      r->cv_4var = std::sqrt(std::expm1(4.0 * s2));
    }
  }
  // Weights far below 1 could carry s2 / sum_weights past the largest double.
  if (r->sum_weights < 1.0 && s2 > LARGEST_DOUBLE * r->sum_weights) return READ_OVERFLOW;
  r->std_err = std::sqrt(s2 / r->sum_weights);
  if (state->ratio_forms) return 0;

  int32_t code = mean_limits(state, r, limit_rule);
  if (code != 0) return code;
  if (s2 > 0.0) code = dispersion_limits(state, r, index, s2);
  return code;
}

}  // namespace zav
