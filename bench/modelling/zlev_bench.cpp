// zlev on 10^6 observations with one CLASS variable of 10^4 levels, against
// the same model whose CLASS variable has 10 levels (its peer in the same
// process). Every pass over the data and every level lookup is O(log levels)
// per observation, so the time ratio of the two stays near log(10^4)/log(10)
// at most; a pass quadratic in the number of levels would make it ~10^3.
// The time is that of the zlev call alone (the data set is loaded by the
// host before it); the peak resident memory of the process is reported.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "modelling/fit_harness.h"

namespace {

constexpr int kObservations = 1000000;

std::string make_csv(int levels) {
  std::string csv = "y,g,x\n";
  csv.reserve(static_cast<std::size_t>(kObservations) * 24);
  std::uint64_t state = 987654321;
  char buffer[64];
  for (int i = 0; i < kObservations; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int g = static_cast<int>((state >> 33) % static_cast<std::uint64_t>(levels)) + 1;
    std::snprintf(buffer, sizeof buffer, "%d,%d,%.3f\n", i % 97, g, static_cast<double>(state >> 44) / 1024.0);
    csv += buffer;
  }
  return csv;
}

void BM_Zlev(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  zav_test::FitRequest r;
  r.csv = make_csv(levels);
  r.model = "y = g x";
  r.classes = {"g"};
  r.class_options["G"].order = 'I';
  for (auto _ : state) {
    const auto res = zav_test::run_zlev(r);
    if (res.status != 0 || res.classes.at("G").levels.size() != static_cast<std::size_t>(levels)) {
      state.SkipWithError("zlev did not complete the model");
      break;
    }
    state.SetIterationTime(res.zlev_seconds);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["levels"] = levels;
}

BENCHMARK(BM_Zlev)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
