// Derived statistics and confidence limits of an accumulator record: mean,
// corrected sum of squares, standard deviation and error, lognormal CVs, the
// t limits of the mean, and the chi-square limits (equal-tailed and
// uniformly most powerful unbiased) of the standard deviation and the CV.
#include "procedure/record_statistics.h"

#include <cmath>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "procedure/borva_state.h"
#include "procedure/numeric_rules.h"
#include "procedure/probability_rules.h"
#include "procedure/read_observations.h"
#include "procedure/step_support.h"
#include "zav/verify.h"

namespace zav {

namespace {

// The results of each analysis of the current BY group shown missing as too
// large, and the analysis marks are for (one set per thread, since steps may
// run on several threads at once).
thread_local std::vector<uint32_t> too_large;
thread_local int32_t too_large_analysis = -1;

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

// A result too large to compute: missing, and marked for the note when the
// tables show it (`shown`).
void too_large_result(double* value, uint32_t kind, bool shown = true) {
  *value = standard_missing();
  if (shown) mark_too_large(kind);
}

// One end of the standard deviation and CV limits from the chi-square point
// x: fills *sd, *cv and *cv4 (the last two only for lognormal, *cv4 only for
// the half treatment records). `lower` says which end, which decides what a
// point not above 0 gives. A limit too large to compute is missing, marked
// when `shown`.
void sd_limit_from_point(double ss, double x, bool lower, bool lognormal, bool four_variance, bool shown,
                         double* sd, double* cv, double* cv4) {
  if (!(x > 0.0)) {
    *sd = lower ? 0.0 : MISSING_PLUS_INFINITY;
    if (lognormal) *cv = lower ? 0.0 : MISSING_PLUS_INFINITY;
    return;
  }
  double v;
  if (!variance_ratio(ss, x, &v)) {
    too_large_result(sd, TOO_LARGE_SPREAD_LIMITS, shown);
    if (lognormal) *cv = standard_missing();
    if (lognormal && four_variance) *cv4 = standard_missing();
    return;
  }
  *sd = std::sqrt(v);
  if (!lognormal) return;
  if (!cv_from_variance(v, cv)) too_large_result(cv, TOO_LARGE_SPREAD_LIMITS, shown);
  if (four_variance) {
    if (v > EXP_ARGUMENT_LIMIT / 4.0) too_large_result(cv4, TOO_LARGE_SPREAD_LIMITS, shown);
    else *cv4 = std::sqrt(std::expm1(4.0 * v));
  }
}

// Limits of the mean of a record whose mean and standard error are set; an
// end past the largest double (or a geometric limit past it) is missing.
void mean_limits(const BorvaState* state, AnalysisAccumulator* r, int32_t rule) {
  ZAV_ASSERT(r->n > 1.0);  // the t quantile of n - 1 degrees of freedom
  const bool lognormal = state->lognormal != 0;
  const double probability = rule == LIMITS_TWO_SIDED ? 1.0 - state->alpha / 2.0 : 1.0 - state->alpha;
  double q;
  if (!t_quantile(r->n - 1.0, probability, &q)) {
    r->mean_lcl = r->mean_ucl = standard_missing();
    if (lognormal) r->geomean_lcl = r->geomean_ucl = standard_missing();
    return;
  }
  mean_limit_ends(r->mean, r->std_err, q, rule, &r->mean_lcl, &r->mean_ucl);
  if (!lognormal) return;
  const uint32_t kind = TOO_LARGE_MEAN_LIMITS;
  if (rule == LIMITS_UPPER_ONLY) {
    r->geomean_lcl = 0.0;
  } else if (is_missing_input(r->mean_lcl)) {
    r->geomean_lcl = standard_missing();
  } else if (r->mean_lcl > EXP_ARGUMENT_LIMIT) {
    too_large_result(&r->geomean_lcl, kind);
  } else {
    r->geomean_lcl = std::exp(r->mean_lcl);
  }
  if (rule == LIMITS_LOWER_ONLY) {
    r->geomean_ucl = MISSING_PLUS_INFINITY;
  } else if (is_missing_input(r->mean_ucl)) {
    r->geomean_ucl = standard_missing();
  } else if (r->mean_ucl > EXP_ARGUMENT_LIMIT) {
    too_large_result(&r->geomean_ucl, kind);
  } else {
    r->geomean_ucl = std::exp(r->mean_ucl);
  }
}

// Equal-tailed and UMPU limits of the standard deviation and the CV of a
// record with positive variance s2. Limits too large are missing, and
// noted when the tables show them (CI=EQUAL, CI=UMPU).
void dispersion_limits(const BorvaState* state, AnalysisAccumulator* r, int32_t index, double s2) {
  const bool lognormal = state->lognormal != 0;
  const bool four = has_four_variance_cv(index);
  const bool equal_shown = state->ci_equal_tailed != 0, umpu_shown = state->ci_umpu != 0;
  // The chi-square quantiles need a positive df, the limits a positive variance.
  ZAV_ASSERT(r->n > 1.0 && s2 > 0.0);
  const double df = r->n - 1.0;
  const double ss = s2 * df;
  double x;
  if (chisq_quantile(df, 1.0 - state->alpha / 2.0, &x))
    sd_limit_from_point(ss, x, true, lognormal, four, equal_shown, &r->std_dev_lcl, &r->cv_lcl, &r->cv_4var_lcl);
  if (chisq_quantile(df, state->alpha / 2.0, &x))
    sd_limit_from_point(ss, x, false, lognormal, four, equal_shown, &r->std_dev_ucl, &r->cv_ucl, &r->cv_4var_ucl);
  if (r->n > 3.0) {
    double c1, c2;
    if (umpu_chisq_points(state->alpha, df, &c1, &c2)) {
      sd_limit_from_point(ss, c2, true, lognormal, four, umpu_shown, &r->std_dev_umpu_lcl, &r->cv_umpu_lcl,
                          &r->cv_4var_umpu_lcl);
      sd_limit_from_point(ss, c1, false, lognormal, four, umpu_shown, &r->std_dev_umpu_ucl, &r->cv_umpu_ucl,
                          &r->cv_4var_umpu_ucl);
    }
  } else {
    r->std_dev_umpu_lcl = r->std_dev_lcl;
    r->std_dev_umpu_ucl = r->std_dev_ucl;
    if (lognormal) {
      r->cv_umpu_lcl = r->cv_lcl;
      r->cv_umpu_ucl = r->cv_ucl;
    }
  }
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
  // Every value added to a record added its frequency (at least 1) to n
  // and frequency x weight (above 0) to the sum of weights; a value whose
  // sums would overflow ended the read before the statistics. So a record
  // with a count has weight to divide by.
  ZAV_ASSERT(r->sum_weights > 0.0);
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
    if (!cv_from_variance(s2, &r->cv)) too_large_result(&r->cv, TOO_LARGE_CV);
    if (has_four_variance_cv(index)) {
      if (s2 > EXP_ARGUMENT_LIMIT / 4.0) too_large_result(&r->cv_4var, TOO_LARGE_CV);
      else r->cv_4var = std::sqrt(std::expm1(4.0 * s2));
    }
  }
  // Weights far below 1 could carry s2 / sum_weights past the largest
  // double: no test can then be made.
  if (r->sum_weights < 1.0 && s2 > LARGEST_DOUBLE * r->sum_weights) return READ_OVERFLOW;
  r->std_err = std::sqrt(s2 / r->sum_weights);
  if (state->ratio_forms) return 0;

