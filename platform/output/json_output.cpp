// Writes recorded steps as the --json document.
#include "output/json_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "output/data_objects.h"
#include "output/listing.h"
#include "output/output_system.h"
#include "zav/recent_values.h"
#include "output/value_format.h"

namespace platform::output {

namespace {

// The members of the records that repeat in every table instance, note and
// log message.
const JsonKey kByKey("by");
const JsonKey kCatalogKey("catalog");
const JsonKey kColumnsKey("columns");
const JsonKey kColumnsIdKey("columns_id");
const JsonKey kDynamicsKey("dynamics");
const JsonKey kFormatKey("format");
const JsonKey kFormattedKey("formatted");
const JsonKey kKindKey("kind");
const JsonKey kLabelKey("label");
const JsonKey kLogKey("log");
const JsonKey kNameKey("name");
const JsonKey kNumberKey("number");
const JsonKey kOutputsKey("outputs");
const JsonKey kPathKey("path");
const JsonKey kProcedureKey("procedure");
const JsonKey kReturnCodeKey("return_code");
const JsonKey kRowsKey("rows");
const JsonKey kSeverityKey("severity");
const JsonKey kStepsKey("steps");
const JsonKey kTemplateKey("template");
const JsonKey kTextKey("text");
const JsonKey kTitlesKey("titles");
const JsonKey kTypeKey("type");
const JsonKey kValueKey("value");

}  // namespace

void write_cell_json(JsonWriter& json, const Cell& cell) {
  if (cell.is_text) json.string(data::trim_right(cell.text));
  else json.number(cell.number);
}

void write_attribute_json(JsonWriter& json, const AttributeValue& v) {
  switch (v.item_type) {
    case zav::ITEM_DOUBLE: json.number(v.number); break;
    case zav::ITEM_BOOL: json.boolean(v.integer != 0); break;
    case zav::ITEM_TEXT: json.string(v.text); break;
    default: json.integer(v.integer); break;
  }
}

namespace {

// The same BY values, to the bit of each number (minus zero is written as
// such).
bool same_by(const ByGroup& a, const ByGroup& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const data::ByValue& x = a[i];
    const data::ByValue& y = b[i];
    if (x.numeric != y.numeric || x.missing != y.missing || std::memcmp(&x.number, &y.number, sizeof x.number) != 0 ||
        x.name != y.name || x.text != y.text || x.formatted != y.formatted)
      return false;
  }
  return true;
}

void write_by_elements(JsonWriter& json, const ByGroup& by) {
  for (const data::ByValue& b : by) {
    json.begin_object();
    json.key(kFormattedKey).string(b.formatted);
    json.key(kNameKey).string(b.name);
    json.key(kValueKey);
    if (!b.numeric) json.string(b.text);
    else if (b.missing) json.null();
    else json.number(b.number);
    json.end_object();
  }
}

// The text of a BY group's entries at an element depth: every output of
// the group repeats it, so the text of the last few is kept.
struct ByText {
  ByGroup by;
  size_t depth = 0;
  std::string text;
};

const std::string& by_text(const ByGroup& by, size_t depth) {
  thread_local zav::RecentValues<ByText, 4> kept;
  return kept
      .find_or_make([&](const ByText& k) { return k.depth == depth && same_by(k.by, by); },
                    [&](ByText& k) {
                      k.by = by;
                      k.depth = depth;
                      StringSink sink(k.text);
                      JsonWriter json = JsonWriter::elements_at(sink, depth);
                      write_by_elements(json, by);
                      json.flush();
                    })
      .text;
}

}  // namespace

void write_by_json(JsonWriter& json, const ByGroup& by) {
  json.begin_array();
  if (!by.empty()) json.splice_text(by.size(), by_text(by, json.element_depth()));
  json.end_array();
}

void write_dynamics_json(JsonWriter& json, const std::map<std::string, AttributeValue>& dynamics) {
  json.begin_object();
  for (const auto& [name, value] : dynamics) write_attribute_json(json.key(name), value);
  json.end_object();
}

