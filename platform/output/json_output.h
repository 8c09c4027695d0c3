// The --json document of a run, the one writer quor and the tests use:
// every step with its return code, its log (catalogue and number of every
// message) and its outputs, each table instance with all its columns and
// rows. Numbers read back to the same double, missing values are null, text
// cells lose their trailing blanks. The text is written as it goes (no tree
// of values), laid out as nlohmann::json dumps the same values with indent 1
// (members in name order). A new kind of output is one more case of
// write_output_json.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host_api.h"

#include "output/json_document.h"
#include "output/json_writer.h"
#include "output/output_record.h"

namespace platform::output {

// One output as the document holds it, by its kind, at the writer's place.
void write_output_json(JsonWriter& json, const OutputEntry& entry);
// A graph: {"by" (when by is given), "kind": "graph", name, label,
// template, path, dynamics and statistics by name (a repeated name keeps
// its last value), data, files}.
void write_graph_json(JsonWriter& json, const GraphRecord& graph, const ByGroup* by);
// "by": one entry per BY variable, its value (a number, a text, or null
// when missing) and the value as formatted.
void write_by_json(JsonWriter& json, const ByGroup& by);
// A dynamic variable's or attribute's value: a number (null when missing),
// a truth value, a text or an integer by its item type.
void write_attribute_json(JsonWriter& json, const AttributeValue& value);
// Dynamic variables as an object by name.
void write_dynamics_json(JsonWriter& json, const std::map<std::string, AttributeValue>& dynamics);
// A cell of a table or data-object row: a text without its trailing blanks,
// or a number (null for every missing value, NaN and infinity).
void write_cell_json(JsonWriter& json, const Cell& cell);

// The same texts read back as values, for the tests that look into them.
nlohmann::json graph_to_json(const GraphRecord& graph);  // without "by"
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
// (held until its step ends, since the step's log comes before its
// outputs: see json_document.h), then each step when it ends. Memory stays
// at a few fixed buffers however large the run.
class JsonRunWriter {
 public:
  // The document into a stream.
  explicit JsonRunWriter(std::ostream& out);
  // The document into an open file (which the caller closes), in place when
  // it is a regular file open for reading and writing.
  explicit JsonRunWriter(int fd);
  // The document into a target of json_document.h, through buffers of
  // buffer_size bytes.
  explicit JsonRunWriter(std::unique_ptr<DocumentTarget> target, size_t buffer_size = JsonWriter::kLargeBuffer);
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
  std::unique_ptr<DocumentTarget> target_;
  size_t buffer_size_;
  JsonWriter document_;
  std::unique_ptr<JsonWriter> outputs_;  // the running step's outputs, made at the run's first
};

}  // namespace platform::output
