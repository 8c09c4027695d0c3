// The t test of one accumulator record against a null value: the one-sample
// design, the paired differences (or ratio forms) and the crossover A - B
// differences with IGNOREPERIOD; without TOST one test with the requested
// sides, with TOST the two one-sided tests, the 1 - 2 alpha interval and the
// equivalence decision.
#include <cmath>

#include "procedure/borva_state.h"
#include "procedure/one_sample_test.h"
#include "procedure/numeric_rules.h"
#include "procedure/probability_rules.h"
#include "procedure/step_support.h"

namespace zav {

bool upper_limit_outside(double limit, double bound) {
  return limit - bound > NEAR_ZERO_TOL * std::fmax(std::fabs(limit), std::fabs(bound));
}

bool lower_limit_outside(double limit, double bound) {
  return limit - bound < -NEAR_ZERO_TOL * std::fmax(std::fabs(limit), std::fabs(bound));
}

namespace {

struct PassResult {
  double t;
  double df;
  double p;
};

// The t statistic of record r against theta with sides s.
PassResult test_pass(const AnalysisAccumulator* r, double theta, int32_t s) {
  if (!(r->n > 1.0)) return {standard_missing(), 0.0, standard_missing()};
  PassResult out{};
  out.df = r->n - 1.0;
  const double d = r->mean - theta;
  const double sd = std::sqrt(r->css / out.df);
  if (sd > 0.0) {
    // d / standard error, formed as d times sqrt(W) / sd: the record's
    // StdErr is sqrt(s2 / W), and this product is the t the tests have
    // always printed (the two forms differ in the last bit).
    const double scale = std::sqrt(r->sum_weights) / sd;
    if (std::fabs(d) > 1.0 && scale > LARGEST_DOUBLE / std::fabs(d)) {
      set_infinite_t(d, out.df, s, &out.t, &out.p);
    } else {
      out.t = d * scale;
      out.p = t_probability(out.t, out.df, s);
    }
  } else if (d == 0.0 || is_nan_value(d)) {
    out.t = out.p = standard_missing();
  } else if (d > 0.0) {
    out.t = MISSING_PLUS_INFINITY;
    out.p = s == SIDES_LOWER ? 1.0 : 0.0;
  } else {
    out.t = MISSING_MINUS_INFINITY;
    out.p = s == SIDES_UPPER ? 1.0 : 0.0;
  }
  return out;
}

enum class LimitState { kUnavailable, kValue, kBeyondRange };

// One end of the 1 - 2 alpha interval of a TOST pass. kBeyondRange: a
// lognormal limit whose ratio exceeds the largest double (stored as the
// plus-infinity code).
LimitState tost_limit(const BorvaState* state, const AnalysisAccumulator* r, bool upper, double* limit) {
  if (!(r->n > 1.0)) return LimitState::kUnavailable;
  double q;
  if (!t_quantile(r->n - 1.0, 1.0 - state->alpha, &q)) return LimitState::kUnavailable;
  const double value = upper ? r->mean + q * r->std_err : r->mean - q * r->std_err;
  if (state->lognormal) return exp_within_range(value, limit) ? LimitState::kValue : LimitState::kBeyondRange;
  *limit = value;
  return LimitState::kValue;
}

// theta of a pass: 0 for the ratio forms, log of the bound when lognormal.
double pass_theta(const BorvaState* state, double value) {
  if (state->ratio_forms) return 0.0;
  if (state->lognormal) return std::log(value);
  return value;
}

}  // namespace

int32_t one_sample_test(BorvaState* state, const AnalysisAccumulator* first, const AnalysisAccumulator* second,
                        AnalysisResults* results, int32_t /*analysis*/) {
  const bool crossover = state->analysis_kind == KIND_CROSSOVER;
  if (!state->tost) {
    TestResult* test = crossover ? &results->ab_test : &results->main_test;
    const PassResult pass = test_pass(first, pass_theta(state, state->null_value), state->sides);
    test->t_value = pass.t;
    test->df = pass.df;
    test->prob = pass.p;
    return 0;
  }
  EquivalenceTest* eq = crossover ? &results->ab_equivalence : &results->main_equivalence;

  // Pass 1: upper-tailed test against the lower bound, upper interval end.
  eq->equivalent = 1;
  eq->upper_within = 1;
  PassResult pass = test_pass(first, pass_theta(state, state->lower_bound), SIDES_UPPER);
  eq->t_lower = pass.t;
  eq->df = pass.df;
  eq->prob_lower = pass.p;
  double limit = 0.0;
  switch (tost_limit(state, first, true, &limit)) {
    case LimitState::kUnavailable:
      eq->upper_limit = standard_missing();
      eq->upper_within = eq->equivalent = -1;
      break;
    case LimitState::kBeyondRange:
      eq->upper_limit = limit;
      eq->upper_within = eq->equivalent = 0;
      break;
    case LimitState::kValue:
      eq->upper_limit = limit;
      if (upper_limit_outside(limit, state->upper_bound)) eq->upper_within = eq->equivalent = 0;
      break;
  }

  // Pass 2: lower-tailed test against the upper bound, lower interval end.
  eq->lower_within = 1;
  pass = test_pass(second, pass_theta(state, state->upper_bound), SIDES_LOWER);
  eq->t_upper = pass.t;
  eq->df = pass.df;
  eq->prob_upper = pass.p;
  switch (tost_limit(state, second, false, &limit)) {
    case LimitState::kUnavailable:
      eq->lower_limit = standard_missing();
      eq->lower_within = eq->equivalent = -1;
      break;
    case LimitState::kBeyondRange:  // far above any lower bound
      eq->lower_limit = limit;
      break;
    case LimitState::kValue:
      eq->lower_limit = limit;
      if (lower_limit_outside(limit, state->lower_bound)) eq->lower_within = eq->equivalent = 0;
      break;
  }
  return 0;
}

}  // namespace zav