  mean_limits(state, r, limit_rule);
  if (s2 > 0.0) dispersion_limits(state, r, index, s2);
  return 0;
}

void mean_limit_ends(double mean, double std_err, double q, int32_t rule, double* lcl, double* ucl) {
  const bool width_fits = !(q > 1.0 && std_err > LARGEST_DOUBLE / q);
  const double half_width = width_fits ? q * std_err : LARGEST_DOUBLE;
  const double room = LARGEST_DOUBLE - std::fabs(mean);
  // The mean's own sign decides which end can pass the largest double.
  const bool lower_fits = width_fits && (mean >= 0.0 || half_width <= room);
  const bool upper_fits = width_fits && (mean <= 0.0 || half_width <= room);
  const uint32_t kind = TOO_LARGE_MEAN_LIMITS;
  if (rule == LIMITS_UPPER_ONLY) *lcl = MISSING_MINUS_INFINITY;
  else if (lower_fits) *lcl = mean - half_width;
  else too_large_result(lcl, kind);
  if (rule == LIMITS_LOWER_ONLY) *ucl = MISSING_PLUS_INFINITY;
  else if (upper_fits) *ucl = mean + half_width;
  else too_large_result(ucl, kind);
}

void start_too_large(int32_t analysis_count) {
  too_large.assign(static_cast<size_t>(analysis_count > 0 ? analysis_count : 0), 0u);
  too_large_analysis = -1;
}

void set_too_large_analysis(int32_t k) { too_large_analysis = k; }

void mark_too_large(uint32_t kinds) {
  if (too_large_analysis >= 0 && static_cast<size_t>(too_large_analysis) < too_large.size())
    too_large[static_cast<size_t>(too_large_analysis)] |= kinds;
}

void log_too_large(BorvaState* state, int32_t k) {
  if (k < 0 || static_cast<size_t>(k) >= too_large.size() || too_large[static_cast<size_t>(k)] == 0) return;
  const uint32_t kinds = too_large[static_cast<size_t>(k)];
  too_large[static_cast<size_t>(k)] = 0;
  const bool lognormal = state->lognormal != 0;
  std::vector<std::string> parts;
  if (kinds & TOO_LARGE_MEAN) parts.push_back("the mean");
  if (kinds & TOO_LARGE_STD_DEV) parts.push_back("the standard deviation");
  if (kinds & TOO_LARGE_STD_ERR) parts.push_back("the standard error");
  if (kinds & TOO_LARGE_CV) parts.push_back("the coefficient of variation");
  if (kinds & TOO_LARGE_MEAN_LIMITS)
    parts.push_back(lognormal ? "the confidence limits of the geometric mean" : "the confidence limits of the mean");
  if (kinds & TOO_LARGE_SPREAD_LIMITS)
    parts.push_back(lognormal ? "the confidence limits of the coefficient of variation"
                              : "the confidence limits of the standard deviation");
  if (kinds & TOO_LARGE_EQUIVALENCE_LIMITS) parts.push_back("the equivalence limits");
  if (kinds & TOO_LARGE_EXTREMES) parts.push_back("the minimum or maximum");
  if (kinds & TOO_LARGE_RATIO_EXTREMES) parts.push_back("the extremes of the ratios");
  const std::string name = analysis_name(state, k), list = joined(parts);
  log_message(msg::RESULTS_TOO_LARGE, static_cast<int32_t>(name.size()), name.c_str(), list.c_str());
}

}  // namespace zav
