// The two-sample and crossover tables of real steps, from program text and
// data to the recorded tables: every table the options call for is written
// without protocol violations, the texts of the level, method and sequence
// cells are the catalogue's, and the per-group rows (and the crossover's
// doubled half-difference rows) match the textbook formulas evaluated with
// Boost.Math (relative 1e-10).
#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <vector>

#include "common/fp_traps.h"
#include "host_api.h"
#include "output/output_system.h"

namespace {

using platform::output::TableInstance;

// Runs whole programs on small data sets and compares the recorded tables with values worked out
// independently. The reader functions find a cell by row and column name, describe() computes a
// sample's statistics with Boost.Math, and expect_sample() holds one table row against them. The
// tests first check the return code and how many results came back, then use the step number to
// fetch tables. A missing column is reported as a failure and read as 0 or an empty text, while a
// row out of range throws.
double number(const TableInstance& t, size_t row, const std::string& column) {
  for (size_t c = 0; c < t.columns.size(); ++c)
    if (t.columns[c].name == column) return t.rows.at(row).at(c).number;
  ADD_FAILURE() << "no column " << column << " in " << t.name;
  return 0;
}

std::string text(const TableInstance& t, size_t row, const std::string& column) {
  for (size_t c = 0; c < t.columns.size(); ++c)
    if (t.columns[c].name == column) {
      // Character cells can carry trailing blanks or nulls as padding; without them the text
      // compares equal to a plain string or a catalogue message.
      std::string s = t.rows.at(row).at(c).text;
      while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
      return s;
    }
  ADD_FAILURE() << "no column " << column << " in " << t.name;
  return {};
}

// The fields lcl and ucl are the limits of the mean, sd_lcl and sd_ucl those of the standard
// deviation. describe() fills them by position, so the order matters.
struct Sample {
  double n, mean, sd, se, lcl, ucl, sd_lcl, sd_ucl;
};

// Mean, standard deviation and their equal-tailed 95% limits of one sample.
Sample describe(const std::vector<double>& x) {
  // Declared first so that it is in force for all the arithmetic and Boost calls up to the return.
  zav_test::TrapsOff off;
  const double n = static_cast<double>(x.size());
  double sum = 0, ss = 0;
  for (double v : x) sum += v;
  const double mean = sum / n;
  for (double v : x) ss += (v - mean) * (v - mean);
  // The divisor n - 1 requires at least two values; the samples here have 10 or 3.
  const double sd = std::sqrt(ss / (n - 1)), se = sd / std::sqrt(n);
  boost::math::students_t t(n - 1);
  boost::math::chi_squared chi(n - 1);
  // The 0.975 quantile leaves 2.5% in each tail, which gives 95% limits; the programs below set no
  // ALPHA option. With 10 values, so 9 degrees of freedom, it is about 2.262.
  const double q = boost::math::quantile(t, 0.975);
  // The larger chi-squared quantile belongs to the lower limit, since it divides the sum of
  // squares. For the first sleep group that sum is 28.805; with quantiles 19.023 and 2.700 the
  // limits are about 1.231 and 3.266 around a standard deviation of 1.789.
  return {n,           mean, sd, se, mean - q * se, mean + q * se, std::sqrt(ss / boost::math::quantile(chi, 0.975)),
          std::sqrt(ss / boost::math::quantile(chi, 0.025))};
}

void expect_close(double got, double want) {
  // The tolerance scales with the expected value, so an expected 0 demands an exact 0. A NaN
  // fails, because the comparison is then false.
  EXPECT_LE(std::fabs(got - want), 1e-10 * std::fabs(want)) << got << " vs " << want;
}

// One row against a sample; `statistics` for the Statistics table, which
// also has N and the standard error.
void expect_sample(const TableInstance& t, size_t row, const Sample& s, bool statistics) {
  SCOPED_TRACE(t.name + " row " + std::to_string(row + 1));
  // ConfLimits has neither N nor StdErr, and asking for them there would be reported as a missing
  // column.
  if (statistics) expect_close(number(t, row, "N"), s.n);
  expect_close(number(t, row, "Mean"), s.mean);
  expect_close(number(t, row, "LowerCLMean"), s.lcl);
  expect_close(number(t, row, "UpperCLMean"), s.ucl);
  expect_close(number(t, row, "StdDev"), s.sd);
  expect_close(number(t, row, "LowerCLStdDev"), s.sd_lcl);
  expect_close(number(t, row, "UpperCLStdDev"), s.sd_ucl);
  if (statistics) expect_close(number(t, row, "StdErr"), s.se);
}

// Student's sleep data in its two-group form (R's data set "sleep").
const char* kSleepGroups =
    "extra,group\n0.7,1\n-1.6,1\n-0.2,1\n-1.2,1\n-0.1,1\n3.4,1\n3.7,1\n0.8,1\n0.0,1\n2.0,1\n"
    "1.9,2\n0.8,2\n1.1,2\n0.1,2\n-0.1,2\n4.4,2\n5.5,2\n1.6,2\n4.6,2\n3.4,2\n";

// Runs the same data with and without TOST, since the option changes which tables appear but not
// the group rows. That lets one set of expected samples serve both rounds.
TEST(TwoSampleTablesEndToEnd, SleepGroupsEveryTable) {
  for (const char* options : {"", " TOST(-1, 1)"}) {
    SCOPED_TRACE(options);
    platform::RunOptions run;
    run.datasets["sleep"] = kSleepGroups;
    auto results = platform::run_program(std::string("BORVA DATA=sleep") + options + "; CLASS group; VAR extra; RUN;", run);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].return_code, 0);
    const int32_t step = results[0].step_number;
    const auto& rec = platform::output::step_recording(step);
    EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
    const bool tost = options[0] != '\0';
    const std::vector<std::string> names =
        tost ? std::vector<std::string>{"Statistics", "ConfLimits", "EquivLimits", "EquivTests", "Equality"}
             : std::vector<std::string>{"Statistics", "ConfLimits", "TTests", "Equality"};
    size_t written = 0;
    // Counts every table written, whatever its name, so an unexpected extra table fails even
    // though the named ones are all present.
    for (const auto& entry : rec.outputs) written += std::holds_alternative<TableInstance>(entry);
    EXPECT_EQ(written, names.size());
    for (const std::string& name : names) EXPECT_EQ(platform::output::step_tables(step, name).size(), 1u) << name;

