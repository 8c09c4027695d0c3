// The crossproduct pass of a model (accumulate_sscp through
// get_model_quantity, full-rank coding: design rows built by
// build_design_row and added by update_packed_rank1) over 10^6 observations
// of 50 design columns and one response, against two peers in the same
// process that see the same observations: the same accumulation written as
// a plain loop over the packed triangle, and update_packed_rank1 alone on
// rows the benchmark fills itself. The observations are generated on the
// fly by the model's own pass callbacks (a 64-bit LCG), identically for all
// three, so that no data set of 400 MB has to be held.
//
// The ratios accumulate_sscp / plain loop and accumulate_sscp /
// update_packed_rank1 are the figures to read: the first says what the
// library's pass costs over the simplest correct code, the second what the
// pass adds around its one BLAS-backed kernel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/host_services.h"
#include "modelling/design/model_state.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/sscp_services.h"
#include "modelling/numeric/vector_kernels.h"
#include "common/step_run.h"

namespace {

constexpr int kObservations = 1000000;
constexpr int kColumns = 50;  // intercept and 49 continuous effects

// The observation source: column j of observation i is a uniform value in
// [-1, 1), the response their sum plus noise.
struct Source {
  std::uint64_t state = 12345;
  int remaining = 0;
  void start() {
    state = 12345;
    remaining = kObservations;
  }
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }
  // Fills x[1..49] and returns the response.
  double fill(double* x) {
    double y = 0;
    for (int j = 1; j < kColumns; ++j) y += x[j] = next();
    return y + next();
  }
};

// A hand-built model: effect 0 the intercept, effect j > 0 continuous
// variable j - 1 alone; its pass callbacks read the Source.
struct BenchModel {
  Source source;
  std::vector<zav::EffectSpec> effects = std::vector<zav::EffectSpec>(kColumns);
  std::vector<zav::EffectValue> values = std::vector<zav::EffectValue>(kColumns);
  std::vector<double> x = std::vector<double>(kColumns, 1.0);
  double y = 0;
  zav::ModelSpec spec{};
  zav::ModelDataContext context{};
  zav::ModelState model{};
};

BenchModel* current = nullptr;

std::int32_t start_pass(zav::ModelState*) {
  current->source.start();
  return 0;
}
std::int32_t next_obs(zav::ModelState*) {
  if (current->source.remaining-- <= 0) return 0;
  current->y = current->source.fill(current->x.data());
  for (int e = 0; e < kColumns; ++e) current->values[static_cast<std::size_t>(e)].product = current->x[static_cast<std::size_t>(e)];
  return 1;
}
std::int32_t get_weight(zav::ModelState*, double* w, void*) {
  *w = 1.0;
  return 1;
}
std::int32_t get_responses(zav::ModelState*, double* y, void*) {
  *y = current->y;
  return 1;
}

void set_up(BenchModel& b) {
  for (int e = 0; e < kColumns; ++e) {
    zav::EffectSpec& effect = b.effects[static_cast<std::size_t>(e)];
    effect.first_column = e;
    effect.column_count = 1;
    effect.class_columns = 1;
  }
  b.spec.column_count = kColumns;
  b.spec.flags = zav::SPEC_FULL_RANK;
  b.spec.effect_count = kColumns;
  b.spec.effects = b.effects.data();
  b.spec.effect_values = b.values.data();
  b.context.allocator = host_pool_create(0, 1024, 0);
  b.model.host_context = &b.context;
  b.model.spec = &b.spec;
  b.model.fit_response_count = 1;
  b.model.response_values = &b.y;
  b.model.start_pass = &start_pass;
  b.model.next_obs = &next_obs;
  b.model.get_obs_weight = &get_weight;
  b.model.get_obs_responses = &get_responses;
  b.model.sscp_service = reinterpret_cast<zav::ModelServiceFunction>(reinterpret_cast<void*>(&zav::accumulate_sscp));
}

void BM_AccumulateSscp(benchmark::State& state) {
  step_test::run_as_step([&] {
    BenchModel b;
    current = &b;
    set_up(b);
    for (auto _ : state) {
      zav::get_model_quantity(&b.model, zav::QUANTITY_RELEASE_ALL);
      benchmark::DoNotOptimize(zav::get_model_quantity(&b.model, zav::QUANTITY_SSCP));
    }
    zav::get_model_quantity(&b.model, zav::QUANTITY_RELEASE_ALL);
    host_pool_destroy(b.context.allocator);
    current = nullptr;
    platform::end_step(0);
  });
}

// The same sums, S(i, j) += w x_i x_j over the packed triangle of order 51.
void BM_PlainLoop(benchmark::State& state) {
  constexpr int g = kColumns + 1;
  std::vector<double> S(static_cast<std::size_t>(g * (g + 1) / 2));
  std::vector<double> row(g, 1.0);
  Source source;
  for (auto _ : state) {
    std::fill(S.begin(), S.end(), 0.0);
    source.start();
    for (int i = 0; i < kObservations; ++i) {
      row[kColumns] = source.fill(row.data());
      const double w = 1.0;
      double* s = S.data();
      for (int r = 0; r < g; ++r) {
        const double xr = w * row[static_cast<std::size_t>(r)];
        for (int c = 0; c <= r; ++c) *s++ += xr * row[static_cast<std::size_t>(c)];
      }
    }
    benchmark::DoNotOptimize(S.data());
  }
}

// update_packed_rank1 alone on the same rows.
void BM_UpdatePackedRank1(benchmark::State& state) {
  step_test::run_as_step([&] {
    constexpr int g = kColumns + 1;
    std::vector<double> S(static_cast<std::size_t>(g * (g + 1) / 2));
    std::vector<double> row(g, 1.0);
    Source source;
    for (auto _ : state) {
      std::fill(S.begin(), S.end(), 0.0);
      source.start();
      for (int i = 0; i < kObservations; ++i) {
        row[kColumns] = source.fill(row.data());
        zav::update_packed_rank1(row.data(), g, 1.0, S.data());
      }
      benchmark::DoNotOptimize(S.data());
    }
    platform::end_step(0);
  });
}

BENCHMARK(BM_AccumulateSscp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdatePackedRank1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
