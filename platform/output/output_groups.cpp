// Output groups and opened outputs. The manager opens a group around an
// analysis (its label joins the path of every output opened in it) and
// opens an output of a data object: a table instance with the title lines,
// the group path, the BY group, the columns and the rows added so far, or,
// inside a "DS" scope, graph data for the graphs to draw from. An opened
// output is named by graphs as "<name>#<n>", and data sets opened over it
// read its rows.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/session.h"
#include "host_api.h"
#include "output/data_objects.h"
#include "output/output_internal.h"
#include "zav/verify.h"

namespace platform::output::internal {

int32_t manager_open_group(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  std::string label = tag_text(count, items, zav::TAG_LABEL);
  if (label.empty()) label = tag_text(count, items, zav::TAG_NAME);
  ByGroup by = data::current_by_group();
  // Every group closed: the records of the objects done with in the BY
  // groups before go, and the new group may take one.
  if (recorder().path.empty()) free_done_objects(by);
  Object* group = make_object(Kind::group, recorder().group_class);
  recorder().path.push_back({group, label, next_output_number(recording()), std::move(by)});
  recorder().instance_path.forget();
  if (recorder().keep) {
    recording().groups.push_back({tag_text(count, items, zav::TAG_NAME), tag_text(count, items, zav::TAG_LABEL),
                                  next_output_number(recording()), -1});
    group->group = static_cast<int32_t>(recording().groups.size() - 1);
  }
  set_result(const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_RESULT)), group);
  return 0;
}

int32_t manager_open_output(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  if (count < 2) return kRefused;
  Object* table = data_object(items[1].value.ptr);
  if (!table || table->released || table->definition < 0) {
    violation("MSG_OPEN_OUTPUT of an object that is no live table or data object");
    return kRefused;
  }
  DefinedTable& def = definition_of(table);
  if (!def.columns_ended) {
    violation("table " + def.name + " opened for output before the end of its columns");
    return kRefused;
  }
  if (table->instance >= 0) violation("table " + def.name + " opened for output while already open");
  // Graph data are named by graphs through their reference, so it counts
  // the outputs of that name in the whole step (one object per BY group).
  const bool graph_data = recorder().scope_depth > 0;
  const int32_t ordinal = graph_data ? ++recorder().graph_data_outputs[def.name] : def.outputs_opened + 1;
  const int64_t number = next_output_number(recording());
  // What it holds (rows sent before the output), or nothing: left empty
  // below.
  static ObjectData holds_nothing;
  ObjectData* const found = held_data(table);
  ObjectData& held = found ? *found : holds_nothing;
  if (graph_data) {
    // Inside a "DS" scope the object is graph data: recorded, never listed.
    // When nothing in the step reads graph data (see graph_rows_read), the
    // output keeps its place in the order of outputs and holds nothing.
    table->graph_data = true;
    if (recorder().graph_rows_read) {
      recording().outputs.emplace_back(std::in_place_type<DataObjectRecord>,
                                       graph_data_record(def, def.name + "#" + std::to_string(ordinal),
                                                         tag_text(count, items, zav::TAG_TEMPLATE), current_path(),
                                                         data::current_by_group(), std::move(held.pending_data),
                                                         held.pending_rows));
    } else {
      std::get<DataObjectRecord>(recording().outputs.emplace_back(std::in_place_type<DataObjectRecord>)).graph_data =
          true;
    }
    held.pending_data = CellRows();
  } else {
    if (table->rows_unkept) violation("rows sent to " + def.name + " inside a \"DS\" scope, output as a table, were not kept");
    TableInstance& instance = std::get<TableInstance>(recording().outputs.emplace_back(std::in_place_type<TableInstance>));
    instance.name = def.name;
    instance.template_name = tag_text(count, items, zav::TAG_TEMPLATE);
    instance.label = def.label;
    // The title lines in effect and the labels of the open groups, shared
    // by the instances opened until they change.
    instance.path = recorder().instance_path.get(current_path);
    instance.titles = recorder().instance_titles.get(title_lines);
    instance.by = data::current_by_group();
    instance.columns = def.columns;
    instance.dynamics = def.instance_dynamics.get([&def] { return dynamics_by_name(def); });
    instance.rows = std::move(held.pending_rows);
    // Rows sent inside a scope to an object then output as a table.
    for (const auto& row : held.pending_data) {
      std::vector<Cell> cells;
      for (const Cell& c : row) cells.push_back(c);
      instance.rows.push_back(std::move(cells));
    }
    held.pending_data = CellRows();
  }
  held.pending_rows = TableRows();
  ZAV_ASSERT(recorder().open_outputs.empty() || recorder().open_outputs.back() < number);
  recorder().open_outputs.push_back(number);
  table->instance = static_cast<int32_t>(number);
  table->latest = table->instance;
  ++def.outputs_opened;

  Object* opened = make_object(Kind::opened, recorder().opened_class);
  opened->table = static_cast<int32_t>(recorder().objects.index_of(table));
  opened->opened_instance = table->instance;
  opened->ordinal = ordinal;
  if (items[0].tag == zav::TAG_NONE && items[0].type == zav::ITEM_OBJECT) set_result(&items[0], opened);
  if (const zav::ObjectItem* slot = find_tag(count, items, zav::TAG_REFERENCE))
    if (slot->type == zav::ITEM_HANDLE_POINTER && slot->value.ptr) *static_cast<void**>(slot->value.ptr) = handle_of(opened);
  return 0;
}

