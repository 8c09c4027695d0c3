// Summary-statistics input through the stand-in host: rows of N, MEAN and
// STD (marked by _TYPE_ or _STAT_) give the same tests and limits as the raw
// observations they summarise, BY group by BY group; the checks of the rows
// (missing or repeated statistics, N not whole, N of 1) and the refusal of
// lognormal ratios and crossover analyses with such input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <boost/math/distributions/students_t.hpp>

#include "common/step_run.h"

namespace {

using step_test::number;
using step_test::StepRun;

const char* const kRaw =
    "g,x\n"
    "1,4.2\n1,5.1\n1,3.9\n1,6.3\n1,5.5\n"
    "2,7.1\n2,6.4\n2,8.2\n2,6.9\n";

// The N, MEAN and STD of each group of kRaw, worked in the test.
std::string summary_of_raw(const std::string& type_name) {
  const std::vector<std::vector<long double>> groups = {{4.2L, 5.1L, 3.9L, 6.3L, 5.5L}, {7.1L, 6.4L, 8.2L, 6.9L}};
  std::string csv = "g," + type_name + ",x\n";
  char line[128];
  for (size_t g = 0; g < groups.size(); ++g) {
    long double m = 0, css = 0;
    for (long double v : groups[g]) m += v;
    m /= groups[g].size();
    for (long double v : groups[g]) css += (v - m) * (v - m);
    const long double sd = std::sqrt(css / (groups[g].size() - 1));
    std::snprintf(line, sizeof line, "%zu,N,%zu\n%zu,MEAN,%.17Lg\n%zu,STD,%.17Lg\n", g + 1, groups[g].size(), g + 1,
                  m, g + 1, sd);
    csv += line;
  }
  return csv;
}

void expect_rel(double actual, double expected, const std::string& what) {
  ASSERT_FALSE(std::isnan(actual)) << what;
  EXPECT_NEAR(actual, expected, 1e-10 * std::fabs(expected)) << what;
}

// Each BY group's t test and limits from summary rows equal those of the
// raw data (checked against the t formulas), for _TYPE_ and _STAT_ and each
// sidedness.
TEST(SummaryInput, SameResultsAsTheRawData) {
  for (const char* type_name : {"_TYPE_", "_STAT_"}) {
    for (const char* sides : {"2", "L", "U"}) {
      const std::string options = std::string(" H0=5 SIDES=") + sides;
      const StepRun raw = step_test::run_step("BORVA DATA=d" + options + "; VAR x; BY g; RUN;", {{"D", kRaw}});
      const StepRun sum =
          step_test::run_step("BORVA DATA=s" + options + "; VAR x; BY g; RUN;", {{"S", summary_of_raw(type_name)}});
      SCOPED_TRACE(std::string(type_name) + " SIDES=" + sides);
      ASSERT_EQ(sum.result.return_code, 0) << sum.log_text();
      for (size_t g = 0; g < 2; ++g) {
        const auto& tr = raw.table("TTests", g);
        const auto& ts = sum.table("TTests", g);
        expect_rel(number(ts, 0, "tValue"), number(tr, 0, "tValue"), "t");
        EXPECT_EQ(number(ts, 0, "DF"), number(tr, 0, "DF"));
        expect_rel(number(ts, 0, "Probt"), number(tr, 0, "Probt"), "p");
        const auto& cr = raw.table("ConfLimits", g);
        const auto& cs = sum.table("ConfLimits", g);
        for (const char* col : {"Mean", "LowerCLMean", "UpperCLMean"}) {
          const double r = number(cr, 0, col);
          if (std::isnan(r)) {
            EXPECT_TRUE(std::isnan(number(cs, 0, col))) << col;
          } else {
            expect_rel(number(cs, 0, col), r, col);
          }
        }
      }
      // And the raw t itself, for group 1: mean 5, H0 5 gives t 0.
      EXPECT_NEAR(number(sum.table("TTests", 0), 0, "tValue"), 0.0, 1e-12);
    }
  }
}

// A second group summarised on 10 observations with mean 6 and sd 2 gives
// the textbook t on 9 df.
TEST(SummaryInput, TextbookGroup) {
  const StepRun run = step_test::run_step("BORVA DATA=s H0=5; VAR x; RUN;", {{"S", "_TYPE_,x\nN,10\nMEAN,6\nSTD,2\n"}});
  const double t = 1.0 / (2.0 / std::sqrt(10.0));
  expect_rel(number(run.table("TTests"), 0, "tValue"), t, "t");
  boost::math::students_t_distribution<long double> dist(9);
  expect_rel(number(run.table("TTests"), 0, "Probt"), static_cast<double>(2 * boost::math::cdf(dist, -t)), "p");
  expect_rel(number(run.table("ConfLimits"), 0, "UpperCLMean"),
             static_cast<double>(6 + boost::math::quantile(dist, 0.975L) * 2 / std::sqrt(10.0L)), "ucl");
}

// The checks of the rows: the message logged, the step's return code, and
// whether the group still gave a table.
TEST(SummaryInput, RowChecks) {
  struct Case {
    const char* name;
    const char* data;
    int32_t message;
    bool table;
  };
  const Case cases[] = {
      {"n_not_whole", "_TYPE_,x\nN,10.6\nMEAN,6\nSTD,2\n", 41, true},
      {"missing_std_row", "_TYPE_,x\nN,10\nMEAN,6\n", 31, false},
      {"repeated_n", "_TYPE_,x\nN,10\nN,11\nMEAN,6\nSTD,2\n", 32, false},
      {"n_one_with_std", "_TYPE_,x\nN,1\nMEAN,6\nSTD,2\n", 44, false},
      {"mean_missing", "_TYPE_,x\nN,4\nMEAN,.\nSTD,2\n", 43, false},
      {"n_negative", "_TYPE_,x\nN,-3\nMEAN,6\nSTD,2\n", 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepRun run = step_test::run_step("BORVA DATA=s; VAR x; RUN;", {{"S", c.data}});
    EXPECT_TRUE(run.logged(c.message)) << run.log_text();
    EXPECT_EQ(!run.tables("TTests").empty(), c.table);
    EXPECT_GT(run.result.return_code, 0);
  }
  // Rows of other statistics are skipped without a message.
  const StepRun run = step_test::run_step("BORVA DATA=s; VAR x; RUN;", {{"S", "_TYPE_,x\nN,10\nCSS,3\nMEAN,6\nSTD,2\n"}});
  EXPECT_EQ(run.result.return_code, 0) << run.log_text();
  EXPECT_FALSE(run.tables("TTests").empty());
}

// Two-sample summary rows: a CLASS level whose STD row is missing fails the
// group; a complete set is read without a message.
TEST(SummaryInput, TwoSampleRows) {
  const char* complete = "c,_TYPE_,x\na,N,5\na,MEAN,4\na,STD,1\nb,N,6\nb,MEAN,5\nb,STD,2\n";
  const StepRun ok = step_test::run_step("BORVA DATA=s; CLASS c; VAR x; RUN;", {{"S", complete}});
  EXPECT_FALSE(ok.logged(31)) << ok.log_text();
  const StepRun bad =
      step_test::run_step("BORVA DATA=s; CLASS c; VAR x; RUN;", {{"S", "c,_TYPE_,x\na,N,5\na,MEAN,4\na,STD,1\nb,N,6\nb,MEAN,5\n"}});
  EXPECT_TRUE(bad.logged(31)) << bad.log_text();
}

// TEST=RATIO without DIST= is a lognormal ratio, which summary MEAN and STD
// rows (data scale) cannot serve; a crossover has no summary form. Both are
// refused at the option checks.
TEST(SummaryInput, RefusedAnalyses) {
  const char* summary = "c,_TYPE_,x,y\na,N,5,5\na,MEAN,4,4\na,STD,1,1\nb,N,6,6\nb,MEAN,5,5\nb,STD,2,2\n";
  const StepRun ratio = step_test::run_step("BORVA DATA=s TEST=RATIO; CLASS c; VAR x; RUN;", {{"S", summary}});
  EXPECT_TRUE(ratio.logged(141)) << ratio.log_text();
  EXPECT_TRUE(ratio.tables("TTests").empty());
  const StepRun normal = step_test::run_step("BORVA DATA=s TEST=RATIO DIST=NORMAL; CLASS c; VAR x; RUN;", {{"S", summary}});
  EXPECT_FALSE(normal.logged(141)) << normal.log_text();
  const StepRun cross = step_test::run_step("BORVA DATA=s; VAR x y / CROSSOVER=(c c); RUN;", {{"S", summary}});
  EXPECT_TRUE(cross.logged(142)) << cross.log_text();
}

// XDEVTESTX$ with a two-sample normal ratio writes the six lines of the
// unequal-variance quadratic to the log.
TEST(DeveloperDump, SixLinesPerComparison) {
  const char* data = "c,x\na,4.1\na,5.2\na,4.7\na,5.0\nb,2.1\nb,2.6\nb,2.4\n";
  const StepRun run =
      step_test::run_step("BORVA DATA=d TEST=RATIO DIST=NORMAL XDEVTESTX; CLASS c; VAR x; RUN;", {{"D", data}});
  const std::string log = run.log_text();
  const size_t begin = log.find("----- BEGIN DEVEST INFO -----");
  ASSERT_NE(begin, std::string::npos) << log;
  const size_t end = log.find("------ END DEVEST INFO ------", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string body = log.substr(begin, end - begin);
  for (const char* key : {"a_u = ", "b_u = ", "c_u = ", "df_u = "}) EXPECT_NE(body.find(key), std::string::npos) << key;
  // b_u is P = mean(a) x mean(b) = 4.75 x 2.366...
  EXPECT_NE(body.find("b_u = 11.2417"), std::string::npos) << body;
  const StepRun quiet = step_test::run_step("BORVA DATA=d TEST=RATIO DIST=NORMAL; CLASS c; VAR x; RUN;", {{"D", data}});
  EXPECT_EQ(quiet.log_text().find("DEVEST"), std::string::npos);
}

}  // namespace
