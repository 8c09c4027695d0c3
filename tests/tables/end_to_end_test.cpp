// The one-sample and paired tables of real steps, from program text and data
// to the recorded tables, their listing and their JSON: values against R's
// t.test on the same public data (its printed digits) and against the
// textbook formulas evaluated with Boost.Math (relative 1e-10).
#include <gtest/gtest.h>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/fp_traps.h"
#include "host_api.h"
#include "output/json_output.h"
#include "output/listing.h"
#include "output/output_system.h"

namespace {

using platform::output::TableInstance;

// Student's sleep data (Biometrika 1908; R's data set "sleep"): extra hours
// of sleep under drug 1 and drug 2 for ten patients.
const char* kSleep =
    "patient,drug1,drug2\n1,0.7,1.9\n2,-1.6,0.8\n3,-0.2,1.1\n4,-1.2,0.1\n5,-0.1,-0.1\n6,3.4,4.4\n7,3.7,5.5\n"
    "8,0.8,1.6\n9,0.0,4.6\n10,2.0,3.4\n";
const double kDiff[10] = {1.2, 2.4, 1.3, 1.3, 0.0, 1.0, 1.8, 0.8, 4.6, 1.4};

double cell(const TableInstance& t, size_t row, const std::string& column) {
  for (size_t c = 0; c < t.columns.size(); ++c)
    if (t.columns[c].name == column) return t.rows.at(row).at(c).number;
  ADD_FAILURE() << "no column " << column << " in " << t.name;
  return 0;
}

struct Reference {
  double mean, sd, se, t, p, lcl, ucl, sd_lcl, sd_ucl;
};

// The textbook one-sample formulas on the differences, with Boost's t and
// chi-square quantiles.
Reference reference() {
  zav_test::TrapsOff off;
  const double n = 10;
  double sum = 0, ss = 0;
  for (double d : kDiff) sum += d;
  const double mean = sum / n;
  for (double d : kDiff) ss += (d - mean) * (d - mean);
  const double sd = std::sqrt(ss / (n - 1)), se = sd / std::sqrt(n), t = mean / se;
  boost::math::students_t dist(n - 1);
  boost::math::chi_squared chi(n - 1);
  const double q = boost::math::quantile(dist, 0.975);
  return {mean,
          sd,
          se,
          t,
          2 * boost::math::cdf(boost::math::complement(dist, t)),
          mean - q * se,
          mean + q * se,
          std::sqrt(ss / boost::math::quantile(chi, 0.975)),
          std::sqrt(ss / boost::math::quantile(chi, 0.025))};
}

void expect_close(double got, double want, double rel) {
  EXPECT_LE(std::fabs(got - want), rel * std::fabs(want)) << got << " vs " << want;
}

TEST(TablesEndToEnd, PairedSleepMatchesRAndTheFormulas) {
  platform::RunOptions options;
  options.datasets["sleep"] = kSleep;
  auto results = platform::run_program("BORVA DATA=sleep; PAIRED drug2*drug1; RUN;", options);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].return_code, 0);
  const int32_t step = results[0].step_number;
  const auto& rec = platform::output::step_recording(step);
  EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
  auto ttests = platform::output::step_tables(step, "TTests");
  auto stats = platform::output::step_tables(step, "Statistics");
  auto conf = platform::output::step_tables(step, "ConfLimits");
  ASSERT_EQ(ttests.size(), 1u);
  ASSERT_EQ(stats.size(), 1u);
  ASSERT_EQ(conf.size(), 1u);

  // R: t.test(sleep$extra[sleep$group == 2], sleep$extra[sleep$group == 1], paired = TRUE)
  //   t = 4.0621, df = 9, p-value = 0.002833
  //   95 percent confidence interval: 0.7001142 2.4598858; mean difference 1.58
  // R: sd(with(sleep, extra[group == 2] - extra[group == 1])) = 1.229995
  expect_close(cell(*ttests[0], 0, "tValue"), 4.0621, 5e-5);
  EXPECT_EQ(cell(*ttests[0], 0, "DF"), 9);
  expect_close(cell(*ttests[0], 0, "Probt"), 0.002833, 5e-4);
  expect_close(cell(*conf[0], 0, "LowerCLMean"), 0.7001142, 1e-7);
  expect_close(cell(*conf[0], 0, "UpperCLMean"), 2.4598858, 1e-7);
  expect_close(cell(*stats[0], 0, "Mean"), 1.58, 1e-12);
  expect_close(cell(*stats[0], 0, "StdDev"), 1.229995, 1e-6);

  const Reference r = reference();
  expect_close(cell(*ttests[0], 0, "tValue"), r.t, 1e-10);
  expect_close(cell(*ttests[0], 0, "Probt"), r.p, 1e-10);
  expect_close(cell(*stats[0], 0, "StdErr"), r.se, 1e-10);
  expect_close(cell(*conf[0], 0, "LowerCLMean"), r.lcl, 1e-10);
  expect_close(cell(*conf[0], 0, "UpperCLMean"), r.ucl, 1e-10);
  expect_close(cell(*conf[0], 0, "LowerCLStdDev"), r.sd_lcl, 1e-10);
  expect_close(cell(*conf[0], 0, "UpperCLStdDev"), r.sd_ucl, 1e-10);
  EXPECT_EQ(cell(*stats[0], 0, "Minimum"), 0.0);
  EXPECT_EQ(cell(*stats[0], 0, "Maximum"), 4.6);

  // The JSON document, written as quor writes it, carries the same doubles,
  // bit for bit.
  std::ostringstream written;
  platform::output::write_run_json({platform::output::step_output("BORVA", results[0])}, written);
  const nlohmann::json document = nlohmann::json::parse(written.str());
  ASSERT_EQ(document["steps"].size(), 1u);
  EXPECT_EQ(document["steps"][0]["procedure"], "BORVA");
  EXPECT_EQ(document["steps"][0]["return_code"], 0);
  const nlohmann::json& outputs = document["steps"][0]["outputs"];
  bool found = false;
  for (const auto& o : outputs) {
    if (o["name"] != "TTests") continue;
    found = true;
    EXPECT_EQ(o["template"], "Quor.Borva.TTests");
    EXPECT_EQ(o["rows"][0][0], "drug2");
    EXPECT_EQ(o["rows"][0][2], "drug2 - drug1");
    const double t = o["rows"][0][3].get<double>();
    const double recorded = cell(*ttests[0], 0, "tValue");
    EXPECT_EQ(std::memcmp(&t, &recorded, sizeof t), 0);
  }
  EXPECT_TRUE(found);

  // The listing shows the pair's names and the formatted values.
  std::ostringstream listing;
  platform::output::ListingState state;
  platform::output::render_listing(rec.outputs, listing, state);
  for (const char* s : {"drug2", "drug1", "4.06", "0.0028", "0.7001", "2.4599", "1.5800", "Pr > |t|"})
    EXPECT_NE(listing.str().find(s), std::string::npos) << s;
}