int32_t manager_close_output(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  Object* opened = count > 0 ? find_object(items[0].value.ptr) : nullptr;
  if (!opened || opened->kind != Kind::opened || opened->released) {
    violation("MSG_CLOSE_OUTPUT of an object that is no open output");
    return kRefused;
  }
  Object* table = table_of(opened);
  if (table->instance == opened->opened_instance) table->instance = -1;
  opened->released = true;
  opened->tracked = false;
  done_with(opened);
  auto& open = recorder().open_outputs;
  if (const auto it = std::lower_bound(open.begin(), open.end(), opened->opened_instance);
      it != open.end() && *it == opened->opened_instance)
    open.erase(it);
  // A graph data object whose output is closed belongs to the host from
  // then on: the module sends it no release.
  if (table->graph_data && !table->released) {
    table->tracked = false;
    let_go(table);
    done_with(table);
  }
  write_outputs(false);
  return 0;
}

std::string opened_reference(const Object& opened) {
  return definition_of(table_of(&opened)).name + "#" + std::to_string(opened.ordinal);
}

namespace {

void append_cell_rows(std::vector<std::vector<Cell>>& out, const CellRows& rows) {
  for (const auto& row : rows) {
    std::vector<Cell> cells;
    for (const Cell& c : row) cells.push_back(c);
    out.push_back(std::move(cells));
  }
}

}  // namespace

}  // namespace platform::output::internal

namespace platform::output {

std::string output_reference(const void* handle) {
  if (!handle) return std::string();
  const internal::Object* object = internal::find_object(handle);
  if (!object) return "unknown object";
  if (object->kind == internal::Kind::opened) return internal::opened_reference(*object);
  if (object->kind == internal::Kind::data) return internal::definition_of(const_cast<internal::Object*>(object)).name;
  if (object->kind == internal::Kind::factoid_reference) return internal::data_of(object).factoid.reference;
  return "unknown object";
}

std::optional<ReferencedRows> referenced_rows(const void* handle) {
  internal::Object* object = internal::find_object(handle);
  if (!object || (object->kind != internal::Kind::opened && object->kind != internal::Kind::data)) return std::nullopt;
  // Rows that were only counted cannot be read back: no data set is made.
  if ((object->kind == internal::Kind::opened ? internal::table_of(object) : object)->rows_unkept) {
    internal::violation("a data set over graph data whose rows were not kept (nothing else in the step reads them)");
    return std::nullopt;
  }
  // An opened output stays the output it opened after it is closed; a data
  // object names its latest output.
  const int32_t instance = object->kind == internal::Kind::opened ? object->opened_instance : object->latest;
  if (instance >= 0) {
    // The output of that number: still recorded, or (a data object)
    // among the outputs already written and kept.
    const StepRecording& rec = internal::recording();
    const OutputEntry* entry = nullptr;
    if (instance >= rec.first_output && instance < internal::next_output_number(rec))
      entry = &rec.outputs[static_cast<size_t>(instance - rec.first_output)];
    if (const auto* table = entry ? std::get_if<TableInstance>(entry) : nullptr)
      return ReferencedRows{table->name, &table->columns.get(), table->rows.copy_rows()};
    const DataObjectRecord* data = entry ? std::get_if<DataObjectRecord>(entry) : nullptr;
    if (!data && object->kind == internal::Kind::data && object->graph_data)
      for (auto it = rec.kept.rbegin(); it != rec.kept.rend() && !data; ++it)
        if (const auto* d = std::get_if<DataObjectRecord>(&*it); d && d->name == internal::definition_of(object).name)
          data = d;
    if (!data) return std::nullopt;
    ReferencedRows rows{data->name, &data->columns.get(), {}};
    internal::append_cell_rows(rows.rows, data->rows);
    return rows;
  }
  if (object->kind != internal::Kind::data) return std::nullopt;
  const DefinedTable& def = internal::definition_of(object);
  ReferencedRows rows{def.name, &def.columns.get(), internal::data_of(object).pending_rows.copy_rows()};
  internal::append_cell_rows(rows.rows, internal::data_of(object).pending_data);
  return rows;
}

}  // namespace platform::output
