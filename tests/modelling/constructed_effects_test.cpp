// Constructed effects set up by zlev: collection and multimember column
// counts, labels and maps (small cases worked by hand), spline knots and
// column counts, split splines, polynomial standardisation failures, and the
// moment blocks summed by hand, with and without constructed effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "modelling/design/column_helpers.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/model_fixtures.h"
#include "data/utility_files.h"
#include "common/step_run.h"

namespace {

using zav_test::FitRequest;

// What a test attaches: constructed effects, their member lists and options,
// owned here for the run. The model's effect 1 becomes the constructed one.
struct Constructed {
  std::vector<zav::ConstructedEffectSpec> entries;
  std::vector<std::vector<std::int32_t>> lists;
  std::int32_t member = 0;
  std::vector<zav::ConstructedEffectSpec> seen;  // copies taken after zlev
  std::vector<std::vector<double>> knots;        // var_knots[0] of each spline, after zlev
  std::vector<std::string> labels;
  std::int32_t effect_columns = -1;
  std::vector<std::vector<std::int32_t>> level_maps;  // of entry 0, after zlev
};

std::int32_t* list(Constructed& c, std::vector<std::int32_t> v) {
  c.lists.push_back(std::move(v));
  return c.lists.back().data();
}

FitRequest with_constructed(Constructed& c, const std::string& csv, const std::string& model,
                            std::vector<std::string> classes) {
  c.lists.reserve(64);
  FitRequest r;
  r.csv = csv;
  r.model = model;
  r.classes = std::move(classes);
  r.prepare = [&c](zav::ModelState* m) {
    zav::ModelSpec* s = m->spec;
    s->constructed_count = static_cast<std::int32_t>(c.entries.size());
    s->constructed = c.entries.data();
    zav::EffectSpec& e = s->effects[1];
    e.cont_member_count = 0;
    e.crossed_count = e.nested_count = e.class_member_count = 0;
    e.radix_weights = nullptr;
    e.constructed_member_count = 1;
    e.constructed_members = &c.member;
  };
  r.after = [&c](zav::ModelState* m) {
    c.seen.assign(c.entries.begin(), c.entries.end());
    for (const auto& ce : c.entries)
      if (ce.type == zav::CONSTRUCTED_SPLINE && ce.spline && ce.spline->var_knots && ce.spline->var_knots[0])
        c.knots.emplace_back(ce.spline->var_knots[0], ce.spline->var_knots[0] + ce.spline->var_knot_counts[0]);
    const auto& ce = c.entries[0];
    for (std::int32_t j = 0; ce.labels && j < ce.column_count; ++j)
      c.labels.emplace_back(ce.labels[j] ? std::string(ce.labels[j], static_cast<std::size_t>(ce.label_lengths[j])) : "");
    c.effect_columns = m->spec->effects[1].column_count;
    for (std::int32_t k = 0; ce.level_maps && k < ce.class_member_count; ++k) {
      const std::int32_t n = m->spec->class_vars[ce.class_members[k]].level_count;
      c.level_maps.emplace_back(ce.level_maps[k], ce.level_maps[k] + n);
    }
  };
  return r;
}

constexpr auto entry = &zav_test::constructed_entry;

// A polynomial of the first continuous variable, of one column, with the
// options poly.
void add_polynomial_of_x(Constructed& c, zav::PolynomialOptions* poly) {
  auto ce = entry(zav::CONSTRUCTED_POLYNOMIAL, "poly");
  ce.cont_member_count = 1;
  ce.cont_members = list(c, {0});
  ce.poly_var_count = 1;
  ce.polynomial = poly;
  ce.column_count = 1;
  c.entries.push_back(ce);
}

const char* const kCollection = "y,x,a,b\n1,0.5,1,p\n2,1.5,2,q\n3,2.5,3,r\n4,3.5,1,s\n";

TEST(ConstructedEffects, CollectionHasTheContinuousThenEveryLevelColumn) {
  for (bool full : {false, true}) {
    Constructed c;
    auto ce = entry(zav::CONSTRUCTED_COLLECTION, "coll");
    ce.cont_member_count = 1;
    ce.cont_members = list(c, {0});
    ce.class_member_count = 2;
    ce.class_members = list(c, {0, 1});
    c.entries.push_back(ce);
    FitRequest r = with_constructed(c, kCollection, "y = x", {"a", "b"});
    if (full) r.flags = zav::SPEC_FULL_RANK;
    const auto res = zav_test::run_zlev(r);
    ASSERT_EQ(res.status, 0);
    // a has 3 levels, b 4: 1 + 3 + 4 columns, 1 + 2 + 3 without the last levels.
    EXPECT_EQ(c.seen[0].column_count, full ? 6 : 8);
    EXPECT_EQ(c.effect_columns, full ? 6 : 8);
    ASSERT_GE(c.labels.size(), 2u);
    EXPECT_EQ(c.labels[0], "x");
    EXPECT_EQ(c.labels[1], "a:1");
  }
}

TEST(ConstructedEffects, MultimemberColumnsAreTheUnionOfTheLevelTexts) {
  Constructed c;
  auto ce = entry(zav::CONSTRUCTED_MULTIMEMBER, "mm");
  ce.class_member_count = 2;
  ce.class_members = list(c, {0, 1});
  c.entries.push_back(ce);
  FitRequest r = with_constructed(c, "y,x,a,b\n1,1,p,q\n2,2,q,r\n3,3,p,r\n", "y = x", {"a", "b"});
  r.class_options["A"].order = 'M';
  r.class_options["B"].order = 'M';
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(c.seen[0].column_count, 3);
  EXPECT_EQ(c.labels, (std::vector<std::string>{"p", "q", "r"}));
  // a: p q -> 0 1; b: q r -> 1 2.
  EXPECT_EQ(c.level_maps, (std::vector<std::vector<std::int32_t>>{{0, 1}, {1, 2}}));
}

struct SplineRun {
  Constructed c;
  zav::SplineOptions options{};
  std::vector<double> knot_list;
  std::vector<std::int32_t> counts = std::vector<std::int32_t>(1);
  std::vector<double*> var_knots = std::vector<double*>(1);
  zav_test::FitResult res;
};

void run_spline(SplineRun& s, const std::string& csv, const std::string& freq = "", std::uint8_t flags = 0) {
  s.options.var_knot_counts = s.counts.data();
  s.options.var_knots = s.var_knots.data();
  s.options.knot_list = s.knot_list.empty() ? nullptr : s.knot_list.data();
  auto ce = entry(zav::CONSTRUCTED_SPLINE, "spl");
  ce.cont_member_count = 1;
  ce.cont_members = list(s.c, {0});
  ce.spline = &s.options;
  ce.poly_var_count = 1;
  ce.percentile_pass = s.options.knot_method == 5;
  s.c.entries.push_back(ce);
  FitRequest r = with_constructed(s.c, csv, "y = x", {});
  r.freq = freq;
  r.flags = flags;
  s.res = zav_test::run_zlev(r);
}

// "y,x[,f]" rows with x = each value and f its frequency.
std::string rows(const std::vector<double>& x, const std::vector<double>& f = {}) {
  std::string csv = f.empty() ? "y,x\n" : "y,x,f\n";
  for (std::size_t i = 0; i < x.size(); ++i) {
    csv += "1," + std::to_string(x[i]);
    if (!f.empty()) csv += "," + std::to_string(f[i]);
    csv += "\n";
  }
  return csv;
}

const char* const kZeroToEight = "y,x\n1,0\n2,3\n3,8\n";
const char* const kZeroToThree = "y,x\n1,0\n2,1.5\n3,3\n";

TEST(ConstructedEffects, TruncatedPowerKnotsEquallySpaced) {
  SplineRun s;
  s.options.knot_method = 1;
  s.options.knot_count = 3;
  s.options.degree = 3;
  s.options.powers = 1;
  run_spline(s, kZeroToEight);
  ASSERT_EQ(s.res.status, 0);
  // Three knots over [0, 8]: h = 8 / 4.
  EXPECT_EQ(s.c.knots[0], (std::vector<double>{2, 4, 6}));
  // 3 knots and the powers x, x^2, x^3.
  EXPECT_EQ(s.c.seen[0].column_count, 6);
}

TEST(ConstructedEffects, BsplineKnotsOfDegreeThree) {
  SplineRun s;
  s.options.knot_method = 1;
  s.options.basis = 1;
  s.options.knot_count = 2;
  s.options.degree = 3;
  s.options.lower_bound = std::nan("");
  s.options.upper_bound = std::nan("");
  run_spline(s, kZeroToThree);
  ASSERT_EQ(s.res.status, 0);
  const auto& k = s.c.knots[0];
  ASSERT_EQ(k.size(), 8u);
  // -2, -1, lo', 1, 2, hi', 4, 5 with lo' just below 0 and hi' just above 3.
  EXPECT_EQ(k[0], -2);
  EXPECT_EQ(k[1], -1);
  EXPECT_LT(k[2], 0);
  EXPECT_GT(k[2], -1e-12);
  EXPECT_EQ(k[3], 1);
  EXPECT_EQ(k[4], 2);
  EXPECT_GT(k[5], 3);
  EXPECT_LT(k[5], 3 + 1e-12);
  EXPECT_EQ(k[6], 4);
  EXPECT_EQ(k[7], 5);
  EXPECT_EQ(s.c.seen[0].spline->columns_per_variable, 6);
}

TEST(ConstructedEffects, KnotCountExponentGivesTwoToThePower) {
  SplineRun s;
  std::int32_t exponent = 3;
  s.options.knot_method = 1;
  s.options.basis = 1;
  s.options.knot_count = 5;
  s.options.knot_count_exponent = &exponent;
  s.options.degree = 3;
  s.options.lower_bound = std::nan("");
  s.options.upper_bound = std::nan("");
  run_spline(s, kZeroToThree);
  ASSERT_EQ(s.res.status, 0);
  EXPECT_EQ(s.c.knots[0].size(), 3u + 8u + 3u);
}

TEST(ConstructedEffects, ListedKnotOutsideTheDataIsRefused) {
  SplineRun s;
  s.options.knot_method = 3;
  s.options.knot_count = 2;
  s.options.degree = 1;
  s.knot_list = {1, 9};
  run_spline(s, kZeroToEight);
  EXPECT_EQ(s.res.status, 3);
  EXPECT_GE(s.res.spec_return_code, zav::RC_GROUP_ERROR);
  EXPECT_TRUE(step_test::log_has(s.res.step, zav::CATALOG_MODEL_EFFECTS, 63, "x"));
}

TEST(ConstructedEffects, SplitSplineSharesItsValuesWithItsContinuations) {
  Constructed c;
  zav::SplineOptions options{};
  std::vector<std::int32_t> counts(1);
  std::vector<double*> knots(1);
  options.knot_method = 1;
  options.knot_count = 2;
  options.degree = 3;
  options.powers = 0;
  options.split = 1;
  options.var_knot_counts = counts.data();
  options.var_knots = knots.data();
  auto base = entry(zav::CONSTRUCTED_SPLINE, "spl");
  base.cont_member_count = 1;
  base.cont_members = list(c, {0});
  base.spline = &options;
  c.entries.push_back(base);
  // powers 0 and 2 knots give 2 columns; powers 1 adds 3: use 2 knots and
  // powers 1 for 5 basis columns.
  options.powers = 1;
  for (int k = 0; k < 4; ++k) {
    auto more = entry(zav::CONSTRUCTED_SPLINE, "spl");
    more.continuation = 1;
    c.entries.push_back(more);
  }
  const auto res = zav_test::run_zlev(with_constructed(c, kZeroToEight, "y = x", {}));
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(c.seen[0].column_count, 1);
  EXPECT_EQ(c.seen[0].value_count, 5);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(c.seen[k].column_count, 1);
    EXPECT_EQ(c.seen[k].values, c.seen[0].values + k);
  }
}

