// Design rows: the full-rank coding of warpbreaks under the treatment, sum,
// Helmert and polynomial contrasts against R's model.matrix, spline and
// polynomial columns against splines::bs and poly(raw = TRUE), the
// class-by-constructed expansion and truncated powers worked by hand, and
// the level coding of each parameterization (R 4.x run here, each call
// beside its numbers); the block of one effect at a time, and the block of an
// effect whose constructed member is linked to another entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "modelling/design/model_obs.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/model_fixtures.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/warpbreaks.h"

namespace {

// ORDER=D (data order) with the parameterization and reference level.
zav_test::ClassOptions class_options(std::int32_t param, std::int32_t reference) {
  zav_test::ClassOptions o;
  o.order = 'D';
  o.param = param;
  o.reference = reference;
  return o;
}

using zav_test::FitRequest;
using Rows = std::vector<std::vector<double>>;

// The design rows of the observations listed (0-based), read after zlev.
Rows design_rows(FitRequest r, std::set<int> wanted, std::int32_t* status = nullptr) {
  Rows rows;
  r.after = [&](zav::ModelState* m) {
    std::vector<double> y(static_cast<std::size_t>(m->response_count) + 1);
    std::vector<double> row(static_cast<std::size_t>(m->spec->column_count));
    m->start_pass(m);
    for (int obs = 0; m->next_obs(m); ++obs) {
      zav::prepare_model_obs(m, y.data(), nullptr, nullptr);
      if (!wanted.count(obs)) continue;
      zav::build_design_row(m, nullptr, nullptr, row.data());
      rows.push_back(row);
    }
  };
  const auto res = zav_test::run_zlev(r);
  if (status) *status = res.status;
  EXPECT_EQ(res.status, 0);
  return rows;
}

void expect_rows(const Rows& got, const Rows& want, double tol = 1e-14) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "row " << i;
    for (std::size_t j = 0; j < want[i].size(); ++j)
      EXPECT_NEAR(got[i][j], want[i][j], tol * std::max(1.0, std::fabs(want[i][j]))) << "row " << i << " column " << j;
  }
}

// warpbreaks rows 1, 12, 20, 30, 40, 50 of R (A-L, A-M, A-H, B-L, B-M, B-H).
const std::set<int> kSixCells = {0, 11, 19, 29, 39, 49};

FitRequest warpbreaks_design(const char* model, std::int32_t wool_param, std::int32_t wool_ref, std::int32_t tension_param,
                      std::int32_t tension_ref) {
  FitRequest r;
  r.csv = zav_test::kWarpbreaks;
  r.model = model;
  r.classes = {"wool", "tension"};
  r.class_options["WOOL"] = class_options(wool_param, wool_ref);
  r.class_options["TENSION"] = class_options(tension_param, tension_ref);
  r.flags = zav::SPEC_FULL_RANK;
  return r;
}

struct ContrastCase {
  const char* name;
  std::int32_t wool_param, wool_ref, tension_param, tension_ref;
  const char* model;
  Rows want;
};

class FullRankCoding : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(FullRankCoding, MatchesModelMatrix) {
  const ContrastCase& c = GetParam();
  expect_rows(design_rows(warpbreaks_design(c.model, c.wool_param, c.wool_ref, c.tension_param, c.tension_ref), kSixCells),
              c.want);
}

const double kL = 1.22474487139159, kQ = 0.707106781186548, kQ2 = 1.414213562373095;