// The one-sample test of the differences with TOST: the equivalence tables
// and the alpha heading; the overall p-value is the larger one-sided one.
TEST(TablesEndToEnd, OneSampleEquivalenceTables) {
  platform::RunOptions options;
  options.datasets["sleep"] = "diff\n1.2\n2.4\n1.3\n1.3\n0.0\n1.0\n1.8\n0.8\n4.6\n1.4\n";
  auto results = platform::run_program("BORVA DATA=sleep TOST(-0.5, 3); VAR diff; RUN;", options);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].return_code, 0);
  const int32_t step = results[0].step_number;
  EXPECT_TRUE(platform::output::step_recording(step).violations.empty());
  EXPECT_TRUE(platform::output::step_tables(step, "TTests").empty());
  auto limits = platform::output::step_tables(step, "EquivLimits");
  auto tests = platform::output::step_tables(step, "EquivTests");
  ASSERT_EQ(limits.size(), 1u);
  ASSERT_EQ(tests.size(), 1u);
  ASSERT_EQ(tests[0]->rows.size(), 3u);
  const Reference r = reference();
  double q, p_lower, p_upper;
  {
    zav_test::TrapsOff off;
    boost::math::students_t dist(9);
    q = boost::math::quantile(dist, 0.95);  // the 90% interval of TOST at alpha 0.05
    p_lower = boost::math::cdf(boost::math::complement(dist, (r.mean + 0.5) / r.se));
    p_upper = boost::math::cdf(dist, (r.mean - 3) / r.se);
  }
  expect_close(cell(*limits[0], 0, "LowerCLMean"), r.mean - q * r.se, 1e-10);
  expect_close(cell(*limits[0], 0, "UpperCLMean"), r.mean + q * r.se, 1e-10);
  expect_close(cell(*tests[0], 0, "Probt"), p_lower, 1e-10);
  expect_close(cell(*tests[0], 1, "Probt"), p_upper, 1e-10);
  EXPECT_EQ(cell(*tests[0], 2, "Probt"), cell(*tests[0], 1, "Probt"));
  ASSERT_GE(limits[0]->titles.size(), 4u);
  EXPECT_EQ(limits[0]->titles[3], "TOST Level 0.05 Equivalence Analysis");
}

}  // namespace