TEST(ConstructedEffects, PolynomialStandardisationNeedsTwoObservations) {
  for (const char* freq : {"1", "2"}) {
    Constructed c;
    zav::PolynomialOptions poly{};
    std::vector<double> centres(1), scales(1);
    std::vector<double> sums(1), squares(1);
    std::vector<std::int32_t> indices{0};
    zav::MomentRecord weighted{};
    weighted.sums = sums.data();
    weighted.sums_of_squares = squares.data();
    weighted.var_count = 1;
    weighted.var_indices = indices.data();
    poly.standardize = 3;
    poly.moment_source = 2;
    poly.centres = centres.data();
    poly.scales = scales.data();
    add_polynomial_of_x(c, &poly);
    FitRequest r = with_constructed(c, std::string("y,x,f\n1,4,") + freq + "\n", "y = x", {});
    r.freq = "f";
    r.flags = zav::SPEC_NO_STANDARDIZE;
    auto prepare = r.prepare;
    r.prepare = [&, prepare](zav::ModelState* m) {
      prepare(m);
      m->spec->weighted_stats = &weighted;
    };
    const auto res = zav_test::run_zlev(r);
    if (std::string(freq) == "1") {
      EXPECT_EQ(res.status, 1);
      EXPECT_TRUE(step_test::log_has(res.step, zav::CATALOG_MODEL_EFFECTS, 71, "poly"));
    } else {
      EXPECT_EQ(res.status, 0);
      EXPECT_EQ(centres[0], 4.0);
      // A single value of frequency 2 has variance 0: the scale becomes 1.
      EXPECT_EQ(scales[0], 1.0);
    }
  }
}

