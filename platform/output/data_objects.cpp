// Graph data objects of the output system: their records, rows and JSON.
#include "output/data_objects.h"

#include <cmath>
#include <variant>

#include "output/json_output.h"

namespace zav::output {

namespace {

const char* column_type_name(int32_t type) {
  if (type == COLUMN_CHARACTER) return "text";
  if (type == COLUMN_INT || type == COLUMN_LONG) return "integer";
  return "number";
}

}  // namespace

DataObjectRecord graph_data_record(const DefinedTable& definition, std::string reference, std::string template_name,
                                   std::vector<std::string> path, ByGroup by, CellRows rows,
                                   const std::vector<std::vector<Cell>>& loose_rows) {
  DataObjectRecord record;
  record.name = definition.name;
  record.label = definition.label;
  record.reference = std::move(reference);
  record.graph_data = true;
  record.path = std::move(path);
  record.columns = definition.columns;
  for (const DynamicRecord& d : definition.dynamics) record.dynamics[d.name] = d.value;
  record.rows = rows.columns() == definition.columns.size() ? std::move(rows) : CellRows(definition.columns);
  for (const auto& row : loose_rows) record.rows.push_back(row);
  record.by = std::move(by);
  record.template_name = std::move(template_name);
  return record;
}

void append_row(OutputEntry& entry, std::vector<Cell> row) {
  if (auto* data = std::get_if<DataObjectRecord>(&entry)) {
    if (data->rows.empty() && data->rows.columns() != data->columns.size()) data->rows = CellRows(data->columns);
    data->rows.push_back(row);
    return;
  }
  if (auto* table = std::get_if<TableInstance>(&entry)) {
    table->rows.push_back(std::move(row));
  }
}

nlohmann::json data_object_to_json(const DataObjectRecord& data) {
  nlohmann::json columns = nlohmann::json::array();
  for (const ColumnRecord& c : data.columns)
    columns.push_back({{"name", c.name}, {"label", c.label}, {"type", column_type_name(c.type)}});
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : data.rows) {
    nlohmann::json r = nlohmann::json::array();
    for (const Cell& cell : row) r.push_back(cell_json(cell));
    rows.push_back(std::move(r));
  }
  nlohmann::json dynamics = nlohmann::json::object();
  for (const auto& [name, value] : data.dynamics) dynamics[name] = attribute_json(value);
  return {{"kind", "data"},       {"name", data.name},         {"label", data.label},
          {"reference", data.reference}, {"template", data.template_name}, {"path", data.path},
          {"columns", columns},   {"dynamics", dynamics},      {"rows", rows}};
}

std::vector<const DataObjectRecord*> step_data_objects(int32_t step_number) {
  std::vector<const DataObjectRecord*> objects;
  const StepRecording& rec = step_recording(step_number);
  for (const auto* entries : {&rec.kept, &rec.outputs})
    for (const OutputEntry& e : *entries)
      if (const auto* d = std::get_if<DataObjectRecord>(&e)) objects.push_back(d);
  return objects;
}

}  // namespace zav::output
