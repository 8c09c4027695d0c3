// Statistics of one accumulator record and the one-sample tests, checked
// against textbook formulas evaluated with Boost.Math in long double: the
// mean, standard deviation and error, the t limits of the mean, the
// equal-tailed and unbiased (UMPU) limits of the standard deviation, the
// lognormal geometric mean and CV with their limits, the t test for each
// sidedness, TOST and the folded F test. The records are filled directly
// from small data sets, as reading a BY group would leave them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/roots.hpp>

#include "common/fp_traps.h"
#include "host/module_entry.h"
#include "host_api.h"
#include "procedure/borva_state.h"
#include "procedure/one_sample_test.h"
#include "procedure/two_sample_comparison.h"
#include "procedure/numeric_rules.h"
#include "procedure/probability_rules.h"
#include "procedure/read_observations.h"
#include "procedure/record_statistics.h"

using namespace zav;

namespace {

using LD = long double;
using boost::math::chi_squared_distribution;
using boost::math::students_t_distribution;

constexpr double kStatisticsTol = 1e-10;

// One observation: value, frequency, weight.
struct StatisticsObs {
  double x;
  double f = 1.0;
  double w = 1.0;
};

// The host root of the stand-in host, for the standard missing value.
class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_root_ = ::host_root;
    ::host_root = platform::host_root();
    state_ = std::make_unique<BorvaState>();
    state_->alpha = 0.05;
    state_->analysis_kind = KIND_ONE_SAMPLE;
  }
  void TearDown() override { ::host_root = saved_root_; }

  // The record that reading would leave for these observations (values
  // logged first when the state is lognormal).
  AnalysisAccumulator record_of(const std::vector<StatisticsObs>& data) const {
    AnalysisAccumulator r{};
    r.minimum = LARGEST_DOUBLE;
    r.maximum = -LARGEST_DOUBLE;
    for (const StatisticsObs& o : data) {
      const double v = state_->lognormal ? std::log(o.x) : o.x;
      r.minimum = std::fmin(r.minimum, o.x);
      r.maximum = std::fmax(r.maximum, o.x);
      if (r.n == 0.0) r.shift = v;
      const double d = v - r.shift;
      r.n += o.f;
      r.sum_weights += o.f * o.w;
      r.sum_dev += o.f * o.w * d;
      r.sum_sq_dev += o.f * o.w * d * d;
      r.record_count += 1;
    }
    for (double* d = &r.mean; d <= &r.cv_4var_umpu_ucl; ++d) *d = NOT_COMPUTED;
    return r;
  }

  AnalysisAccumulator derive(const std::vector<StatisticsObs>& data, int32_t index = ACC_MAIN) {
    AnalysisAccumulator r = record_of(data);
    EXPECT_EQ(derive_record_statistics(state_.get(), &r, index, limit_rule_for(state_.get(), index)), 0);
    return r;
  }

  std::unique_ptr<BorvaState> state_;
  zav::HostRoot* saved_root_ = nullptr;
};

// Weighted moments of a data set in long double: the textbook estimates.
struct StatisticsMoments {
  LD n = 0, sw = 0, mean = 0, css = 0;
  LD s2() const { return css / (n - 1); }
  LD se() const { return std::sqrt(s2() / sw); }
};
StatisticsMoments statistics_moments(const std::vector<StatisticsObs>& data, bool log_scale) {
  StatisticsMoments m;
  LD sum = 0;
  for (const StatisticsObs& o : data) {
    m.n += o.f;
    m.sw += (LD)o.f * o.w;
    sum += (LD)o.f * o.w * (log_scale ? std::log((LD)o.x) : (LD)o.x);
  }
  m.mean = sum / m.sw;
  for (const StatisticsObs& o : data) {
    const LD d = (log_scale ? std::log((LD)o.x) : (LD)o.x) - m.mean;
    m.css += (LD)o.f * o.w * d * d;
  }
  return m;
}

LD t_quantile_ref(LD df, LD p) { return boost::math::quantile(students_t_distribution<LD>(df), p); }
LD chisq_quantile_ref(LD df, LD p) { return boost::math::quantile(chi_squared_distribution<LD>(df), p); }