// Percentile knots are the empirical percentiles at k / (n + 1), averaging
// the two order statistics around a position that falls on one exactly:
// R's quantile(x, k / (n + 1), type = 2). A frequency repeats its value.
TEST(ConstructedEffects, PercentileKnots) {
  const std::vector<double> one_to_ten{7, 3, 10, 1, 5, 9, 2, 8, 4, 6};  // sorted by the pass
  struct Case {
    const char* what;
    std::vector<double> x, f;
    std::int32_t n;
    std::vector<double> knots;
  };
  const Case cases[] = {
      // quantile(1:10, c(.2, .4, .6, .8), type = 2) = 2.5 4.5 6.5 8.5
      {"integral positions", one_to_ten, {}, 4, {2.5, 4.5, 6.5, 8.5}},
      // quantile(1:10, c(.25, .5, .75), type = 2) = 3 5.5 8
      {"positions between", one_to_ten, {}, 3, {3, 5.5, 8}},
      // Frequencies of 1 give the knots of the plain data.
      {"frequency one, integral", one_to_ten, std::vector<double>(10, 1), 4, {2.5, 4.5, 6.5, 8.5}},
      {"frequency one, between", one_to_ten, std::vector<double>(10, 1), 3, {3, 5.5, 8}},
      // 1 x3, 2 x1, 3 x4, 4 x2 is the data 1 1 1 2 3 3 3 3 4 4:
      // quantile(c(1,1,1,2,3,3,3,3,4,4), c(.2,.4,.6,.8), type = 2) = 1 2.5 3 3.5
      {"repeated values", {3, 1, 4, 2}, {4, 3, 2, 1}, 4, {1, 2.5, 3, 3.5}},
      // 2.7 counts 2, 0.4 drops its observation: the data 5 5 6 7 8 (9 dropped);
      // quantile(c(5,5,6,7,8), c(.25,.5,.75), type = 2) = 5 6 7
      {"floored frequencies", {5, 9, 6, 7, 8}, {2.7, 0.4, 1, 1, 1}, 3, {5, 6, 7}},
      // One value: every knot is that value.
      {"one observation", {4}, {}, 2, {4, 4}},
  };
  for (const Case& c : cases) {
    for (std::uint8_t basis : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (basis ? ", B-spline" : ", truncated power"));
      SplineRun s;
      s.options.knot_method = 5;
      s.options.basis = basis;
      s.options.knot_count = c.n;
      s.options.degree = basis ? 0 : 1;
      s.options.lower_bound = std::nan("");
      s.options.upper_bound = std::nan("");
      run_spline(s, rows(c.x, c.f), c.f.empty() ? "" : "f", zav::SPEC_NO_STANDARDIZE);
      ASSERT_EQ(s.res.status, 0);
      ASSERT_EQ(s.c.knots.size(), 1u);
      // Degree 0 B-splines have the n interior knots and one right boundary knot.
      std::vector<double> interior(s.c.knots[0].begin(), s.c.knots[0].begin() + c.n);
      EXPECT_EQ(interior, c.knots);
      // Every utility file of the pass is closed and deleted.
      EXPECT_TRUE(s.res.step.leftovers.empty());
    }
  }
}