INSTANTIATE_TEST_SUITE_P(
    Warpbreaks, FullRankCoding,
    ::testing::Values(
        // R: model.matrix(~ wool * tension, warpbreaks)[c(1, 12, 20, 30, 40, 50), ]
        ContrastCase{"treatment", zav::PARAM_REFERENCE, zav::REFERENCE_FIRST, zav::PARAM_REFERENCE, zav::REFERENCE_FIRST,
                     "breaks = wool tension wool*tension",
                     {{1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 0},
                      {1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 1}}},
        // R: model.matrix(~ wool * tension, warpbreaks,
        //                 contrasts.arg = list(wool = "contr.sum", tension = "contr.sum"))[...]
        ContrastCase{"sum", zav::PARAM_EFFECT, zav::REFERENCE_LAST, zav::PARAM_EFFECT, zav::REFERENCE_LAST,
                     "breaks = wool tension wool*tension",
                     {{1, 1, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 1}, {1, 1, -1, -1, -1, -1},
                      {1, -1, 1, 0, -1, 0}, {1, -1, 0, 1, 0, -1}, {1, -1, -1, -1, 1, 1}}},
        // The orthogonal polynomial coding is R's contr.poly scaled by the
        // square root of the level count. R: model.matrix(~ wool * tension,
        //   warpbreaks, contrasts.arg = list(tension = contr.poly(3) * sqrt(3)))[...]
        ContrastCase{"poly", zav::PARAM_REFERENCE, zav::REFERENCE_FIRST, zav::PARAM_ORTH_POLYNOMIAL, zav::REFERENCE_LAST,
                     "breaks = wool tension wool*tension",
                     {{1, 0, -kL, kQ, 0, 0}, {1, 0, 0, -kQ2, 0, 0}, {1, 0, kL, kQ, 0, 0},
                      {1, 1, -kL, kQ, -kL, kQ}, {1, 1, 0, -kQ2, 0, -kQ2}, {1, 1, kL, kQ, kL, kQ}}},
        // The orthogonalised cumulative coding is the Helmert coding of the
        // levels in reverse order (columns reversed, negated and scaled to
        // length sqrt(3)). R: H <- contr.helmert(3);
        //   ours <- -H[3:1, 2:1] %*% diag(sqrt(3) / sqrt(colSums(H[, 2:1]^2)));
        //   model.matrix(~ tension, warpbreaks, contrasts.arg = list(tension = ours))[...]
        ContrastCase{"helmert", zav::PARAM_REFERENCE, zav::REFERENCE_FIRST, zav::PARAM_ORTH_CUMULATIVE,
                     zav::REFERENCE_LAST, "breaks = tension",
                     {{1, -kQ2, 0}, {1, kQ, -kL}, {1, kQ, kL}, {1, -kQ2, 0}, {1, kQ, -kL}, {1, kQ, kL}}}),
    [](const ::testing::TestParamInfo<ContrastCase>& info) { return std::string(info.param.name); });

TEST(DesignRows, LessThanFullRankCodingWritesOneColumnPerEffect) {
  FitRequest r = warpbreaks_design("breaks = wool tension wool*tension", zav::PARAM_GLM, zav::REFERENCE_LAST, zav::PARAM_GLM,
                            zav::REFERENCE_LAST);
  r.flags = 0;
  // Columns: intercept, A B, L M H, A-L A-M A-H B-L B-M B-H.
  expect_rows(design_rows(r, {0, 39}), {{1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0}});
}

// A test's constructed effects, attached to effect 1 of the model text.
struct ConstructedRows {
  std::vector<zav::ConstructedEffectSpec> entries;
  std::vector<std::vector<std::int32_t>> lists;
  std::int32_t member = 0;
  bool keep_class_part = false;

  std::int32_t* list(std::vector<std::int32_t> v) {
    lists.push_back(std::move(v));
    return lists.back().data();
  }
  void attach(FitRequest& r) {
    lists.reserve(16);
    r.prepare = [this](zav::ModelState* m) {
      zav::ModelSpec* s = m->spec;
      s->constructed_count = static_cast<std::int32_t>(entries.size());
      s->constructed = entries.data();
      zav::EffectSpec& e = s->effects[1];
      e.cont_member_count = 0;
      if (!keep_class_part) {
        e.crossed_count = e.nested_count = e.class_member_count = 0;
        e.radix_weights = nullptr;
      }
      e.constructed_member_count = 1;
      e.constructed_members = &member;
    };
  }
};

constexpr auto rows_entry = &zav_test::constructed_entry;

const char* const kSixX = "y,x,g\n1,0.5,a\n2,1.3,b\n3,2.2,a\n4,3.1,b\n5,4.0,a\n6,4.7,b\n";

