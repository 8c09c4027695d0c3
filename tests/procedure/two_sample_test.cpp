// Two-sample comparisons checked against textbook formulas evaluated with
// Boost.Math in long double: the pooled and Satterthwaite t tests with their
// limits and degrees of freedom for each sidedness, the Cochran and Cox
// p-value, the pooled standard-deviation limits, the lognormal ratio of
// geometric means with its CV, Fieller's limits of a ratio of normal means
// (pooled and unequal, also for data in tiny units), and TOST. The two level
// records are filled directly from small data sets, as reading a BY group
// leaves them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/roots.hpp>

#include "common/fp_traps.h"
#include "host/module_entry.h"
#include "host_api.h"
#include "procedure/borva_state.h"
#include "procedure/one_sample_test.h"
#include "procedure/two_sample_comparison.h"
#include "procedure/numeric_rules.h"
#include "procedure/record_statistics.h"
#include "common/step_run.h"

using namespace zav;

namespace {

using LD = long double;
using boost::math::students_t_distribution;

constexpr double kTol = 1e-10;

// Relative closeness that fails (instead of trapping) on a missing value.
::testing::AssertionResult rel_close(double actual, long double expected) {
  if (std::isnan(actual)) return ::testing::AssertionFailure() << "missing value, expected " << (double)expected;
  const double e = static_cast<double>(expected);
  if (std::fabs(actual - e) <= kTol * std::fmax(1e-300, std::fabs(e))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " vs " << e << " (relative " << (actual - e) / e << ")";
}
#define EXPECT_REL(actual, expected) EXPECT_TRUE(rel_close((actual), (expected)))

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Textbook estimates of one sample (values logged when lognormal).
struct Sample {
  LD n = 0, mean = 0, css = 0;
  Sample(const std::vector<double>& x, bool log_scale) {
    for (double v : x) mean += log_scale ? std::log(static_cast<LD>(v)) : v;
    n = x.size();
    mean /= n;
    for (double v : x) {
      const LD d = (log_scale ? std::log(static_cast<LD>(v)) : v) - mean;
      css += d * d;
    }
  }
  LD var() const { return css / (n - 1); }
};

LD t_q(LD df, LD p) { return boost::math::quantile(students_t_distribution<LD>(df), p); }
LD t_cdf(LD df, LD t) { return boost::math::cdf(students_t_distribution<LD>(df), t); }

// p-value of t for the sides.
LD p_value(LD t, LD df, int32_t sides) {
  if (sides == SIDES_TWO) return 2 * t_cdf(df, -std::fabs(t));
  return sides == SIDES_LOWER ? t_cdf(df, t) : t_cdf(df, -t);
}

class TwoSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_root_ = ::host_root;
    ::host_root = platform::host_root();
    state_ = std::make_unique<BorvaState>();
    state_->alpha = 0.05;
    state_->analysis_kind = KIND_TWO_SAMPLE;
    state_->analysis_count = 1;
    state_->weight_variable = -1;
    state_->sides = SIDES_TWO;
    clear(&results_);
  }
  void TearDown() override { ::host_root = saved_root_; }

  static void clear(AnalysisResults* r) { *r = AnalysisResults{}; }

  // The level record that reading leaves for these values.
  AnalysisAccumulator level(const std::vector<double>& x) {
    AnalysisAccumulator r{};
    r.minimum = LARGEST_DOUBLE;
    r.maximum = -LARGEST_DOUBLE;
    for (double v0 : x) {
      const double v = state_->lognormal ? std::log(v0) : v0;
      r.minimum = std::fmin(r.minimum, v0);
      r.maximum = std::fmax(r.maximum, v0);
      if (r.n == 0.0) r.shift = v;
      r.n += 1;
      r.sum_weights += 1;
      r.sum_dev += v - r.shift;
      r.sum_sq_dev += (v - r.shift) * (v - r.shift);
    }
    for (double* d = &r.mean; d <= &r.cv_4var_umpu_ucl; ++d) *d = NOT_COMPUTED;
    EXPECT_EQ(derive_record_statistics(state_.get(), &r, ACC_CLASS2, LIMITS_TWO_SIDED), 0);
    return r;
  }

