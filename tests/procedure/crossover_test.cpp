// The AB/BA crossover analyses against a linear model fitted in the test
// (subject, period and treatment effects, by the normal equations): the
// treatment and period comparisons, with and without IGNOREPERIOD, normal and
// lognormal, and the ratio forms. The BY group is read by the module's own
// reader from rows whose first subject shows the treatments as (2, 1), so
// ORDER=MIXED makes treatment 1 the A of every record, and ORDER=DATA keeps 2.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include <boost/math/distributions/students_t.hpp>

#include "common/fp_traps.h"
#include "host/module_entry.h"
#include "host_api.h"
#include "procedure/borva_state.h"
#include "procedure/one_sample_test.h"
#include "procedure/two_sample_comparison.h"
#include "procedure/numeric_rules.h"
#include "procedure/read_observations.h"

using namespace zav;

namespace {

using LD = long double;

struct Subject {
  int t1, t2;  // treatments in periods 1 and 2
  double y1, y2;
};

// Sequence (2,1) first, then (1,2): treatment 1 is A only once ordered.
const std::vector<Subject> kSubjects = {
    {2, 1, 6.1, 7.4}, {2, 1, 5.2, 6.0}, {1, 2, 7.9, 6.3}, {2, 1, 4.8, 6.2}, {1, 2, 8.4, 7.7},
    {1, 2, 6.6, 5.2}, {2, 1, 5.9, 6.1}, {1, 2, 7.2, 6.8}, {2, 1, 6.4, 7.9},
};

// The rows handed to the module's reader.
const std::vector<Subject>* g_rows = nullptr;
size_t g_next = 0;
BorvaState* g_state = nullptr;

int32_t read_row(zav::DatasetRequest* request) {
  static double record = 0;
  if (g_next >= g_rows->size()) {
    request->record = nullptr;
    return 0;
  }
  const Subject& s = (*g_rows)[g_next++];
  g_state->observation_values[0] = s.y1;
  g_state->observation_values[1] = s.y2;
  g_state->treatment_value[0] = s.t1;
  g_state->treatment_value[1] = s.t2;
  g_state->treatment_text[0][0] = static_cast<char>('0' + s.t1);
  g_state->treatment_text[1][0] = static_cast<char>('0' + s.t2);
  request->record = &record;
  return 0;
}

constexpr zav::DatasetFunctionTable kRows = {read_row, nullptr, nullptr, nullptr};

// Solves the normal equations X'X b = X'y by Gaussian elimination with
// partial pivoting; returns b and the inverse of X'X.
void solve_normal(std::vector<std::vector<LD>> xtx, std::vector<LD> xty, std::vector<LD>* b,
                  std::vector<std::vector<LD>>* inverse) {
  const size_t p = xty.size();
  std::vector<std::vector<LD>> inv(p, std::vector<LD>(p, 0));
  for (size_t i = 0; i < p; ++i) inv[i][i] = 1;
  for (size_t c = 0; c < p; ++c) {
    size_t piv = c;
    for (size_t r = c + 1; r < p; ++r)
      if (std::fabs(xtx[r][c]) > std::fabs(xtx[piv][c])) piv = r;
    std::swap(xtx[c], xtx[piv]);
    std::swap(inv[c], inv[piv]);
    std::swap(xty[c], xty[piv]);
    for (size_t r = 0; r < p; ++r) {
      if (r == c) continue;
      const LD f = xtx[r][c] / xtx[c][c];
      for (size_t k = 0; k < p; ++k) {
        xtx[r][k] -= f * xtx[c][k];
        inv[r][k] -= f * inv[c][k];
      }
      xty[r] -= f * xty[c];
    }
  }
  b->assign(p, 0);
  for (size_t i = 0; i < p; ++i) {
    (*b)[i] = xty[i] / xtx[i][i];
    for (size_t k = 0; k < p; ++k) inv[i][k] /= xtx[i][i];
  }
  *inverse = inv;
}

// Least-squares fit of y = subject + [period 2] + [treatment `a_trt`... B]:
// estimate, standard error and residual df of the A - B effect (and of the
// period 1 - period 2 effect when `with_period`).
struct Fit {
  LD trt, trt_se, period, period_se, df;
};

Fit fit_model(const std::vector<Subject>& subjects, int a_treatment, bool with_period, bool logs) {
  const size_t ns = subjects.size(), p = ns + (with_period ? 2 : 1);
  std::vector<std::vector<LD>> xtx(p, std::vector<LD>(p, 0));
  std::vector<LD> xty(p, 0);
  std::vector<std::pair<std::vector<LD>, LD>> rows;
  for (size_t i = 0; i < ns; ++i) {
    const Subject& s = subjects[i];
    for (int period = 1; period <= 2; ++period) {
      std::vector<LD> x(p, 0);
      x[i] = 1;
      const int trt = period == 1 ? s.t1 : s.t2;
      x[ns] = trt == a_treatment ? 0 : 1;  // treatment B indicator
      if (with_period) x[ns + 1] = period == 2 ? 1 : 0;
      const LD y = period == 1 ? s.y1 : s.y2;
      rows.push_back({x, logs ? std::log(y) : y});
    }
  }
  for (const auto& [x, y] : rows)
    for (size_t r = 0; r < p; ++r) {
      xty[r] += x[r] * y;
      for (size_t c = 0; c < p; ++c) xtx[r][c] += x[r] * x[c];
    }
  std::vector<LD> b;
  std::vector<std::vector<LD>> inv;
  solve_normal(xtx, xty, &b, &inv);
  LD rss = 0;
  for (const auto& [x, y] : rows) {
    LD fitted = 0;
    for (size_t k = 0; k < p; ++k) fitted += x[k] * b[k];
    rss += (y - fitted) * (y - fitted);
  }
  Fit f{};
  f.df = static_cast<LD>(rows.size() - p);
  const LD s2 = rss / f.df;
  f.trt = -b[ns];
  f.trt_se = std::sqrt(s2 * inv[ns][ns]);
  if (with_period) {
    f.period = -b[ns + 1];
    f.period_se = std::sqrt(s2 * inv[ns + 1][ns + 1]);
  }
  return f;
}

::testing::AssertionResult rel_close(double actual, LD expected) {
  if (std::isnan(actual)) return ::testing::AssertionFailure() << "missing value";
  const double e = static_cast<double>(expected);
  if (std::fabs(actual - e) <= 1e-10 * std::fabs(e)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " vs " << e;
}

class CrossoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_root_ = ::host_root;
    ::host_root = platform::host_root();
    s_ = BorvaState{};
    s_.analysis_kind = KIND_CROSSOVER;
    s_.analysis_count = 1;
    s_.variable_count = 2;
    s_.freq_variable = s_.weight_variable = s_.summary_type_variable = -1;
    s_.alpha = 0.05;
    s_.sides = SIDES_TWO;
    s_.order_code = zav::ORDER_MIXED;
    s_.treatment_type = 1;
    s_.treatment_format_length = 1;
    s_.observation_values = values_;
    for (int k = 0; k < 2; ++k) {
      s_.treatment_level_text[k] = level_text_[k];
      s_.treatment_text[k] = text_[k];
    }
    AnalysisAccumulator** slots = &s_.acc_a_period1;
    for (int k = 0; k < 11; ++k) slots[k] = &records_[k];
    s_.acc_form_null = &records_[11];
    s_.acc_form_upper = &records_[12];
    s_.acc_form_lower = &records_[13];
    s_.acc_ratio = &records_[14];
    s_.results = &results_;
    handle_.record.functions = &kRows;
    s_.dataset = &handle_.record;
  }
  void TearDown() override {
    ::host_root = saved_root_;
    platform::take_session_log();
  }