TEST(DesignRows, BsplineColumnsMatchBs) {
  ConstructedRows c;
  zav::SplineOptions s{};
  std::vector<double> knots = {0.5, 0.5, 0.5, 2, 3, 4.7, 4.7, 4.7};
  std::vector<std::int32_t> counts(1);
  std::vector<double*> var_knots(1);
  s.knot_method = 6;  // the whole knot list as given
  s.basis = 1;
  s.degree = 3;
  s.knot_count = static_cast<std::int32_t>(knots.size());
  s.knot_list = knots.data();
  s.var_knot_counts = counts.data();
  s.var_knots = var_knots.data();
  auto ce = rows_entry(zav::CONSTRUCTED_SPLINE, "spl");
  ce.cont_member_count = 1;
  ce.cont_members = c.list({0});
  ce.spline = &s;
  c.entries.push_back(ce);
  FitRequest r;
  r.csv = kSixX;
  r.model = "y = x";
  r.flags = zav::SPEC_NO_STANDARDIZE;
  c.attach(r);
  const Rows rows = design_rows(r, {0, 1, 2, 3, 4, 5});
  // R: splines::bs(c(0.5, 1.3, 2.2, 3.1, 4.0, 4.7), knots = c(2, 3), degree = 3,
  //                Boundary.knots = c(0.5, 4.7), intercept = TRUE), after the intercept column
  expect_rows(rows, {{1, 1, 0, 0, 0, 0, 0},
                     {1, 0.10162962962963, 0.532005925925926, 0.333856507936508, 0.0325079365079365, 0, 0},
                     {1, 0, 0.08192, 0.608118800705467, 0.308863805604546, 0.00109739368998629, 0},
                     {1, 0, 0, 0.212470173254487, 0.605296972335291, 0.18202931278596, 0.000203541624262162},
                     {1, 0, 0, 0.0177923021060276, 0.230834769153365, 0.547831304478446, 0.203541624262162},
                     {1, 0, 0, 0, 0, 0, 1}},
              1e-13);
}

// poly(x, 3, raw = TRUE) as a polynomial effect: term tables for one
// variable (degree-2 terms multiply out[0..1), degree-3 terms out[1..2)).
struct Cubic {
  zav::PolynomialOptions options{};
  std::vector<std::int32_t> ends = {1, 1, 2}, starts = {0, 1};
  Cubic() {
    options.degree_count = 3;
    options.term_ends = ends.data();
    options.term_starts = starts.data();
  }
};

TEST(DesignRows, PolynomialColumnsMatchRawPoly) {
  ConstructedRows c;
  Cubic cubic;
  std::vector<double> values(3);
  auto ce = rows_entry(zav::CONSTRUCTED_POLYNOMIAL, "poly");
  ce.cont_member_count = 1;
  ce.cont_members = c.list({0});
  ce.poly_var_count = 1;
  ce.polynomial = &cubic.options;
  ce.column_count = ce.value_count = 3;
  ce.values = values.data();
  c.entries.push_back(ce);
  FitRequest r;
  r.csv = kSixX;
  r.model = "y = x";
  r.flags = zav::SPEC_NO_STANDARDIZE;
  c.attach(r);
  // R: poly(c(0.5, 1.3, 2.2, 3.1, 4.0, 4.7), 3, raw = TRUE)
  expect_rows(design_rows(r, {0, 1, 2, 3, 4, 5}), {{1, 0.5, 0.25, 0.125},
                                                   {1, 1.3, 1.69, 2.197},
                                                   {1, 2.2, 4.84, 10.648},
                                                   {1, 3.1, 9.61, 29.791},
                                                   {1, 4.0, 16.00, 64.000},
                                                   {1, 4.7, 22.09, 103.823}});
}

// A class effect crossed with a constructed one: the class part's columns
// vary fastest and the block steps by them, under both codings. With x and
// g in {a, b}: (x a, x b, x^2 a, x^2 b) less than full rank; full rank with
// reference coding of g (reference a) keeps one class column: (x b, x^2 b).
// R: model.matrix(~ 0 + poly(x, 2, raw = TRUE):g) holds the same products.
TEST(DesignRows, ClassByConstructedEffectStepsByTheClassColumns) {
  for (bool full : {false, true}) {
    ConstructedRows c;
    c.keep_class_part = true;
    Cubic square;
    square.options.degree_count = 2;
    std::vector<double> values(2);
    auto ce = rows_entry(zav::CONSTRUCTED_POLYNOMIAL, "poly");
    ce.cont_member_count = 1;
    ce.cont_members = c.list({0});
    ce.poly_var_count = 1;
    ce.polynomial = &square.options;
    ce.column_count = ce.value_count = 2;
    ce.values = values.data();
    c.entries.push_back(ce);
    FitRequest r;
    r.csv = kSixX;
    r.model = "y = x*g";
    r.classes = {"g"};
    r.class_options["G"] = class_options(zav::PARAM_REFERENCE, zav::REFERENCE_FIRST);
    r.flags = zav::SPEC_NO_STANDARDIZE | (full ? zav::SPEC_FULL_RANK : 0);
    c.attach(r);
    const Rows rows = design_rows(r, {2, 3});  // x = 2.2 in a, x = 3.1 in b
    if (full) expect_rows(rows, {{1, 0, 0}, {1, 3.1, 9.61}});
    else expect_rows(rows, {{1, 2.2, 0, 4.84, 0}, {1, 0, 3.1, 0, 9.61}});
  }
}

