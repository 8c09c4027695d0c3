// Renders recorded steps as the --json document.
#include "output/json_output.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "output/data_objects.h"
#include "output/listing.h"
#include "output/output_system.h"
#include "output/value_format.h"

namespace zav::output {

nlohmann::json number_json(double v) {
  // Every missing value (host codes, other NaNs, infinities) is null; other
  // numbers keep their exact value (nlohmann writes the shortest text that
  // reads back to the same double).
  if (!std::isfinite(v)) return nullptr;
  return v;
}

nlohmann::json cell_json(const Cell& cell) {
  return cell.is_text ? nlohmann::json(std::string(data::trim_right(cell.text))) : number_json(cell.number);
}

nlohmann::json attribute_json(const AttributeValue& v) {
  switch (v.item_type) {
    case ITEM_DOUBLE: return number_json(v.number);
    case ITEM_BOOL: return v.integer != 0;
    case ITEM_TEXT: return v.text;
    default: return v.integer;
  }
}

nlohmann::json table_to_json(const TableInstance& table) {
  nlohmann::json columns = nlohmann::json::array();
  for (const ColumnRecord& c : table.columns) {
    columns.push_back({{"name", c.name},
                       {"label", c.header()},
                       {"type", c.type == COLUMN_CHARACTER ? "text" : "number"},
                       {"format", display_format(table, c).name()}});
  }
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : table.rows) {
    nlohmann::json r = nlohmann::json::array();
    for (const Cell& cell : row) r.push_back(cell_json(cell));
    rows.push_back(std::move(r));
  }
  nlohmann::json dynamics = nlohmann::json::object();
  for (const auto& [name, value] : table.dynamics) dynamics[name] = attribute_json(value);
  return {{"kind", "table"},      {"name", table.name},   {"template", table.template_name},
          {"label", table.label}, {"path", table.path},   {"titles", table.titles},
          {"columns", columns},   {"rows", rows},         {"dynamics", dynamics}};
}

// "by": one entry per BY variable, its value (a number, a text, or null
// when missing) and the value as formatted.
nlohmann::json by_json(const ByGroup& by) {
  nlohmann::json list = nlohmann::json::array();
  for (const data::ByValue& b : by) {
    nlohmann::json value = b.numeric ? (b.missing ? nlohmann::json(nullptr) : number_json(b.number)) : nlohmann::json(b.text);
    list.push_back({{"name", b.name}, {"value", value}, {"formatted", b.formatted}});
  }
  return list;
}

std::optional<nlohmann::json> output_to_json(const OutputEntry& entry) {
  if (const auto* table = std::get_if<TableInstance>(&entry)) {
    nlohmann::json j = table_to_json(*table);
    j["by"] = by_json(table->by);
    return j;
  }
  if (const auto* note = std::get_if<NoteRecord>(&entry))
    return nlohmann::json{{"kind", "note"}, {"name", note->name}, {"text", note->text}, {"path", note->path},
                          {"by", by_json(note->by)}};
  if (const auto* graph = std::get_if<GraphRecord>(&entry)) {
    nlohmann::json j = graph_to_json(*graph);
    j["by"] = by_json(graph->by);
    return j;
  }
  if (const auto* data = std::get_if<DataObjectRecord>(&entry)) {
    nlohmann::json j = data_object_to_json(*data);
    j["by"] = by_json(data->by);
    return j;
  }
  return std::nullopt;
}

nlohmann::json outputs_to_json(const std::vector<OutputEntry>& outputs) {
  nlohmann::json list = nlohmann::json::array();
  for (const OutputEntry& entry : outputs)
    if (auto j = output_to_json(entry)) list.push_back(std::move(*j));
  return list;
}

