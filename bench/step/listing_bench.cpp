// The listing of a one-sample step by BY groups (the tables Statistics,
// Confidence Limits and T-Tests of each variable in each group, as the
// module records them), written to /dev/null through a file stream as the
// host program writes it, against its peer in the same run: the same text,
// already laid out, written output by output into the same stream. The
// ratio is what laying the tables out costs on top of writing their bytes.
// And the commonest cell, a D8.4 number, against std::to_chars's shortest
// text of the same values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/module_entry.h"
#include "host_api.h"
#include "output/listing.h"
#include "output/output_system.h"

namespace {

using namespace platform::output;

constexpr int kGroups = 3;
constexpr int kPerGroup = 10;
constexpr int kVariables = 10;

std::string csv() {
  std::string text = "g";
  for (int v = 0; v < kVariables; ++v) text += ",v" + std::to_string(v);
  text += "\n";
  uint64_t state = 12345;
  char buffer[32];
  for (int g = 0; g < kGroups; ++g) {
    for (int i = 0; i < kPerGroup; ++i) {
      text += std::to_string(g + 1);
      for (int v = 0; v < kVariables; ++v) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::snprintf(buffer, sizeof buffer, ",%.4f", 10.0 + v + static_cast<double>(state >> 40) / 16777216.0);
        text += buffer;
      }
      text += "\n";
    }
  }
  return text;
}

// The recorded outputs of the step (kept for the run of the benchmarks).
const std::vector<OutputEntry>& outputs() {
  static const std::vector<OutputEntry> recorded = [] {
    // The host binds the module linked into this program through its
    // mcn_main; calling it here links the module's entry in.
    benchmark::DoNotOptimize(mcn_main(platform::host_root(), nullptr));
    platform::RunOptions options;
    options.datasets = {{"GROUPS", csv()}};
    options.strict = false;
    std::string program = "BORVA DATA=GROUPS; BY g; VAR";
    for (int v = 0; v < kVariables; ++v) program += " v" + std::to_string(v);
    program += "; RUN;";
    const auto results = platform::run_program(program, options);
    std::vector<OutputEntry> entries;
    if (!results.empty()) entries = step_recording(results.front().step_number).outputs;
    return entries;
  }();
  return recorded;
}

size_t table_count() {
  size_t n = 0;
  for (const OutputEntry& e : outputs()) n += std::holds_alternative<TableInstance>(e);
  return n;
}

void BM_ListStep(benchmark::State& state) {
  if (table_count() == 0) return state.SkipWithError("the step recorded no tables");
  std::ofstream out("/dev/null");
  ListingState listing;
  for (auto _ : state) render_listing(outputs(), out, listing);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * table_count()));
}

// Peer: the listing's own text, output by output.
void BM_WriteListedText(benchmark::State& state) {
  if (table_count() == 0) return state.SkipWithError("the step recorded no tables");
  std::vector<std::string> pieces;
  std::ofstream out("/dev/null");
  ListingState listing;
  render_listing(outputs(), out, listing);  // the titles and BY line as a long run has them
  for (const OutputEntry& e : outputs()) {
    std::ostringstream text;
    render_output(e, text, listing);
    pieces.push_back(text.str());
  }
  for (auto _ : state)
    for (const std::string& p : pieces) out.write(p.data(), static_cast<std::streamsize>(p.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * table_count()));
}

}  // namespace

BENCHMARK(BM_ListStep);
BENCHMARK(BM_WriteListedText);

namespace {

// One cell of a D8.4 column (the listing's commonest), appended to a line
// buffer, against std::to_chars's shortest text of the same values.
std::vector<double> cell_values() {
  std::vector<double> values;
  uint64_t state = 99;
  for (int i = 0; i < 1024; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    values.push_back(10.0 + static_cast<double>(state >> 40) / 16777216.0);
  }
  return values;
}

void BM_AppendNumberD8_4(benchmark::State& state) {
  const std::vector<double> values = cell_values();
  const NumberFormat d{NumberFormat::Kind::d, 8, 4};
  std::string line;
  for (auto _ : state) {
    line.clear();
    for (const double v : values) append_number(line, v, d);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

void BM_ToCharsShortest(benchmark::State& state) {
  const std::vector<double> values = cell_values();
  std::string line;
  char buf[32];
  for (auto _ : state) {
    line.clear();
    for (const double v : values) line.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

}  // namespace

BENCHMARK(BM_AppendNumberD8_4);
BENCHMARK(BM_ToCharsShortest);
