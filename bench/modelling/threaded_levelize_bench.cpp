// Levelization of 10^6 observations with 4 CLASS variables (two numeric,
// two character; 10 to 200 levels), on the calling thread (workers 0) and
// on 2, 4 and 8 workers of the levelize pool. The peer is the sequential
// run in the same process: the speed-up at n workers is the time at 0
// divided by the time at n. The time is that of the levelization alone
// (the data set is loaded by the host before it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "modelling/fit_harness.h"
#include "modelling/levels/levelize_pool.h"

namespace {

constexpr int kObservations = 1000000;

const std::string& csv() {
  static const std::string text = [] {
    std::string s = "y,a,b,c,d\n";
    s.reserve(static_cast<std::size_t>(kObservations) * 28);
    std::uint64_t state = 24681357;
    auto next = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::uint32_t>(state >> 33);
    };
    char buffer[96];
    for (int i = 0; i < kObservations; ++i) {
      std::snprintf(buffer, sizeof buffer, "%d,%u,k%u,%.1f,w%u\n", i % 97, next() % 10, next() % 200, (next() % 50) / 2.0,
                    next() % 60);
      s += buffer;
    }
    return s;
  }();
  return text;
}

void BM_ThreadedLevelize(benchmark::State& state) {
  const auto workers = static_cast<std::int32_t>(state.range(0));
  zav::LevelizePool record{};
  zav_test::FitRequest r;
  r.csv = csv();
  r.model = "y = a b c d";
  r.classes = {"a", "b", "c", "d"};
  for (const char* v : {"A", "B", "C", "D"}) r.class_options[v].order = 'F';
  r.complete = false;
  if (workers > 0) {
    r.prepare = [&record, workers](zav::ModelState* m) {
      record = zav::LevelizePool{};
      record.worker_count = workers;
      m->levelize_pool = &record;
      m->threaded = 1;
    };
  }
  for (auto _ : state) {
    const auto res = zav_test::run_levelization(r);
    if (res.status != 0 || res.classes.at("B").levels.size() != 200 || (workers > 0 && res.threaded != 1)) {
      state.SkipWithError("the levelization did not complete");
      break;
    }
    state.SetIterationTime(res.zlev_seconds);
  }
  state.counters["workers"] = workers;
}

BENCHMARK(BM_ThreadedLevelize)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