  void blank_diff() {
    diff_ = AnalysisAccumulator{};
    for (double* d = &diff_.shift; d <= &diff_.cv_4var_umpu_ucl; ++d) *d = NOT_COMPUTED;
  }

  void run(const std::vector<double>& xa, const std::vector<double>& xb) {
    a_ = level(xa);
    b_ = level(xb);
    blank_diff();
    class_statistics(state_.get(), &a_, &b_, &diff_, &results_, 0);
    two_sample_test(state_.get(), &a_, &b_, &diff_, &results_, 0);
  }

  zav::HostRoot* saved_root_ = nullptr;
  std::unique_ptr<BorvaState> state_;
  AnalysisAccumulator a_{}, b_{}, diff_{};
  AnalysisResults results_{};
};

const std::vector<double> kA = {5.1, 4.8, 6.2, 5.9, 5.5, 6.8, 4.9};
const std::vector<double> kB = {4.2, 4.9, 3.8, 5.1, 4.4};

// Pooled and Satterthwaite tests and limits for every sidedness and a
// nonzero H0.
TEST_F(TwoSampleTest, PooledAndSatterthwaiteForEachSides) {
  for (int32_t sides : {SIDES_TWO, SIDES_LOWER, SIDES_UPPER}) {
    SCOPED_TRACE(sides);
    state_->sides = sides;
    state_->null_value = 0.3;
    run(kA, kB);
    const Sample sa(kA, false), sb(kB, false);
    const LD d = sa.mean - sb.mean, df = sa.n + sb.n - 2;
    const LD s2 = (sa.css + sb.css) / df, se = std::sqrt(s2 / sa.n + s2 / sb.n);
    const LD t = (d - 0.3) / se;
    EXPECT_REL(diff_.mean, d);
    EXPECT_REL(diff_.std_dev, std::sqrt(s2));
    EXPECT_REL(diff_.std_err, se);
    EXPECT_REL(results_.main_test.t_value, t);
    EXPECT_EQ(results_.main_test.df, static_cast<double>(df));
    EXPECT_REL(results_.main_test.prob, p_value(t, df, sides));
    const LD q = t_q(df, sides == SIDES_TWO ? 0.975L : 0.95L);
    if (sides == SIDES_LOWER) {
      EXPECT_TRUE(same_bits(diff_.mean_lcl, MISSING_MINUS_INFINITY));
    } else {
      EXPECT_REL(diff_.mean_lcl, d - q * se);
    }
    if (sides == SIDES_UPPER) {
      EXPECT_TRUE(same_bits(diff_.mean_ucl, MISSING_PLUS_INFINITY));
    } else {
      EXPECT_REL(diff_.mean_ucl, d + q * se);
    }

    const LD va = sa.var() / sa.n, vb = sb.var() / sb.n, seu = std::sqrt(va + vb);
    const LD dfu = (va + vb) * (va + vb) / (va * va / (sa.n - 1) + vb * vb / (sb.n - 1));
    const LD tu = (d - 0.3) / seu;
    EXPECT_REL(results_.unequal_test.t_value, tu);
    EXPECT_REL(results_.unequal_test.df, dfu);
    EXPECT_REL(results_.unequal_test.prob, p_value(tu, dfu, sides));
    const LD qu = t_q(dfu, sides == SIDES_TWO ? 0.975L : 0.95L);
    if (sides != SIDES_LOWER) {
      EXPECT_REL(diff_.mean_lcl_unequal, d - qu * seu);
    }
    if (sides != SIDES_UPPER) {
      EXPECT_REL(diff_.mean_ucl_unequal, d + qu * seu);
    }
  }
}

