// The --json document of a run, the one writer quor and the tests use:
// every step with its return code, its log (catalogue and number of every
// message) and its outputs, each table instance with all its columns and
// rows. Numbers read back to the same double, missing values are null, text
// cells lose their trailing blanks. A new kind of output is one more case
// of output_to_json.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_api.h"

#include "output/output_record.h"

namespace zav::output {

nlohmann::json table_to_json(const TableInstance& table);
// A graph: {"kind": "graph", name, label, template, path, dynamics and
// statistics by name (a repeated name keeps its last value), data, files}.
nlohmann::json graph_to_json(const GraphRecord& graph);
// A dynamic variable's or attribute's value: a number (null when missing),
// a truth value, a text or an integer by its item type.
nlohmann::json attribute_json(const AttributeValue& value);
// A number as JSON: null for every missing value, NaN and infinity.
nlohmann::json number_json(double v);
// A cell of a table or data-object row: a text without its trailing blanks,
// or a number as number_json.
nlohmann::json cell_json(const Cell& cell);
// One output as the document holds it, by its kind; nothing for a kind the
// document leaves out.
std::optional<nlohmann::json> output_to_json(const OutputEntry& entry);
nlohmann::json outputs_to_json(const std::vector<OutputEntry>& outputs);
nlohmann::json step_to_json(const StepOutput& step);
// {"steps": [...]}
nlohmann::json run_to_json(const std::vector<StepOutput>& steps);

// A finished step as the document shows it: its procedure keyword, return
// code and log from result, its outputs from the step's recording.
StepOutput step_output(const std::string& procedure, const platform::StepResult& result);
// Writes the document of the run's steps as quor's --json file holds it.
void write_run_json(const std::vector<StepOutput>& steps, std::ostream& out);

// Writes the document as the run goes: each output as it is handed over
// (held in a temporary file until its step ends, since the step's log comes
// before its outputs), then each step when it ends. The text is that of
// run_to_json(...) dumped, without a tree of the run.
class JsonRunWriter {
 public:
  explicit JsonRunWriter(std::ostream& out);
  ~JsonRunWriter();
  JsonRunWriter(const JsonRunWriter&) = delete;
  JsonRunWriter& operator=(const JsonRunWriter&) = delete;

  // One output of the running step.
  void output(const OutputEntry& entry);
  // The end of the step whose outputs were handed over since the last one.
  void end_step(const std::string& procedure, const platform::StepResult& result);
  void end_step(const std::string& procedure, int32_t return_code, const std::vector<LogRecord>& log);
  // Closes the document; false when any of it could not be written.
  bool finish();

 private:
  std::ostream& out_;
  std::FILE* spool_ = nullptr;
  size_t outputs_ = 0;  // outputs of the running step
  size_t steps_ = 0;
  bool failed_ = false;
};

}  // namespace zav::output
