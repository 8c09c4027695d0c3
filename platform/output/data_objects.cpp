// Graph data objects of the output system: their records, rows and JSON.
#include "output/data_objects.h"

#include <variant>

#include "output/json_output.h"

namespace platform::output {

namespace {

// Both integer types share one name, and whatever is neither character nor integer counts as
// "number".
const char* column_type_name(int32_t type) {
  if (type == zav::COLUMN_CHARACTER) return "text";
  if (type == zav::COLUMN_INT || type == zav::COLUMN_LONG) return "integer";
  return "number";
}

}  // namespace

// Builds the record from the table's definition and takes over the arguments passed by value.
// Loose rows follow the rows already in the store, and of two dynamics with one name the later
// wins.
DataObjectRecord graph_data_record(const DefinedTable& definition, std::string reference, std::string template_name,
                                   std::vector<std::string> path, ByGroup by, CellRows rows,
                                   const TableRows& loose_rows) {
  DataObjectRecord record;
  record.name = definition.name;
  record.label = definition.label;
  record.reference = std::move(reference);
  record.graph_data = true;
  record.path = std::move(path);
  record.columns = definition.columns;
  for (const DynamicRecord& d : definition.dynamics) record.dynamics[d.name] = d.value;
  // The given store is kept only if its column count matches the definition; otherwise its rows
  // are dropped and an empty store with the right layout takes its place.
  record.rows = rows.columns() == definition.columns.size() ? std::move(rows) : CellRows(definition.columns);
  for (const auto row : loose_rows) record.rows.push_back(std::vector<Cell>(row.begin(), row.end()));
  record.by = std::move(by);
  record.template_name = std::move(template_name);
  return record;
}

// Adds the row to a data object or a table; an entry of another kind is left as it is and the row
// is dropped.
void append_row(OutputEntry& entry, std::vector<Cell> row) {
  if (auto* data = std::get_if<DataObjectRecord>(&entry)) {
    // A default-made store has no columns and would count rows without keeping their cells, so the
    // layout is set before the first row. Once there are rows it is not replaced.
    if (data->rows.empty() && data->rows.columns() != data->columns.size()) data->rows = CellRows(data->columns);
    data->rows.push_back(row);
    return;
  }
  if (auto* table = std::get_if<TableInstance>(&entry)) {
    table->rows.push_back(std::move(row));
  }
}

// Keys are written in alphabetical order, in the object and in each column, so a new key belongs
// at its sorted place.
void write_data_object_json(JsonWriter& json, const DataObjectRecord& data) {
  json.begin_object();
  write_by_json(json.key("by"), data.by);
  json.key("columns").begin_array();
  for (const ColumnRecord& c : data.columns) {
    json.begin_object();
    json.key("label").string(c.label);
    json.key("name").string(c.name);
    json.key("type").string(column_type_name(c.type));
    json.end_object();
  }
  json.end_array();
  write_dynamics_json(json.key("dynamics"), data.dynamics);
  json.key("kind").string("data");
  json.key("label").string(data.label);
  json.key("name").string(data.name);
  json.key("path").strings(data.path);
  json.key("reference").string(data.reference);
  json.key("rows").begin_array();
  for (size_t r = 0; r < data.rows.size(); ++r) {
    json.begin_array();
    for (size_t c = 0; c < data.rows.columns(); ++c) write_cell_json(json, data.rows.cell(r, c));
    json.end_array();
  }
  json.end_array();
  json.key("template").string(data.template_name);
  json.end_object();
}

// Lists the kept entries before the outputs. The pointers lead into the recording itself and last
// only as long as its entries stay in place.
std::vector<const DataObjectRecord*> step_data_objects(int32_t step_number) {
  std::vector<const DataObjectRecord*> objects;
  const StepRecording& rec = step_recording(step_number);
  for (const auto* entries : {&rec.kept, &rec.outputs})
    for (const OutputEntry& e : *entries)
      if (const auto* d = std::get_if<DataObjectRecord>(&e)) objects.push_back(d);
  return objects;
}

}  // namespace platform::output
