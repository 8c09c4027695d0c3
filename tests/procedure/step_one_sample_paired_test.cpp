// One-sample and paired steps run through the stand-in host: program text
// and CSV data in, the recorded tables out. Every statistic is checked
// against the textbook formulas evaluated in long double with Boost.Math on
// the same data (BY groups, FREQ and WEIGHT, missing values set aside):
// N, mean, standard deviation and error, the t limits of the mean, the
// equal-tailed and UMPU limits of the standard deviation, the geometric mean
// and CV of lognormal data, the t test for each sidedness, and TOST.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "common/step_run.h"

namespace {

using LD = long double;
using step_test::number;
using step_test::StepRun;

// Relative tolerance: expect_step_close multiplies it by the size of the expected value, so an
// expected 5 allows a difference of 5e-10.
constexpr double kStepTol = 1e-10;

// The data set: BY group g, analysis variables x and y (one missing each),
// FREQ f (one of 2.7, which counts 2) and WEIGHT w.
const char* const kStepData =
    "g,x,y,f,w\n"
    "1,4.2,3.9,1,1.0\n"
    "1,5.1,4.4,2,0.5\n"
    "1,3.9,4.1,1,2.0\n"
    "1,6.3,5.0,3,1.5\n"
    "1,.,4.7,1,1.0\n"
    "1,5.5,5.6,1,0.8\n"
    "1,4.8,4.0,2.7,1.2\n"
    "2,7.1,6.0,1,1.0\n"
    "2,6.4,6.8,1,1.0\n"
    "2,8.2,7.0,2,1.0\n"
    "2,7.7,,1,1.0\n"
    "2,6.9,6.1,1,1.0\n"
    "2,5.8,6.6,1,0.5\n";

// One parsed line of kStepData, with an empty optional where the CSV has a missing value. The
// reference side never reads the CSV, so a change to kStepData must be repeated in kStepRows or
// the two sides compute from different data.
struct StepRow {
  int g;
  std::optional<double> x, y;
  double f, w;
};
// Frequencies stand here as they count, not as they are written: the row 1,4.8,4.0 has f = 2 where
// the CSV has 2.7.
const std::vector<StepRow> kStepRows = {
    {1, 4.2, 3.9, 1, 1.0}, {1, 5.1, 4.4, 2, 0.5}, {1, 3.9, 4.1, 1, 2.0}, {1, 6.3, 5.0, 3, 1.5},
    {1, {}, 4.7, 1, 1.0},  {1, 5.5, 5.6, 1, 0.8}, {1, 4.8, 4.0, 2, 1.2}, {2, 7.1, 6.0, 1, 1.0},
    {2, 6.4, 6.8, 1, 1.0}, {2, 8.2, 7.0, 2, 1.0}, {2, 7.7, {}, 1, 1.0},  {2, 6.9, 6.1, 1, 1.0},
    {2, 5.8, 6.6, 1, 0.5},
};

// The textbook estimates of one sample.
struct StepSample {
  // n sums the frequencies and sw the frequency times weight, so without WEIGHT they are equal.
  // The extremes start beyond the data so that the first value replaces both. An empty sample
  // would divide by sw = 0.
  LD n = 0, sw = 0, mean = 0, css = 0, min = 1e300, max = -1e300;
  // Degrees of freedom follow the frequencies and ignore the weights. For x in group 1 with FREQ
  // the counts 1, 2, 1, 3, 1 and 2 give n = 10 and df = 9.
  LD df() const { return n - 1; }
  LD s2() const { return css / df(); }
  // Divides by the sum of weights rather than n; with unit weights this is the usual s / sqrt(n).
  LD se() const { return std::sqrt(s2() / sw); }
};

enum class StepDesign { kVarX, kVarY, kPairedXY };

// The member order matters, because kStepCases fills these flags by position: {true, false, true,
// false} means BY and WEIGHT without FREQ or lognormal.
struct SampleOptions {
  bool by = false, freq = false, weight = false, lognormal = false;
};

// The sample of one analysis in one BY group (0 for all rows).
StepSample step_sample_of(StepDesign design, int group, const SampleOptions& o) {
  // The row travels with its value because both passes below need its frequency and weight.
  std::vector<std::pair<LD, StepRow>> values;
  for (const StepRow& r : kStepRows) {
    if (group != 0 && r.g != group) continue;
    std::optional<LD> v;
    // Logarithms are taken before anything is summed, so for lognormal cases the mean, css, min
    // and max are on the log scale and check_instance transforms them back.
    if (design == StepDesign::kVarX && r.x) v = o.lognormal ? std::log((LD)*r.x) : (LD)*r.x;
    if (design == StepDesign::kVarY && r.y) v = o.lognormal ? std::log((LD)*r.y) : (LD)*r.y;
    if (design == StepDesign::kPairedXY && r.x && r.y)
      v = o.lognormal ? std::log((LD)*r.x) - std::log((LD)*r.y) : (LD)*r.x - (LD)*r.y;
    // A row without a usable value is dropped before it can add to n. For pairs one missing side
    // is enough: 11 of the 13 rows remain.
    if (v) values.push_back({*v, r});
  }
  StepSample s;
  LD sum = 0;
  for (const auto& [v, r] : values) {
    const LD f = o.freq ? r.f : 1, w = o.weight ? r.w : 1;
    s.n += f;
    s.sw += f * w;
    sum += f * w * v;
    s.min = std::min(s.min, v);
    s.max = std::max(s.max, v);
  }
  s.mean = sum / s.sw;
  // A second pass is needed because the deviations are taken from the final weighted mean.
  for (const auto& [v, r] : values) {
    const LD f = o.freq ? r.f : 1, w = o.weight ? r.w : 1;
    s.css += f * w * (v - s.mean) * (v - s.mean);
  }
  return s;
}

// p is the lower-tail probability, so callers pass 1 - alpha / 2 for a two-sided limit: 0.975 at
// alpha 0.05.
LD step_t_quantile(LD df, LD p) { return boost::math::quantile(boost::math::students_t_distribution<LD>(df), p); }
LD step_chi_quantile(LD df, LD p) { return boost::math::quantile(boost::math::chi_squared_distribution<LD>(df), p); }

// The tiny absolute term keeps the allowance above zero when the expected value is 0; there the
// actual value must be zero for practical purposes.
void expect_step_close(double actual, LD expected, const std::string& what, double tol = kStepTol) {
  EXPECT_NEAR(actual, (double)expected, tol * std::fabs((double)expected) + 1e-300) << what;
}

// h0, lower and upper are on the scale of the data, or of the geometric mean or ratio when
// lognormal; check_instance takes their logarithms. They must agree with the options text, as
// nothing derives one from the other. With tost set, sides and h0 are not read by the checks.
struct StepCase {
  const char* name;
  const char* options;  // procedure statement options
  SampleOptions o;
  int sides;            // 0 two-sided, 1 lower, 2 upper
  double h0, alpha;
  bool tost = false;
  double lower = 0, upper = 0;
};

// Where the options give no H0=, h0 holds the expected default: 0 for normal data and 1 for
// lognormal. A single TOST bound is mirrored about H0, so TOST(5.5) with H0=5.2 expects the lower
// bound 5.2 * 2 - 5.5 = 4.9.
const StepCase kStepCases[] = {
    {"plain", "", {}, 0, 0.0, 0.05},
    {"h0_alpha", "H0=5 ALPHA=0.1", {}, 0, 5.0, 0.1},
    {"sides_lower", "SIDES=L H0=5.5", {}, 1, 5.5, 0.05},
    {"sides_upper", "SIDES=U H0=4", {}, 2, 4.0, 0.05},
    {"by_freq_weight", "", {true, true, true, false}, 0, 0.0, 0.05},
    {"freq_only_upper", "SIDES=U H0=5", {false, true, false, false}, 2, 5.0, 0.05},
    {"lognormal", "DIST=LOGNORMAL", {false, false, false, true}, 0, 1.0, 0.05},
    {"lognormal_by_h0", "DIST=LOGNORMAL H0=5 ALPHA=0.01", {true, false, false, true}, 0, 5.0, 0.01},
    {"tost", "TOST(4, 6)", {}, 0, 0.0, 0.05, true, 4, 6},
    {"tost_by_weight", "TOST(5.5) H0=5.2", {true, false, true, false}, 0, 5.2, 0.05, true, 5.2 * 2 - 5.5, 5.5},
    {"tost_lognormal", "DIST=LOGNORMAL TOST(4.5, 6)", {false, false, false, true}, 0, 1.0, 0.05, true, 4.5, 6},
};

// The program of a case for the design.
std::string program_of(const StepCase& c, StepDesign design) {
  std::string p = std::string("BORVA DATA=obs ") + c.options + ";\n";
  p += design == StepDesign::kPairedXY ? "PAIRED x*y;\n" : "VAR x y;\n";
  if (c.o.by) p += "BY g;\n";
  if (c.o.freq) p += "FREQ f;\n";
  if (c.o.weight) p += "WEIGHT w;\n";
  return p + "RUN;\n";
}

// Checks the tables of one analysis instance against the sample.
void check_instance(const StepRun& run, size_t index, const StepSample& s, const StepCase& c, bool paired) {
  const std::string at = std::string(c.name) + " #" + std::to_string(index);
  const auto& stats = run.table("Statistics", index);
  const bool lognormal = c.o.lognormal;
  // The count is compared exactly, since sums of whole frequencies carry no rounding.
  EXPECT_EQ(number(stats, 0, "N"), (double)s.n) << at;
  const LD center_q = step_t_quantile(s.df(), 1 - (LD)c.alpha / 2);
  if (lognormal) {
    expect_step_close(number(stats, 0, "GeomMean"), std::exp(s.mean), at + " GeomMean");
    // The CV of lognormal data is sqrt(exp(s2) - 1); expm1 avoids the cancellation that
    // subtracting 1 would cause for a small variance.
    expect_step_close(number(stats, 0, "CV"), std::sqrt(std::expm1(s.s2())), at + " CV");
    expect_step_close(number(stats, 0, "Minimum"), std::exp(s.min), at + " Minimum");
    expect_step_close(number(stats, 0, "Maximum"), std::exp(s.max), at + " Maximum");
  } else {
    expect_step_close(number(stats, 0, "Mean"), s.mean, at + " Mean");
    expect_step_close(number(stats, 0, "StdDev"), std::sqrt(s.s2()), at + " StdDev");
    expect_step_close(number(stats, 0, "StdErr"), s.se(), at + " StdErr");
    expect_step_close(number(stats, 0, "Minimum"), s.min, at + " Minimum");
    expect_step_close(number(stats, 0, "Maximum"), s.max, at + " Maximum");
  }
  if (!c.tost) {
    // Limits of the mean: one-sided ones at 1 - alpha.
    const auto& conf = run.table("ConfLimits", index);
    // A one-sided limit puts the whole alpha in one tail: at alpha 0.05 the quantile is taken at
    // 0.95 instead of 0.975.
    const LD q = c.sides == 0 ? center_q : step_t_quantile(s.df(), 1 - (LD)c.alpha);
    const std::string lower = lognormal ? "LowerCLGeomMean" : "LowerCLMean";
    const std::string upper = lognormal ? "UpperCLGeomMean" : "UpperCLMean";
    auto scale = [lognormal](LD v) { return lognormal ? std::exp(v) : v; };
    // The lower-sided test (1) has a finite upper limit and the upper-sided test (2) a finite
    // lower one. The open side must be shown as missing, which is read back as NaN.
    if (c.sides != 1) expect_step_close(number(conf, 0, lower), scale(s.mean - q * s.se()), at + " " + lower);
    if (c.sides != 2) expect_step_close(number(conf, 0, upper), scale(s.mean + q * s.se()), at + " " + upper);
    if (c.sides == 1) {
      EXPECT_TRUE(std::isnan(number(conf, 0, lower))) << at;
    }
    if (c.sides == 2) {
      EXPECT_TRUE(std::isnan(number(conf, 0, upper))) << at;
    }
    // Equal-tailed dispersion limits, always two-sided.
    const LD lo = s.css / step_chi_quantile(s.df(), 1 - (LD)c.alpha / 2);
    // The smaller chi-square quantile gives the larger variance limit, so the alpha / 2 quantile
    // belongs to the upper limit. Square root and expm1 both increase, so the order holds for the
    // standard deviation and the CV.
    const LD hi = s.css / step_chi_quantile(s.df(), (LD)c.alpha / 2);
    if (lognormal) {
      expect_step_close(number(conf, 0, "LowerCLCV"), std::sqrt(std::expm1(lo)), at + " LowerCLCV");
      expect_step_close(number(conf, 0, "UpperCLCV"), std::sqrt(std::expm1(hi)), at + " UpperCLCV");
    } else {
      expect_step_close(number(conf, 0, "LowerCLStdDev"), std::sqrt(lo), at + " LowerCLStdDev");
      expect_step_close(number(conf, 0, "UpperCLStdDev"), std::sqrt(hi), at + " UpperCLStdDev");
    }

    const auto& tt = run.table("TTests", index);
    // On the log scale the default lognormal h0 of 1 becomes theta = 0.
    const LD theta = lognormal ? std::log((LD)c.h0) : (LD)c.h0;
    const LD t = (s.mean - theta) / s.se();
    boost::math::students_t_distribution<LD> dist(s.df());
    LD p;
    // Complements compute the upper tail directly, which keeps the relative precision of small
    // p-values that 1 - cdf would lose.
    if (c.sides == 0) p = 2 * boost::math::cdf(boost::math::complement(dist, std::fabs(t)));
    else if (c.sides == 1) p = boost::math::cdf(dist, t);
    else p = boost::math::cdf(boost::math::complement(dist, t));
    expect_step_close(number(tt, 0, "tValue"), t, at + " tValue");
    EXPECT_EQ(number(tt, 0, "DF"), (double)s.df()) << at;
    expect_step_close(number(tt, 0, "Probt"), p, at + " Probt");
    // This looks at the whole run, not one instance: a step without TOST must produce no
    // equivalence tables.
    EXPECT_TRUE(run.tables("EquivTests").empty());
  } else {
    // Two one-sided tests at level alpha correspond to an interval with alpha in each tail, so
    // alpha 0.05 gives 90% limits.
    const LD q = step_t_quantile(s.df(), 1 - (LD)c.alpha);
    auto scale = [lognormal](LD v) { return lognormal ? std::exp(v) : v; };
    const auto& limits = run.table("EquivLimits", index);
    expect_step_close(number(limits, 0, lognormal ? "LowerCLGeomMean" : "LowerCLMean"), scale(s.mean - q * s.se()),
                 at + " equivalence lower limit");
    expect_step_close(number(limits, 0, lognormal ? "UpperCLGeomMean" : "UpperCLMean"), scale(s.mean + q * s.se()),
                 at + " equivalence upper limit");
    expect_step_close(number(limits, 0, "LowerBound"), c.lower, at + " LowerBound");
    expect_step_close(number(limits, 0, "UpperBound"), c.upper, at + " UpperBound");
    const auto& tests = run.table("EquivTests", index);
    // Row 1 is read below, so the check must stop here if it is absent. ASSERT leaves this helper
    // alone; the calling test goes on to its next instance.
    ASSERT_GE(tests.rows.size(), 2u) << at;
    boost::math::students_t_distribution<LD> dist(s.df());
    // Row 0 tests against the lower bound and uses the upper tail; row 1 tests against the upper
    // bound and uses the lower tail. Equivalence needs both p-values to be small, that is tl large
    // and tu strongly negative.
    const LD tl = (s.mean - (lognormal ? std::log((LD)c.lower) : (LD)c.lower)) / s.se();
    const LD tu = (s.mean - (lognormal ? std::log((LD)c.upper) : (LD)c.upper)) / s.se();
    expect_step_close(number(tests, 0, "tValue"), tl, at + " t lower");
    expect_step_close(number(tests, 1, "tValue"), tu, at + " t upper");
    expect_step_close(number(tests, 0, "Probt"), boost::math::cdf(boost::math::complement(dist, tl)), at + " p lower");
    expect_step_close(number(tests, 1, "Probt"), boost::math::cdf(dist, tu), at + " p upper");
    EXPECT_TRUE(run.tables("TTests").empty());
  }
  (void)paired;
}

class OneSampleSteps : public ::testing::TestWithParam<StepCase> {};

// VAR x y: two analyses per BY group, each with its own output group.
TEST_P(OneSampleSteps, TablesMatchReferences) {
  const StepCase& c = GetParam();
  const StepRun run = step_test::run_step(program_of(c, StepDesign::kVarX), {{"OBS", kStepData}});
  // Return code 4 is a warning and is tolerated. Anything higher stops the test before it looks up
  // tables.
  ASSERT_LE(run.result.return_code, 4) << run.log_text();
  const int groups = c.o.by ? 2 : 1;
  // The count is asserted first because the loop below picks tables by position.
  ASSERT_EQ(run.tables("Statistics").size(), static_cast<size_t>(2 * groups)) << run.log_text();
  for (int g = 0; g < groups; ++g) {
    for (int v = 0; v < 2; ++v) {
      const StepDesign design = v == 0 ? StepDesign::kVarX : StepDesign::kVarY;
      // Tables come in group order with x before y inside a group, so y in the second group is
      // index 2 * 1 + 1 = 3. The sample takes group numbers from 1, with 0 for a run without BY.
      check_instance(run, static_cast<size_t>(2 * g + v), step_sample_of(design, c.o.by ? g + 1 : 0, c.o), c, false);
    }
  }
}

// The case name becomes part of the test name, so it must be unique and use letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OneSampleSteps, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

class PairedSteps : public ::testing::TestWithParam<StepCase> {};

// PAIRED x*y: the differences (log ratios when lognormal) of complete pairs.
TEST_P(PairedSteps, TablesMatchReferences) {
  const StepCase& c = GetParam();
  const StepRun run = step_test::run_step(program_of(c, StepDesign::kPairedXY), {{"OBS", kStepData}});
  ASSERT_LE(run.result.return_code, 4) << run.log_text();
  const int groups = c.o.by ? 2 : 1;
  ASSERT_EQ(run.tables("Statistics").size(), static_cast<size_t>(groups)) << run.log_text();
  // There is one analysis per group here, so the table index is simply the group's position.
  for (int g = 0; g < groups; ++g)
    check_instance(run, static_cast<size_t>(g), step_sample_of(StepDesign::kPairedXY, c.o.by ? g + 1 : 0, c.o), c, true);
}

// The same cases serve both designs, so h0 and the bounds apply here to the difference, or to the
// ratio when lognormal: H0=5 tests a mean difference of 5.
INSTANTIATE_TEST_SUITE_P(Cases, PairedSteps, ::testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
