// Levelization of CLASS variables and continuous ranges through the fit
// harness: level lists under each ORDER letter, reference levels, frequency
// handling, missing values and the bad-model returns. Level lists are
// checked against R (the calls are beside the values). The caller's options
// (missing_ignored, keep_leading_blanks, SPEC_COMBOS_IGNORE_YWF,
// SPEC_NO_ORDER_CHECK) each against the same data without it.
#include <gtest/gtest.h>

#include <functional>

#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/warpbreaks.h"
#include "common/step_run.h"
#include "common/case_names.h"

namespace {

using zav_test::FitRequest;
using zav_test::kWarpbreaks;
using zav_test::run_levelization;

using Levels = std::vector<std::string>;

FitRequest warpbreaks(char order, std::int32_t descending = 0) {
  FitRequest r;
  r.csv = kWarpbreaks;
  r.model = "breaks = wool tension wool*tension";
  r.classes = {"wool", "tension"};
  r.class_options["TENSION"].order = order;
  r.class_options["TENSION"].descending = descending;
  r.class_options["WOOL"].order = order;
  r.complete = false;
  return r;
}

struct OrderCase {
  char order;
  std::int32_t descending;
  Levels tension;
};

class WarpbreaksOrder : public ::testing::TestWithParam<OrderCase> {};

// Every level of tension has 18 observations, so the frequency orders keep
// the formatted-text order among the tied levels.
INSTANTIATE_TEST_SUITE_P(Orders, WarpbreaksOrder,
                         ::testing::Values(
                             // R: levels(warpbreaks$tension) (levels in order of appearance)
                             OrderCase{'D', 0, {"L", "M", "H"}},
                             // R: rev(levels(warpbreaks$tension))
                             OrderCase{'D', 1, {"H", "M", "L"}},
                             // R: levels(factor(as.character(warpbreaks$tension)))
                             OrderCase{'M', 0, {"H", "L", "M"}},
                             OrderCase{'I', 0, {"H", "L", "M"}},
                             OrderCase{'F', 0, {"H", "L", "M"}},
                             OrderCase{'X', 0, {"H", "L", "M"}},
                             OrderCase{'Y', 0, {"L", "M", "H"}},
                             // R: rev(levels(factor(as.character(warpbreaks$tension))))
                             OrderCase{'M', 1, {"M", "L", "H"}}),
                         zav_test::named_by([](const OrderCase& c) {
                           return std::string("order_") + c.order + (c.descending ? "_descending" : "");
                         }));

TEST_P(WarpbreaksOrder, TensionLevels) {
  const auto& c = GetParam();
  const auto res = run_levelization(warpbreaks(c.order, c.descending));
  ASSERT_EQ(res.status, 0) << res.step.return_code;
  EXPECT_EQ(res.classes.at("TENSION").levels, c.tension);
  // R: levels(warpbreaks$wool)
  EXPECT_EQ(res.classes.at("WOOL").levels, (Levels{"A", "B"}));
}

TEST(Levelization, ContinuousRangeAndDefaultReferenceIsLast) {
  const auto res = run_levelization([] {
    FitRequest r = warpbreaks('M');
    r.model = "tension = wool breaks";
    r.classes = {"wool"};
    return r;
  }());
  ASSERT_EQ(res.status, 0);
  // R: range(warpbreaks$breaks) is 10 70
  const auto& b = res.continuous.at("BREAKS");
  EXPECT_EQ(b.range_status, zav::RANGE_VARYING);
  EXPECT_DOUBLE_EQ(b.centre, 40.0);
  EXPECT_DOUBLE_EQ(b.scale, 30.0);
  EXPECT_EQ(res.classes.at("WOOL").reference, 1);
}

TEST(Levelization, FrequencyOrderCountsTheFrequencyVariable) {
  FitRequest r;
  // g: a 1 obs of frequency 5, b 3 obs of frequency 1, c 2 obs of 0.5 (weight 0)
  r.csv = "y,g,f\n1,a,5\n2,b,1\n3,b,1\n4,b,1\n5,c,0.5\n6,c,0.5\n";
  r.model = "y = g";
  r.classes = {"g"};
  r.complete = false;
  r.freq = "f";
  r.class_options["G"].order = 'F';
  const auto res = run_levelization(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.classes.at("G").levels, (Levels{"a", "b", "c"}));
  r.class_options["G"].descending = 1;
  EXPECT_EQ(run_levelization(r).classes.at("G").levels, (Levels{"c", "b", "a"}));
}

TEST(Levelization, NumericOrderMWithoutFormatOrdersByValue) {
  FitRequest r;
  // Right-aligned texts put "3" before "-5"; the values put -5 first.
  r.csv = "y,x\n1,3\n2,-5\n3,10\n4,-5\n";
  r.model = "y = x";
  r.classes = {"x"};
  r.complete = false;
  r.class_options["X"].order = 'M';
  const auto res = run_levelization(r);
  ASSERT_EQ(res.status, 0);
  // R: levels(factor(c(3, -5, 10, -5)))
  EXPECT_EQ(res.classes.at("X").levels, (Levels{"-5", "3", "10"}));
  EXPECT_EQ(res.classes.at("X").value_order_differs, 1);
}

TEST(Levelization, MissingClassValueRejectsTheObservationUnlessItIsALevel) {
  FitRequest r;
  r.csv = "y,g,x\n1,a,1\n2,,2\n3,b,\n4,b,9\n";
  r.model = "y = g x";
  r.classes = {"g"};
  r.complete = false;
  r.class_options["G"].order = 'M';
  auto res = run_levelization(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.classes.at("G").levels, (Levels{"a", "b"}));
  // The row with a missing x is rejected, so x ranges over 1 and 9 only.
  EXPECT_DOUBLE_EQ(res.continuous.at("X").centre, 5.0);
  r.class_options["G"].missing_is_level = 1;
  res = run_levelization(r);
  EXPECT_EQ(res.classes.at("G").levels, (Levels{"", "a", "b"}));
}

TEST(Levelization, ReferenceTextNamesALevel) {
  FitRequest r = warpbreaks('D');
  r.class_options["TENSION"].reference = zav::REFERENCE_TEXT;
  r.class_options["TENSION"].reference_text = "M";
  auto res = run_levelization(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.classes.at("TENSION").reference, 1);
  r.class_options["TENSION"].reference_text = "Q";
  res = run_levelization(r);
  EXPECT_EQ(res.status, 2);
  EXPECT_GE(res.spec_return_code, zav::RC_GROUP_ERROR);
  EXPECT_TRUE(step_test::log_has(res.step, zav::CATALOG_MODEL_LEVELS, 394, "TENSION") ||
              step_test::log_has(res.step, zav::CATALOG_MODEL_LEVELS, 394, "tension"));
  EXPECT_TRUE(res.classes.at("TENSION").levels.empty());
}

TEST(Levelization, NoLevelsOrNoValueReturnsOne) {
  FitRequest r;
  r.csv = "y,g,x\n1,,1\n2,,2\n";
  r.model = "y = g";
  r.classes = {"g"};
  r.complete = false;
  EXPECT_EQ(run_levelization(r).status, 1);
  r.flags2 = zav::SPEC_PARTIAL_MISSING_OK;
  EXPECT_EQ(run_levelization(r).status, 0);
  FitRequest c;
  c.csv = "y,x\n1,\n2,\n";
  c.model = "y = x";
  c.complete = false;
  EXPECT_EQ(run_levelization(c).status, 1);
}

TEST(Levelization, RadixWeightsFollowTheLevelCounts) {
  const auto res = run_levelization(warpbreaks('D'));
  ASSERT_EQ(res.status, 0);
  // Effects: Intercept, wool, tension, wool*tension. In wool*tension,
  // tension (the last class) has weight 1 and wool weight 3.
  EXPECT_EQ(res.radix_weights[3], (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(res.radix_weights[1], (std::vector<std::int32_t>{1}));
}

}  // namespace

namespace {

TEST(Levelization, ValuesThatFormatAlikeAreOneLevelWithTheSmallerRawValue) {
  FitRequest r;
  r.csv = "y,dose\n1,1.04\n2,1.02\n3,2.5\n4,1.049\n";
  r.meta = "format dose 4.1\n";
  r.model = "y = dose";
  r.classes = {"dose"};
  r.class_options["DOSE"].order = 'I';
  r.complete = false;
  const auto res = run_levelization(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.classes.at("DOSE").levels, (Levels{"1.0", "2.5"}));
  EXPECT_EQ(res.classes.at("DOSE").raw_numbers, (std::vector<double>{1.02, 2.5}));
}

// An unformatted numeric CLASS variable has the levels of its values in
// its default format, BEST12.: distinct values up to 12 characters are
// distinct levels, and no note says that its values were cut (they were
// cut to 8 characters, the 8 bytes of a double: 123456789 and 123456788
// were one level "1.2346E8", and every numeric CLASS variable had the note).
// With a level width of its own narrower than the format (format_width 8)
// the note is given, as for any variable whose format is wider than its
// level width, and the values are cut. Values alike in the default format
// (1 + 1e-13 and 1 + 2e-13 both show "1") are still one level. Levels in
// formatted order, which for an unformatted variable is that of the values.
TEST(Levelization, UnformattedNumericLevelsAreValuesInTheDefaultFormat) {
  struct Case {
    const char* values[2];
    int32_t format_width;
    Levels levels;
    int notes;
  };
  const Case cases[] = {
      {{"123456789", "123456788"}, -1, {"123456788", "123456789"}, 0},
      {{"1.00000001", "1.00000002"}, -1, {"1.00000001", "1.00000002"}, 0},
      {{"1000000000", "1000000001"}, -1, {"1000000000", "1000000001"}, 0},
      {{"1", "2"}, -1, {"1", "2"}, 0},
      {{"1.0000000000001", "1.0000000000002"}, -1, {"1"}, 0},
      {{"1", "2"}, 8, {"1", "2"}, 1},
      {{"123456789", "123456788"}, 8, {"1.2346E8"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.values[0]) + " and " + c.values[1] + ", width " + std::to_string(c.format_width));
    FitRequest r;
    r.csv = std::string("y,a\n1,") + c.values[0] + "\n2," + c.values[1] + "\n3," + c.values[0] + "\n";
    r.model = "y = a";
    r.classes = {"a"};
    r.class_options["A"].format_width = c.format_width;
    r.class_options["A"].order = 'M';
    r.complete = false;
    const auto res = run_levelization(r);
    ASSERT_EQ(res.status, 0);
    EXPECT_EQ(res.classes.at("A").levels, c.levels);
    int notes = 0;
    for (const platform::LogEntry& e : res.step.log) notes += e.catalog == 172 && e.number == 14;
    EXPECT_EQ(notes, c.notes);
  }
}

TEST(Levelization, ValueLabelsThatCollideMakeOneLevel) {
  FitRequest r;
  r.csv = "y,g\n1,3\n2,1\n3,2\n";
  r.meta = "value-label g 1 \"Low\"\nvalue-label g 2 \"Low\"\nvalue-label g 3 \"High\"\n";
  r.model = "y = g";
  r.classes = {"g"};
  r.class_options["G"].order = 'I';
  r.complete = false;
  const auto res = run_levelization(r);
  ASSERT_EQ(res.status, 0);
  // Ordered by the smallest raw value of each level: Low (1) before High (3).
  EXPECT_EQ(res.classes.at("G").levels, (Levels{"Low", "High"}));
  EXPECT_EQ(res.classes.at("G").raw_numbers, (std::vector<double>{1, 3}));
}

}  // namespace

namespace {

// The options a caller sets on the model, each against the same data without
// it. Levels as R's levels(factor(...)) of the rows each option admits;
// continuous centres the midpoints of the ranges of those rows.
struct OptionCase {
  const char* name;
  std::function<void(FitRequest&)> set;  // the option on the request
  Levels g, h;                           // levels of g and h with it
  double x_centre;                       // the centre of x with it
  std::int32_t gh_combinations;          // combinations of g*h with it
};

// Row 2 has no g, row 4 no response, row 5 the weight 0; g's numbers are
// formatted right-aligned in 4 characters.
const char* const kOptionData = "y,g,h,x,w\n1,1,q,1,1\n2,,q,10,1\n3,22,p,4,1\n,22,q,2,1\n5,1,p,3,0\n";

void set_on_class(FitRequest& r, std::int32_t which, std::function<void(zav::ClassVarSpec&)> set) {
  const auto prepare = r.prepare;
  r.prepare = [prepare, which, set](zav::ModelState* m) {
    if (prepare) prepare(m);
    set(m->spec->class_vars[which]);
  };
}

class LevelizationOption : public ::testing::TestWithParam<OptionCase> {};

INSTANTIATE_TEST_SUITE_P(
    Options, LevelizationOption,
    ::testing::Values(
        // Row 2 rejected (g missing): x ranges over 1..4; the combinations
        // (1 q) (22 p) of the rows with a response and a positive weight.
        OptionCase{"None", [](FitRequest&) {}, {"1", "22"}, {"p", "q"}, 2.5, 2},
        // missing_ignored: row 2 counts (x up to 10, centre 5.5); its blank
        // g is no level and gives no combination.
        OptionCase{"MissingIgnored",
                   [](FitRequest& r) { set_on_class(r, 0, [](zav::ClassVarSpec& c) { c.missing_ignored = 1; }); },
                   {"1", "22"}, {"p", "q"}, 5.5, 2},
        // keep_leading_blanks: g's texts keep the blanks its format puts
        // before the digits.
        OptionCase{"KeepLeadingBlanks",
                   [](FitRequest& r) { set_on_class(r, 0, [](zav::ClassVarSpec& c) { c.keep_leading_blanks = 1; }); },
                   {"   1", "  22"}, {"p", "q"}, 2.5, 2},
        // SPEC_COMBOS_IGNORE_YWF: the combinations of rows 4 (no response)
        // and 5 (weight 0) count too: (1 q) (1 p) (22 p) (22 q).
        OptionCase{"CombosIgnoreResponsesAndWeights",
                   [](FitRequest& r) { r.flags = zav::SPEC_COMBOS_IGNORE_YWF; }, {"1", "22"}, {"p", "q"}, 2.5, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(LevelizationOption, AgainstTheDataWithoutIt) {
  const OptionCase& c = GetParam();
  FitRequest r;
  r.csv = kOptionData;
  r.meta = "format g 4.\n";
  r.model = "y = g h g*h x";
  r.classes = {"g", "h"};
  r.weights = {"w"};
  r.class_options["G"].order = 'I';
  r.class_options["H"].order = 'I';
  c.set(r);
  const auto res = run_levelization(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.classes.at("G").levels, c.g);
  EXPECT_EQ(res.classes.at("H").levels, c.h);
  EXPECT_DOUBLE_EQ(res.continuous.at("X").centre, c.x_centre);
  ASSERT_EQ(res.effects.size(), 5u);
  EXPECT_EQ(res.effects[3].combination_count, c.gh_combinations);
}

// ORDER M of a numeric variable without a format: its formatted texts put 3
// before -5, its values -5 first; value_order_differs says so unless the
// caller turns the check off.
TEST(Levelization, NoOrderCheckLeavesTheOrderFlagClear) {
  for (std::uint8_t flags : {std::uint8_t{0}, zav::SPEC_NO_ORDER_CHECK}) {
    SCOPED_TRACE(static_cast<int>(flags));
    FitRequest r;
    r.csv = "y,x\n1,3\n2,-5\n3,10\n4,-5\n";
    r.model = "y = x";
    r.classes = {"x"};
    r.complete = false;
    r.flags = flags;
    r.class_options["X"].order = 'M';
    const auto res = run_levelization(r);
    ASSERT_EQ(res.status, 0);
    // R: levels(factor(c(3, -5, 10, -5)))
    EXPECT_EQ(res.classes.at("X").levels, (Levels{"-5", "3", "10"}));
    EXPECT_EQ(res.classes.at("X").value_order_differs, flags == 0 ? 1 : 0);
  }
}

}  // namespace