    const TableInstance& stats = *platform::output::step_tables(step, "Statistics").at(0);
    // One row for each group and one for their difference.
    ASSERT_EQ(stats.rows.size(), 3u);
    EXPECT_EQ(text(stats, 0, "Variable"), "extra");
    EXPECT_EQ(text(stats, 0, "Class"), "1");
    EXPECT_EQ(text(stats, 1, "Class"), "2");
    EXPECT_EQ(text(stats, 2, "Class"), platform::message_text(zav::CATALOG_PROCEDURE, 507));
    // The Class column is labelled with the name of the CLASS variable.
    EXPECT_EQ(stats.columns[1].label, "group");
    const Sample g1 = describe({0.7, -1.6, -0.2, -1.2, -0.1, 3.4, 3.7, 0.8, 0.0, 2.0});
    const Sample g2 = describe({1.9, 0.8, 1.1, 0.1, -0.1, 4.4, 5.5, 1.6, 4.6, 3.4});
    expect_sample(stats, 0, g1, true);
    expect_sample(stats, 1, g2, true);
    expect_close(number(stats, 0, "Minimum"), -1.6);
    expect_close(number(stats, 1, "Maximum"), 5.5);

    const TableInstance& conf = *platform::output::step_tables(step, "ConfLimits").at(0);
    // Two group rows come first, then the difference twice: row 2 for the pooled comparison and
    // row 3 for the one with unequal variances.
    ASSERT_EQ(conf.rows.size(), 4u);
    expect_sample(conf, 1, g2, false);
    EXPECT_EQ(text(conf, 2, "Method"), platform::message_text(zav::CATALOG_PROCEDURE, 752));
    EXPECT_EQ(text(conf, 3, "Method"), platform::message_text(zav::CATALOG_PROCEDURE, 28));
    EXPECT_EQ(text(conf, 3, "Variances"), platform::message_text(zav::CATALOG_PROCEDURE, 23));
    EXPECT_EQ(text(conf, 3, "Class"), platform::message_text(zav::CATALOG_PROCEDURE, 507));

