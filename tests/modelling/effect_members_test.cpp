// The member lookups of an effect and its per-column norms, on designs
// worked by hand: a multimember effect crossed with a CLASS variable, the
// same multimember effect crossed with one of its own members, a collection
// alone and crossed, and (for the norms) effects of polynomial and spline
// members built directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "host/host_services.h"
#include "modelling/design/column_helpers.h"
#include "modelling/design/model_obs_services.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/model_fixtures.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/numeric/member_lookups.h"
#include "common/step_run.h"

namespace {

using zav_test::FitRequest;
using Ints = std::vector<std::int32_t>;

constexpr auto members_entry = &zav_test::constructed_entry;

// One constructed effect made a member of the listed effects of the model
// (which keep their own class members), the member maps built after zlev
// and every effect's back pointer set.
struct Design {
  zav::ConstructedEffectSpec ce{};
  std::int32_t member = 0;
  Ints cont_members, class_members;
  Ints effects;  // the effects the constructed effect joins
};

zav_test::FitResult run(Design& d, FitRequest r, const std::function<void(zav::ModelState*)>& body) {
  d.ce.cont_member_count = static_cast<std::int32_t>(d.cont_members.size());
  d.ce.cont_members = d.cont_members.data();
  d.ce.class_member_count = static_cast<std::int32_t>(d.class_members.size());
  d.ce.class_members = d.class_members.data();
  r.prepare = [&d](zav::ModelState* m) {
    m->spec->constructed_count = 1;
    m->spec->constructed = &d.ce;
    for (std::int32_t e : d.effects) {
      m->spec->effects[e].constructed_member_count = 1;
      m->spec->effects[e].constructed_members = &d.member;
      m->spec->effects[e].radix_weights = nullptr;
    }
  };
  r.after = [&body](zav::ModelState* m) {
    for (std::int32_t e = 0; e < m->spec->effect_count; ++e) m->spec->effects[e].model_spec = m->spec;
    ASSERT_EQ(zav::build_member_level_maps(m->host_context->allocator, m->spec), 0);
    body(m);
  };
  const auto res = zav_test::run_zlev(r);
  EXPECT_EQ(res.status, 0);
  return res;
}

Ints levels_of(const zav::EffectSpec* e, std::int32_t column) {
  Ints out(16, -9);
  out.resize(static_cast<std::size_t>(zav::get_member_level_indices(e, column, out.data())));
  return out;
}

Ints positions(zav::ModelState* m, const Ints& level_index) {
  std::memcpy(m->level_index, level_index.data(), 4 * level_index.size());
  Ints out(16, -9);
  std::vector<std::uint8_t> seen(16, 7);
  const std::int32_t n = zav::find_member_positions(m, &m->spec->constructed[0], out.data(), seen.data());
  if (n < 0) return {n};
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::int32_t by_text(const zav::EffectSpec* e, std::int32_t member, std::vector<const char*> texts) {
  return zav::find_level_by_text(e, member, texts.data(), static_cast<std::int32_t>(texts.size()));
}

Ints involved(const zav::EffectSpec& e) {
  return e.involved_classes ? Ints(e.involved_classes, e.involved_classes + e.involved_class_count) : Ints{};
}

// CLASS a (p q), b (q r), c (u v); the multimember mm of a and b has the
// columns p q r. Effect 1 is mm*c: its columns (mm slowest) are
//   0 p.u  1 p.v  2 q.u  3 q.v  4 r.u  5 r.v;
// effect 2 is mm*a: its columns are p.p p.q q.p q.q r.p r.q.
const char* const kMultimember = "y,a,b,c\n1,p,q,u\n2,q,r,v\n3,p,r,u\n4,q,q,v\n";

FitRequest multimember_request() {
  FitRequest r;
  r.csv = kMultimember;
  r.model = "y = c a";
  r.classes = {"a", "b", "c"};
  for (const char* v : {"A", "B", "C"}) r.class_options[v].order = 'D';
  return r;
}

TEST(EffectMembers, MultimemberCrossedWithAClassVariable) {
  Design d;
  d.ce = members_entry(zav::CONSTRUCTED_MULTIMEMBER, "mm");
  d.class_members = {0, 1};
  d.effects = {1, 2};
  run(d, multimember_request(), [](zav::ModelState* m) {
    const zav::EffectSpec* mmc = &m->spec->effects[1];
    const zav::EffectSpec* mma = &m->spec->effects[2];
    ASSERT_EQ(mmc->column_count, 6);
    ASSERT_EQ(mma->column_count, 6);
    // Member 0 is mm (one label names a level of it), member 1 the class part.
    EXPECT_EQ(zav::count_member_columns(mmc, 0), 1);
    EXPECT_EQ(zav::count_member_columns(mmc, 1), 1);
    EXPECT_EQ(zav::count_member_columns(mmc, 2), 0);
    EXPECT_EQ(zav::count_effect_member_columns(mmc), 2);
    EXPECT_EQ(zav::count_effect_member_columns(&m->spec->effects[0]), 0);  // the intercept
    // Per column: a's level and b's level at the mm column (-1: none), then c's.
    const std::vector<Ints> want = {{0, -1, 0}, {0, -1, 1}, {1, 0, 0}, {1, 0, 1}, {-1, 1, 0}, {-1, 1, 1}};
    for (std::int32_t j = 0; j < 6; ++j) EXPECT_EQ(levels_of(mmc, j), want[static_cast<std::size_t>(j)]) << j;
    EXPECT_EQ(levels_of(mmc, 6), Ints{});
    EXPECT_EQ(levels_of(mma, 3), (Ints{1, 0, 1}));  // q.q: the class part is a's level q
    // The current observation's mm columns, each once.
    EXPECT_EQ(positions(m, {1, 0, 0}), Ints{1});     // a = q, b = q
    EXPECT_EQ(positions(m, {0, 1, 0}), (Ints{0, 2}));  // a = p, b = r
    EXPECT_EQ(positions(m, {-1, 1, 1}), Ints{2});
    EXPECT_EQ(positions(m, {-1, -1, 0}), Ints{});
    // Level texts, without leading and trailing blanks.
    EXPECT_EQ(by_text(mmc, 0, {"r"}), 2);
    EXPECT_EQ(by_text(mmc, 0, {" q  "}), 1);
    EXPECT_EQ(by_text(mmc, 0, {"u"}), -1);
    EXPECT_EQ(by_text(mmc, 0, {}), -1);
    EXPECT_EQ(by_text(mmc, 1, {"v"}), 1);  // the row of c = v among c's combinations
    EXPECT_EQ(by_text(mmc, 1, {"w"}), -1);
    EXPECT_EQ(by_text(mma, 1, {"q"}), 1);
    // Every class variable each effect involves: mm adds a and b, but not
    // a again where the effect has a as its own class member.
    zav::build_effect_member_lists(m);
    EXPECT_EQ(involved(m->spec->effects[0]), Ints{});
    EXPECT_EQ(involved(*mmc), (Ints{0, 1, 2}));
    EXPECT_EQ(involved(*mma), (Ints{1, 0}));
    zav::build_effect_member_lists(m);  // again: the earlier lists are released
    EXPECT_EQ(involved(*mma), (Ints{1, 0}));
    zav::release_model_parts(m, zav::RELEASE_LEVELS);
    for (std::int32_t e = 0; e < 3; ++e) {
      EXPECT_EQ(m->spec->effects[e].involved_classes, nullptr);
      EXPECT_EQ(m->spec->effects[e].involved_class_count, 0);
    }
  });
}

TEST(EffectMembers, EffectWithoutConstructedMembersListsItsOwnClassMembers) {
  FitRequest r = multimember_request();
  r.model = "y = a*c";
  r.after = [](zav::ModelState* m) {
    zav::build_effect_member_lists(m);
    const zav::EffectSpec& ac = m->spec->effects[1];
    EXPECT_EQ(ac.involved_classes, ac.class_members);  // the list itself, not a copy
    EXPECT_EQ(involved(ac), (Ints{0, 2}));
    for (std::int32_t e = 0; e < 2; ++e) m->spec->effects[e].model_spec = m->spec;
    EXPECT_EQ(zav::count_effect_member_columns(&ac), 2);
    EXPECT_EQ(by_text(&ac, 0, {"q", "u"}), -1);  // q with u is never observed
    EXPECT_EQ(by_text(&ac, 0, {"q", "v"}), 1);   // rows p.u, q.v
    EXPECT_EQ(by_text(&ac, 0, {"q"}), -1);       // too few texts
    // The release leaves the effect's own list alone (it is the caller's).
    zav::release_model_parts(m, zav::RELEASE_LEVELS);
    EXPECT_EQ(ac.involved_classes, nullptr);
    EXPECT_NE(ac.class_members, nullptr);
  };
  EXPECT_EQ(zav_test::run_zlev(r).status, 0);
}

// The collection coll of x with a (1 2 3) and b (p q r s): columns
// x a1 a2 a3 bp bq br bs, one level fewer per member under the full-rank
// coding (x a1 a2 bp bq br).
const char* const kMembersCollection = "y,x,a,b,c\n1,0.5,1,p,u\n2,1.5,2,q,v\n3,2.5,3,r,u\n4,3.5,1,s,v\n";

Design collection(Ints effects) {
  Design d;
  d.ce = members_entry(zav::CONSTRUCTED_COLLECTION, "coll");
  d.cont_members = {0};
  d.class_members = {0, 1};
  d.effects = std::move(effects);
  return d;
}

FitRequest collection_request(const char* model, std::uint8_t flags = 0) {
  FitRequest r;
  r.csv = kMembersCollection;
  r.model = model;
  r.classes = {"a", "b", "c"};
  for (const char* v : {"A", "B", "C"}) r.class_options[v].order = 'D';
  r.flags = flags;
  return r;
}

TEST(EffectMembers, CollectionAloneAndUnderTheFullRankCoding) {
  for (const bool full : {false, true}) {
    Design d = collection({1});
    FitRequest r = collection_request("y = x", full ? zav::SPEC_FULL_RANK : 0);
    run(d, r, [full](zav::ModelState* m) {
      zav::EffectSpec* e = &m->spec->effects[1];
      // The effect is x*coll: x scales its values and adds no column.
      ASSERT_EQ(e->column_count, full ? 6 : 8);
      EXPECT_EQ(zav::count_member_columns(e, 0), 2);
      EXPECT_EQ(zav::count_effect_member_columns(e), 2);
      if (!full) {
        EXPECT_EQ(levels_of(e, 0), (Ints{-1, -1}));
        EXPECT_EQ(levels_of(e, 2), (Ints{1, -1}));
        EXPECT_EQ(levels_of(e, 5), (Ints{-1, 1}));
        EXPECT_EQ(positions(m, {2, 0, 0}), (Ints{3, 4}));  // a = 3, b = p
        EXPECT_EQ(positions(m, {-1, 3, 0}), Ints{7});     // b = s
        EXPECT_EQ(by_text(e, 0, {"", "r"}), 6);
        EXPECT_EQ(by_text(e, 0, {" 2 ", " "}), 2);
        EXPECT_EQ(by_text(e, 0, {"2", "r"}), -1);  // two members named
        EXPECT_EQ(by_text(e, 0, {"", ""}), -1);
        EXPECT_EQ(by_text(e, 0, {"", "z"}), -1);
        EXPECT_EQ(by_text(e, 0, {"2"}), -1);       // too few texts
      } else {
        EXPECT_EQ(levels_of(e, 2), (Ints{1, -1}));
        EXPECT_EQ(levels_of(e, 3), (Ints{-1, 0}));
        // The last level of a member has no value of its own.
        EXPECT_EQ(positions(m, {2, 0, 0}), Ints{3});
        EXPECT_EQ(by_text(e, 0, {"", "r"}), 5);
        EXPECT_EQ(by_text(e, 0, {"", "s"}), -1);
      }
    });
  }
}

TEST(EffectMembers, CollectionCrossedWithAClassVariable) {
  Design d = collection({1});
  FitRequest r = collection_request("y = c x");
  run(d, r, [](zav::ModelState* m) {
    zav::EffectSpec* e = &m->spec->effects[1];
    // coll (8 columns) slowest, c (u v) fastest.
    ASSERT_EQ(e->column_count, 16);
    EXPECT_EQ(zav::count_effect_member_columns(e), 3);
    EXPECT_EQ(levels_of(e, 0), (Ints{-1, -1, 0}));   // x.u
    EXPECT_EQ(levels_of(e, 5), (Ints{1, -1, 1}));    // a2.v
    EXPECT_EQ(levels_of(e, 7), (Ints{2, -1, 1}));    // a3.v
    EXPECT_EQ(levels_of(e, 15), (Ints{-1, 3, 1}));   // bs.v
    EXPECT_EQ(by_text(e, 1, {"v"}), 1);
    zav::build_effect_member_lists(m);
    EXPECT_EQ(involved(*e), (Ints{0, 1, 2}));
    // Norms: coefficient j + 1 for column j, scale 2. The effect's sum is
    // 2 x 136 = 272 (and 272 / 4 with the divisor); its groups are x (2
    // columns), a (2 x 3) and b (2 x 4), each entry the group's sum times
    // t x scale, t = 1 continuous + 2 class members = 3.
    std::vector<double> x(static_cast<std::size_t>(m->spec->column_count), 0.0);
    for (std::int32_t j = 0; j < 16; ++j) x[static_cast<std::size_t>(e->first_column + j)] = j + 1;
    std::vector<double> out(static_cast<std::size_t>(m->spec->effect_count), -1.0);
    std::vector<double> divisors(out.size(), 4.0);
    zav::compute_effect_block_norms(m, x.data(), out.data(), divisors.data(), 2.0);
    EXPECT_DOUBLE_EQ(out[1], 68.0);
    ASSERT_NE(e->column_norms, nullptr);
    const double sx = 1 + 2, sa = 3 + 4 + 5 + 6 + 7 + 8, sb = 9 + 10 + 11 + 12 + 13 + 14 + 15 + 16;
    const std::vector<double> want = {sx, sx, sa, sa, sa, sa, sa, sa, sb, sb, sb, sb, sb, sb, sb, sb};
    for (std::size_t j = 0; j < want.size(); ++j) EXPECT_DOUBLE_EQ(e->column_norms[j], want[j] * 6.0) << j;
    EXPECT_EQ(m->spec->effects[0].column_norms, nullptr);  // the intercept has none
    zav::release_model_parts(m, zav::RELEASE_LEVELS);
    EXPECT_EQ(e->column_norms, nullptr);
  });
}

// Effects built directly, with the members the norms read.
struct NormCase {
  const char* what;
  std::vector<std::int32_t> member_types;  // CONSTRUCTED_* of the effect's members
  std::vector<std::uint8_t> linked;
  std::int32_t class_member_count;
  std::int32_t class_columns;
  Ints column_table;  // rows of width members + class members, or empty
  std::vector<double> x;
  double scale;
  double out;
  std::vector<double> norms;  // empty: none
};

TEST(EffectMembers, BlockNormsOfPolynomialAndSplineMembers) {
  const std::vector<NormCase> cases = {
      {"polynomial alone", {zav::CONSTRUCTED_POLYNOMIAL}, {0}, 0, 1, {}, {1, 2, 3}, 2, 12, {2, 4, 6}},
      {"linked polynomial with a class member", {zav::CONSTRUCTED_POLYNOMIAL}, {1}, 1, 2, {}, {1, 2, 3, 4}, 1, 10,
       {10, 10, 10, 10}},
      // Groups of the class columns, divided by the two class members.
      {"polynomial with two class members", {zav::CONSTRUCTED_POLYNOMIAL}, {0}, 2, 2, {}, {1, 2, 3, 4}, 1, 10,
       {1.5, 1.5, 3.5, 3.5}},
      {"spline alone", {zav::CONSTRUCTED_SPLINE}, {0}, 0, 1, {}, {1, 2, 3}, 3, 18, {3, 6, 9}},
      // Rows (spline column, level): the mean over each spline column.
      {"spline with a class member", {zav::CONSTRUCTED_SPLINE}, {0}, 1, 2, {0, 0, 0, 1, 1, 0, 1, 1}, {1, 3, 5, 9}, 2,
       36, {4, 4, 14, 14}},
      {"two splines", {zav::CONSTRUCTED_SPLINE, zav::CONSTRUCTED_SPLINE}, {0, 0}, 0, 1, {0, 0, 0, 1, 1, 0, 1, 1},
       {1, 3, 5, 9}, 1, 18, {1, 3, 5, 9}},
      {"multimember only", {zav::CONSTRUCTED_MULTIMEMBER}, {0}, 0, 1, {}, {1, 2}, 1, 3, {}},
      {"mixed members", {zav::CONSTRUCTED_SPLINE, zav::CONSTRUCTED_POLYNOMIAL}, {0, 0}, 0, 1, {}, {1, 2}, 1, 3, {}},
  };
  for (const NormCase& c : cases) {
    step_test::run_as_step([&] {
      zav::ModelDataContext context{};
      context.allocator = host_pool_create(0, 1024, 0);
      zav::ModelSpec spec{};
      zav::ModelState model{};
      model.host_context = &context;
      model.spec = &spec;
      std::vector<zav::ConstructedEffectSpec> members;
      for (std::size_t k = 0; k < c.member_types.size(); ++k) {
        members.push_back(members_entry(c.member_types[k], "m"));
        members.back().linked = c.linked[k];
      }
      Ints member_list(members.size());
      for (std::size_t k = 0; k < members.size(); ++k) member_list[k] = static_cast<std::int32_t>(k);
      Ints class_members(static_cast<std::size_t>(c.class_member_count), 0);
      Ints table = c.column_table;
      zav::EffectSpec effect{};
      effect.column_count = static_cast<std::int32_t>(c.x.size());
      effect.class_columns = c.class_columns;
      effect.constructed_member_count = static_cast<std::int32_t>(members.size());
      effect.constructed_members = member_list.data();
      effect.class_member_count = c.class_member_count;
      effect.class_members = class_members.data();
      effect.column_table = table.empty() ? nullptr : table.data();
      effect.column_table_width = effect.constructed_member_count + c.class_member_count;
      spec.constructed_count = static_cast<std::int32_t>(members.size());
      spec.constructed = members.data();
      spec.effect_count = 1;
      spec.effects = &effect;
      double out = 0;
      const double missing = std::nan("");
      zav::compute_effect_block_norms(&model, c.x.data(), &out, &missing, c.scale);  // a NaN divisor is not used
      EXPECT_DOUBLE_EQ(out, c.out) << c.what;
      if (c.norms.empty()) {
        EXPECT_EQ(effect.column_norms, nullptr) << c.what;
      } else {
        ASSERT_NE(effect.column_norms, nullptr) << c.what;
        EXPECT_EQ(std::vector<double>(effect.column_norms, effect.column_norms + c.norms.size()), c.norms) << c.what;
        // A second call replaces the buffer (the first is released).
        zav::compute_effect_block_norms(&model, c.x.data(), &out, nullptr, c.scale);
        EXPECT_EQ(std::vector<double>(effect.column_norms, effect.column_norms + c.norms.size()), c.norms) << c.what;
      }
      zav::compute_effect_block_norms(&model, nullptr, &out, nullptr, c.scale);  // nothing without coefficients
      effect.column_table = nullptr;  // the test's own table
      zav::release_model_parts(&model, zav::RELEASE_LEVELS);
      EXPECT_EQ(effect.column_norms, nullptr);
      host_pool_destroy(context.allocator);
    });
  }
}


// compare_trimmed: compare_padded of the texts without their leading and
// trailing blanks, the position counted in the cut texts; a null text is
// empty. Worked from the blank-padded rule: a shorter text counts as padded
// with blanks, so a byte above the blank makes the longer text the larger.
TEST(MemberLookups, CompareTrimmed) {
  struct Case {
    const char* a;
    std::int32_t length_a;
    const char* b;
    std::int32_t length_b;
    std::int32_t want;
  };
  const Case cases[] = {
      {"  ab  ", 6, "ab", 2, 0},
      {"ab", 2, "  abc", 5, -3},     // ab below abc at the third character
      {" abd", 4, "abc ", 4, 3},
      {"a b", 3, "ab", 2, -2},       // an inner blank stays, below b
      {"a", 1, " a!", 3, -2},        // ! is above the blank
      {"a\x01", 2, "a", 1, -2},      // a byte below the blank makes the longer text the smaller
      {"abc", 2, "ab", 2, 0},        // only the lengths given count
      {nullptr, 5, "   ", 3, 0},
      {"   ", 3, "", 0, 0},
      {"x", 1, nullptr, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " | " + (c.b ? c.b : "(null)"));
    EXPECT_EQ(zav::compare_trimmed(c.a, c.length_a, c.b, c.length_b), c.want);
  }
}

}  // namespace
