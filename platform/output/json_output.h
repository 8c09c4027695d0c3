// The --json document of a run, the one writer quor and the tests use:
// every step with its return code, its log (catalogue and number of every
// message) and its outputs, each table instance with all its columns and
// rows (a table's column descriptions given once per document and referred
// to by id from its other instances). Numbers read back to the same double, missing values are null, text
// cells lose their trailing blanks. The text is written as it goes (no tree
// of values), laid out as nlohmann::json dumps the same values with indent 1,
// members in name order but for a step's "outputs", which come first (ahead
// of its "log", "procedure" and "return_code", known only when it ends).
// A new kind of output is one more case of write_output_json.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host_api.h"

#include "output/json_document.h"
#include "output/json_writer.h"
#include "output/output_record.h"

namespace platform::output {

// The column sets a document has described so far. The first table of the
// document with a given template and column descriptions carries its
// "columns" and a new "columns_id" (0, 1, 2, ... in document order); every
// later table of that template whose columns read the same carries only
// that "columns_id".
class ColumnSets {
 public:
  // The id of the set of the table's columns as described at an element
  // depth (the text of columns_text), and true when the set is new (its
  // columns are to be written now).
  std::pair<size_t, bool> id_of(const TableInstance& table, size_t depth);

 private:
  struct Set {
    Shared<Columns> columns;  // kept, so that its identity is never another set's
    size_t depth = 0;
    std::string text;         // the columns as described
    size_t id = 0;
  };
  // By template name, the latest set last.
  std::map<std::string, std::vector<Set>, std::less<>> sets_;
  size_t next_id_ = 0;
};

// One output as the document holds it, by its kind, at the writer's place.
// A table refers to the column sets of `sets` (which it may add to); without
// them it carries its columns and no id.
void write_output_json(JsonWriter& json, const OutputEntry& entry, ColumnSets* sets = nullptr);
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

// Writes the document as the run goes: each output as it is handed over,
// into its step's "outputs" (the step's first member), then the rest of
// each step when it ends. Memory stays at a fixed buffer however large the
// run.
class JsonRunWriter {
 public:
  // The document into a stream.
  explicit JsonRunWriter(std::ostream& out);
  // The document into an open file (which the caller closes).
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
  // Closes the document; false when any of it could not be written. A
  // writer let go without a finish that succeeded gives its document up:
  // nothing more of it is written, and nothing is thrown.
  bool finish();

 private:
  // Opens the running step's object and its "outputs".
  void begin_step();

  std::unique_ptr<DocumentTarget> target_;
  JsonWriter document_;
  bool in_step_ = false;    // the running step's "outputs" are open
  bool finished_ = false;   // the document was closed
  ColumnSets column_sets_;  // the document's table column sets
};

}  // namespace platform::output