    const TableInstance& equality = *platform::output::step_tables(step, "Equality").at(0);
    ASSERT_EQ(equality.rows.size(), 1u);
    EXPECT_EQ(text(equality, 0, "Method"), platform::message_text(zav::CATALOG_PROCEDURE, 509));
    // Group 2 has the larger variance, about 4.009 against 3.201, so it goes in the numerator and
    // F is about 1.253.
    expect_close(number(equality, 0, "FValue"), (g2.sd * g2.sd) / (g1.sd * g1.sd));
    if (tost) {
      EXPECT_EQ(platform::output::step_tables(step, "EquivTests").at(0)->rows.size(), 6u);
      EXPECT_EQ(platform::output::step_tables(step, "EquivLimits").at(0)->rows.size(), 2u);
    } else {
      EXPECT_EQ(platform::output::step_tables(step, "TTests").at(0)->rows.size(), 2u);
    }
  }
}

// The difference rows of the pooled and Satterthwaite comparisons and the
// folded F test, against the textbook formulas worked with Boost.Math, and
// against R's printed results on the same data:
//   t.test(extra ~ group, data = sleep, var.equal = TRUE)
//     t = -1.8608, df = 18, p-value = 0.07919, 95% CI -3.363874 0.203874
//   t.test(extra ~ group, data = sleep)
//     t = -1.8608, df = 17.776, p-value = 0.07939, 95% CI -3.3654832 0.2054832
//   var.test(extra ~ group, data = sleep)
//     F = 0.79834, num df = 9, denom df = 9, p-value = 0.7427
TEST(TwoSampleTablesEndToEnd, DifferenceRowsMatchTheTextbookTests) {
  // The default two-sided analysis is used, so the printed results quoted above apply directly.
  platform::RunOptions run;
  run.datasets["sleep"] = kSleepGroups;
  auto results = platform::run_program("BORVA DATA=sleep; CLASS group; VAR extra; RUN;", run);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].return_code, 0);
  const int32_t step = results[0].step_number;
  const Sample g1 = describe({0.7, -1.6, -0.2, -1.2, -0.1, 3.4, 3.7, 0.8, 0.0, 2.0});
  const Sample g2 = describe({1.9, 0.8, 1.1, 0.1, -0.1, 4.4, 5.5, 1.6, 4.6, 3.4});

  // Declared outside the block so that the guard ends with the calculation while the results stay
  // available for the table checks.
  double diff, pooled_t, pooled_p, pooled_half, welch_df, welch_p, welch_half, folded_f, folded_p;
  {
    zav_test::TrapsOff off;
    diff = g1.mean - g2.mean;
    const double v1 = g1.sd * g1.sd / g1.n, v2 = g2.sd * g2.sd / g2.n;
    // Weights each variance by its degrees of freedom: (28.805 + 36.081) / 18 is about 3.605. The
    // standard error is then about 0.849, and the difference of -1.58 gives t = -1.861.
    const double sp2 = ((g1.n - 1) * g1.sd * g1.sd + (g2.n - 1) * g2.sd * g2.sd) / (g1.n + g2.n - 2);
    const double pooled_se = std::sqrt(sp2 * (1 / g1.n + 1 / g2.n));
    const boost::math::students_t t18(g1.n + g2.n - 2);
    pooled_t = diff / pooled_se;
    // The complement computes the upper tail directly, which avoids the digits lost in 1 - cdf.
    // Doubling it at the absolute t gives the two-sided p-value.
    pooled_p = 2 * boost::math::cdf(boost::math::complement(t18, std::fabs(pooled_t)));
    pooled_half = boost::math::quantile(t18, 0.975) * pooled_se;
    const double welch_se = std::sqrt(v1 + v2);
    // Satterthwaite's approximation gives a fractional number of degrees of freedom, about 17.776
    // here, and the distribution takes it unrounded.
    welch_df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (g1.n - 1) + v2 * v2 / (g2.n - 1));
    const boost::math::students_t tw(welch_df);
    welch_p = 2 * boost::math::cdf(boost::math::complement(tw, std::fabs(diff / welch_se)));
    welch_half = boost::math::quantile(tw, 0.975) * welch_se;
    folded_f = (g2.sd * g2.sd) / (g1.sd * g1.sd);
    // Twice the upper tail is the folded p-value only because the larger variance is on top; the
    // numerator's degrees of freedom must then be those of group 2. Data with the larger variance
    // in group 1 would need both swapped.
    folded_p = 2 * boost::math::cdf(boost::math::complement(boost::math::fisher_f(g2.n - 1, g1.n - 1), folded_f));
  }

  const TableInstance& conf = *platform::output::step_tables(step, "ConfLimits").at(0);
  ASSERT_EQ(conf.rows.size(), 4u);
  expect_close(number(conf, 2, "Mean"), diff);
  expect_close(number(conf, 2, "LowerCLMean"), diff - pooled_half);
  expect_close(number(conf, 2, "UpperCLMean"), diff + pooled_half);
  expect_close(number(conf, 3, "LowerCLMean"), diff - welch_half);
  expect_close(number(conf, 3, "UpperCLMean"), diff + welch_half);
  // The bounds on the printed figures are about half a unit in their last decimal: 5e-7 for six
  // decimals and 5e-8 for seven.
  EXPECT_NEAR(number(conf, 2, "LowerCLMean"), -3.363874, 5e-7);
  EXPECT_NEAR(number(conf, 3, "UpperCLMean"), 0.2054832, 5e-8);

  const TableInstance& tests = *platform::output::step_tables(step, "TTests").at(0);
  ASSERT_EQ(tests.rows.size(), 2u);
  expect_close(number(tests, 0, "tValue"), pooled_t);
  // 10 + 10 - 2 degrees of freedom.
  expect_close(number(tests, 0, "DF"), 18);
  expect_close(number(tests, 0, "Probt"), pooled_p);
  expect_close(number(tests, 1, "tValue"), pooled_t);  // equal n: the same t
  expect_close(number(tests, 1, "DF"), welch_df);
  expect_close(number(tests, 1, "Probt"), welch_p);
  EXPECT_NEAR(number(tests, 0, "Probt"), 0.07919, 5e-6);
  EXPECT_NEAR(number(tests, 1, "DF"), 17.776, 5e-4);

  const TableInstance& equality = *platform::output::step_tables(step, "Equality").at(0);
  expect_close(number(equality, 0, "FValue"), folded_f);
  expect_close(number(equality, 0, "ProbF"), folded_p);
  // R divides the variance of group 1 by that of group 2, the inverse of the folded ratio, so the
  // reciprocal is compared: 1 / 1.2526 is about 0.79834.
  EXPECT_NEAR(1 / number(equality, 0, "FValue"), 0.79834, 5e-6);
}

