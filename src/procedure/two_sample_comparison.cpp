// Comparisons of two groups (the CLASS levels of the two-sample design, the
// sequences of the crossover): the pooled statistics and t test, the
// unequal-variance (Satterthwaite) test with the Cochran and Cox p-value,
// the confidence limits of a difference of means, Fieller's limits of a
// ratio of normal means, pooled and unequal, with the developer dump of the
// unequal-variance quadratic, and the folded F test of equal variances.
//
// Each comparison runs one pass, or with TOST two: the lower-bound pass
// (also the plain test's only pass, which computes the estimates and
// limits) and the upper-bound pass. A pass is its test, then, in the first
// pass, the limits, then the test's block or the pass's TOST end.
#include <cmath>
#include <initializer_list>

#include "host/host_services.h"
#include "module_messages.h"
#include "procedure/borva_state.h"
#include "procedure/one_sample_test.h"
#include "procedure/two_sample_comparison.h"
#include "procedure/numeric_rules.h"
#include "zav/verify.h"
#include "procedure/probability_rules.h"
#include "procedure/ratio_limits.h"
#include "procedure/step_support.h"

namespace zav {

namespace {

constexpr double TOL = NEAR_ZERO_TOL;

// The passes of a comparison, named by the equivalence bound the TOST pass
// tests against; the plain test runs the lower-bound pass alone.
enum class ComparisonPass { LowerBound, UpperBound };

bool valid(double v) { return !is_missing_input(v); }

bool in_array(const AnalysisAccumulator* record, const AnalysisAccumulator* array, int32_t count) {
  return array != nullptr && record >= array && record < array + count;
}

// The results blocks of a comparison, chosen by the array of its difference
// record: the crossover treatment and period comparisons have their own.
struct Blocks {
  TestResult* pooled;
  EquivalenceTest* pooled_eq;
  TestResult* unequal;
  CochranResult* cochran;
  EquivalenceTestUnequal* unequal_eq;
};

Blocks blocks_for(const BorvaState* s, const AnalysisAccumulator* diff, AnalysisResults* r) {
  if (in_array(diff, s->acc_treatment_diff, s->analysis_count))
    return {&r->treatment_test, &r->treatment_equivalence, &r->treatment_unequal_test, &r->treatment_cochran,
            &r->treatment_unequal_equivalence};
  if (in_array(diff, s->acc_period_diff, s->analysis_count))
    return {&r->period_test, &r->period_equivalence, &r->period_unequal_test, &r->period_cochran,
            &r->period_unequal_equivalence};
  return {&r->main_test, &r->main_equivalence, &r->unequal_test, &r->cochran_test, &r->unequal_equivalence};
}

// The tested value of a pass, on the log scale for a lognormal ratio.
double pass_theta(const BorvaState* s, double value) { return s->lognormal ? std::log(value) : value; }

// Sides and tested value of a pass.
void pass_setup(const BorvaState* s, ComparisonPass pass, int32_t* sides, double* theta) {
  if (!s->tost) {
    *sides = s->sides;
    *theta = pass_theta(s, s->null_value);
  } else if (pass == ComparisonPass::LowerBound) {
    *sides = SIDES_UPPER;
    *theta = pass_theta(s, s->lower_bound);
  } else {
    *sides = SIDES_LOWER;
    *theta = pass_theta(s, s->upper_bound);
  }
}

// t and p of a comparison whose standard error is zero (or not usable):
// missing when the numerator is zero too (within rounding of the `scale`
// it was formed from), else infinite by its sign.
void zero_error_test(double d, double scale, int32_t sides, double* t, double* p) {
  if (!(std::fabs(d) > TOL * scale) || d == 0.0) {
    *t = *p = standard_missing();
  } else if (d > 0.0) {
    *t = MISSING_PLUS_INFINITY;
    *p = sides == SIDES_LOWER ? 1.0 : 0.0;
  } else {
    *t = MISSING_MINUS_INFINITY;
    *p = sides == SIDES_UPPER ? 1.0 : 0.0;
  }
}

// css / ((n - 1) x sum of weights), the variance part of a group's mean;
// divided in turn when the product of huge frequencies and weights would
// overflow.
double variance_part(const AnalysisAccumulator* r) {
  // Only groups of the unequal-variance comparison come here, and it needs
  // two observations in each (unequal_computable).
  ZAV_ASSERT(r->n > 1.0);
  const double dn = r->n - 1.0;
  if (dn > 1.0 && r->sum_weights > LARGEST_DOUBLE / dn) return r->css / dn / r->sum_weights;
  return r->css / (dn * r->sum_weights);
}

// part x factor^2, the largest double where that would overflow.
double times_square(double part, double factor) {
  const double f = std::fabs(factor);
  if (f > SQUARE_BOUND) return part > 0.0 ? LARGEST_DOUBLE : 0.0;
  const double f2 = f * f;
  if (part > 1.0 && f2 > LARGEST_DOUBLE / part) return LARGEST_DOUBLE;
  return f2 * part;
}

// x - y and x y held at the largest double of their sign where they would
// overflow (the t statistic they lead to is then infinite).
double bounded_difference(double x, double y) {
  const double half = x / 2.0 - y / 2.0;
  if (std::fabs(half) > LARGEST_DOUBLE / 2.0) return half > 0.0 ? LARGEST_DOUBLE : -LARGEST_DOUBLE;
  return x - y;
}
double bounded_product(double x, double y) {
  if (std::fabs(x) > 1.0 && std::fabs(y) > LARGEST_DOUBLE / std::fabs(x))
    return (x > 0.0) == (y > 0.0) ? LARGEST_DOUBLE : -LARGEST_DOUBLE;
  return x * y;
}

// The numerator of a pass: a - theta b for a ratio of means, else the
// difference of means less theta.
double pass_numerator(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                      double difference, double theta) {
  if (s->normal_ratio) return bounded_difference(a->mean, bounded_product(theta, b->mean));
  return bounded_difference(difference, theta);
}

// The magnitude the numerator of a pass is formed from: the two means and
// the tested value (times the second mean for a ratio of means).
double numerator_scale(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                       double theta) {
  if (s->normal_ratio) return std::fmax(std::fabs(a->mean), std::fabs(bounded_product(theta, b->mean)));
  return std::fmax(std::fmax(std::fabs(a->mean), std::fabs(b->mean)), std::fabs(theta));
}

// t = num / se and its p-value (set_infinite_t where the quotient passes
// the largest double).
void t_test_of(double num, double se, double df, int32_t sides, double* t, double* p) {
  if (se < 1.0 && std::fabs(num) > LARGEST_DOUBLE * se) {
    set_infinite_t(num, df, sides, t, p);
    return;
  }
  *t = num / se;
  *p = t_probability(*t, df, sides);
}

// exp of a log-scale limit; past the range of exp it is the plus-infinity
// code (a ratio beyond the largest double).
double exp_limit(double v) {
  double e;
  exp_within_range(v, &e);
  return e;
}

// The limit quantile of the estimate: 1 - alpha/2 for two sides, else 1 - alpha.
bool estimate_quantile(const BorvaState* s, double df, double* q) {
  return t_quantile(df, s->sides == SIDES_TWO ? 1.0 - s->alpha / 2.0 : 1.0 - s->alpha, q);
}

// Limits of a difference of means `mean` with standard error `se` and `df`
// degrees of freedom, by the state's sides (and exponentiated into the
// geometric limits when lognormal).
void difference_limits(const BorvaState* s, double mean, double se, double df, double* lcl, double* ucl,
                       double* glcl, double* gucl) {
  const double miss = standard_missing();
  double q = 0.0;
  const bool have_q = estimate_quantile(s, df, &q);
  double lo = miss, hi = miss;
  if (s->sides == SIDES_LOWER) lo = MISSING_MINUS_INFINITY;
  if (s->sides == SIDES_UPPER) hi = MISSING_PLUS_INFINITY;
  if (have_q) {
    if (s->sides != SIDES_LOWER) lo = mean - q * se;
    if (s->sides != SIDES_UPPER) hi = mean + q * se;
  }
  *lcl = lo;
  *ucl = hi;
  if (!s->lognormal) return;
  *glcl = s->sides == SIDES_LOWER ? 0.0 : (have_q ? exp_limit(lo) : miss);
  *gucl = s->sides == SIDES_UPPER ? MISSING_PLUS_INFINITY : (have_q ? exp_limit(hi) : miss);
}

// Fieller limits of a ratio by the state's sides, from the quadratic of
// `quad` (have_q false: the quantile was unavailable).
void fieller_limits(const BorvaState* s, bool have_q, const RatioQuadratic& quad, double* lcl, double* ucl) {
  const double miss = standard_missing();
  if (!have_q) {
    *lcl = s->sides == SIDES_LOWER ? MISSING_MINUS_INFINITY : miss;
    *ucl = s->sides == SIDES_UPPER ? MISSING_PLUS_INFINITY : miss;
    return;
  }
  double lower = 0.0, upper = 0.0;
  if (!solve_ratio_limits(quad, &lower, &upper)) {
    *lcl = MISSING_MINUS_INFINITY;
    *ucl = MISSING_PLUS_INFINITY;
    return;
  }
  *lcl = s->sides == SIDES_LOWER ? MISSING_MINUS_INFINITY : lower;
  *ucl = s->sides == SIDES_UPPER ? MISSING_PLUS_INFINITY : upper;
}

// Marks the interval end of a TOST pass as not computable.
template <typename Eq>
void tost_end_missing(Eq* eq, ComparisonPass pass) {
  if (pass == ComparisonPass::LowerBound) {
    eq->upper_limit = standard_missing();
    eq->upper_within = -1;
  } else {
    eq->lower_limit = standard_missing();
    eq->lower_within = -1;
  }
  eq->equivalent = -1;
}

// Stores the interval end of a TOST pass and checks it against its bound.
template <typename Eq>
void tost_end_value(const BorvaState* s, Eq* eq, ComparisonPass pass, double limit) {
  if (pass == ComparisonPass::LowerBound) {
    eq->upper_limit = limit;
    if (is_nan_value(limit) || upper_limit_outside(limit, s->upper_bound)) eq->upper_within = eq->equivalent = 0;
  } else {
    eq->lower_limit = limit;
    if (!is_nan_value(limit) && lower_limit_outside(limit, s->lower_bound)) eq->lower_within = eq->equivalent = 0;
  }
}

// A ratio TOST end whose quadratic is unbounded: the end is infinite and
// lies outside its bound.
template <typename Eq>
void tost_end_unbounded(Eq* eq, ComparisonPass pass) {
  if (pass == ComparisonPass::LowerBound) {
    eq->upper_limit = MISSING_PLUS_INFINITY;
    eq->upper_within = 0;
  } else {
    eq->lower_limit = MISSING_MINUS_INFINITY;
    eq->lower_within = 0;
  }
  eq->equivalent = 0;
}

// A ratio TOST end from its quadratic.
template <typename Eq>
void tost_ratio_end(const BorvaState* s, Eq* eq, ComparisonPass pass, const RatioQuadratic& quad) {
  double lower = 0.0, upper = 0.0;
  if (!solve_ratio_limits(quad, &lower, &upper)) {
    tost_end_unbounded(eq, pass);
    return;
  }
  tost_end_value(s, eq, pass, pass == ComparisonPass::LowerBound ? upper : lower);
}

// Equal-tailed and unbiased limits of the pooled standard deviation (and of
// the CV when lognormal) from SS = df x s2.
void pooled_sd_limits(const BorvaState* s, AnalysisAccumulator* d, double df, double s2) {
  const double ss = df * s2;
  auto cv_of = [](double v) { return std::sqrt(std::expm1(v)); };
  auto lower_pair = [&](double x, double* sd, double* cv) {
    if (x > 0.0) {
      *sd = std::sqrt(ss / x);
      if (s->lognormal) *cv = ss / x > EXP_ARGUMENT_LIMIT ? MISSING_PLUS_INFINITY : cv_of(ss / x);
    } else {
      *sd = 0.0;
      if (s->lognormal) *cv = 0.0;
    }
  };
  auto upper_pair = [&](double x, double* sd, double* cv) {
    if (x > 0.0) {
      *sd = std::sqrt(ss / x);
      if (s->lognormal) *cv = ss / x > EXP_ARGUMENT_LIMIT ? MISSING_PLUS_INFINITY : cv_of(ss / x);
    } else {
      *sd = MISSING_PLUS_INFINITY;
      if (s->lognormal) *cv = MISSING_PLUS_INFINITY;
    }
  };
  double x = 0.0;
  if (chisq_quantile(df, 1.0 - s->alpha / 2.0, &x)) lower_pair(x, &d->std_dev_lcl, &d->cv_lcl);
  if (chisq_quantile(df, s->alpha / 2.0, &x)) upper_pair(x, &d->std_dev_ucl, &d->cv_ucl);
  if (df > 3.0) {
    double c1 = 0.0, c2 = 0.0;
    if (umpu_chisq_points(s->alpha, df, &c1, &c2)) {
      lower_pair(c2, &d->std_dev_umpu_lcl, &d->cv_umpu_lcl);
      upper_pair(c1, &d->std_dev_umpu_ucl, &d->cv_umpu_ucl);
    }
  } else {
    d->std_dev_umpu_lcl = d->std_dev_lcl;
    d->std_dev_umpu_ucl = d->std_dev_ucl;
    if (s->lognormal) {
      d->cv_umpu_lcl = d->cv_lcl;
      d->cv_umpu_ucl = d->cv_ucl;
    }
  }
}

// t, degrees of freedom and p of one pass of a comparison.
struct PassTest {
  double t;
  double df;
  double p;
};

// Stores the test of a pass: the plain test's block, or the pass's half of
// the TOST block.
void store_pass_test(TestResult* test, const PassTest& value) {
  test->t_value = value.t;
  test->df = value.df;
  test->prob = value.p;
}
// The degrees of freedom of a pass's half of a TOST block: one for both
// halves under equal variances, one for each under unequal variances (the
// two records are the host-visible layouts of AnalysisResults).
double& pass_df(EquivalenceTest* eq, ComparisonPass) { return eq->df; }
double& pass_df(EquivalenceTestUnequal* eq, ComparisonPass pass) {
  return pass == ComparisonPass::LowerBound ? eq->df_lower : eq->df_upper;
}
template <class EquivalenceBlock>
void store_pass_test(EquivalenceBlock* eq, ComparisonPass pass, const PassTest& value) {
  const bool lower = pass == ComparisonPass::LowerBound;
  (lower ? eq->t_lower : eq->t_upper) = value.t;
  (lower ? eq->prob_lower : eq->prob_upper) = value.p;
  pass_df(eq, pass) = value.df;
}

// The TOST end of a difference (or lognormal ratio) of means: mean + q se
// in the lower-bound pass, mean - q se in the upper-bound pass.
template <typename Eq>
void tost_difference_end(const BorvaState* s, Eq* eq, ComparisonPass pass, double mean, double se, double q) {
  double limit = pass == ComparisonPass::LowerBound ? mean + q * se : mean - q * se;
  if (s->lognormal) limit = exp_limit(limit);
  tost_end_value(s, eq, pass, limit);
}

// The pooled comparison has a variance when both groups have weight and
// there are degrees of freedom left.
bool pooled_computable(const AnalysisAccumulator* a, const AnalysisAccumulator* b) {
  return a->n - 2.0 + b->n > 0.0 && a->n > 0.0 && b->n > 0.0;
}

// The estimate of the comparison: the ratio of the means for a normal
// ratio (infinite by the numerator's sign, or missing, over a zero
// denominator mean), else their difference and, when lognormal, its
// exponent.
void pooled_estimate(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                     AnalysisAccumulator* d) {
  if (s->normal_ratio) {
    // A denominator mean counts as zero only beside its numerator.
    if (b->mean != 0.0 && std::fabs(b->mean) > TOL * std::fabs(a->mean))
      d->mean = a->mean / b->mean;
    else if (a->mean < 0.0)
      d->mean = MISSING_MINUS_INFINITY;
    else if (a->mean > 0.0)
      d->mean = MISSING_PLUS_INFINITY;
    else
      d->mean = standard_missing();
  } else {
    d->mean = bounded_difference(a->mean, b->mean);
    if (s->lognormal) d->geometric_mean = exp_limit(d->mean);
  }
}

// The pooled standard deviation (and CV when lognormal) from s2.
void pooled_spread(const BorvaState* s, AnalysisAccumulator* d, double s2) {
  d->std_dev = std::sqrt(s2);
  if (s->lognormal) d->cv = s2 > EXP_ARGUMENT_LIMIT ? MISSING_PLUS_INFINITY : std::sqrt(std::expm1(s2));
}

// The pooled t test of the pass with tested value theta; the first pass
// (and every pass of a normal ratio, whose error depends on theta) sets
// the standard error of d.
PassTest pooled_test(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                     AnalysisAccumulator* d, ComparisonPass pass, int32_t sides, double theta, double s2) {
  // pooled_pass tests only groups with weight and degrees of freedom left.
  ZAV_ASSERT(pooled_computable(a, b));
  PassTest test{NOT_COMPUTED, a->n - 2.0 + b->n, NOT_COMPUTED};
  const double num = pass_numerator(s, a, b, d->mean, theta);
  if (pass == ComparisonPass::LowerBound || s->normal_ratio) {
    if (s->normal_ratio && std::fabs(theta) > 1e100) {
      // theta^2 s2 would overflow: the standard error is huge but finite
      // in the halved form, or past the largest double.
      const double pa = s2 / a->sum_weights / 4.0, pb = times_square(s2 / b->sum_weights / 4.0, theta);
      d->std_err = pb > LARGEST_DOUBLE - pa ? standard_missing() : 2.0 * std::sqrt(pa + pb);
    } else {
      const double factor = s->normal_ratio ? theta * theta : 1.0;
      d->std_err = std::sqrt(s2 / a->sum_weights + factor * s2 / b->sum_weights);
    }
  }
  const double se = d->std_err;
  // The sums are kept about the first value, so equal values give a
  // standard error of exactly zero: any positive one is usable.
  if (valid(se) && se > 0.0) {
    t_test_of(num, se, test.df, sides, &test.t, &test.p);
  } else {
    zero_error_test(num, numerator_scale(s, a, b, theta), sides, &test.t, &test.p);
  }
  return test;
}

// The pooled confidence limits of the estimate: Fieller's for a normal
// ratio, else those of the difference and of the pooled spread.
void pooled_limits(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                   AnalysisAccumulator* d, double df, double s2) {
  d->mean_lcl = d->mean_ucl = standard_missing();
  if (s->normal_ratio) {
    double q = 0.0;
    const bool have_q = estimate_quantile(s, df, &q);
    fieller_limits(s, have_q, pooled_quadratic(a, b, s2, q), &d->mean_lcl, &d->mean_ucl);
  } else {
    difference_limits(s, d->mean, d->std_err, df, &d->mean_lcl, &d->mean_ucl, &d->geomean_lcl, &d->geomean_ucl);
    if (df > 1.0 && s2 > 0.0) pooled_sd_limits(s, d, df, s2);
  }
}

// The TOST end of a pooled pass.
void pooled_tost_end(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                     const AnalysisAccumulator* d, EquivalenceTest* eq, ComparisonPass pass, double df, double s2) {
  double q = 0.0;
  if (!valid(d->std_err) || !t_quantile(df, 1.0 - s->alpha, &q)) {
    tost_end_missing(eq, pass);
  } else if (s->normal_ratio) {
    tost_ratio_end(s, eq, pass, pooled_quadratic(a, b, s2, q));
  } else {
    tost_difference_end(s, eq, pass, d->mean, d->std_err, q);
  }
}

// One pass of the pooled comparison: the estimates in the first pass, the
// test, the limits in the first pass, and the test's block or TOST end.
void pooled_pass(BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b, AnalysisAccumulator* d,
                 const Blocks& blocks, ComparisonPass pass) {
  int32_t sides = 0;
  double theta = 0.0;
  pass_setup(s, pass, &sides, &theta);
  const bool first = pass == ComparisonPass::LowerBound;
  if (first) {
    d->n = d->minimum = d->maximum = MISSING_NOT_APPLICABLE;
    d->std_err = standard_missing();
  } else if (s->normal_ratio) {
    d->std_err = standard_missing();
  }
  PassTest test{standard_missing(), 0.0, standard_missing()};
  double s2 = 0.0;
  if (pooled_computable(a, b)) {
    if (first) pooled_estimate(s, a, b, d);
    s2 = (a->css + b->css) / (a->n - 2.0 + b->n);
    if (first) pooled_spread(s, d, s2);
    test = pooled_test(s, a, b, d, pass, sides, theta, s2);
    if (first && valid(d->std_err) && d->std_err > -TOL) pooled_limits(s, a, b, d, test.df, s2);
  }
  if (!s->tost) {
    store_pass_test(blocks.pooled, test);
    return;
  }
  store_pass_test(blocks.pooled_eq, pass, test);
  pooled_tost_end(s, a, b, d, blocks.pooled_eq, pass, test.df, s2);
}

// Satterthwaite degrees of freedom of the variance parts va and vb, scaled
// up first when their sum is tiny so that the squares do not underflow, and
// taken relative to the larger part when it is huge so that they do not
// overflow.
double satterthwaite_df(double va, double vb, double na, double nb) {
  ZAV_ASSERT(na > 1.0 && nb > 1.0);  // each group's n - 1 divides
  if (va + vb > 1e100) {
    const double big = std::fmax(va, vb);
    va /= big;
    vb /= big;
  }
  double v = va + vb, scale = 1.0;
  while (v < 1e-6 && v > 0.0) {
    v *= 10000.0;
    scale *= 10000.0;
  }
  return v * v / ((scale * vb) * (scale * vb) / (nb - 1.0) + (scale * va) * (scale * va) / (na - 1.0));
}

// Cochran and Cox p-value of |t| by search over the weighted critical value
// of the two groups' t quantiles (equal frequency sums: the t test with
// n - 1 degrees of freedom).
void cochran_cox(double t, double p0, const AnalysisAccumulator* a, const AnalysisAccumulator* b, double va,
                 double vb, CochranResult* out) {
  ZAV_ASSERT(a->n > 1.0 && b->n > 1.0);  // the t quantiles of n - 1 degrees of freedom
  if (a->n == b->n) {
    out->df = a->n - 1.0;
    out->prob = t_probability(t, a->n - 1.0, SIDES_TWO);
    return;
  }
  out->df = standard_missing();
  const double big_t = std::fabs(t), v = va + vb;
  bool failed = false;
  auto crit = [&](double p) {
    double qa = 0.0, qb = 0.0;
    if (!t_quantile(a->n - 1.0, 1.0 - p / 2.0, &qa) || !t_quantile(b->n - 1.0, 1.0 - p / 2.0, &qb)) {
      failed = true;
      return 0.0;
    }
    return (va * qa + vb * qb) / v;
  };
  const bool p0_missing = is_missing_input(p0);
  double lo = !p0_missing && p0 - 0.2 > 0.0001 ? p0 - 0.2 : 0.0001;
  double hi = p0_missing ? 0.0 : (p0 + 0.2 >= 0.9999 ? 0.9999 : p0 + 0.2);
  for (;;) {
    const double c = crit(lo);
    if (failed) break;
    if (!(big_t >= c)) break;
    if (lo > 0.00011) {
      lo -= (lo - 0.0001) / 2.0;
    } else {
      out->prob = 0.0001;
      return;
    }
  }
  // A missing p0 leaves no upper end: its quantiles are unavailable.
  if (p0_missing) failed = true;
  for (; !failed;) {
    const double c = crit(hi);
    if (failed) break;
    if (!(big_t <= c)) break;
    if (hi >= 0.99989) {
      out->prob = 0.9999;
      return;
    }
    hi += (0.9999 - hi) / 2.0;
  }
  double mid = (lo + hi) / 2.0;
  while (!failed) {
    const double c = crit(mid);
    if (failed) break;
    if (std::fabs(big_t - c) / c < 1e-8) {
      out->prob = mid;
      return;
    }
    if (big_t > c)
      hi = mid;
    else
      lo = mid;
    if (hi - lo < 1e-7) {
      out->prob = (lo + hi) / 2.0;
      return;
    }
    mid = (lo + hi) / 2.0;
  }
  out->prob = standard_missing();
}

// The unequal-variance Fieller quadratic at the estimated ratio; false when
// an input is not valid or the variances are out of range (no limits then).
bool unequal_ratio_setup(const AnalysisAccumulator* a, const AnalysisAccumulator* b, double ratio, double* df_u,
                         bool* out_of_range) {
  *out_of_range = false;
  for (double v : {a->mean, b->mean, a->css, a->n, a->sum_weights, b->css, b->n, b->sum_weights, ratio})
    if (!valid(v)) return false;
  const double va = variance_part(a);
  const double vb = times_square(variance_part(b), ratio);
  // A zero combined variance leaves no degrees of freedom; a small one is
  // only small in the data's units, and the scaled df handles it.
  if (va > SQUARE_BOUND || vb > SQUARE_BOUND) {
    *out_of_range = true;
    return false;
  }
  const double v = va + vb;
  if (v > SQUARE_BOUND || !(v > 0.0)) {
    *out_of_range = true;
    return false;
  }
  *df_u = satterthwaite_df(va, vb, a->n, b->n);
  return true;
}

void developer_dump(const RatioQuadratic& quad, double df_u) {
  host_log_printf("----- BEGIN DEVEST INFO -----");
  host_log_printf("a_u = %g", quad.a());
  host_log_printf("b_u = %g", quad.p);
  host_log_printf("c_u = %g", quad.c());
  host_log_printf("df_u = %g", df_u);
  host_log_printf("------ END DEVEST INFO ------");
}

// The unequal-variance comparison needs two observations in each group.
bool unequal_computable(const AnalysisAccumulator* a, const AnalysisAccumulator* b) {
  return a->n > 1.0 && b->n > 1.0 && a->n + b->n > 2.0;
}

// The Satterthwaite t test of a pass with tested value theta, of groups
// that are computable; its standard error into *se. The Cochran and Cox
// block `cochran` (null under TOST, which has none) gets its p-value when
// the step asks for it, or its missing marks. Inputs that are not valid
// leave the test and *se not computed.
PassTest unequal_test(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                      int32_t sides, double theta, CochranResult* cochran, double* se) {
  PassTest test{NOT_COMPUTED, NOT_COMPUTED, NOT_COMPUTED};
  *se = NOT_COMPUTED;
  if (cochran != nullptr) cochran->df = cochran->prob = NOT_COMPUTED;
  for (double v : {a->mean, b->mean, theta, a->css, b->css, a->n, a->sum_weights, b->n, b->sum_weights})
    if (!valid(v)) return test;
  const double num = pass_numerator(s, a, b, bounded_difference(a->mean, b->mean), theta);
  double va = variance_part(a);
  double vb = variance_part(b);
  if (s->normal_ratio) vb = times_square(vb, theta);
  // The standard error of huge parts from their halves where the sum would
  // pass the largest double.
  const bool sum_fits = !(va > LARGEST_DOUBLE - vb);
  const double v = sum_fits ? va + vb : LARGEST_DOUBLE;
  *se = sum_fits ? std::sqrt(v) : std::sqrt(va / 2.0 + vb / 2.0) * std::sqrt(2.0);
  if (!(*se > 0.0)) {
    test.df = a->n - 2.0 + b->n >= TOL ? a->n - 2.0 + b->n : 0.0;
    zero_error_test(num, numerator_scale(s, a, b, theta), sides, &test.t, &test.p);
  } else if (va > SQUARE_BOUND || vb > SQUARE_BOUND || v > SQUARE_BOUND) {
    // The degrees of freedom of variances this large come from their
    // scaled parts; the t test from the standard error as it is.
    const double big = std::fmax(va, vb);
    va /= big;
    vb /= big;
    test.df = (va + vb) * (va + vb) / (va * va / (a->n - 1.0) + vb * vb / (b->n - 1.0));
    t_test_of(num, *se, test.df, sides, &test.t, &test.p);
    if (cochran != nullptr) cochran->df = standard_missing();
  } else {
    test.df = satterthwaite_df(va, vb, a->n, b->n);
    t_test_of(num, *se, test.df, sides, &test.t, &test.p);
    if (s->cochran && s->weight_variable < 0 && cochran != nullptr) {
      // An infinite t (past the largest double) searches as the largest.
      const double finite_t = is_nan_value(test.t) ? (num > 0.0 ? LARGEST_DOUBLE : -LARGEST_DOUBLE) : test.t;
      cochran_cox(finite_t, test.p, a, b, va, vb, cochran);
    }
  }
  return test;
}

// The unequal-variance confidence limits of the estimate (the first pass):
// Fieller's with each group's variance for a normal ratio (with the
// developer dump of its quadratic), else those of the difference.
void unequal_limits(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                    AnalysisAccumulator* d, double df, double se) {
  if (s->normal_ratio) {
    double df_u = 0.0;
    bool out_of_range = false;
    if (unequal_ratio_setup(a, b, d->mean, &df_u, &out_of_range)) {
      double q = 0.0;
      const bool have_q = estimate_quantile(s, df_u, &q);
      const RatioQuadratic quad = unequal_quadratic(a, b, have_q ? q : 0.0);
      fieller_limits(s, have_q, quad, &d->mean_lcl_unequal, &d->mean_ucl_unequal);
      if (s->developer_dump) {
        if (have_q)
          developer_dump(quad, df_u);
        else
          developer_dump(RatioQuadratic{quad.p, 0.0, 0.0, 0.0, 0.0}, df_u);
      }
    } else if (out_of_range) {
      d->mean_lcl_unequal = d->mean_ucl_unequal = standard_missing();
    }
  } else if (valid(df) && valid(d->mean) && valid(se) && se > -TOL) {
    difference_limits(s, d->mean, se, df, &d->mean_lcl_unequal, &d->mean_ucl_unequal, &d->geomean_lcl_unequal,
                      &d->geomean_ucl_unequal);
  }
}

// The TOST end of an unequal-variance pass of computable groups.
void unequal_tost_end(const BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                      const AnalysisAccumulator* d, EquivalenceTestUnequal* eq, ComparisonPass pass, double df,
                      double se) {
  double q = 0.0;
  if (s->normal_ratio) {
    double df_u = 0.0;
    bool out_of_range = false;
    if (!unequal_ratio_setup(a, b, d->mean, &df_u, &out_of_range) || !t_quantile(df_u, 1.0 - s->alpha, &q)) {
      tost_end_missing(eq, pass);
      return;
    }
    tost_ratio_end(s, eq, pass, unequal_quadratic(a, b, q));
    return;
  }
  if (!valid(df) || !valid(d->mean) || !valid(se) || !(se > -TOL) || !t_quantile(df, 1.0 - s->alpha, &q)) {
    tost_end_missing(eq, pass);
    return;
  }
  tost_difference_end(s, eq, pass, d->mean, se, q);
}

// One pass of the unequal-variance comparison: the test, the limits in the
// first pass, and the test's block or TOST end.
void unequal_pass(BorvaState* s, const AnalysisAccumulator* a, const AnalysisAccumulator* b, AnalysisAccumulator* d,
                  const Blocks& blocks, ComparisonPass pass) {
  int32_t sides = 0;
  double theta = 0.0;
  pass_setup(s, pass, &sides, &theta);
  CochranResult* cochran = s->tost ? nullptr : blocks.cochran;
  const bool computed = unequal_computable(a, b);
  PassTest test{standard_missing(), 0.0, standard_missing()};
  double se = NOT_COMPUTED;
  if (computed) {
    test = unequal_test(s, a, b, sides, theta, cochran, &se);
    if (pass == ComparisonPass::LowerBound) unequal_limits(s, a, b, d, test.df, se);
  } else if (cochran != nullptr) {
    cochran->df = 0.0;
    cochran->prob = standard_missing();
  }
  if (!s->tost) {
    store_pass_test(blocks.unequal, test);
    return;
  }
  store_pass_test(blocks.unequal_eq, pass, test);
  if (computed)
    unequal_tost_end(s, a, b, d, blocks.unequal_eq, pass, test.df, se);
  else
    tost_end_missing(blocks.unequal_eq, pass);
}

// Runs the passes of a comparison: the lower-bound pass, and with TOST the
// upper-bound pass too, its equivalence block starting as equivalent and
// within both bounds until a pass finds otherwise.
template <typename Eq, typename Pass>
void run_passes(const BorvaState* s, Eq* eq, Pass pass) {
  if (s->tost) {
    eq->equivalent = 1;
    eq->upper_within = 1;
  }
  pass(ComparisonPass::LowerBound);
  if (s->tost) {
    eq->lower_within = 1;
    pass(ComparisonPass::UpperBound);
  }
}

}  // namespace

// The analysis index is part of the comparisons' calling convention (the
// one-sample test takes it too); the blocks written follow from the records.
int32_t class_statistics(BorvaState* state, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                         AnalysisAccumulator* diff, AnalysisResults* results, [[maybe_unused]] int32_t analysis) {
  const Blocks blocks = blocks_for(state, diff, results);
  run_passes(state, blocks.pooled_eq, [&](ComparisonPass pass) { pooled_pass(state, a, b, diff, blocks, pass); });
  return 0;
}

int32_t two_sample_test(BorvaState* state, const AnalysisAccumulator* a, const AnalysisAccumulator* b,
                        AnalysisAccumulator* diff, AnalysisResults* results, [[maybe_unused]] int32_t analysis) {
  const Blocks blocks = blocks_for(state, diff, results);
  run_passes(state, blocks.unequal_eq, [&](ComparisonPass pass) { unequal_pass(state, a, b, diff, blocks, pass); });
  return 0;
}

void folded_f_test(BorvaState* state, const AnalysisAccumulator* first, const AnalysisAccumulator* second,
                   FoldedFTest* test) {
  const double df_a = first->n - 1.0;
  const double df_b = second->n - 1.0;
  if (!(df_a > 0.0)) {
    test->num_df = df_b > 0.0 ? df_b : 0.0;
    test->den_df = 0.0;
    test->f_value = test->prob_f = standard_missing();
    return;
  }
  if (!(df_b > 0.0)) {
    test->num_df = df_a;
    test->den_df = 0.0;
    test->f_value = test->prob_f = standard_missing();
    return;
  }
  test->f_value = test->prob_f = NOT_COMPUTED;
  const double var_a = first->css / df_a;
  const double var_b = second->css / df_b;
  double larger = var_a, smaller = var_b, df_larger = df_a, df_smaller = df_b;
  test->swapped = 0;
  if (!(var_a >= var_b)) {
    test->swapped = 1;
    larger = var_b;
    smaller = var_a;
    df_larger = df_b;
    df_smaller = df_a;
  }
  if (smaller > 0.0) {
    // larger / smaller can pass the largest double only when the smaller
    // variance is far below 1; the p-value of such an F is 0.
    if (smaller < 1.0 && larger > LARGEST_DOUBLE * smaller) {
      test->f_value = MISSING_PLUS_INFINITY;
      test->prob_f = 0.0;
    } else {
      const double f = larger / smaller;
      test->f_value = f;
      double tail;
      if (!f_upper_tail(f, df_larger, df_smaller, &tail)) {
        test->prob_f = standard_missing();
      } else {
        const double p = 2.0 * tail;
        test->prob_f = p < 1.0 ? p : 1.0;
      }
    }
  } else {
    if (!state->zero_variance_noted) {
      log_message(msg::ZERO_VARIANCE);
      state->zero_variance_noted = 1;
    }
    if (larger > 0.0) {
      test->f_value = MISSING_PLUS_INFINITY;
      test->prob_f = 0.0;
    } else {
      test->f_value = test->prob_f = standard_missing();
    }
  }
  test->num_df = df_larger;
  test->den_df = df_smaller;
}

}  // namespace zav