// A utility file that cannot be written ends the step with the file-error
// return code, and every file of the pass is closed and deleted.
using WriteService = platform::service::host_utility_file_write;
WriteService::Entry served_write = nullptr;
int writes_left = 0;
std::int32_t failing_write(void* file, const void* buffer, std::int32_t count) {
  if (--writes_left < 0) return -3;
  return served_write(file, buffer, count);
}

TEST(ConstructedEffects, PercentilePassEndsTheStepWhenAFileFails) {
  served_write = platform::installed_entry<WriteService>();
  platform::install<WriteService>(&failing_write);
  writes_left = 4;
  SplineRun s;
  s.options.knot_method = 5;
  s.options.knot_count = 2;
  s.options.degree = 1;
  run_spline(s, rows({1, 2, 3, 4, 5, 6, 7, 8}), "", zav::SPEC_NO_STANDARDIZE);
  platform::install<WriteService>(served_write);
  EXPECT_EQ(s.res.step.return_code, zav::RC_FILE_ERROR);
  EXPECT_TRUE(s.res.step.ended_by_end_step);
  EXPECT_EQ(platform::data::open_utility_file_count(), 0u);
  // The model's own blocks are the host's to reclaim from an ended step.
}

// The maps back from constructed columns to member levels, by hand: the
// multimember a (p q) and b (q r) has the union p q r; the collection x, a
// (3 levels), b (4 levels) has the level columns a1 a2 a3 b1 b2 b3 b4 (one
// level fewer per member under the full-rank coding).
TEST(ConstructedEffects, MemberLevelMaps) {
  {
    Constructed c;
    auto ce = entry(zav::CONSTRUCTED_MULTIMEMBER, "mm");
    ce.class_member_count = 2;
    ce.class_members = list(c, {0, 1});
    c.entries.push_back(ce);
    FitRequest r = with_constructed(c, "y,x,a,b\n1,1,p,q\n2,2,q,r\n3,3,p,r\n", "y = x", {"a", "b"});
    r.class_options["A"].order = 'M';
    r.class_options["B"].order = 'M';
    std::vector<std::int32_t> inverse;
    auto after = r.after;
    r.after = [&, after](zav::ModelState* m) {
      after(m);
      ASSERT_EQ(zav::build_member_level_maps(nullptr, m->spec), 0);
      const auto& built = m->spec->constructed[0];
      inverse.assign(built.member_inverse_map, built.member_inverse_map + 2 * built.column_count);
    };
    ASSERT_EQ(zav_test::run_zlev(r).status, 0);
    EXPECT_EQ(inverse, (std::vector<std::int32_t>{0, 1, -1, -1, 0, 1}));
  }
  for (bool full : {false, true}) {
    Constructed c;
    auto ce = entry(zav::CONSTRUCTED_COLLECTION, "coll");
    ce.cont_member_count = 1;
    ce.cont_members = list(c, {0});
    ce.class_member_count = 2;
    ce.class_members = list(c, {0, 1});
    c.entries.push_back(ce);
    FitRequest r = with_constructed(c, kCollection, "y = x", {"a", "b"});
    if (full) r.flags = zav::SPEC_FULL_RANK;
    std::vector<std::int32_t> map;
    auto after = r.after;
    r.after = [&, after](zav::ModelState* m) {
      after(m);
      ASSERT_EQ(zav::build_member_level_maps(nullptr, m->spec), 0);
      const auto& built = m->spec->constructed[0];
      const std::int32_t width = built.column_count - built.cont_member_count;
      map.assign(built.collection_level_map, built.collection_level_map + 2 * width);
    };
    ASSERT_EQ(zav_test::run_zlev(r).status, 0);
    if (full) {
      EXPECT_EQ(map, (std::vector<std::int32_t>{0, 1, -1, -1, -1,  //
                                                -1, -1, 0, 1, 2}));
    } else {
      EXPECT_EQ(map, (std::vector<std::int32_t>{0, 1, 2, -1, -1, -1, -1,  //
                                                -1, -1, -1, 0, 1, 2, 3}));
    }
  }
}

}  // namespace


