// Renders recorded steps as the --json document.
#include "output/json_output.h"

#include <cmath>

#include "output/data_objects.h"
#include "output/listing.h"
#include "output/output_system.h"
#include "output/value_format.h"

namespace zav::output {

namespace {

std::string trim_right(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

nlohmann::json number_json(double v) {
  // Every missing value (host codes, other NaNs, infinities) is null; other
  // numbers keep their exact value (nlohmann writes the shortest text that
  // reads back to the same double).
  if (!std::isfinite(v)) return nullptr;
  return v;
}

}  // namespace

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
    for (const Cell& cell : row) r.push_back(cell.is_text ? nlohmann::json(trim_right(cell.text)) : number_json(cell.number));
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

nlohmann::json outputs_to_json(const std::vector<OutputEntry>& outputs) {
  nlohmann::json list = nlohmann::json::array();
  for (const OutputEntry& entry : outputs) {
    if (const auto* table = std::get_if<TableInstance>(&entry)) {
      list.push_back(table_to_json(*table));
      list.back()["by"] = by_json(table->by);
    } else if (const auto* note = std::get_if<NoteRecord>(&entry)) {
      list.push_back({{"kind", "note"}, {"name", note->name}, {"text", note->text}, {"path", note->path},
                      {"by", by_json(note->by)}});
    } else if (const auto* graph = std::get_if<GraphRecord>(&entry)) {
      list.push_back(graph_to_json(*graph));
      list.back()["by"] = by_json(graph->by);
    } else if (const auto* data = std::get_if<DataObjectRecord>(&entry)) {
      list.push_back(data_object_to_json(*data));
      list.back()["by"] = by_json(data->by);
    }
  }
  return list;
}

nlohmann::json step_to_json(const StepOutput& step) {
  nlohmann::json log = nlohmann::json::array();
  for (const LogRecord& m : step.log)
    log.push_back({{"catalog", m.catalog}, {"number", m.number}, {"severity", m.severity}, {"text", m.text}});
  return {{"procedure", step.procedure},
          {"return_code", step.return_code},
          {"log", log},
          {"outputs", outputs_to_json(step.outputs)}};
}

nlohmann::json run_to_json(const std::vector<StepOutput>& steps) {
  nlohmann::json list = nlohmann::json::array();
  for (const StepOutput& s : steps) list.push_back(step_to_json(s));
  return {{"steps", list}};
}

StepOutput step_output(const std::string& procedure, const platform::StepResult& result) {
  StepOutput step;
  step.procedure = procedure;
  step.return_code = result.return_code;
  for (const platform::LogEntry& e : result.log)
    step.log.push_back({e.catalog, e.number, platform::severity_name(e.severity), e.text});
  step.outputs = step_recording(result.step_number).outputs;
  return step;
}

void write_run_json(const std::vector<StepOutput>& steps, std::ostream& out) {
  // Bytes that are not UTF-8 (in data values, names, labels, program lines)
  // are written as U+FFFD, so that the document is always valid JSON.
  out << run_to_json(steps).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

}  // namespace zav::output
