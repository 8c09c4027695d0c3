// Design columns through zlev: counts, order, names and labels of main,
// crossed, nested and continuous-by-class effects, against R's model.matrix
// (calls beside the values), names made unique by a count suffix (after a
// rename too), collection labels of long level texts and the column table of
// an effect with many constructed members, and the naming records' ends
// when their memory is refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "modelling/design/model_spec.h"
#include "modelling/design/naming_records.h"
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
  // the reference level last (contr.treatment(levels, base = nlevels)) instead of first:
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

// --- long collection labels and many constructed members -------------------

namespace {

// Effect 1 of the model becomes the constructed effect over `members`
// (indices into `entries`), with no class or continuous members of its own.
struct ConstructedModel {
  std::vector<zav::ConstructedEffectSpec> entries;
  std::vector<std::int32_t> members;
  std::vector<std::int32_t> conts{0, 1};
  std::vector<std::int32_t> classes{0};
  std::vector<std::string> labels;                 // entry 0's labels
  std::vector<std::vector<std::int32_t>> table;    // effect 1's column table
  std::vector<std::string> column_labels;          // effect 1's column labels
};

FitRequest constructed_request(ConstructedModel& c, const std::string& csv, std::vector<std::string> classes) {
  FitRequest r;
  r.csv = csv;
  r.model = "y = x1 x2";
  r.classes = std::move(classes);
  r.prepare = [&c](zav::ModelState* m) {
    zav::ModelSpec* s = m->spec;
    s->constructed_count = static_cast<std::int32_t>(c.entries.size());
    s->constructed = c.entries.data();
    zav::EffectSpec& e = s->effects[1];
    e.cont_member_count = 0;
    e.constructed_member_count = static_cast<std::int32_t>(c.members.size());
    e.constructed_members = c.members.data();
  };
  r.after = [&c](zav::ModelState* m) {
    const zav::ConstructedEffectSpec& ce = c.entries[0];
    for (std::int32_t j = 0; ce.labels && j < ce.column_count; ++j)
      c.labels.emplace_back(ce.labels[j], static_cast<std::size_t>(ce.label_lengths[j]));
    const zav::EffectSpec& e = m->spec->effects[1];
    for (std::int32_t j = 0; e.column_table && j < e.column_count; ++j) {
      const std::int32_t* row = e.column_table + static_cast<std::ptrdiff_t>(j) * e.column_table_width;
      c.table.emplace_back(row, row + e.column_table_width);
      c.column_labels.emplace_back(m->spec->column_labels[e.first_column + j]);
    }
  };
  return r;
}

zav::ConstructedEffectSpec collection_entry(ConstructedModel& c, std::int32_t conts, std::int32_t classes) {
  zav::ConstructedEffectSpec ce = zav_test::constructed_entry(zav::CONSTRUCTED_COLLECTION, "coll");
  ce.cont_member_count = conts;
  ce.cont_members = c.conts.data();
  ce.class_member_count = classes;
  ce.class_members = c.classes.data();
  return ce;
}

}  // namespace

// A collection labels each level of its class member NAME:level, the whole
// level text: labels of 127, 128 and 129 bytes and one of 400.
TEST(DesignColumns, CollectionLabelsKeepLongLevelTexts) {
  for (std::size_t length : {125u, 126u, 127u, 398u}) {
    SCOPED_TRACE(length);
    const std::string first(length, 'p'), second = std::string(length - 1, 'q') + "r";
    ConstructedModel c;
    c.entries.push_back(collection_entry(c, 0, 1));
    c.members = {0};
    FitRequest r = constructed_request(c, "y,x1,x2,a\n1,1,2," + first + "\n2,2,3," + second + "\n", {"a"});
    r.meta = "format a $" + std::to_string(length) + ".\n";
    const auto res = zav_test::run_zlev(r);
    ASSERT_EQ(res.status, 0);
    EXPECT_EQ(c.labels, (Names{"a:" + first, "a:" + second}));
    // The columns are labelled by the collection's name and its labels,
    // within the 256 characters of a column label.
    ASSERT_EQ(c.column_labels.size(), 2u);
    if (length < 200) {
      EXPECT_EQ(c.column_labels, (Names{"coll a:" + first, "coll a:" + second}));
    } else {
      for (const std::string& l : c.column_labels) {
        EXPECT_EQ(l.substr(0, 10), "coll a:" + l.substr(7, 3));
        EXPECT_LE(l.size(), 256u);
      }
    }
    EXPECT_TRUE(res.step.leftovers.empty());
  }
}

// The column table of an effect with m constructed members: the first
// member varies slowest. Members 0 and m-1 are collections of x1 and x2 (two
// columns each), the others collections of x1 alone (one column): four
// columns whose rows hold (j / 2, 0, ..., 0, j % 2).
TEST(DesignColumns, ColumnTableOfManyConstructedMembers) {
  for (std::int32_t m : {2, 64, 65, 80}) {
    SCOPED_TRACE(m);
    ConstructedModel c;
    c.entries.push_back(collection_entry(c, 2, 0));
    c.entries.push_back(collection_entry(c, 1, 0));
    c.entries.push_back(collection_entry(c, 2, 0));
    c.members.assign(static_cast<std::size_t>(m), 1);
    c.members.front() = 0;
    c.members.back() = 2;
    const auto res = zav_test::run_zlev(constructed_request(c, "y,x1,x2\n1,1,2\n2,2,3\n3,4,4\n", {}));
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(c.table.size(), 4u);
    for (std::int32_t j = 0; j < 4; ++j) {
      std::vector<std::int32_t> want(static_cast<std::size_t>(m), 0);
      want.front() = j / 2;
      want.back() = j % 2;
      EXPECT_EQ(c.table[static_cast<std::size_t>(j)], want) << j;
    }
    EXPECT_EQ(res.column_count, 1 + 4 + 1);
    EXPECT_TRUE(res.step.leftovers.empty());
  }
}

