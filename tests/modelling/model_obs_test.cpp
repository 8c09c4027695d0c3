// Preparing observations after zlev: level indices, the flag word, level
// combinations that were not observed, standardised values, a filter that
// leaves a variable out, and the default getters of the crossproduct pass
// (the frequency counts in the weight).
#include <gtest/gtest.h>

#include <vector>

#include "host/host_services.h"

#include "modelling/design/model_obs.h"
#include "modelling/design/model_obs_services.h"
#include "modelling/fit_harness.h"
#include "common/step_run.h"

namespace {

using zav_test::FitRequest;

// y, a (2 levels), b (3 levels), x; the pairs (1,p) (1,q) (2,q) (2,r) occur.
const char* const kData = "y,a,b,x,f\n1,1,p,0,1\n2,1,q,2,2\n3,2,q,4,3\n4,2,r,6,1\n";

struct Seen {
  std::vector<std::int32_t> flags;
  std::vector<std::int32_t> combination;  // of effect a*b
  std::vector<double> x;                  // standardised
  std::vector<double> product;            // of effect x
};

FitRequest over(const std::string& csv, Seen& seen, const std::string& model = "y = a b a*b x") {
  FitRequest r;
  r.csv = csv;
  r.model = model;
  r.classes = {"a", "b"};
  r.class_options["A"].order = 'I';
  r.class_options["B"].order = 'I';
  r.after = [&seen](zav::ModelState* m) {
    m->start_pass(m);
    double y = 0, w = 0, f = 0;
    while (m->next_obs(m)) {
      seen.flags.push_back(zav::prepare_model_obs(m, &y, &w, &f));
      seen.combination.push_back(m->spec->effect_values[3].combination);
      seen.x.push_back(m->cont_values[0]);
      seen.product.push_back(m->spec->effect_values[4].product);
    }
  };
  return r;
}

TEST(ModelObs, ObservedRowsAreFoundAndContinuousValuesStandardised) {
  Seen seen;
  const auto res = zav_test::run_zlev(over(kData, seen));
  ASSERT_EQ(res.status, 0);
  EXPECT_EQ(seen.flags, (std::vector<std::int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(seen.combination, (std::vector<std::int32_t>{0, 1, 2, 3}));
  // x ranges over [0, 6]: centre 3, half-range 3.
  EXPECT_EQ(seen.x, (std::vector<double>{-1, -1.0 / 3, 1.0 / 3, 1}));
  EXPECT_EQ(seen.product, seen.x);
}

TEST(ModelObs, UnobservedCombinationAndUnknownLevelSetTheirFlags) {
  Seen seen;
  FitRequest r = over(kData, seen);
  // Prepare a second data set's observations against the levels of kData:
  // (1, r) lies between observed rows, and level s of b is no level.
  r.after = [&seen](zav::ModelState* m) {
    zav::ModelSpec* s = m->spec;
    zav::EffectSpec& ab = s->effects[3];
    std::vector<std::int32_t> levels{0, 2};  // a = 1, b = r
    seen.combination.push_back(zav::find_level_combination(&ab, levels.data()));
    levels = {1, 0};  // a = 2, b = p: above row 1 (1, q), below row 2 (2, q)
    seen.combination.push_back(zav::find_level_combination(&ab, levels.data()));
    levels = {1, 2};
    seen.combination.push_back(zav::find_level_combination(&ab, levels.data()));
    seen.combination.push_back(zav::find_level_combination(&s->effects[4], levels.data()));
  };
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  // Not found gives combination_count (4); the effect x has no class members: 0.
  EXPECT_EQ(seen.combination, (std::vector<std::int32_t>{4, 4, 3, 0}));
}

TEST(ModelObs, MissingContinuousValueSetsItsFlagsUnderPartialMissing) {
  Seen seen;
  FitRequest r = over("y,a,b,x,f\n1,1,p,0,1\n2,1,q,,1\n3,2,q,4,1\n", seen);
  r.flags2 = zav::SPEC_PARTIAL_MISSING_OK;
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  ASSERT_EQ(seen.flags.size(), 3u);
  EXPECT_EQ(seen.flags[1] & (zav::OBS_MISSING_CONTINUOUS | zav::OBS_INCOMPLETE),
            zav::OBS_MISSING_CONTINUOUS | zav::OBS_INCOMPLETE);
  EXPECT_TRUE(seen.flags[1] & zav::OBS_MISSING_PRODUCT);
  EXPECT_EQ(seen.flags[0], 0);
}

TEST(ModelObs, NoStandardizeKeepsTheRawValues) {
  Seen seen;
  FitRequest r = over(kData, seen);
  r.flags = zav::SPEC_NO_STANDARDIZE;
  ASSERT_EQ(zav_test::run_zlev(r).status, 0);
  EXPECT_EQ(seen.x, (std::vector<double>{0, 2, 4, 6}));
}

TEST(ModelObs, FilterLeavesAVariableOutOfTheLevelsAndTheFlags) {
  Seen seen;
  FitRequest r = over("y,a,b,x,f\n1,1,p,0,1\n2,2,q,2,1\n", seen, "y = a b x");
  r.prepare = [](zav::ModelState* m) {
    zav::ModelFilterFunction filter = [](std::int32_t* flags, std::uint64_t) -> std::int32_t {
      flags[0] = 1;
      flags[1] = 0;  // b takes no part
      return 1;
    };
    host_bind_function(reinterpret_cast<void*>(filter), reinterpret_cast<void**>(&m->filter_levels), nullptr, nullptr);
  };
  std::vector<std::int32_t> b_levels;
  r.after = [&](zav::ModelState* m) {
    m->start_pass(m);
    while (m->next_obs(m)) {
      seen.flags.push_back(zav::prepare_model_obs(m, nullptr, nullptr, nullptr));
      b_levels.push_back(m->level_index[1]);
    }
  };
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  // b has no levels at all, and its values (not levels) leave the flags alone.
  EXPECT_TRUE(res.classes.at("B").levels.empty());
  EXPECT_EQ(b_levels, (std::vector<std::int32_t>{-1, -1}));
  EXPECT_EQ(seen.flags, (std::vector<std::int32_t>{0, 0}));
}

TEST(ModelObs, DefaultWeightGetterCountsTheFrequency) {
  FitRequest r;
  r.csv = "y,x,w,f\n1,1,2,3\n2,2,,1\n3,3,0.5,0.5\n4,4,1,2.7\n";
  r.model = "y = x";
  r.weights = {"w"};
  r.freq = "f";
  std::vector<double> weights;
  std::vector<std::int32_t> usable;
  r.after = [&](zav::ModelState* m) {
    m->start_pass(m);
    while (m->next_obs(m)) {
      double w = -1;
      usable.push_back(m->get_obs_weight(m, &w, m->weight_arg));
      weights.push_back(w);
      double y = 0;
      usable.push_back(m->get_obs_responses(m, &y, m->responses_arg));
    }
  };
  ASSERT_EQ(zav_test::run_zlev(r).status, 0);
  // Weight times floor(frequency): 2 x 3; a missing weight; a frequency below
  // 1; 1 x 2.
  EXPECT_EQ(usable, (std::vector<std::int32_t>{1, 1, 0, 1, 0, 1, 1, 1}));
  EXPECT_EQ(weights[0], 6.0);
  EXPECT_EQ(weights[3], 2.0);
}

TEST(ModelObs, ReleaseOfNoModelDoesNothing) { EXPECT_EQ(zav::release_model_parts(nullptr, 0x7F), 0); }

}  // namespace

namespace {

TEST(ModelObs, SingleLevelWarningNamesTheVariableAndItsLevel) {
  zav_test::FitRequest r;
  r.csv = "y,a,b\n1,k,p\n2,k,q\n";
  r.model = "y = a b";
  r.classes = {"a", "b"};
  r.after = [](zav::ModelState* m) { zav::warn_single_level(m); };
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_TRUE(step_test::log_has(res.step, zav::CATALOG_MODEL_LEVELS, 398, "a has only one level, k"));
  EXPECT_FALSE(step_test::log_has(res.step, zav::CATALOG_MODEL_LEVELS, 398, "b has"));
}

}  // namespace
