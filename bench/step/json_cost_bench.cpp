// The --json cost of a step, in parts, each beside a peer in the same run:
//
// - one instance of a Statistics-like table (a BY group, eleven columns, a
//   row of numbers) written by the document's writer, against nlohmann's
//   dump of a tree of the same values (what the writer replaced, without
//   making the tree), and against copying the finished text (the least any
//   writer costs);
// - a step of 64 MiB of outputs into a regular file through the document's
//   target, against the same bytes written with write(2) alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/json_document.h"
#include "output/json_output.h"

namespace {

using namespace platform::output;
using zav::COLUMN_CHARACTER;
using zav::COLUMN_DOUBLE;

class NullSink : public TextSink {
 public:
  void write(const char* data, size_t size) override {
    benchmark::DoNotOptimize(data);
    bytes += size;
  }
  size_t bytes = 0;
};

ColumnRecord column(const char* name, const char* label, int32_t type, const char* format = "") {
  ColumnRecord c;
  c.name = name;
  c.label = label;
  c.has_label = true;
  c.type = type;
  c.format_name = format;
  if (*format) {
    c.format_width = 8;
    c.format_decimals = 4;
    c.has_format_width = c.has_format_decimals = true;
  }
  return c;
}

TableInstance statistics_instance() {
  TableInstance t;
  t.name = "Statistics";
  t.template_name = "Quor.Borva.Statistics";
  t.label = "Statistics";
  t.path = {"v3"};
  t.titles = {"The BORVA Procedure", "", "Variable:  v3"};
  t.by = {platform::data::ByValue{"g", true, false, 17.0, {}, "17"}};
  t.columns = {column("Variable", "Variable", COLUMN_CHARACTER), column("N", "N", COLUMN_DOUBLE)};
  for (const char* name : {"Mean", "LowerCLMean", "UpperCLMean", "StdDev", "LowerCLStdDev", "UpperCLStdDev",
                           "UMPULowerCLStdDev", "UMPUUpperCLStdDev", "StdErr"})
    t.columns.push_back(column(name, name, COLUMN_DOUBLE, "D"));
  t.rows = {{Cell{true, 0.0, "v3"}, Cell{false, 10.0, {}}, Cell{false, 0.4311728031977535, {}},
             Cell{false, -0.2734563271123477, {}}, Cell{false, 1.1357919335078548, {}},
             Cell{false, 0.9846011716284826, {}}, Cell{false, 0.6772422467025593, {}},
             Cell{false, 1.7974911883937082, {}}, Cell{false, 0.6573416567452434, {}},
             Cell{false, 1.7313622993219213, {}}, Cell{false, 0.3113561245328957, {}}}};
  return t;
}

// Each instance with numbers of its own (the row's, moved by a few units in
// their last places), so that the document writer's kept number texts do not
// serve: the cost of a table whose numbers the step has not written before.
void BM_JsonTableWriter(benchmark::State& state) {
  OutputEntry table = statistics_instance();
  auto& rows = std::get<TableInstance>(table).rows;
  NullSink sink;
  JsonWriter json = JsonWriter::elements_at(sink, 4, JsonWriter::kLargeBuffer);
  for (auto _ : state) {
    for (size_t c = 2; c < rows[0].size(); ++c) rows[0][c].number = std::nextafter(rows[0][c].number, 2.0);
    write_output_json(json, table);
  }
  json.flush();
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytes));
}

// nlohmann's own serializer on the same values, the tree made beforehand.
void BM_JsonTableTreeDumped(benchmark::State& state) {
  const nlohmann::json tree = outputs_to_json({statistics_instance()})[0];
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = tree.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
    bytes += text.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_JsonTableTextCopied(benchmark::State& state) {
  std::string text;
  StringSink sink(text);
  {
    JsonWriter json = JsonWriter::elements_at(sink, 4);
    write_output_json(json, statistics_instance());
  }
  NullSink out;
  std::vector<char> buffer(JsonWriter::kLargeBuffer);
  size_t used = 0;
  for (auto _ : state) {
    if (buffer.size() - used < text.size()) {
      out.write(buffer.data(), used);
      used = 0;
    }
    std::memcpy(buffer.data() + used, text.data(), text.size());
    used += text.size();
  }
  out.write(buffer.data(), used);
  state.SetBytesProcessed(static_cast<int64_t>(out.bytes));
}

// ---- A step's outputs into a regular file ----------------------------------

constexpr size_t kStepBytes = size_t{64} << 20;

// One step of kStepBytes into an emptied file, through the document's
// target or with write(2) alone.
template <bool kTarget>
void BM_JsonStepIntoFile(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("json_cost_bench_" + std::to_string(getpid()));
  const std::vector<char> piece(JsonWriter::kLargeBuffer, 'x');
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    if (kTarget) {
      std::unique_ptr<DocumentTarget> target = document_target(fd);
      for (size_t done = 0; done < kStepBytes; done += piece.size()) target->document().write(piece.data(), piece.size());
      if (!target->finish()) std::abort();
    } else {
      for (size_t done = 0; done < kStepBytes; done += piece.size())
        if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) std::abort();
    }
    ::close(fd);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStepBytes));
}

}  // namespace

BENCHMARK(BM_JsonTableWriter);
BENCHMARK(BM_JsonTableTreeDumped);
BENCHMARK(BM_JsonTableTextCopied);
BENCHMARK(BM_JsonStepIntoFile<true>)->Name("BM_JsonStepIntoFile/target")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonStepIntoFile<false>)->Name("BM_JsonStepIntoFile/write")->Unit(benchmark::kMillisecond);
