// Design columns through zlev: counts, order, names and labels of main,
// crossed, nested and continuous-by-class effects, against R's model.matrix
// (calls beside the values), and names made unique by a count suffix.
#include <gtest/gtest.h>

#include <algorithm>

#include "modelling/design/model_spec.h"
#include "modelling/levels/zlev.h"
#include "modelling/fit_harness.h"
#include "modelling/model_fixtures.h"
#include "modelling/warpbreaks.h"
#include "host_api.h"
#include "common/case_names.h"

namespace {

using zav_test::FitRequest;
using Names = std::vector<std::string>;

// Tension L M H, as levels(warpbreaks$tension).
FitRequest warp(const std::string& model) { return zav_test::warpbreaks_in_data_order(model); }

// R's column names with "(Intercept)" as "Intercept" and the parts of an
// interaction joined in the given order (R joins with ':').
Names from_r(Names r, bool reverse_parts) {
  for (std::string& n : r) {
    if (n == "(Intercept)") n = "Intercept";
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      const std::size_t colon = n.find(':', at);
      parts.push_back(n.substr(at, colon - at));
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
    if (reverse_parts) std::reverse(parts.begin(), parts.end());
    n.clear();
    for (const std::string& p : parts) n += p;
  }
  return r;
}

TEST(DesignColumns, LessThanFullRankOneColumnPerLevelAndCombination) {
  // The interaction written tension*wool varies wool fastest, as R orders
  // the columns of wool:tension.
  const auto res = zav_test::run_zlev(warp("breaks = wool tension tension*wool"));
  ASSERT_EQ(res.status, 0);
  // R: ct <- list(wool = contrasts(warpbreaks$wool, FALSE),
  //               tension = contrasts(warpbreaks$tension, FALSE))
  //    colnames(model.matrix(~ wool * tension, warpbreaks, contrasts.arg = ct))
  const Names r = {"(Intercept)",    "woolA",          "woolB",          "tensionL",
                   "tensionM",       "tensionH",       "woolA:tensionL", "woolB:tensionL",
                   "woolA:tensionM", "woolB:tensionM", "woolA:tensionH", "woolB:tensionH"};
  EXPECT_EQ(res.column_count, 12);
  EXPECT_EQ(res.column_names, from_r(r, true));
  EXPECT_EQ(res.column_labels[1], "wool A");
  EXPECT_EQ(res.column_labels[6], "tension L * wool A");
  ASSERT_EQ(res.effects.size(), 4u);
  EXPECT_EQ(res.effects[3].first_column, 6);
  EXPECT_EQ(res.effects[3].combination_count, 6);
}

TEST(DesignColumns, FullRankReferenceCodingMatchesTreatmentContrasts) {
  FitRequest r = warp("breaks = wool tension wool*tension");
  r.flags = zav::SPEC_FULL_RANK;
  for (const char* v : {"WOOL", "TENSION"}) {
    r.class_options[v].param = zav::PARAM_REFERENCE;
    r.class_options[v].reference = zav::REFERENCE_FIRST;  // contr.treatment drops the first level
  }
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  // R: colnames(model.matrix(breaks ~ wool * tension, warpbreaks))
  const Names want = {"(Intercept)", "woolB", "tensionM", "tensionH", "woolB:tensionM", "woolB:tensionH"};
  EXPECT_EQ(res.column_names, from_r(want, false));
}

TEST(DesignColumns, FullRankWithoutInterceptKeepsEveryLevelOfTheFirstEffect) {
  FitRequest r = warp("breaks = tension wool");
  r.flags = zav::SPEC_FULL_RANK | zav::SPEC_NO_INTERCEPT;
  for (const char* v : {"WOOL", "TENSION"}) r.class_options[v].param = zav::PARAM_REFERENCE;
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  // R: colnames(model.matrix(breaks ~ 0 + tension + wool, warpbreaks)), with
  // the reference level last (contr.SAS) instead of first:
  //    "tensionL" "tensionM" "tensionH" "woolB"  (R, contr.treatment)
  EXPECT_EQ(res.column_names, (Names{"tensionL", "tensionM", "tensionH", "woolA"}));
}

TEST(DesignColumns, NestedEffectHasOneColumnPerObservedPair) {
  const auto res = zav_test::run_zlev(warp("breaks = tension wool(tension)"));
  ASSERT_EQ(res.status, 0);
  // R: colnames(model.matrix(~ tension + wool %in% tension, warpbreaks, contrasts.arg = ct))
  //    gives the same ten columns with tension varying fastest; here the
  //    rows follow the nested level first.
  EXPECT_EQ(res.column_names, (Names{"Intercept", "tensionL", "tensionM", "tensionH", "woolAtensionL", "woolBtensionL",
                                     "woolAtensionM", "woolBtensionM", "woolAtensionH", "woolBtensionH"}));
  EXPECT_EQ(res.effects[2].combinations[0], (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(res.effects[2].combinations[1], (std::vector<std::int32_t>{1, 0}));
}

TEST(DesignColumns, ContinuousByClassEffect) {
  const auto res = zav_test::run_zlev(warp("breaks = wool breaks*wool"));
  ASSERT_EQ(res.status, 0);
  // R: colnames(model.matrix(~ wool + breaks:wool, warpbreaks,
  //                          contrasts.arg = list(wool = contrasts(warpbreaks$wool, FALSE))))
  EXPECT_EQ(res.column_names, (Names{"Intercept", "woolA", "woolB", "woolAbreaks", "woolBbreaks"}));
  EXPECT_EQ(res.column_labels[3], "wool A * breaks");
}

TEST(DesignColumns, OnlyObservedCombinationsGetColumns) {
  FitRequest r;
  // a has 2 levels, b 3, and only 4 of the 6 pairs occur.
  r.csv = "y,a,b\n1,1,x\n2,1,y\n3,2,y\n4,2,z\n5,1,x\n";
  r.model = "y = a*b";
  r.classes = {"a", "b"};
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(res.effects[1].combination_count, 4);
  EXPECT_EQ(res.effects[1].combinations,
            (std::vector<std::vector<std::int32_t>>{{0, 0}, {0, 1}, {1, 1}, {1, 2}}));
}

TEST(DesignColumns, CollidingNamesGetACountSuffix) {
  FitRequest r;
  // Level "11" of a and level "1" of a1 both name a column "a11".
  r.csv = "y,a,a1,x,x2\n1,11,1,1,1\n2,11,1,2,3\n";
  r.model = "y = a a1 x x x2";
  r.classes = {"a", "a1"};
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  // Columns named A, A, A2 become A, A2, A23.
  EXPECT_EQ(res.column_names, (Names{"Intercept", "a11", "a112", "x", "x2", "x23"}));
  EXPECT_TRUE(res.flags2 & zav::SPEC_NAMES_CHANGED);
}

TEST(DesignColumns, SecondZlevKeepsTheLevelsAndRebuildsTheColumns) {
  FitRequest r = warp("breaks = wool");
  int calls = 0;
  r.after = [&](zav::ModelState* m) {
    calls = zlev(m) == 0 ? m->spec->column_count : -1;
  };
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(res.step.leftovers.size(), 0u);
  EXPECT_EQ(res.live_handles, 0u);
}

}  // namespace

namespace {

struct NameCase {
  const char* validvarname;
  const char* csv;
  const char* meta;
  const char* expected;  // the name of the level's column
};

class LevelColumnName : public ::testing::TestWithParam<NameCase> {
 protected:
  void TearDown() override { platform::clear_options(); }
};

INSTANTIATE_TEST_SUITE_P(
    Names, LevelColumnName,
    ::testing::Values(
        // V6: the format is 6 wide, so 8 - 6 = 2 characters of the name lead.
        NameCase{"V6", "y,group\n1,LOW\n", "format group $6.\n", "grLOW"},
        NameCase{"V7", "y,group\n1,LOW\n", "format group $6.\n", "groupLOW"},
        // A level that reads as a number is repaired: - N, . D.
        NameCase{"V7", "y,group\n1,-1.5\n", "format group 4.1\n", "groupN1D5"},
        // E first: not taken as a number.
        NameCase{"V7", "y,group\n1,E5\n", "", "groupE5"},
        // ANY keeps the characters; the host's name service still makes
        // them a valid name.
        NameCase{"ANY", "y,group\n1,-1.5\n", "format group 4.1\n", "group_1_5"}),
    zav_test::named_by([](const NameCase& c) { return std::string(c.validvarname) + "_" + c.expected; }));

TEST_P(LevelColumnName, UnderValidvarname) {
  const NameCase c = GetParam();
  platform::set_option("VALIDVARNAME", c.validvarname);
  FitRequest r;
  r.csv = c.csv;
  r.meta = c.meta;
  r.model = "y = group";
  r.classes = {"group"};
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  ASSERT_EQ(res.column_names.size(), 2u);
  EXPECT_EQ(res.column_names[1], c.expected);
}

}  // namespace