// Equal-tailed and unbiased limits of the pooled standard deviation.
TEST_F(TwoSampleTest, PooledStandardDeviationLimits) {
  run(kA, kB);
  const Sample sa(kA, false), sb(kB, false);
  const LD df = sa.n + sb.n - 2, ss = sa.css + sb.css;
  boost::math::chi_squared_distribution<LD> chi(df);
  EXPECT_REL(diff_.std_dev_lcl, std::sqrt(ss / boost::math::quantile(chi, 0.975L)));
  EXPECT_REL(diff_.std_dev_ucl, std::sqrt(ss / boost::math::quantile(chi, 0.025L)));
  // The unbiased points c1 < c2: F(c2) - F(c1) = 1 - alpha and
  // F_{df+2}(c2) - F_{df+2}(c1) = 1 - alpha (the UMPU conditions for sigma).
  // The points come from Newton steps that stop at a relative step of about
  // 1e-8, so the conditions hold to that accuracy.
  const LD c2 = ss / (diff_.std_dev_umpu_lcl * static_cast<LD>(diff_.std_dev_umpu_lcl));
  const LD c1 = ss / (diff_.std_dev_umpu_ucl * static_cast<LD>(diff_.std_dev_umpu_ucl));
  boost::math::chi_squared_distribution<LD> chi2(df + 2);
  EXPECT_NEAR(static_cast<double>(boost::math::cdf(chi, c2) - boost::math::cdf(chi, c1)), 0.95, 1e-7);
  EXPECT_NEAR(static_cast<double>(boost::math::cdf(chi2, c2) - boost::math::cdf(chi2, c1)), 0.95, 1e-7);
}

// Cochran and Cox: equal frequency sums give the t test with n - 1 df;
// unequal sums a p at which the weighted critical value meets |t|.
TEST_F(TwoSampleTest, CochranAndCox) {
  state_->cochran = 1;
  const std::vector<double> b7 = {4.2, 4.9, 3.8, 5.1, 4.4, 5.0, 4.1};
  run(kA, b7);
  const Sample sa(kA, false), sb(b7, false);
  const LD t = (sa.mean - sb.mean) / std::sqrt(sa.var() / sa.n + sb.var() / sb.n);
  EXPECT_EQ(results_.cochran_test.df, 6.0);
  EXPECT_REL(results_.cochran_test.prob, 2 * t_cdf(6, -std::fabs(t)));

  clear(&results_);
  run(kA, kB);
  const Sample sc(kB, false);
  const LD va = sa.var() / sa.n, vb = sc.var() / sc.n;
  const LD tt = std::fabs((sa.mean - sc.mean) / std::sqrt(va + vb));
  auto gap = [&](LD p) { return (va * t_q(sa.n - 1, 1 - p / 2) + vb * t_q(sc.n - 1, 1 - p / 2)) / (va + vb) - tt; };
  boost::uintmax_t iterations = 200;
  const auto root = boost::math::tools::toms748_solve(gap, 1e-6L, 0.9999L,
                                                      boost::math::tools::eps_tolerance<LD>(50), iterations);
  EXPECT_TRUE(std::isnan(results_.cochran_test.df));
  // The search stops at a relative gap of 1e-8 or a bracket of 1e-7.
  EXPECT_NEAR(results_.cochran_test.prob, static_cast<double>((root.first + root.second) / 2), 1e-7);
}

// Lognormal: the ratio of geometric means, the CV of the pooled log
// variance, and the geometric limits; SIDES=L gives a lower limit of 0.
TEST_F(TwoSampleTest, LognormalRatioOfGeometricMeans) {
  state_->lognormal = 1;
  state_->ratio = 1;
  state_->null_value = 1.0;
  for (int32_t sides : {SIDES_TWO, SIDES_LOWER}) {
    state_->sides = sides;
    run(kA, kB);
    const Sample sa(kA, true), sb(kB, true);
    const LD d = sa.mean - sb.mean, df = sa.n + sb.n - 2, s2 = (sa.css + sb.css) / df;
    const LD se = std::sqrt(s2 / sa.n + s2 / sb.n);
    const LD q = t_q(df, sides == SIDES_TWO ? 0.975L : 0.95L);
    EXPECT_REL(diff_.geometric_mean, std::exp(d));
    EXPECT_REL(diff_.cv, std::sqrt(std::exp(s2) - 1));
    EXPECT_REL(diff_.geomean_ucl, std::exp(d + q * se));
    if (sides == SIDES_TWO) {
      EXPECT_REL(diff_.geomean_lcl, std::exp(d - q * se));
    } else {
      EXPECT_EQ(diff_.geomean_lcl, 0.0);
    }
    EXPECT_REL(results_.main_test.t_value, d / se);  // H0 = 1 is log 0
  }
}