// The UMPU points c1 < df < c2 of a normal variance at level 1 - alpha:
// F(c2) - F(c1) = 1 - alpha and df ln c1 - c1 = df ln c2 - c2, solved by
// bisection in long double.
std::pair<LD, LD> umpu_points_ref(LD alpha, LD df) {
  chi_squared_distribution<LD> chi(df);
  auto partner = [df](LD c2) {  // the root below df of df ln x - x = df ln c2 - c2
    const LD k = df * std::log(c2) - c2;
    LD lo = 1e-300L, hi = df;
    for (int i = 0; i < 400; ++i) {
      const LD mid = (lo + hi) / 2;
      (df * std::log(mid) - mid < k ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  };
  LD lo = df, hi = df * 20 + 200;
  for (int i = 0; i < 400; ++i) {
    const LD mid = (lo + hi) / 2;
    const LD coverage = boost::math::cdf(chi, mid) - boost::math::cdf(chi, partner(mid));
    (coverage < 1 - alpha ? lo : hi) = mid;
  }
  const LD c2 = (lo + hi) / 2;
  return {partner(c2), c2};
}

void expect_statistics_close(double actual, LD expected, double tol = kStatisticsTol) {
  EXPECT_NEAR(actual, (double)expected, tol * std::fabs((double)expected) + 1e-300)
      << "relative error " << std::fabs((actual - (double)expected) / (double)expected);
}

bool statistics_same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

const std::vector<StatisticsObs> kStatisticsSample = {{4.2}, {5.1}, {3.9}, {6.3}, {5.5}, {4.8}, {5.9}, {4.4}, {5.0}, {6.1}};
const std::vector<StatisticsObs> kStatisticsWeighted = {{4.2, 2, 0.5}, {5.1, 1, 1.5}, {3.9, 3, 1.0},
                                    {6.3, 1, 2.0}, {5.5, 2.7, 0.8}, {4.8, 1, 1.0}};

struct SampleCase {
  const char* name;
  std::vector<StatisticsObs> data;
  double alpha;
};

class RecordStatistics : public StatisticsTest, public ::testing::WithParamInterface<SampleCase> {};

// Mean, SD, SE, the two-sided t limits and the SD limits of normal data.
TEST_P(RecordStatistics, NormalDataMatchTextbookFormulas) {
  const SampleCase& c = GetParam();
  state_->alpha = c.alpha;
  std::vector<StatisticsObs> data = c.data;
  for (StatisticsObs& o : data) o.f = std::floor(o.f);
  const AnalysisAccumulator r = derive(data);
  const StatisticsMoments m = statistics_moments(data, false);
  const LD df = m.n - 1;
  expect_statistics_close(r.mean, m.mean);
  expect_statistics_close(r.css, m.css);
  expect_statistics_close(r.std_dev, std::sqrt(m.s2()));
  expect_statistics_close(r.std_err, m.se());
  const LD q = t_quantile_ref(df, 1 - (LD)c.alpha / 2);
  expect_statistics_close(r.mean_lcl, m.mean - q * m.se());
  expect_statistics_close(r.mean_ucl, m.mean + q * m.se());
  expect_statistics_close(r.std_dev_lcl, std::sqrt(m.css / chisq_quantile_ref(df, 1 - (LD)c.alpha / 2)));
  expect_statistics_close(r.std_dev_ucl, std::sqrt(m.css / chisq_quantile_ref(df, (LD)c.alpha / 2)));
  // The UMPU points come from Newton steps that stop at a relative step of
  // 1e-5 and hand back the lower point of the step before the last: the
  // equal-density condition then holds to about 1e-4 at alpha 0.001, and
  // the upper limit (from the lower point) is as close as that allows.
  const auto [c1, c2] = umpu_points_ref(c.alpha, df);
  expect_statistics_close(r.std_dev_umpu_lcl, std::sqrt(m.css / c2), 1e-7);
  expect_statistics_close(r.std_dev_umpu_ucl, std::sqrt(m.css / c1), 5e-5);
  EXPECT_TRUE(is_not_computed(r.geometric_mean));
  EXPECT_TRUE(is_not_computed(r.cv_lcl));
}

INSTANTIATE_TEST_SUITE_P(Samples, RecordStatistics,
                         ::testing::Values(SampleCase{"ten", kStatisticsSample, 0.05},
                                           SampleCase{"ten_alpha10", kStatisticsSample, 0.10},
                                           SampleCase{"ten_alpha001", kStatisticsSample, 0.001},
                                           SampleCase{"weighted", kStatisticsWeighted, 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

// SIDES=U gives only a lower limit (1 - alpha quantile), SIDES=L only an
// upper one; the SD limits stay two-sided; TOST and two-sample records stay
// two-sided whatever SIDES= says.
TEST_F(StatisticsTest, OneSidedMeanLimits) {
  const StatisticsMoments m = statistics_moments(kStatisticsSample, false);
  const LD q = t_quantile_ref(m.n - 1, 0.95L);
  state_->sides = SIDES_UPPER;
  AnalysisAccumulator r = derive(kStatisticsSample);
  expect_statistics_close(r.mean_lcl, m.mean - q * m.se());
  EXPECT_TRUE(statistics_same_bits(r.mean_ucl, MISSING_PLUS_INFINITY));
  expect_statistics_close(r.std_dev_ucl, std::sqrt(m.css / chisq_quantile_ref(m.n - 1, 0.025L)));

  state_->sides = SIDES_LOWER;
  r = derive(kStatisticsSample);
  EXPECT_TRUE(statistics_same_bits(r.mean_lcl, MISSING_MINUS_INFINITY));
  expect_statistics_close(r.mean_ucl, m.mean + q * m.se());

  state_->tost = 1;
  r = derive(kStatisticsSample);
  expect_statistics_close(r.mean_lcl, m.mean - t_quantile_ref(m.n - 1, 0.975L) * m.se());
}

// Lognormal: mean of the logs, its exp, the CV sqrt(exp(s^2) - 1) with its
// equal-tailed and UMPU limits, geometric limits from the log-scale limits,
// and extremes on the data scale.
TEST_F(StatisticsTest, LognormalGeometricMeanAndCv) {
  state_->lognormal = 1;
  state_->ratio = 1;
  const AnalysisAccumulator r = derive(kStatisticsSample);
  const StatisticsMoments m = statistics_moments(kStatisticsSample, true);
  const LD df = m.n - 1;
  expect_statistics_close(r.mean, m.mean);
  expect_statistics_close(r.geometric_mean, std::exp(m.mean));
  expect_statistics_close(r.cv, std::sqrt(std::expm1(m.s2())));
  const LD q = t_quantile_ref(df, 0.975L);
  expect_statistics_close(r.geomean_lcl, std::exp(m.mean - q * m.se()));
  expect_statistics_close(r.geomean_ucl, std::exp(m.mean + q * m.se()));
  expect_statistics_close(r.cv_lcl, std::sqrt(std::expm1(m.css / chisq_quantile_ref(df, 0.975L))));
  expect_statistics_close(r.cv_ucl, std::sqrt(std::expm1(m.css / chisq_quantile_ref(df, 0.025L))));
  const auto [c1, c2] = umpu_points_ref(0.05L, df);
  expect_statistics_close(r.cv_umpu_lcl, std::sqrt(std::expm1(m.css / c2)), 1e-8);
  expect_statistics_close(r.cv_umpu_ucl, std::sqrt(std::expm1(m.css / c1)), 1e-6);
  EXPECT_EQ(r.minimum, 3.9);
  EXPECT_EQ(r.maximum, 6.3);
  EXPECT_TRUE(is_not_computed(r.cv_4var));

  // The crossover half treatment records carry the CV of four variances.
  const AnalysisAccumulator half = derive(kStatisticsSample, ACC_SEQ1_TRT_HALF);
  expect_statistics_close(half.cv_4var, std::sqrt(std::expm1(4 * m.s2())));
  expect_statistics_close(half.cv_4var_lcl, std::sqrt(std::expm1(4 * m.css / chisq_quantile_ref(df, 0.975L))));

  // SIDES=L: the lower geometric limit of minus infinity on the log scale is 0.
  state_->sides = SIDES_LOWER;
  EXPECT_EQ(derive(kStatisticsSample).geomean_lcl, 0.0);
}

// Edge cases of the derived statistics.
TEST_F(StatisticsTest, SmallAndDegenerateRecords) {
  // One observation: mean and css only.
  AnalysisAccumulator r = derive({{7.5}});
  EXPECT_EQ(r.mean, 7.5);
  EXPECT_EQ(r.css, 0.0);
  EXPECT_TRUE(is_not_computed(r.std_dev));
  EXPECT_TRUE(is_not_computed(r.std_err));
  EXPECT_TRUE(is_not_computed(r.mean_lcl));

  // Zero variance: the limits of the mean are the mean, no SD limits.
  r = derive({{2.0}, {2.0}, {2.0}, {2.0}, {2.0}});
  EXPECT_EQ(r.mean_lcl, 2.0);
  EXPECT_EQ(r.mean_ucl, 2.0);
  EXPECT_TRUE(is_not_computed(r.std_dev_lcl));
  EXPECT_TRUE(is_not_computed(r.std_dev_umpu_ucl));

  // n of 2 and 3: the UMPU limits are the equal-tailed ones.
  for (const std::vector<StatisticsObs>& data : {std::vector<StatisticsObs>{{1.0}, {2.5}}, std::vector<StatisticsObs>{{1.0}, {2.5}, {2.0}}}) {
    r = derive(data);
    EXPECT_EQ(r.std_dev_umpu_lcl, r.std_dev_lcl);
    EXPECT_EQ(r.std_dev_umpu_ucl, r.std_dev_ucl);
  }

  // An empty record keeps NOT_COMPUTED everywhere.
  r = derive({});
  EXPECT_TRUE(is_not_computed(r.minimum));
  EXPECT_TRUE(is_not_computed(r.mean));

  // Ratio forms get no limits.
  state_->ratio_forms = 1;
  r = derive(kStatisticsSample);
  EXPECT_FALSE(is_not_computed(r.std_err));
  EXPECT_TRUE(is_not_computed(r.mean_lcl));
}

// A lognormal mean whose exp would overflow gives the overflow code.
TEST_F(StatisticsTest, LognormalOverflowIsReported) {
  state_->lognormal = 1;
  AnalysisAccumulator r = record_of(kStatisticsSample);
  r.shift = 800.0;  // logs around 800: exp overflows
  EXPECT_EQ(derive_record_statistics(state_.get(), &r, ACC_MAIN, LIMITS_TWO_SIDED), READ_OVERFLOW);
}

// The quantile calls keep their recent answers: whatever order the
// arguments come in (more of them than are kept, the same degrees of
// freedom at other probabilities, an answer asked for again after others
// pushed it out, a failing call between), each answer is that of its own
// arguments, and a failed call writes nothing.
TEST_F(StatisticsTest, QuantilesAnswerTheirOwnArguments) {
  struct Call {
    double df, p;
  };
  std::vector<Call> calls;
  for (double df : {9.0, 4.0, 9.0, 17.0, 30.0, 4.0, 2.5, 11.0, 60.0, 120.0, 7.0, 9.0, 3.0, 999.0, 4.0})
    for (double p : {0.975, 0.025, 0.95}) calls.push_back({df, p});
  for (int round = 0; round < 2; ++round) {
    for (const Call& c : calls) {
      double q = 0.0, x = 0.0;
      ASSERT_TRUE(t_quantile(c.df, c.p, &q));
      expect_statistics_close(q, t_quantile_ref(c.df, c.p), 1e-9);
      ASSERT_TRUE(chisq_quantile(c.df, c.p, &x));
      expect_statistics_close(x, chisq_quantile_ref(c.df, c.p), 1e-9);
      double sentinel = -7.0;
      EXPECT_FALSE(t_quantile(-c.df, c.p, &sentinel));
      EXPECT_FALSE(chisq_quantile(c.df, 1.5, &sentinel));
      EXPECT_EQ(sentinel, -7.0);
    }
  }
  // The unbiased points keep two values per answer (the reference is slow:
  // a few degrees of freedom, each asked for more than once).
  const double dfs[] = {9.0, 17.0, 4.0};
  std::pair<LD, LD> refs[3];
  for (int k = 0; k < 3; ++k) refs[k] = umpu_points_ref(0.05L, dfs[k]);
  for (int k : {0, 1, 0, 2, 1, 2, 0}) {
    double c1 = 0.0, c2 = 0.0;
    ASSERT_TRUE(umpu_chisq_points(0.05, dfs[k], &c1, &c2));
    expect_statistics_close(c1, refs[k].first, 5e-5);
    expect_statistics_close(c2, refs[k].second, 1e-7);
  }
}

// ---------------------------------------------------------------------------
// One-sample test

class OneSampleTest : public StatisticsTest {
 protected:
  // The test of record r into a results record reset as at a BY group's start.
  AnalysisResults run(const AnalysisAccumulator& r) {
    AnalysisResults results{};
    state_->results = &results;
    state_->analysis_count = 1;
    reset_accumulators(state_.get());
    one_sample_test(state_.get(), &r, &r, &results, 0);
    state_->results = nullptr;
    state_->analysis_count = 0;
    return results;
  }
};

struct TestCase {
  const char* name;
  int32_t sides;
  double h0;
};

class OneSampleSides : public OneSampleTest, public ::testing::WithParamInterface<TestCase> {};

// t = (mean - H0) / SE with n - 1 df; two-sided p = 2 P(T > |t|), lower
// P(T < t), upper P(T > t).
TEST_P(OneSampleSides, TStatisticAndPValue) {
  const TestCase& c = GetParam();
  state_->sides = c.sides;
  state_->null_value = c.h0;
  const AnalysisResults res = run(derive(kStatisticsWeighted));
  const StatisticsMoments m = statistics_moments(kStatisticsWeighted, false);
  // derive() floors nothing: the case data have a frequency of 2.7, which
  // reading floors; use the record's own n for the reference df.
  students_t_distribution<LD> t_dist(m.n - 1);
  const LD t = (m.mean - c.h0) / m.se();
  expect_statistics_close(res.main_test.t_value, t);
  EXPECT_EQ(res.main_test.df, (double)(m.n - 1));
  LD p;
  if (c.sides == SIDES_TWO) p = 2 * boost::math::cdf(boost::math::complement(t_dist, std::fabs(t)));
  else if (c.sides == SIDES_LOWER) p = boost::math::cdf(t_dist, t);
  else p = boost::math::cdf(boost::math::complement(t_dist, t));
  expect_statistics_close(res.main_test.prob, p);
  EXPECT_TRUE(is_not_computed(res.main_equivalence.t_lower));
}

INSTANTIATE_TEST_SUITE_P(Sides, OneSampleSides,
                         ::testing::Values(TestCase{"two", SIDES_TWO, 4.0}, TestCase{"two_h0_5", SIDES_TWO, 5.0},
                                           TestCase{"lower", SIDES_LOWER, 5.5}, TestCase{"upper", SIDES_UPPER, 4.0},
                                           TestCase{"upper_far", SIDES_UPPER, 5.4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Student's sleep data (1908): the ten paired differences of the two drugs.
// Published: t = 4.0621, df = 9, p = 0.002833, 95% limits 0.7001142 and
// 2.4598858 of the mean difference 1.58.
TEST_F(OneSampleTest, StudentSleepDataPublishedValues) {
  const std::vector<StatisticsObs> diff = {{1.2}, {2.4}, {1.3}, {1.3}, {0.0}, {1.0}, {1.8}, {0.8}, {4.6}, {1.4}};
  const AnalysisAccumulator r = derive(diff);
  const AnalysisResults res = run(r);
  EXPECT_NEAR(res.main_test.t_value, 4.0621, 5e-5);
  EXPECT_EQ(res.main_test.df, 9.0);
  EXPECT_NEAR(res.main_test.prob, 0.002833, 5e-7);
  EXPECT_NEAR(r.mean, 1.58, 1e-14);
  EXPECT_NEAR(r.mean_lcl, 0.7001142, 5e-8);
  EXPECT_NEAR(r.mean_ucl, 2.4598858, 5e-8);
}

// Zero standard error and too few observations.
TEST_F(OneSampleTest, DegenerateRecords) {
  AnalysisAccumulator r = derive({{3.0}, {3.0}, {3.0}});
  state_->null_value = 3.0;
  AnalysisResults res = run(r);
  EXPECT_TRUE(is_nan_value(res.main_test.t_value));
  EXPECT_TRUE(is_nan_value(res.main_test.prob));
  EXPECT_EQ(res.main_test.df, 2.0);

  state_->null_value = 1.0;
  for (int32_t sides : {SIDES_TWO, SIDES_LOWER, SIDES_UPPER}) {
    state_->sides = sides;
    res = run(r);
    EXPECT_TRUE(statistics_same_bits(res.main_test.t_value, MISSING_PLUS_INFINITY));
    EXPECT_EQ(res.main_test.prob, sides == SIDES_LOWER ? 1.0 : 0.0);
  }
  state_->sides = SIDES_TWO;
  state_->null_value = 5.0;
  res = run(r);
  EXPECT_TRUE(statistics_same_bits(res.main_test.t_value, MISSING_MINUS_INFINITY));
  EXPECT_EQ(res.main_test.prob, 0.0);

  res = run(derive({{3.0}}));
  EXPECT_EQ(res.main_test.df, 0.0);
  EXPECT_TRUE(is_nan_value(res.main_test.t_value));
}

// TOST: the upper-tailed test against the lower bound, the lower-tailed
// test against the upper bound, and the 1 - 2 alpha interval against the
// bounds.
TEST_F(OneSampleTest, TostNormal) {
  state_->tost = 1;
  const StatisticsMoments m = statistics_moments(kStatisticsSample, false);
  students_t_distribution<LD> t_dist(m.n - 1);
  const LD q = t_quantile_ref(m.n - 1, 0.95L);
  struct Bounds {
    double lower, upper;
    int32_t upper_within, lower_within, equivalent;
  };
  for (const Bounds& b : {Bounds{4.0, 6.0, 1, 1, 1}, Bounds{4.0, 5.3, 0, 1, 0}, Bounds{4.9, 7.0, 1, 0, 0},
                          Bounds{5.0, 5.2, 0, 0, 0}}) {
    state_->lower_bound = b.lower;
    state_->upper_bound = b.upper;
    const AnalysisResults res = run(derive(kStatisticsSample));
    const EquivalenceTest& e = res.main_equivalence;
    const LD t_lower = (m.mean - b.lower) / m.se(), t_upper = (m.mean - b.upper) / m.se();
    expect_statistics_close(e.t_lower, t_lower);
    expect_statistics_close(e.t_upper, t_upper);
    EXPECT_EQ(e.df, (double)(m.n - 1));
    expect_statistics_close(e.prob_lower, boost::math::cdf(boost::math::complement(t_dist, t_lower)));
    expect_statistics_close(e.prob_upper, boost::math::cdf(t_dist, t_upper));
    expect_statistics_close(e.upper_limit, m.mean + q * m.se());
    expect_statistics_close(e.lower_limit, m.mean - q * m.se());
    EXPECT_EQ(e.upper_within, b.upper_within);
    EXPECT_EQ(e.lower_within, b.lower_within);
    EXPECT_EQ(e.equivalent, b.equivalent);
    EXPECT_TRUE(is_not_computed(res.main_test.t_value));
  }
}

// A limit that equals its bound up to a relative 1e-14 counts as within.
TEST_F(OneSampleTest, BoundCheckTolerance) {
  EXPECT_FALSE(upper_limit_outside(1.25 * (1 + 1e-14), 1.25));
  EXPECT_TRUE(upper_limit_outside(1.25 * (1 + 1e-12), 1.25));
  EXPECT_FALSE(lower_limit_outside(0.8 * (1 - 1e-14), 0.8));
  EXPECT_TRUE(lower_limit_outside(0.8 * (1 - 1e-12), 0.8));
}

// Lognormal TOST: theta is the log of each bound; the limits are brought
// back by exp and compared with the bounds themselves.
TEST_F(OneSampleTest, TostLognormal) {
  state_->tost = 1;
  state_->lognormal = 1;
  state_->ratio = 1;
  state_->lower_bound = 4.0;
  state_->upper_bound = 6.0;
  const StatisticsMoments m = statistics_moments(kStatisticsSample, true);
  const AnalysisResults res = run(derive(kStatisticsSample));
  const LD q = t_quantile_ref(m.n - 1, 0.95L);
  expect_statistics_close(res.main_equivalence.t_lower, (m.mean - std::log(4.0L)) / m.se());
  expect_statistics_close(res.main_equivalence.t_upper, (m.mean - std::log(6.0L)) / m.se());
  expect_statistics_close(res.main_equivalence.upper_limit, std::exp(m.mean + q * m.se()));
  expect_statistics_close(res.main_equivalence.lower_limit, std::exp(m.mean - q * m.se()));
  EXPECT_EQ(res.main_equivalence.equivalent, 1);
}

// TOST on a record of one observation: no df, missing limits, flags -1.
TEST_F(OneSampleTest, TostTooFewObservations) {
  state_->tost = 1;
  state_->lower_bound = -1;
  state_->upper_bound = 1;
  const AnalysisResults res = run(derive({{0.5}}));
  EXPECT_EQ(res.main_equivalence.df, 0.0);
  EXPECT_TRUE(is_nan_value(res.main_equivalence.upper_limit));
  EXPECT_EQ(res.main_equivalence.upper_within, -1);
  EXPECT_EQ(res.main_equivalence.lower_within, -1);
  EXPECT_EQ(res.main_equivalence.equivalent, -1);
}

// A crossover with IGNOREPERIOD writes the A - B blocks.
TEST_F(OneSampleTest, CrossoverWritesAbBlocks) {
  state_->analysis_kind = KIND_CROSSOVER;
  const AnalysisResults res = run(derive(kStatisticsSample));
  EXPECT_FALSE(is_not_computed(res.ab_test.t_value));
  EXPECT_TRUE(is_not_computed(res.main_test.t_value));
}

// ---------------------------------------------------------------------------
// Folded F test

class FoldedF : public StatisticsTest {
 protected:
  FoldedFTest run(double n1, double css1, double n2, double css2) {
    AnalysisAccumulator a{}, b{};
    a.n = n1;
    a.css = css1;
    b.n = n2;
    b.css = css2;
    FoldedFTest f{};
    folded_f_test(state_.get(), &a, &b, &f);
    return f;
  }
};

// F = larger / smaller variance, df of each, p = 2 P(F > f) capped at 1.
TEST_F(FoldedF, MatchesTheFDistribution) {
  struct Case {
    double n1, css1, n2, css2;
    bool swapped;
  };
  for (const Case& c : {Case{10, 18.0, 8, 5.0, false}, Case{5, 2.0, 12, 30.0, true}, Case{2, 1.0, 2, 1e-4, false},
                        Case{2, 1e-4, 2, 1.0, true}, Case{30, 29.0, 4, 3.3, true}}) {
    const FoldedFTest f = run(c.n1, c.css1, c.n2, c.css2);
    const LD v1 = c.css1 / (c.n1 - 1), v2 = c.css2 / (c.n2 - 1);
    const LD big = std::max(v1, v2), small = std::min(v1, v2);
    const LD df_big = v1 >= v2 ? c.n1 - 1 : c.n2 - 1, df_small = v1 >= v2 ? c.n2 - 1 : c.n1 - 1;
    const LD p = std::min<LD>(
        1, 2 * boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<LD>(df_big, df_small),
                                                        big / small)));
    expect_statistics_close(f.f_value, big / small);
    EXPECT_EQ(f.num_df, (double)df_big);
    EXPECT_EQ(f.den_df, (double)df_small);
    expect_statistics_close(f.prob_f, p);
    EXPECT_EQ(f.swapped, c.swapped ? 1 : 0);
  }
}

// F above 9999.99 is computed: at F = 10^4 on 1 and 1 df the p-value is
// about 0.0127, not 0.
TEST_F(FoldedF, LargeFIsComputed) {
  const FoldedFTest f = run(2, 1.0, 2, 1e-4);
  EXPECT_EQ(f.f_value, 1e4);
  const LD p = 2 * boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<LD>(1, 1), 1e4L));
  expect_statistics_close(f.prob_f, p);
  EXPECT_NEAR(f.prob_f, 0.0127, 5e-5);
}

// Groups too small, equal and zero variances; the zero-variance note once.
TEST_F(FoldedF, EdgeCases) {
  FoldedFTest f = run(1, 0.0, 5, 4.0);
  EXPECT_EQ(f.num_df, 4.0);
  EXPECT_EQ(f.den_df, 0.0);
  EXPECT_TRUE(is_nan_value(f.f_value));
  f = run(1, 0.0, 1, 0.0);
  EXPECT_EQ(f.num_df, 0.0);

  f = run(6, 5.0, 6, 5.0);
  EXPECT_EQ(f.f_value, 1.0);
  EXPECT_NEAR(f.prob_f, 1.0, 1e-12);
  EXPECT_EQ(f.swapped, 0);
  EXPECT_EQ(f.num_df, 5.0);

  EXPECT_EQ(state_->zero_variance_noted, 0);
  f = run(6, 5.0, 6, 0.0);
  EXPECT_TRUE(statistics_same_bits(f.f_value, MISSING_PLUS_INFINITY));
  EXPECT_EQ(f.prob_f, 0.0);
  EXPECT_EQ(state_->zero_variance_noted, 1);
  f = run(6, 0.0, 6, 0.0);
  EXPECT_TRUE(is_nan_value(f.f_value));
  EXPECT_TRUE(is_nan_value(f.prob_f));
}

}  // namespace
