// The crossproduct pass and the sweep record in the cases where the model
// is not the plain one: getters of a fitting procedure's own that read what
// they need through their argument, and a column map that keeps fewer
// columns than the model has (the record then has fewer rows than the
// ModelSpec's column count). Values worked by hand or taken from R (the
// call beside them).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "modelling/design/model_obs.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/model_fixtures.h"

namespace {

using zav::get_model_quantity;
using zav_test::FitRequest;

void fit(FitRequest r, const std::function<void(zav::ModelState*)>& body) {
  r.after = [&body](zav::ModelState* m) { body(m); };
  const auto res = zav_test::run_zlev(r);
  EXPECT_EQ(res.status, 0);
  EXPECT_TRUE(res.step.leftovers.empty());
}

// What the procedure's getters read through their arguments: the weight and
// the response of each observation, in data order.
struct Supplied {
  std::vector<double> values;
  std::size_t at = 0;
};

std::int32_t supplied_weight(zav::ModelState* m, double* w, void* arg) {
  auto* s = static_cast<Supplied*>(arg);
  const std::int32_t flags = zav::prepare_model_obs(m, nullptr, nullptr, nullptr);
  *w = s->values.at(s->at++);
  return flags == 0 ? 1 : 0;
}

std::int32_t supplied_response(zav::ModelState*, double* y, void* arg) {
  auto* s = static_cast<Supplied*>(arg);
  *y = s->values.at(s->at++);
  return 1;
}

TEST(SscpGetters, EachGetterReceivesItsOwnArgument) {
  // x = 1 2 4 8 with the procedure's weights 1 2 0.5 1 and responses
  // 10 20 30 40 (the data set's y is not read). By hand:
  //   sum w = 4.5, sum w x = 15, sum w x^2 = 81,
  //   sum w y = 105, sum w x y = 470, sum w y^2 = 2950.
  const std::vector<double> want = {4.5, 15, 81, 105, 470, 2950};
  // The dense adder (full-rank coding) and the sparse one.
  for (const std::uint8_t flags : {std::uint8_t(zav::SPEC_FULL_RANK | zav::SPEC_NO_STANDARDIZE),
                                   std::uint8_t(zav::SPEC_NO_STANDARDIZE)}) {
    FitRequest r;
    r.csv = "y,x\n1,1\n1,2\n1,4\n1,8\n";
    r.model = "y = x";
    r.flags = flags;
    Supplied weights{{1, 2, 0.5, 1}}, responses{{10, 20, 30, 40}};
    fit(r, [&](zav::ModelState* m) {
      const auto default_weight = m->get_obs_weight;
      const auto default_responses = m->get_obs_responses;
      m->get_obs_weight = &supplied_weight;
      m->get_obs_responses = &supplied_response;
      m->weight_arg = &weights;
      m->responses_arg = &responses;
      const auto* S = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SSCP));
      ASSERT_NE(S, nullptr);
      EXPECT_EQ(std::vector<double>(S, S + 6), want) << int(flags);
      EXPECT_EQ(m->rows_used, 4);
      EXPECT_EQ(weights.at, 4u);
      EXPECT_EQ(responses.at, 4u);
      // The getters are the test's; the model releases its own defaults.
      get_model_quantity(m, zav::QUANTITY_RELEASE_ALL);
      m->get_obs_weight = default_weight;
      m->get_obs_responses = default_responses;
    });
  }
}

// warpbreaks, less than full rank, wool and tension in data order: columns
// 0 intercept, 1 wool A, 2 wool B, 3 to 5 tension, 6 to 11 wool*tension.
struct MapCase {
  std::vector<std::int32_t> kept;  // crossproduct row of columns 0, 1, 2; the rest left out
  std::vector<int> swept;          // swept flags of the g pivots
  std::vector<double> dependency;  // the record's g x g matrix, row-major
  std::vector<double> estimates;
};

TEST(SweepRecord, ColumnMapKeepingFewerColumnsThanTheModel) {
  // R: wb <- warpbreaks; contrasts(wb$wool) <- contr.treatment(2, base = 2)
  //    print(coef(lm(breaks ~ wool, wb)), digits = 16)
  //    (Intercept) 25.25925925925926, woolA 5.77777777777778
  const std::vector<MapCase> cases = {
      // Intercept and wool A: g = 3, both pivots swept.
      {{0, 1, -1}, {1, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 0}, {25.25925925925926, 5.77777777777778}},
      // With wool B as well (g = 4): B = intercept - A is left unswept and
      // its column of the record holds those coefficients, 1 and -1.
      {{0, 1, 2},
       {1, 1, 0, 0},
       {1, 0, 1, 0, 0, 1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {25.25925925925926, 5.77777777777778, 0}},
  };
  for (const MapCase& c : cases) {
    FitRequest r = zav_test::warpbreaks_in_data_order("breaks = wool tension wool*tension");
    std::vector<std::int32_t> map(12, -1);
    for (std::size_t i = 0; i < c.kept.size(); ++i) map[i] = c.kept[i];
    fit(r, [&](zav::ModelState* m) {
      ASSERT_EQ(m->spec->column_count, 12);
      m->column_map = map.data();
      const auto* record = static_cast<const zav::SweepRecord*>(get_model_quantity(m, zav::QUANTITY_SWEEP_RECORD));
      ASSERT_NE(record, nullptr);
      const std::size_t g = c.swept.size();
      ASSERT_EQ(static_cast<std::size_t>(m->column_count + m->fit_response_count), g);
      EXPECT_EQ(std::vector<int>(record->swept_flags, record->swept_flags + g), c.swept);
      for (std::size_t i = 0; i < g * g; ++i) EXPECT_NEAR(record->dependency_matrix[i], c.dependency[i], 1e-12) << i;
      const auto* b = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_ESTIMATES, 0));
      ASSERT_NE(b, nullptr);
      for (std::size_t i = 0; i < c.estimates.size(); ++i) EXPECT_NEAR(b[i], c.estimates[i], 1e-12) << i;
      get_model_quantity(m, zav::QUANTITY_RELEASE_ALL);
      m->column_map = nullptr;
    });
  }
}

}  // namespace
