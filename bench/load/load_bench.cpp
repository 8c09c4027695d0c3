// Loading a CSV file into a data set, against a plain single pass over the
// same file that finds each line end with memchr and parses every field
// once with std::from_chars, adding it to its column's sum (no quoting, no
// checks, nothing kept): the plain loop's scan of the end-to-end comparison
// (bench/loop), the floor for one thread.
//
//   bench_load [Google Benchmark flags]    the ratios, on a generated file of
//                                          10^6 rows of 12 numeric columns (the
//                                          end-to-end comparison's e6g3.csv)
//   bench_load load FILE [THREADS]         loads FILE once and prints its size,
//                                          wall and CPU seconds (run it under
//                                          /usr/bin/time for the peak memory)
//   bench_load text FILE ROWS              writes a file of ROWS rows of three
//                                          short text columns (a code, a city,
//                                          a flag) and three numeric ones, for
//                                          the memory of character values
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/loader_internal.h"
#include "../loop/plain_scan.h"

namespace {

namespace fs = std::filesystem;

constexpr long kRows = 1000000;
constexpr int kVariables = 10;

// The file of the end-to-end comparison's data (bench_loop generate): BY
// group g, class c, then kVariables numbers with six decimals.
const fs::path& data_file() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / ("zav-load-bench-" + std::to_string(::getpid()) + ".csv");
    std::ofstream out(p, std::ios::binary);
    out << "g,c";
    for (int v = 0; v < kVariables; ++v) out << ",v" << v;
    out << "\n";
    uint64_t state = 12345;
    char buffer[40];
    for (long i = 0; i < kRows; ++i) {
      out << i * 1000 / kRows + 1 << ',' << i % 2 + 1;
      for (int v = 0; v < kVariables; ++v) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::snprintf(buffer, sizeof buffer, ",%.6f", 10.0 + v + static_cast<double>(state >> 40) / 16777216.0);
        out << buffer;
      }
      out << '\n';
    }
    return p;
  }();
  return path;
}

// The peer: the plain loop's reading of the same file, summing each column.
size_t peer_scan(const fs::path& path, std::vector<double>& sums) {
  size_t rows = 0;
  plain_scan(path.c_str(), [&](const std::vector<double>& fields) {
    if (sums.size() != fields.size()) sums.assign(fields.size(), 0.0);
    for (size_t j = 0; j < fields.size(); ++j) sums[j] += fields[j];
    ++rows;
  });
  return rows;
}

void BM_PlainScan(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> sums;
    benchmark::DoNotOptimize(peer_scan(data_file(), sums));
    benchmark::DoNotOptimize(sums.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(data_file())));
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: threads (0: as many as the loader takes on its own).
void BM_LoadFile(benchmark::State& state) {
  platform::data::detail::LoadOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    platform::data::LoadResult r = platform::data::detail::parse_dataset_file("D", data_file(), {}, {}, options);
    if (!r) state.SkipWithError(r.error().message().c_str());
    benchmark::DoNotOptimize(r.value());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(data_file())));
}
BENCHMARK(BM_LoadFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The text-heavy file: a code of one length, a city name of 4 to 11
// letters, a one-letter flag, and three numbers.
int write_text_file(const char* path, long rows) {
  static const char* const kCities[] = {"Oslo",     "Lima",      "Bern",      "Quito",    "Dakar",
                                        "Hanoi",    "Nairobi",   "Caracas",   "Tbilisi",  "Canberra",
                                        "Reykjavik", "Ljubljana", "Vientiane", "Ouagadougou"};
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::fputs("id,x,city,y,flag,z\n", out);
  uint64_t state = 12345;
  auto next = [&] { return (state = state * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
  for (long i = 0; i < rows; ++i)
    std::fprintf(out, "K%06ld,%.6f,%s,%.4f,%c,%u\n", i, static_cast<double>(next() % 100000000) / 1e6,
                 kCities[next() % 14], static_cast<double>(next() % 20000) / 1e4 - 1, next() % 2 ? 'Y' : 'N',
                 static_cast<unsigned>(next() % 1000));
  return std::fclose(out) == 0 ? 0 : 1;
}

int load_once(const char* path, unsigned threads) {
  platform::data::detail::LoadOptions options;
  options.threads = threads;
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  platform::data::LoadResult r = platform::data::detail::parse_dataset_file("D", path, {}, {}, options);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = cpu_seconds() - cpu0;
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message().c_str());
    return 1;
  }
  const platform::data::Dataset& d = *r.value();
  double values = 0;  // bytes of the values: 8 per numeric cell, the text of character cells
  for (size_t j = 0; j < d.variable_count(); ++j)
    for (int64_t i = 0; i < d.observation_count(); ++i)
      values += d.variable(j).type == platform::data::VarType::Numeric ? 8.0 : static_cast<double>(d.text(j, i).size());
  std::printf("%lld observations x %zu variables, values %.1f MiB; load %.3f s wall, %.3f s CPU\n",
              static_cast<long long>(d.observation_count()), d.variable_count(), values / 1048576, wall, cpu);
  return 0;
}

}  // namespace

// The library's own main, under another name: this program's main takes
// its "load" mode first and writes the data file before any timing starts.
#define main run_benchmarks
BENCHMARK_MAIN();
#undef main

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "text") == 0) return write_text_file(argv[2], std::atol(argv[3]));
  if (argc >= 3 && std::strcmp(argv[1], "load") == 0)
    return load_once(argv[2], argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0);
  data_file();
  const int status = run_benchmarks(argc, argv);
  std::error_code ec;
  fs::remove(data_file(), ec);
  return status;
}
