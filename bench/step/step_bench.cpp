// A procedure step over 10^6 observations in 1,000 BY groups with 10
// analyses, one-sample and two-sample (CLASS c, whose two values alternate
// within each group), against a plain single pass over the same data in
// memory that forms the same sums (frequency, weight, deviation and
// squared-deviation sums about a shift, extremes; by CLASS level for the
// two-sample peer). Loading the CSV text into a data set is measured apart:
// a step that ends right after its set-up loads the same data and does
// nothing else, and its time is the loading baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/module_entry.h"
#include "host_api.h"

namespace {

constexpr int kGroups = 1000;
constexpr int kPerGroup = 1000;
constexpr int kVariables = 10;

struct Data {
  std::string csv;
  std::vector<double> values;  // row-major, kVariables per observation
};

// The CLASS level of observation i of a group: 1 and 2 alternating.
int class_level(int i) { return i % 2; }

const Data& data() {
  static const Data d = [] {
    Data out;
    out.values.reserve(static_cast<size_t>(kGroups) * kPerGroup * kVariables);
    out.csv = "g,c";
    for (int v = 0; v < kVariables; ++v) out.csv += ",v" + std::to_string(v);
    out.csv += "\n";
    uint64_t state = 12345;
    char buffer[32];
    for (int g = 0; g < kGroups; ++g) {
      for (int i = 0; i < kPerGroup; ++i) {
        out.csv += std::to_string(g + 1) + "," + std::to_string(class_level(i) + 1);
        for (int v = 0; v < kVariables; ++v) {
          state = state * 6364136223846793005ull + 1442695040888963407ull;
          const double x = 10.0 + v + static_cast<double>(state >> 40) / 16777216.0;
          std::snprintf(buffer, sizeof buffer, ",%.6f", x);
          out.csv += buffer;
          out.values.push_back(std::strtod(buffer + 1, nullptr));
        }
        out.csv += "\n";
      }
    }
    return out;
  }();
  return d;
}

platform::RunOptions run_options() {
  platform::RunOptions options;
  options.datasets = {{"BIG", data().csv}};
  options.strict = false;
  return options;
}

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void run_program_bench(benchmark::State& state, const char* program) {
  const platform::RunOptions options = run_options();
  // The host binds the module linked into this program through its
  // mcn_main (a weak reference on the host's side); calling it here links
  // the module's entry in.
  benchmark::DoNotOptimize(mcn_main(platform::host_root(), nullptr));
  for (auto _ : state) {
    auto results = platform::run_program(program, options);
    if (results.empty()) {
      state.SkipWithError("the program ran no step");
      return;
    }
    state.counters["return_code"] = results.front().return_code;
    benchmark::DoNotOptimize(results);
  }
  state.counters["peak_MiB"] = static_cast<double>(peak_kib()) / 1024.0;
}

// Loading baseline: the data set is loaded and the step ends in its option
// checks (SIDES=1 is refused there).
void BM_LoadOnly(benchmark::State& state) {
  run_program_bench(state, "BORVA DATA=big SIDES=1; VAR v0-v9; BY g; RUN;");
}

void BM_StepByAnalysis(benchmark::State& state) {
  run_program_bench(state, "BORVA DATA=big; VAR v0-v9; BY g; RUN;");
}

void BM_StepNobyvar(benchmark::State& state) {
  run_program_bench(state, "BORVA DATA=big NOBYVAR; VAR v0-v9; BY g; RUN;");
}

void BM_StepTwoSample(benchmark::State& state) {
  run_program_bench(state, "BORVA DATA=big; CLASS c; VAR v0-v9; BY g; RUN;");
}

// The practical limit: one pass over the in-memory values forming, per BY
// group, variable and (with `levels` 2) CLASS level, the sums a step
// accumulates.
void plain_loop(benchmark::State& state, int levels) {
  const std::vector<double>& values = data().values;
  struct Sums {
    double shift, n, sw, sd, ssd, lo, hi;
  };
  std::vector<Sums> sums(static_cast<size_t>(kVariables) * static_cast<size_t>(levels));
  for (auto _ : state) {
    for (int g = 0; g < kGroups; ++g) {
      for (Sums& s : sums) s = {0, 0, 0, 0, 0, 1e308, -1e308};
      const double* row = values.data() + static_cast<size_t>(g) * kPerGroup * kVariables;
      for (int i = 0; i < kPerGroup; ++i, row += kVariables) {
        Sums* level = sums.data() + (levels == 2 ? class_level(i) * kVariables : 0);
        for (int v = 0; v < kVariables; ++v) {
          Sums& s = level[v];
          const double x = row[v];
          if (s.n == 0) s.shift = x;
          const double d = x - s.shift;
          s.n += 1;
          s.sw += 1;
          s.sd += d;
          s.ssd += d * d;
          if (x < s.lo) s.lo = x;
          if (x > s.hi) s.hi = x;
        }
      }
      benchmark::DoNotOptimize(sums.data());
    }
  }
}

void BM_PlainLoop(benchmark::State& state) { plain_loop(state, 1); }
void BM_PlainLoopTwoSample(benchmark::State& state) { plain_loop(state, 2); }

BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopTwoSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepNobyvar)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepByAnalysis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepTwoSample)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