  void read_and_analyse(const std::vector<Subject>& rows) {
    g_rows = &rows;
    g_next = 0;
    g_state = &s_;
    ASSERT_EQ(read_observations(&s_), 0);
    if (s_.ignore_period) {
      one_sample_test(&s_, s_.ratio_forms ? s_.acc_form_null : s_.acc_ab_diff, s_.acc_ab_diff, &results_, 0);
      return;
    }
    class_statistics(&s_, s_.acc_seq1_period_half, s_.acc_seq2_period_half, s_.acc_treatment_diff, &results_, 0);
    two_sample_test(&s_, s_.acc_seq1_period_half, s_.acc_seq2_period_half, s_.acc_treatment_diff, &results_, 0);
    class_statistics(&s_, s_.acc_seq1_trt_half, s_.acc_seq2_trt_half, s_.acc_period_diff, &results_, 0);
    two_sample_test(&s_, s_.acc_seq1_trt_half, s_.acc_seq2_trt_half, s_.acc_period_diff, &results_, 0);
  }

  zav::HostRoot* saved_root_ = nullptr;
  BorvaState s_{};
  double values_[2] = {0, 0};
  char level_text_[2][2] = {};
  char text_[2][2] = {};
  AnalysisAccumulator records_[15] = {};
  AnalysisResults results_{};
  struct {
    zav::DatasetHandle record;
    uint8_t host_area[64];
  } handle_{};
};