namespace {

// The text of a table's column descriptions as elements of its "columns"
// array at a depth: it depends only on the template and the columns, which
// the instances of a table share, so the text of the last few is kept.
struct ColumnsText {
  std::string template_name;
  // The instance's own type: where instances share their table's columns,
  // the kept ones are the same columns, and compare at once.
  decltype(TableInstance::columns) columns;
  size_t depth = 0;
  std::string text;
};

// Made anew: the column descriptions of the table's template and columns.
void make_columns_text(const TableInstance& table, size_t depth, ColumnsText& k) {
  k.template_name = table.template_name;
  k.columns = table.columns;
  k.depth = depth;
  StringSink sink(k.text);
  JsonWriter json = JsonWriter::elements_at(sink, depth);
  for (const ColumnRecord& c : table.columns) {
    json.begin_object();
    json.key(kFormatKey).string(display_format(table, c).name());
    json.key(kLabelKey).string(c.header());
    json.key(kNameKey).string(c.name);
    json.key(kTypeKey).string(c.type == zav::COLUMN_CHARACTER ? "text" : "number");
    json.end_object();
  }
  json.flush();
}

const std::string& columns_text(const TableInstance& table, size_t depth) {
  // More than the tables of any one design.
  thread_local zav::RecentValues<ColumnsText, 32> kept;
  return kept
      .find_or_make(
          [&](const ColumnsText& k) {
            return k.depth == depth && k.template_name == table.template_name && k.columns == table.columns;
          },
          [&](ColumnsText& k) { make_columns_text(table, depth, k); })
      .text;
}

// How many of a template's latest column sets a table is compared with
// before its columns are taken for a new set (a repeated description costs
// only size, never a wrong reference).
constexpr size_t kComparedColumnSets = 16;

void write_table_json(JsonWriter& json, const TableInstance& table, ColumnSets* sets) {
  json.begin_object();
  write_by_json(json.key(kByKey), table.by);
  const auto [id, described] =
      sets ? sets->id_of(table, json.element_depth() + 1) : std::pair<size_t, bool>{0, true};
  if (described) {
    json.key(kColumnsKey).begin_array();
    if (!table.columns.empty()) {
      json.splice_text(table.columns.size(), columns_text(table, json.element_depth()));
    }
    json.end_array();
  }
  if (sets) json.key(kColumnsIdKey).integer(static_cast<int64_t>(id));
  write_dynamics_json(json.key(kDynamicsKey), table.dynamics);
  json.key(kKindKey).string("table");
  json.key(kLabelKey).string(table.label);
  json.key(kNameKey).string(table.name);
  json.key(kPathKey).strings(table.path);
  json.key(kRowsKey).begin_array();
  for (const auto& row : table.rows) {
    json.begin_array();
    for (const Cell& cell : row) write_cell_json(json, cell);
    json.end_array();
  }
  json.end_array();
  json.key(kTemplateKey).string(table.template_name);
  json.key(kTitlesKey).strings(table.titles);
  json.end_object();
}

void write_note_json(JsonWriter& json, const NoteRecord& note) {
  json.begin_object();
  write_by_json(json.key(kByKey), note.by);
  json.key(kKindKey).string("note");
  json.key(kNameKey).string(note.name);
  json.key(kPathKey).strings(note.path);
  json.key(kTextKey).string(note.text);
  json.end_object();
}

void write_log_json(JsonWriter& json, const std::vector<LogRecord>& log) {
  json.begin_array();
  for (const LogRecord& m : log) {
    json.begin_object();
    // Only a message of a BY group names one: the log outside BY groups
    // reads as it always has.
    if (!m.by.empty()) write_by_json(json.key(kByKey), m.by);
    json.key(kCatalogKey).integer(m.catalog);
    json.key(kNumberKey).integer(m.number);
    json.key(kSeverityKey).string(m.severity);
    json.key(kTextKey).string(m.text);
    json.end_object();
  }
  json.end_array();
}

std::vector<LogRecord> log_records(const platform::StepResult& result) {
  std::vector<LogRecord> log;
  for (const platform::LogEntry& e : result.log)
    log.push_back({e.catalog, e.number, platform::severity_name(e.severity), e.text, e.by});
  return log;
}

template <class Write>
nlohmann::json read_back(Write write) {
  std::string text;
  StringSink sink(text);
  {
    JsonWriter json(sink);
    write(json);
  }
  return nlohmann::json::parse(text);
}

}  // namespace

std::pair<size_t, bool> ColumnSets::id_of(const TableInstance& table, size_t depth) {
  auto it = sets_.find(table.template_name);
  if (it == sets_.end()) it = sets_.emplace(table.template_name, std::vector<Set>{}).first;
  std::vector<Set>& kept = it->second;
  const size_t compared = std::min(kept.size(), kComparedColumnSets);
  // The instances of a table mostly share their columns: the records compare
  // at once. Columns that differ only where the description does not show
  // (a format a template overrides) read the same: the set is found by its
  // text, and kept under these columns too.
  for (size_t i = 0; i < compared; ++i) {
    const Set& set = kept[kept.size() - 1 - i];
    if (set.depth == depth && set.columns == table.columns) return {set.id, false};
  }
  const std::string& text = columns_text(table, depth);
  for (size_t i = 0; i < compared; ++i) {
    const Set& set = kept[kept.size() - 1 - i];
    if (set.depth == depth && set.text == text) {
      const size_t id = set.id;
      kept.push_back(Set{table.columns, depth, text, id});
      return {id, false};
    }
  }
  kept.push_back(Set{table.columns, depth, text, next_id_});
  return {next_id_++, true};
}