// The Fieller interval of mA / mB: the r with (mA - r mB)^2 <= q^2 (vA + r^2 vB),
// solved in the test as a quadratic in r.
void fieller(LD ma, LD mb, LD va, LD vb, LD q, LD* lo, LD* hi) {
  const LD qa = mb * mb - q * q * vb, qb = -2 * ma * mb, qc = ma * ma - q * q * va;
  const LD disc = std::sqrt(qb * qb - 4 * qa * qc);
  *lo = (-qb - disc) / (2 * qa);
  *hi = (-qb + disc) / (2 * qa);
}

// Ratio of normal means: the pooled and unequal Fieller limits and the
// tests of the ratio; the same data in units of 1e-7 give the same ratio
// limits (the unbounded test is relative to the data's size).
TEST_F(TwoSampleTest, RatioOfNormalMeansFieller) {
  state_->ratio = 1;
  state_->normal_ratio = 1;
  state_->null_value = 1.1;
  for (double unit : {1.0, 1e-7}) {
    SCOPED_TRACE(unit);
    std::vector<double> xa = kA, xb = kB;
    for (double& v : xa) v *= unit;
    for (double& v : xb) v *= unit;
    clear(&results_);
    run(xa, xb);
    const Sample sa(xa, false), sb(xb, false);
    const LD df = sa.n + sb.n - 2, s2 = (sa.css + sb.css) / df;
    EXPECT_REL(diff_.mean, sa.mean / sb.mean);
    const LD t = (sa.mean - 1.1L * sb.mean) / std::sqrt(s2 / sa.n + 1.21L * s2 / sb.n);
    EXPECT_REL(results_.main_test.t_value, t);
    LD lo = 0, hi = 0;
    fieller(sa.mean, sb.mean, s2 / sa.n, s2 / sb.n, t_q(df, 0.975L), &lo, &hi);
    EXPECT_REL(diff_.mean_lcl, lo);
    EXPECT_REL(diff_.mean_ucl, hi);

    const LD r = sa.mean / sb.mean, va = sa.var() / sa.n, vb = sb.var() / sb.n;
    const LD vbr = r * r * vb;
    const LD dfu = (va + vbr) * (va + vbr) / (va * va / (sa.n - 1) + vbr * vbr / (sb.n - 1));
    fieller(sa.mean, sb.mean, va, vb, t_q(dfu, 0.975L), &lo, &hi);
    EXPECT_REL(diff_.mean_lcl_unequal, lo);
    EXPECT_REL(diff_.mean_ucl_unequal, hi);
    const LD tu = (sa.mean - 1.1L * sb.mean) / std::sqrt(va + 1.21L * vb);
    const LD dft = (va + 1.21L * vb) * (va + 1.21L * vb) /
                   (va * va / (sa.n - 1) + 1.21L * vb * 1.21L * vb / (sb.n - 1));
    EXPECT_REL(results_.unequal_test.t_value, tu);
    EXPECT_REL(results_.unequal_test.df, dft);
    EXPECT_REL(results_.unequal_test.prob, p_value(tu, dft, SIDES_TWO));
  }
}

// A denominator mean not clearly away from 0: the Fieller interval is
// unbounded on both sides.
TEST_F(TwoSampleTest, FiellerUnboundedWhenDenominatorNearZero) {
  state_->ratio = 1;
  state_->normal_ratio = 1;
  state_->null_value = 1.0;
  run(kA, {-1.0, 1.2, -0.8, 0.9});
  EXPECT_TRUE(same_bits(diff_.mean_lcl, MISSING_MINUS_INFINITY));
  EXPECT_TRUE(same_bits(diff_.mean_ucl, MISSING_PLUS_INFINITY));
  EXPECT_TRUE(same_bits(diff_.mean_lcl_unequal, MISSING_MINUS_INFINITY));
  EXPECT_TRUE(same_bits(diff_.mean_ucl_unequal, MISSING_PLUS_INFINITY));
}