// Treatment and period effects, normal and lognormal, each ORDER= way: the
// pooled t of the half period differences is the model's t of A - B, the
// half treatment differences give its period 1 - period 2 effect.
TEST_F(CrossoverTest, TreatmentAndPeriodEffectsMatchTheLinearModel) {
  struct Case {
    int32_t order;
    int a_treatment;
    bool lognormal;
  };
  for (const Case c : {Case{zav::ORDER_MIXED, 1, false}, Case{zav::ORDER_DATA, 2, false},
                       Case{zav::ORDER_MIXED, 1, true}, Case{zav::ORDER_FREQ, 1, true}}) {
    SCOPED_TRACE(c.order * 10 + c.lognormal);
    s_.order_code = c.order;
    s_.lognormal = s_.ratio = c.lognormal;
    s_.null_value = c.lognormal ? 1.0 : 0.0;
    results_ = AnalysisResults{};
    read_and_analyse(kSubjects);
    EXPECT_EQ(s_.treatment_level_text[0][0], '0' + c.a_treatment);
    const Fit f = fit_model(kSubjects, c.a_treatment, true, c.lognormal);
    const AnalysisAccumulator& td = *s_.acc_treatment_diff;
    EXPECT_TRUE(rel_close(td.mean, f.trt));
    EXPECT_TRUE(rel_close(td.std_err, f.trt_se));
    EXPECT_TRUE(rel_close(results_.treatment_test.t_value, f.trt / f.trt_se));
    EXPECT_EQ(results_.treatment_test.df, static_cast<double>(f.df));
    boost::math::students_t_distribution<LD> t(f.df);
    const LD q = boost::math::quantile(t, 0.975L);
    EXPECT_TRUE(rel_close(td.mean_lcl, f.trt - q * f.trt_se));
    EXPECT_TRUE(rel_close(results_.treatment_test.prob, 2 * boost::math::cdf(t, -std::fabs(f.trt / f.trt_se))));
    if (c.lognormal) {
      EXPECT_TRUE(rel_close(td.geometric_mean, std::exp(f.trt)));
      EXPECT_TRUE(rel_close(td.geomean_ucl, std::exp(f.trt + q * f.trt_se)));
    }
    EXPECT_TRUE(rel_close(s_.acc_period_diff->mean, f.period));
    EXPECT_TRUE(rel_close(results_.period_test.t_value, f.period / f.period_se));
  }
}

// IGNOREPERIOD: the A - B differences are the model without a period
// effect; their record is on the A - B side after the ordering, with the
// lognormal data-scale extremes the ratios A / B and one-sided limits on the
// side the sides ask for.
TEST_F(CrossoverTest, IgnorePeriodAbDifferences) {
  s_.ignore_period = 1;
  for (bool lognormal : {false, true}) {
    for (int32_t sides : {SIDES_TWO, SIDES_UPPER}) {
      SCOPED_TRACE(lognormal * 10 + sides);
      s_.lognormal = s_.ratio = lognormal;
      s_.null_value = lognormal ? 1.0 : 0.0;
      s_.sides = sides;
      results_ = AnalysisResults{};
      read_and_analyse(kSubjects);
      const Fit f = fit_model(kSubjects, 1, false, lognormal);
      const AnalysisAccumulator& ab = *s_.acc_ab_diff;
      EXPECT_TRUE(rel_close(ab.mean, f.trt));
      EXPECT_TRUE(rel_close(ab.std_err, f.trt_se));
      EXPECT_TRUE(rel_close(results_.ab_test.t_value, f.trt / f.trt_se));
      EXPECT_EQ(results_.ab_test.df, static_cast<double>(f.df));
      LD lo = 1e300, hi = -1e300;
      for (const Subject& s : kSubjects) {
        const LD a = s.t1 == 1 ? s.y1 : s.y2, b = s.t1 == 1 ? s.y2 : s.y1;
        const LD v = lognormal ? a / b : a - b;
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
      }
      EXPECT_TRUE(rel_close(ab.minimum, lo));
      EXPECT_TRUE(rel_close(ab.maximum, hi));
      if (lognormal) {
        EXPECT_TRUE(rel_close(ab.geometric_mean, std::exp(f.trt)));
      }
      boost::math::students_t_distribution<LD> t(f.df);
      if (sides == SIDES_UPPER) {
        EXPECT_TRUE(rel_close(ab.mean_lcl, f.trt - boost::math::quantile(t, 0.95L) * f.trt_se));
        EXPECT_EQ(std::bit_cast<uint64_t>(ab.mean_ucl), std::bit_cast<uint64_t>(MISSING_PLUS_INFINITY));
      }
    }
  }
}

// Ratio forms of a normal ratio with IGNOREPERIOD: the form A - H0 B is
// built with treatment 1 as A (the ordered treatments), not as read.
TEST_F(CrossoverTest, RatioFormsFollowTheOrderedTreatments) {
  s_.ignore_period = 1;
  s_.ratio = s_.normal_ratio = s_.ratio_forms = 1;
  s_.null_value = 1.2;
  read_and_analyse(kSubjects);
  LD sum = 0, lo = 1e300;
  for (const Subject& s : kSubjects) {
    const LD a = s.t1 == 1 ? s.y1 : s.y2, b = s.t1 == 1 ? s.y2 : s.y1;
    sum += a - 1.2L * b;
    lo = std::fmin(lo, a / b);
  }
  EXPECT_TRUE(rel_close(s_.acc_form_null->mean, sum / kSubjects.size()));
  EXPECT_TRUE(rel_close(s_.acc_ratio->minimum, lo));
}

}  // namespace