TEST(DesignRows, TruncatedPowersWithARepeatedKnot) {
  ConstructedRows c;
  zav::SplineOptions s{};
  std::vector<double> knots = {2, 2, 6};
  std::vector<std::int32_t> counts(1);
  std::vector<double*> var_knots(1);
  s.knot_method = 3;  // the listed knots
  s.knot_count = 3;
  s.degree = 3;
  s.powers = 2;  // 1, x, x^2, x^3 first
  s.knot_list = knots.data();
  s.var_knot_counts = counts.data();
  s.var_knots = var_knots.data();
  auto ce = rows_entry(zav::CONSTRUCTED_SPLINE, "spl");
  ce.cont_member_count = 1;
  ce.cont_members = c.list({0});
  ce.spline = &s;
  c.entries.push_back(ce);
  FitRequest r;
  r.csv = "y,x\n1,0\n2,3\n3,8\n";
  r.model = "y = x";
  r.flags = zav::SPEC_NO_STANDARDIZE;
  c.attach(r);
  // x = 3: (x-2)^3 = 1, the repeated knot's power 2: (x-2)^2 = 1, x < 6: 0.
  // x = 8: 6^3 = 216, 6^2 = 36, 2^3 = 8.
  expect_rows(design_rows(r, {1, 2}), {{1, 1, 3, 9, 27, 1, 1, 0}, {1, 1, 8, 64, 512, 216, 36, 8}});
}

TEST(LevelCoding, EachParameterization) {
  zav::ClassVarSpec var{};
  var.level_count = 3;
  var.reference_level = 2;
  struct Case {
    std::int32_t param;
    std::int32_t level, n;
    std::vector<double> want;  // times v = 2
  };
  const Case cases[] = {
      {zav::PARAM_EFFECT, 0, 2, {2, 0}},
      {zav::PARAM_EFFECT, 1, 2, {0, 2}},
      {zav::PARAM_EFFECT, 2, 2, {-2, -2}},
      {zav::PARAM_REFERENCE, 2, 2, {0, 0}},
      {zav::PARAM_CUMULATIVE, 2, 2, {2, 2}},
      {zav::PARAM_CUMULATIVE, 1, 2, {2, 0}},
      // c = v sqrt(1.5 (n + 1) / ((n + 1)^2 - 1)) = 0.75 v for n = 2
      {zav::PARAM_SIGNED_CUMULATIVE, 1, 2, {1.5, -1.5}},
      // a character variable's polynomial base is the level number L + 1
      {zav::PARAM_POLYNOMIAL, 1, 2, {4, 8}},
  };
  zav::VariableInfo info{};
  info.type = zav::VARIABLE_CHARACTER;
  var.variable = &info;
  for (const Case& c : cases) {
    var.param = c.param;
    std::vector<double> dst(static_cast<std::size_t>(c.n), 99.0);
    zav::code_class_level(&var, dst.data(), c.level, c.n, 2.0);
    EXPECT_EQ(dst, c.want) << "param " << c.param << " level " << c.level;
  }
  std::vector<double> untouched = {7.0};
  zav::code_class_level(&var, untouched.data(), 0, 0, 1.0);
  EXPECT_EQ(untouched[0], 7.0);
}

TEST(LevelCoding, ExpansionsWorkInPlaceFromTheTop) {
  std::vector<double> block = {1, 2, 0, 0, 0, 0};
  const double w[] = {10, 20, 30};
  zav::expand_kronecker_inplace(block.data(), 2, w, 3);
  EXPECT_EQ(block, (std::vector<double>{10, 20, 30, 20, 40, 60}));
  block = {1, 2, 0, 0, 0, 0};
  zav::expand_by_vector(block.data(), 2, w, 3);
  EXPECT_EQ(block, (std::vector<double>{10, 20, 20, 40, 30, 60}));
}