namespace {

nlohmann::json log_json(const std::vector<LogRecord>& log) {
  nlohmann::json list = nlohmann::json::array();
  for (const LogRecord& m : log)
    list.push_back({{"catalog", m.catalog}, {"number", m.number}, {"severity", m.severity}, {"text", m.text}});
  return list;
}

std::vector<LogRecord> log_records(const platform::StepResult& result) {
  std::vector<LogRecord> log;
  for (const platform::LogEntry& e : result.log)
    log.push_back({e.catalog, e.number, platform::severity_name(e.severity), e.text});
  return log;
}

// The text of a value as the whole document shows it at `depth` (one blank
// per level): every line after the first indented by depth. Dumped text
// holds no line end inside a string, so each one starts a line.
std::string dump_at(const nlohmann::json& j, size_t depth) {
  // Bytes that are not UTF-8 (in data values, names, labels, program lines)
  // are written as U+FFFD, so that the document is always valid JSON.
  std::string text = j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (depth == 0) return text;
  const std::string indent(depth, ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

// Levels of the document: {"steps": [ {step: "outputs": [ {output} ] } ] }.
constexpr size_t kStepDepth = 2;
constexpr size_t kOutputDepth = 4;

}  // namespace

nlohmann::json step_to_json(const StepOutput& step) {
  return {{"procedure", step.procedure},
          {"return_code", step.return_code},
          {"log", log_json(step.log)},
          {"outputs", outputs_to_json(step.outputs)}};
}

nlohmann::json run_to_json(const std::vector<StepOutput>& steps) {
  nlohmann::json list = nlohmann::json::array();
  for (const StepOutput& s : steps) list.push_back(step_to_json(s));
  return {{"steps", list}};
}

JsonRunWriter::JsonRunWriter(std::ostream& out) : out_(out) { out_ << "{\n \"steps\": ["; }

JsonRunWriter::~JsonRunWriter() {
  if (spool_) std::fclose(spool_);
}

void JsonRunWriter::output(const OutputEntry& entry) {
  std::optional<nlohmann::json> j = output_to_json(entry);
  if (!j) return;
  if (!spool_) spool_ = std::tmpfile();
  if (!spool_) {
    failed_ = true;
    return;
  }
  const std::string text = (outputs_ ? ",\n" : "") + std::string(kOutputDepth, ' ') + dump_at(*j, kOutputDepth);
  if (std::fwrite(text.data(), 1, text.size(), spool_) != text.size()) failed_ = true;
  ++outputs_;
}

void JsonRunWriter::end_step(const std::string& procedure, const platform::StepResult& result) {
  end_step(procedure, result.return_code, log_records(result));
}

void JsonRunWriter::end_step(const std::string& procedure, int32_t return_code, const std::vector<LogRecord>& log) {
  // The step's members in the document's (name) order: its log, then the
  // outputs written so far, then procedure and return code.
  const nlohmann::json head = {{"procedure", procedure}, {"return_code", return_code}, {"log", log_json(log)},
                               {"outputs", nlohmann::json::array()}};
  const std::string text = dump_at(head, kStepDepth);
  const std::string empty = "\n" + std::string(kStepDepth + 1, ' ') + "\"outputs\": []";
  const size_t at = text.find(empty);
  out_ << (steps_ ? ",\n" : "\n") << std::string(kStepDepth, ' ');
  if (outputs_ == 0 || at == std::string::npos) {
    out_ << text;
  } else {
    out_.write(text.data(), static_cast<std::streamsize>(at + empty.size() - 1));
    out_ << '\n';
    std::rewind(spool_);
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, spool_)) > 0;)
      out_.write(buffer, static_cast<std::streamsize>(got));
    if (std::ferror(spool_)) failed_ = true;
    out_ << '\n' << std::string(kStepDepth + 1, ' ') << ']';
    out_ << text.substr(at + empty.size());
    std::fclose(spool_);
    spool_ = nullptr;
  }
  outputs_ = 0;
  ++steps_;
}

bool JsonRunWriter::finish() {
  if (steps_ == 0) out_ << "]\n}\n";
  else out_ << "\n ]\n}\n";
  out_.flush();
  return !failed_ && static_cast<bool>(out_);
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

}  // namespace zav::output