// --- unique names after a rename --------------------------------------------

// make_column_names_unique over names given as they are: a name met again
// takes the count of the node it meets, written at the name's own length (at
// the key width less the digits when it would not fit), and is looked up
// again until it is new.
struct UniqueCase {
  const char* what;
  Names names, unique;
};

TEST(DesignColumns, UniqueNamesNumberAtTheOriginalLength) {
  const std::string n32(32, 'v'), n31(31, 'w');
  const UniqueCase cases[] = {
      {"three alike", {"A", "A", "A"}, {"A", "A2", "A3"}},
      {"the number meets a name", {"A", "A", "A2"}, {"A", "A2", "A23"}},
      // A meets A (A2), then the A2 given: its count 2 makes A2 again, then 3.
      {"a renamed name meets one given", {"A2", "A", "A"}, {"A2", "A", "A3"}},
      {"twice through a given name", {"A", "A2", "A", "A"}, {"A", "A2", "A3", "A4"}},
      {"eleven alike", Names(11, "B"), {"B", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "B11"}},
      {"unlike names stay", {"A", "B", "AB"}, {"A", "B", "AB"}},
      // At the key width (32) the digits overwrite the name's last ones.
      {"full width", {n32, n32, n32}, {n32, n32.substr(0, 31) + "2", n32.substr(0, 31) + "3"}},
      {"one short of the width", {n31, n31, n31}, {n31, n31 + "2", n31 + "3"}},
  };
  for (const UniqueCase& c : cases) {
    SCOPED_TRACE(c.what);
    FitRequest r = warp("breaks = wool");
    Names got;
    std::uint8_t flags2 = 0;
    r.after = [&](zav::ModelState* m) {
      zav::ModelSpec* s = m->spec;
      zav::HostAllocator* a = m->host_context->allocator;
      auto* names = static_cast<char**>(a->allocate(a, 8 * c.names.size(), zav::ALLOC_MODEL_CLEAR, 0));
      for (std::size_t g = 0; g < c.names.size(); ++g) {
        names[g] = static_cast<char*>(a->allocate(a, c.names[g].size() + 1, zav::ALLOC_MODEL_CLEAR, 0));
        std::memcpy(names[g], c.names[g].c_str(), c.names[g].size() + 1);
      }
      s->column_names = names;
      s->column_labels = nullptr;
      s->column_count = static_cast<std::int32_t>(c.names.size());
      s->flags2 = 0;
      zav::make_column_names_unique(m);
      for (std::size_t g = 0; g < c.names.size(); ++g) got.emplace_back(s->column_names[g]);
      flags2 = s->flags2;
    };
    ASSERT_EQ(zav_test::run_zlev(r).status, 0);
    EXPECT_EQ(got, c.unique);
    EXPECT_EQ((flags2 & zav::SPEC_NAMES_CHANGED) != 0, c.names != c.unique);
  }
}

// Each allocation of the naming records (from their pool and from the
// model's allocator) refused in turn: the step ends for lack of memory with
// the condition cleared and the records' pool destroyed (the strict step
// reports any pool left behind); once the refusal falls past the last
// allocation, the names come out as the first zlev built them.
TEST(DesignColumns, NamingRecordsWithoutMemoryEndTheStep) {
  FitRequest r = warp("breaks = wool tension tension*wool");
  std::vector<std::int32_t> codes;
  std::vector<std::int32_t> conditions;
  Names rebuilt;
  r.after = [&](zav::ModelState* m) {
    bool completed = false;
    for (std::int64_t n = 1; !completed && n <= 1000; ++n) {
      platform::fail_allocation_at(n);
      try {
        zav::fill_design_column_records(m);
        completed = true;
      } catch (const platform::StepEnded& ended) {
        codes.push_back(ended.code);
        conditions.push_back(platform::condition_pending());
      }
    }
    platform::fail_allocation_at(0);
    for (std::int32_t g = 0; completed && g < m->spec->column_count; ++g) rebuilt.emplace_back(m->spec->column_names[g]);
  };
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  // From the pool: the CLASS records, five level nodes, the column records
  // and two pointer arrays per column; from the model's allocator: the two
  // name arrays and a name and a label per column. 1 + 5 + 1 + 2 * 12 + 2 +
  // 2 * 12 allocations.
  EXPECT_EQ(codes, std::vector<std::int32_t>(57, zav::RC_OUT_OF_MEMORY));
  EXPECT_EQ(conditions, std::vector<std::int32_t>(codes.size(), 0));
  EXPECT_EQ(rebuilt, res.column_names);
  EXPECT_TRUE(res.step.leftovers.empty()) << res.step.leftovers.size() << " left, first " << res.step.leftovers[0].allocator;
}