TEST(DesignRows, UnknownCombinationWritesNothing) {
  // A model whose second effect's combination index is out of range (the
  // count itself, as the combination search reports one it did not find).
  FitRequest r = warpbreaks_design("breaks = wool", zav::PARAM_GLM, zav::REFERENCE_LAST, zav::PARAM_GLM, zav::REFERENCE_LAST);
  r.flags = 0;
  std::vector<double> row;
  std::vector<std::int32_t> written;
  r.after = [&](zav::ModelState* m) {
    row.assign(static_cast<std::size_t>(m->spec->column_count) + 1, -5.0);
    for (std::int32_t k : {-1, 2}) {
      m->spec->effect_values[1].product = 1.0;
      m->spec->effect_values[1].combination = k;
      written.push_back(zav::compute_effect_design_values(m, 1, row.data() + 1));
    }
  };
  zav_test::run_zlev(r);
  EXPECT_EQ(written, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(row, (std::vector<double>{-5, -5, -5, -5}));
}

TEST(DesignRows, NormalisedMultimemberWithTinySumGivesZeros) {
  FitRequest r;
  r.csv = "y,w1,w2,a,b\n1,1e-13,0,p,q\n2,0.5,0.5,p,q\n";
  r.model = "y = w1 w2";
  r.classes = {"a", "b"};
  r.class_options["A"].order = 'M';
  r.class_options["B"].order = 'M';
  r.flags = zav::SPEC_NO_STANDARDIZE;
  ConstructedRows c;
  auto ce = rows_entry(zav::CONSTRUCTED_MULTIMEMBER, "mm");
  ce.class_member_count = 2;
  ce.class_members = c.list({0, 1});
  ce.cont_member_count = 2;
  ce.cont_members = c.list({0, 1});
  ce.normalize = 1;
  c.entries.push_back(ce);
  c.attach(r);
  // Columns: intercept, mm (p, q), w2. Weights 1e-13 and 0 sum to 1e-13.
  expect_rows(design_rows(r, {0, 1}), {{1, 0, 0, 0}, {1, 0.5, 0.5, 0.5}});
}


// One effect's block at a time: compute_effect_design_block writes the
// effect's columns and nothing else of the row; the blocks of every effect
// together are the design row. Against R's model.matrix (the six cells of
// the treatment coding above) and the one column per level and combination
// of the less-than-full-rank coding.
TEST(DesignRows, EffectBlocksMakeTheRowOneEffectAtATime) {
  struct Coding {
    const char* what;
    std::int32_t param, reference;
    std::uint8_t flags;
    std::set<int> cells;
    Rows want;
  };
  const Coding codings[] = {
      // R: model.matrix(~ wool * tension, warpbreaks)[c(1, 12, 20, 30, 40, 50), ]
      {"treatment", zav::PARAM_REFERENCE, zav::REFERENCE_FIRST, zav::SPEC_FULL_RANK, kSixCells,
       {{1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 1}}},
      // Intercept, A B, L M H, A-L A-M A-H B-L B-M B-H: rows 1 (A L) and 40 (B M).
      {"one column per level", zav::PARAM_GLM, zav::REFERENCE_LAST, 0, {0, 39},
       {{1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0}}},
  };
  for (const Coding& c : codings) {
    SCOPED_TRACE(c.what);
    FitRequest r = warpbreaks_design("breaks = wool tension wool*tension", c.param, c.reference, c.param, c.reference);
    r.flags = c.flags;
    Rows rows;
    bool others_untouched = true;
    r.after = [&](zav::ModelState* m) {
      const zav::ModelSpec* spec = m->spec;
      std::vector<double> y(1), row(static_cast<std::size_t>(spec->column_count));
      m->start_pass(m);
      for (int obs = 0; m->next_obs(m); ++obs) {
        zav::prepare_model_obs(m, y.data(), nullptr, nullptr);
        if (!c.cells.count(obs)) continue;
        std::fill(row.begin(), row.end(), -7.0);
        for (std::int32_t e = 0; e < spec->effect_count; ++e) {
          zav::compute_effect_design_block(m, e, row.data());
          // The columns of the later effects are not written yet.
          const std::int32_t end = spec->effects[e].first_column + spec->effects[e].column_count;
          for (std::int32_t g = end; g < spec->column_count; ++g) others_untouched = others_untouched && row[g] == -7.0;
        }
        rows.push_back(row);
      }
    };
    ASSERT_EQ(zav_test::run_zlev(r).status, 0);
    expect_rows(rows, c.want);
    EXPECT_TRUE(others_untouched);
  }
}

// A linked constructed member stands for the entry it links to: entry 1, the
// degree-1 polynomial x, links to entry 0, poly(x, 3, raw = TRUE) with its
// three columns. The effect's own block has one column per class column (g
// in a b, less than full rank); the linked block three times as many, the
// class part fastest. Without a class part the block is entry 0's values.
TEST(DesignRows, LinkedBlockFollowsTheLinkedEntry) {
  struct Case {
    const char* what;
    bool class_part;
    Rows own, linked;  // at x = 2.2 in a and x = 3.1 in b
  };
  const Case cases[] = {
      {"crossed with g", true,
       {{2.2, 0}, {0, 3.1}},
       {{2.2, 0, 4.84, 0, 10.648, 0}, {0, 3.1, 0, 9.61, 0, 29.791}}},
      {"alone", false, {{2.2}, {3.1}}, {{2.2, 4.84, 10.648}, {3.1, 9.61, 29.791}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ConstructedRows c;
    c.keep_class_part = k.class_part;
    c.member = 1;
    Cubic cubic;
    zav::PolynomialOptions first_degree{};
    first_degree.degree_count = 1;
    std::vector<double> cubic_values(3), linear_values(1);
    auto base = rows_entry(zav::CONSTRUCTED_POLYNOMIAL, "cubic");
    base.cont_member_count = 1;
    base.cont_members = c.list({0});
    base.poly_var_count = 1;
    base.polynomial = &cubic.options;
    base.column_count = base.value_count = 3;
    base.values = cubic_values.data();
    auto linked = rows_entry(zav::CONSTRUCTED_POLYNOMIAL, "linear");
    linked.cont_member_count = 1;
    linked.cont_members = c.list({0});
    linked.poly_var_count = 1;
    linked.polynomial = &first_degree;
    linked.column_count = linked.value_count = 1;
    linked.values = linear_values.data();
    linked.linked = 1;
    linked.link_index = 0;
    linked.link_column_count = 3;
    c.entries = {base, linked};
    FitRequest r;
    r.csv = kSixX;
    r.model = k.class_part ? "y = x*g" : "y = x";
    r.classes = {"g"};
    r.class_options["G"] = class_options(zav::PARAM_GLM, zav::REFERENCE_LAST);
    r.flags = zav::SPEC_NO_STANDARDIZE;
    c.attach(r);
    Rows own, follow;
    std::vector<std::int32_t> lengths;
    r.after = [&](zav::ModelState* m) {
      const zav::EffectSpec& effect = m->spec->effects[1];
      std::vector<double> y(1);
      m->start_pass(m);
      for (int obs = 0; m->next_obs(m); ++obs) {
        zav::prepare_model_obs(m, y.data(), nullptr, nullptr);
        if (obs != 2 && obs != 3) continue;
        std::vector<double> row(static_cast<std::size_t>(effect.first_column) + 8, -7.0);
        zav::compute_effect_design_block(m, 1, row.data());
        own.emplace_back(row.begin() + effect.first_column, row.begin() + effect.first_column + effect.column_count);
        EXPECT_EQ(row[0], -7.0);
        EXPECT_EQ(row[static_cast<std::size_t>(effect.first_column + effect.column_count)], -7.0);
        const std::int32_t n = zav::compute_linked_effect_design_block(m, 1, row.data());
        lengths.push_back(n);
        follow.emplace_back(row.begin() + effect.first_column, row.begin() + effect.first_column + n);
        EXPECT_EQ(row[static_cast<std::size_t>(effect.first_column + n)], -7.0);
      }
    };
    ASSERT_EQ(zav_test::run_zlev(r).status, 0);
    expect_rows(own, k.own);
    expect_rows(follow, k.linked);
    const auto n = static_cast<std::int32_t>(k.linked[0].size());
    EXPECT_EQ(lengths, (std::vector<std::int32_t>{n, n}));
  }
}

}  // namespace