// TOST of a difference (pooled and unequal) and of a normal ratio: the one-
// sided tests against the bounds, the 1 - 2 alpha interval and the decision.
TEST_F(TwoSampleTest, TostDifferenceAndRatio) {
  state_->tost = 1;
  state_->lower_bound = -0.2;
  state_->upper_bound = 1.5;
  run(kA, kB);
  const Sample sa(kA, false), sb(kB, false);
  const LD d = sa.mean - sb.mean, df = sa.n + sb.n - 2, s2 = (sa.css + sb.css) / df;
  const LD se = std::sqrt(s2 / sa.n + s2 / sb.n), q = t_q(df, 0.95L);
  const EquivalenceTest& eq = results_.main_equivalence;
  EXPECT_REL(eq.t_lower, (d + 0.2L) / se);
  EXPECT_REL(eq.prob_lower, t_cdf(df, -(d + 0.2L) / se));
  EXPECT_REL(eq.t_upper, (d - 1.5L) / se);
  EXPECT_REL(eq.prob_upper, t_cdf(df, (d - 1.5L) / se));
  EXPECT_REL(eq.upper_limit, d + q * se);
  EXPECT_REL(eq.lower_limit, d - q * se);
  EXPECT_EQ(eq.upper_within, (d + q * se) <= 1.5L ? 1 : 0);
  EXPECT_EQ(eq.lower_within, (d - q * se) >= -0.2L ? 1 : 0);
  EXPECT_EQ(eq.equivalent, eq.upper_within && eq.lower_within ? 1 : 0);
  const LD va = sa.var() / sa.n, vb = sb.var() / sb.n, seu = std::sqrt(va + vb);
  const LD dfu = (va + vb) * (va + vb) / (va * va / (sa.n - 1) + vb * vb / (sb.n - 1));
  const EquivalenceTestUnequal& eu = results_.unequal_equivalence;
  EXPECT_REL(eu.df_lower, dfu);
  EXPECT_REL(eu.df_upper, dfu);
  EXPECT_REL(eu.upper_limit, d + t_q(dfu, 0.95L) * seu);
  EXPECT_REL(eu.lower_limit, d - t_q(dfu, 0.95L) * seu);

  // Normal ratio with bounds 0.9 and 1.6: the interval ends are the two
  // roots of the 1 - 2 alpha Fieller quadratic.
  clear(&results_);
  state_->ratio = state_->normal_ratio = 1;
  state_->lower_bound = 0.9;
  state_->upper_bound = 1.6;
  run(kA, kB);
  LD lo = 0, hi = 0;
  fieller(sa.mean, sb.mean, s2 / sa.n, s2 / sb.n, q, &lo, &hi);
  EXPECT_REL(results_.main_equivalence.upper_limit, hi);
  EXPECT_REL(results_.main_equivalence.lower_limit, lo);
  EXPECT_REL(results_.main_equivalence.t_lower, (sa.mean - 0.9L * sb.mean) / std::sqrt(s2 / sa.n + 0.81L * s2 / sb.n));
  // After the run the standard error is the one at the upper bound.
  EXPECT_REL(diff_.std_err, std::sqrt(s2 / sa.n + 2.56L * s2 / sb.n));
  EXPECT_NE(results_.unequal_equivalence.df_lower, results_.unequal_equivalence.df_upper);
}

// Groups of one observation: no test, and the equal-variance test of a
// group of 1 and 2 observations still has df 1.
TEST_F(TwoSampleTest, TooFewObservations) {
  run({5.0}, {4.0, 4.5});
  EXPECT_EQ(results_.main_test.df, 1.0);
  EXPECT_REL(diff_.mean, 0.75);
  EXPECT_EQ(results_.unequal_test.df, 0.0);
  EXPECT_TRUE(std::isnan(results_.unequal_test.t_value));
  EXPECT_TRUE(same_bits(diff_.mean_lcl_unequal, NOT_COMPUTED));
  EXPECT_TRUE(same_bits(diff_.std_dev_lcl, NOT_COMPUTED));  // df not above 1
}

