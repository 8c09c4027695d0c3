// A one-sample step over 10^6 observations with graphics on (the
// statistics object and GraphData1Sample with every observation, recorded
// by the host) against the same step with graphics off, each run in a
// child process of its own so that its peak resident memory is its own.
// Reported per configuration: the step's wall time and the child's peak
// resident memory, and the two ratios on / off.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/module_entry.h"
#include "host_api.h"

namespace {

constexpr int kObservations = 1000000;

struct Measure {
  double seconds = 0;
  double peak_mib = 0;
};

// Runs the step in a child; the child builds the data, times the step and
// reports the time through a pipe; the parent reads the child's peak RSS.
Measure measure(bool graphics) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string csv = "y\n";
    csv.reserve(static_cast<size_t>(kObservations) * 12);
    uint64_t state = 12345;
    char buffer[32];
    for (int i = 0; i < kObservations; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      std::snprintf(buffer, sizeof buffer, "%.6f\n", 10.0 + static_cast<double>(state >> 40) / 16777216.0);
      csv += buffer;
    }
    platform::RunOptions options;
    options.datasets = {{"BIG", std::move(csv)}};
    options.strict = false;
    options.graphics = graphics;
    mcn_main(platform::host_root(), nullptr);
    const auto start = std::chrono::steady_clock::now();
    auto results = platform::run_program("BORVA DATA=big; VAR y; RUN;", options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double sent = results.empty() ? -1.0 : seconds;
    (void)!write(fds[1], &sent, sizeof sent);
    _exit(0);
  }
  close(fds[1]);
  Measure m;
  if (read(fds[0], &m.seconds, sizeof m.seconds) != sizeof m.seconds) m.seconds = -1;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  m.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return m;
}

void BM_GraphicsOnVersusOff(benchmark::State& state) {
  Measure off, on;
  for (auto _ : state) {
    off = measure(false);
    on = measure(true);
    if (off.seconds <= 0 || on.seconds <= 0) {
      state.SkipWithError("a step did not run");
      return;
    }
  }
  state.counters["off_s"] = off.seconds;
  state.counters["on_s"] = on.seconds;
  state.counters["off_MiB"] = off.peak_mib;
  state.counters["on_MiB"] = on.peak_mib;
  state.counters["time_ratio"] = on.seconds / off.seconds;
  state.counters["memory_ratio"] = on.peak_mib / off.peak_mib;
}

BENCHMARK(BM_GraphicsOnVersusOff)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