// A small AB/BA crossover: period-1 and period-2 responses and the
// treatments given in each period.
const char* kCrossover =
    "p1,p2,t1,t2\n1.2,1.5,A,B\n1.9,2.1,A,B\n1.1,1.8,A,B\n2.0,1.4,B,A\n1.7,1.2,B,A\n1.6,1.3,B,A\n";

// Uses three subjects in each sequence, AB and BA, and runs the step with and without
// IGNOREPERIOD. The first four Statistics rows are common to both runs; what follows them depends
// on the option.
TEST(CrossoverTablesEndToEnd, GroupsAndHalfDifferenceRows) {
  for (const char* options : {"", " IGNOREPERIOD"}) {
    SCOPED_TRACE(options);
    platform::RunOptions run;
    run.datasets["cross"] = kCrossover;
    auto results = platform::run_program(
        std::string("BORVA DATA=cross; VAR p1 p2 / CROSSOVER=(t1 t2)") + options + "; RUN;", run);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].return_code, 0);
    const int32_t step = results[0].step_number;
    const auto& rec = platform::output::step_recording(step);
    EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
    const bool ignore = options[0] != '\0';

    const TableInstance& info = *platform::output::step_tables(step, "CrossoverVarInfo").at(0);
    ASSERT_EQ(info.rows.size(), 2u);
    // The lead column joins the names of both period variables with a blank.
    EXPECT_EQ(text(info, 0, "ResponseVariables"), "p1 p2");
    EXPECT_EQ(text(info, 0, "Response"), "p1");
    EXPECT_EQ(text(info, 1, "Response"), "p2");
    EXPECT_EQ(text(info, 0, "Treatment"), "t1");
    EXPECT_EQ(text(info, 1, "Period"), "2");

    const TableInstance& stats = *platform::output::step_tables(step, "Statistics").at(0);
    // Both forms have four rows by treatment and period. The full form adds a difference row for
    // each sequence and two rows over both sequences, the other a single difference row.
    ASSERT_EQ(stats.rows.size(), ignore ? 5u : 8u);
    // A1: period 1 of sequence AB; B1: period 1 of sequence BA.
    expect_sample(stats, 0, describe({1.2, 1.9, 1.1}), true);
    // Row 2 is treatment B in period 1, which is the first response of the subjects in sequence
    // BA.
    expect_sample(stats, 2, describe({2.0, 1.7, 1.6}), true);
    EXPECT_EQ(text(stats, 0, "Treatment"), "A");
    EXPECT_EQ(text(stats, 2, "Treatment"), "B");
    EXPECT_EQ(text(stats, 3, "Period"), "2");
    // The Sequence column exists only in this form, so it may not be read under IGNOREPERIOD.
    if (!ignore) {
      EXPECT_EQ(text(stats, 0, "Sequence"), "1");
      EXPECT_EQ(text(stats, 6, "Sequence"), platform::message_text(zav::CATALOG_PROCEDURE, 510));
      // The half treatment differences, shown doubled: A - B within each sequence.
      expect_sample(stats, 4, describe({1.2 - 1.5, 1.9 - 2.1, 1.1 - 1.8}), true);
      // In sequence BA treatment A comes second, so A - B is period 2 minus period 1: 1.4 - 2.0 =
      // -0.6 for the first subject.
      expect_sample(stats, 5, describe({1.4 - 2.0, 1.2 - 1.7, 1.3 - 1.6}), true);
      EXPECT_EQ(text(stats, 4, "Treatment"), platform::message_text(zav::CATALOG_PROCEDURE, 507));
      EXPECT_EQ(platform::output::step_tables(step, "ConfLimits").at(0)->rows.size(), 10u);
      EXPECT_EQ(platform::output::step_tables(step, "TTests").at(0)->rows.size(), 4u);
      EXPECT_EQ(platform::output::step_tables(step, "Equality").at(0)->rows.size(), 1u);
    } else {
      EXPECT_EQ(text(stats, 4, "Treatment"), platform::message_text(zav::CATALOG_PROCEDURE, 507));
      EXPECT_EQ(platform::output::step_tables(step, "ConfLimits").at(0)->rows.size(), 5u);
      EXPECT_EQ(platform::output::step_tables(step, "TTests").at(0)->rows.size(), 1u);
      // With the period ignored no Equality table may be written at all, so an empty list is the
      // expected result.
      EXPECT_TRUE(platform::output::step_tables(step, "Equality").empty());
    }
  }
}

}  // namespace