void write_output_json(JsonWriter& json, const OutputEntry& entry, ColumnSets* sets) {
  std::visit(
      [&json, sets](const auto& output) {
        using T = std::decay_t<decltype(output)>;
        if constexpr (std::is_same_v<T, TableInstance>) write_table_json(json, output, sets);
        else if constexpr (std::is_same_v<T, NoteRecord>) write_note_json(json, output);
        else if constexpr (std::is_same_v<T, GraphRecord>) write_graph_json(json, output, &output.by);
        else write_data_object_json(json, output);
      },
      entry);
}

nlohmann::json graph_to_json(const GraphRecord& graph) {
  return read_back([&](JsonWriter& json) { write_graph_json(json, graph, nullptr); });
}

nlohmann::json outputs_to_json(const std::vector<OutputEntry>& outputs) {
  return read_back([&](JsonWriter& json) {
    ColumnSets sets;
    json.begin_array();
    for (const OutputEntry& entry : outputs) write_output_json(json, entry, &sets);
    json.end_array();
  });
}

nlohmann::json step_to_json(const StepOutput& step) { return run_to_json({step})["steps"][0]; }

nlohmann::json run_to_json(const std::vector<StepOutput>& steps) {
  std::ostringstream text;
  write_run_json(steps, text);
  return nlohmann::json::parse(text.str());
}

JsonRunWriter::JsonRunWriter(std::ostream& out) : JsonRunWriter(document_target(out)) {}

JsonRunWriter::JsonRunWriter(int fd) : JsonRunWriter(document_target(fd)) {}

JsonRunWriter::JsonRunWriter(std::unique_ptr<DocumentTarget> target, size_t buffer_size)
    : target_(std::move(target)),
      document_(target_->writes_numbers() ? JsonWriter::deferring_numbers(target_->document(), buffer_size)
                                          : JsonWriter(target_->document(), buffer_size)) {
  document_.begin_object();
  document_.key(kStepsKey).begin_array();
}

JsonRunWriter::~JsonRunWriter() {
  if (finished_) return;
  // A document given up (memory ran out in it, or its run stopped) is not
  // written further: a flush here would allocate, and could throw out of
  // this destructor.
  document_.discard();
  target_->give_up();
}

void JsonRunWriter::begin_step() {
  // A step's outputs come first, written as the step hands them over; its
  // log, procedure and return code follow when it ends.
  document_.begin_object();
  document_.key(kOutputsKey).begin_array();
  in_step_ = true;
}

void JsonRunWriter::output(const OutputEntry& entry) {
  if (!in_step_) begin_step();
  write_output_json(document_, entry, &column_sets_);
}

void JsonRunWriter::end_step(const std::string& procedure, const platform::StepResult& result) {
  end_step(procedure, result.return_code, log_records(result));
}

void JsonRunWriter::end_step(const std::string& procedure, int32_t return_code, const std::vector<LogRecord>& log) {
  if (!in_step_) begin_step();
  document_.end_array();
  write_log_json(document_.key(kLogKey), log);
  document_.key(kProcedureKey).string(procedure);
  document_.key(kReturnCodeKey).integer(return_code);
  document_.end_object();
  in_step_ = false;
}

bool JsonRunWriter::finish() {
  document_.end_array();
  document_.end_object();
  document_.flush();
  target_->document().write("\n", 1);
  finished_ = true;
  return target_->finish();
}

StepOutput step_output(const std::string& procedure, const platform::StepResult& result) {
  StepOutput step;
  step.procedure = procedure;
  step.return_code = result.return_code;
  step.log = log_records(result);
  step.outputs = step_recording(result.step_number).outputs;
  return step;
}

void write_run_json(const std::vector<StepOutput>& steps, std::ostream& out) {
  JsonRunWriter writer(out);
  for (const StepOutput& step : steps) {
    for (const OutputEntry& entry : step.outputs) writer.output(entry);
    writer.end_step(step.procedure, step.return_code, step.log);
  }
  writer.finish();
}

}  // namespace platform::output