// Both groups constant with different means: infinite t by the sign.
TEST_F(TwoSampleTest, ZeroStandardError) {
  run({3.0, 3.0, 3.0}, {2.0, 2.0});
  EXPECT_TRUE(same_bits(results_.main_test.t_value, MISSING_PLUS_INFINITY));
  EXPECT_EQ(results_.main_test.prob, 0.0);
  EXPECT_EQ(diff_.mean_lcl, 1.0);
  EXPECT_EQ(diff_.mean_ucl, 1.0);
  EXPECT_TRUE(same_bits(results_.unequal_test.t_value, MISSING_PLUS_INFINITY));
}

}  // namespace

// Whole steps through the stand-in host with the floating-point traps on:
// every two-sample and crossover option combination runs its BY groups to
// the end without an error.
namespace {

TEST(TwoSampleSteps, EveryOptionCombinationRunsClean) {
  const char* data =
      "g,c,x,f,w,y1,y2,t1,t2\n"
      "1,b,5.1,1,1.0,6.1,7.4,2,1\n1,b,4.8,2,0.5,5.2,6.0,2,1\n1,a,6.2,1,2.0,7.9,6.3,1,2\n1,a,5.9,1,1.0,8.4,7.7,1,2\n"
      "1,b,5.5,3,1.5,4.8,6.2,2,1\n1,a,6.8,1,1.0,6.6,5.2,1,2\n"
      "2,a,4.9,1,1.0,5.9,6.1,2,1\n2,b,4.2,1,0.8,7.2,6.8,1,2\n2,a,5.1,2,1.0,6.4,7.9,2,1\n2,b,3.8,1,1.0,7.0,6.1,1,2\n"
      "2,b,4.4,1,1.2,6.8,6.9,2,1\n2,a,5.0,1,1.0,6.2,5.1,1,2\n";
  const char* programs[] = {
      "BORVA DATA=d COCHRAN; CLASS c; VAR x; BY g; RUN;",
      "BORVA DATA=d SIDES=L ORDER=DATA; CLASS c; VAR x; FREQ f; BY g; RUN;",
      "BORVA DATA=d SIDES=U ORDER=FREQ; CLASS c; VAR x; WEIGHT w; BY g; RUN;",
      "BORVA DATA=d TOST(-0.5, 0.5); CLASS c; VAR x; BY g; RUN;",
      "BORVA DATA=d DIST=LOGNORMAL TOST(0.8, 1.25); CLASS c; VAR x; BY g; RUN;",
      "BORVA DATA=d TEST=RATIO DIST=NORMAL H0=1.2; CLASS c; VAR x; BY g; RUN;",
      "BORVA DATA=d TEST=RATIO DIST=NORMAL TOST(0.9, 1.3); CLASS c; VAR x; BY g; RUN;",
      "BORVA DATA=d; VAR y1 y2 / CROSSOVER=(t1 t2); BY g; RUN;",
      "BORVA DATA=d DIST=LOGNORMAL ORDER=DATA; VAR y1 y2 / CROSSOVER=(t1 t2); BY g; RUN;",
      "BORVA DATA=d TOST(-1, 1); VAR y1 y2 / CROSSOVER=(t1 t2); BY g; RUN;",
      "BORVA DATA=d; VAR y1 y2 / CROSSOVER=(t1 t2) IGNOREPERIOD; BY g; RUN;",
      "BORVA DATA=d TEST=RATIO DIST=NORMAL TOST(0.8, 1.25); VAR y1 y2 / CROSSOVER=(t1 t2) IGNOREPERIOD; BY g; RUN;",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    const step_test::StepRun run = step_test::run_step(program, {{"D", data}});
    EXPECT_EQ(run.result.return_code, 0) << run.log_text();
    EXPECT_EQ(run.log_text().find("ERROR"), std::string::npos) << run.log_text();
  }
}

}  // namespace