namespace {

// The moment blocks are filled whenever they are asked for, with or without
// constructed effects. x and z raw (SPEC_NO_STANDARDIZE); a missing x, a
// frequency below 1 drop their rows; a frequency counts its floor.
struct MomentCase {
  const char* what;
  bool constructed;      // a polynomial entry that reads no moments
  bool weighted;         // WEIGHT w and FREQ f
  double count, frequency, weight;                 // unweighted and weighted blocks
  double sums[2], squares[2];                      // unweighted: x, z
  double weighted_sums[2], weighted_squares[2];    // weighted: x, z
};

TEST(ConstructedEffects, MomentsAreSummedWithoutConstructedEffects) {
  const char* const data =
      "y,x,z,w,f\n"
      "1,1,2,1,1\n"
      "2,2,4,2,2\n"
      "3,3,1,0.5,1\n"
      "4,,5,1,1\n"
      "5,4,3,1,0.5\n"
      "6,5,2,1,2.7\n";
  // With w and f, the rows used are 1, 2, 3 and 6 (x 1 2 3 5, z 2 4 1 2,
  // f 1 2 1 2, f*w 1 4 0.5 2):
  //   sum f x = 1 + 4 + 3 + 10 = 18, sum f x^2 = 1 + 8 + 9 + 50 = 68,
  //   sum f z = 2 + 8 + 1 + 4 = 15,  sum f z^2 = 4 + 32 + 1 + 8 = 45,
  //   sum fw x = 1 + 8 + 1.5 + 10 = 20.5, sum fw x^2 = 1 + 16 + 4.5 + 50 = 71.5,
  //   sum fw z = 2 + 16 + 0.5 + 4 = 22.5, sum fw z^2 = 4 + 64 + 0.5 + 8 = 76.5,
  //   sum f = 6, sum fw = 7.5.
  // Without them every row with an x: x 1 2 3 4 5, z 2 4 1 3 2:
  //   sum x = 15, sum x^2 = 55, sum z = 12, sum z^2 = 34.
  const MomentCase cases[] = {
      {"weighted, no constructed effect", false, true, 4, 6, 7.5, {18, 15}, {68, 45}, {20.5, 22.5}, {71.5, 76.5}},
      {"weighted, a constructed effect", true, true, 4, 6, 7.5, {18, 15}, {68, 45}, {20.5, 22.5}, {71.5, 76.5}},
      {"plain, no constructed effect", false, false, 5, 5, 5, {15, 12}, {55, 34}, {15, 12}, {55, 34}},
  };
  for (const MomentCase& mc : cases) {
    SCOPED_TRACE(mc.what);
    Constructed c;
    std::vector<double> sums(2), squares(2), wsums(2), wsquares(2);
    std::vector<std::int32_t> indices{0, 1};
    zav::MomentRecord unweighted{sums.data(), squares.data(), 0, 0, 0, 2, 0, indices.data()};
    zav::MomentRecord weighted{wsums.data(), wsquares.data(), 0, 0, 0, 2, 0, indices.data()};
    zav::PolynomialOptions poly{};
    FitRequest r;
    if (mc.constructed) {
      add_polynomial_of_x(c, &poly);
      r = with_constructed(c, data, "y = x z", {});
    } else {
      r.csv = data;
      r.model = "y = x z";
    }
    if (mc.weighted) {
      r.weights = {"w"};
      r.freq = "f";
    }
    r.flags = zav::SPEC_NO_STANDARDIZE;
    auto prepare = r.prepare;
    r.prepare = [&, prepare](zav::ModelState* m) {
      if (prepare) prepare(m);
      m->spec->unweighted_stats = &unweighted;
      m->spec->weighted_stats = &weighted;
    };
    ASSERT_EQ(zav_test::run_zlev(r).status, 0);
    for (const zav::MomentRecord* m : {&unweighted, &weighted}) {
      EXPECT_EQ(m->observation_count, mc.count);
      EXPECT_EQ(m->total_frequency, mc.frequency);
    }
    EXPECT_EQ(unweighted.total_weight, mc.frequency);
    EXPECT_EQ(weighted.total_weight, mc.weight);
    for (std::size_t j = 0; j < 2; ++j) {
      SCOPED_TRACE(j == 0 ? "x" : "z");
      EXPECT_DOUBLE_EQ(sums[j], mc.sums[j]);
      EXPECT_DOUBLE_EQ(squares[j], mc.squares[j]);
      EXPECT_DOUBLE_EQ(wsums[j], mc.weighted_sums[j]);
      EXPECT_DOUBLE_EQ(wsquares[j], mc.weighted_squares[j]);
    }
  }
}

}  // namespace
