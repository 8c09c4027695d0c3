// Data (table) objects: their columns, each bound to the module's cell
// (checked against the live blocks in strict steps), their dynamics and
// column formats, their rows (each read through the bound cells at
// MSG_ADD_ROW, into the open output or the rows pending before one; graph
// data rows straight into their compact store, outside the service guard),
// and their facts. A data object's definition is kept in the step's
// recording, and taken again by a new object once one is let go.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_api.h"
#include "output/data_objects.h"
#include "output/output_internal.h"
#include "zav/column_kinds.h"
#include "zav/verify.h"

namespace platform::output::internal {

// A table's dynamics by name, as its instances hold them.
Shared<Dynamics> dynamics_by_name(const DefinedTable& def) {
  Dynamics dynamics;
  for (const DynamicRecord& d : def.dynamics) dynamics[d.name] = d.value;
  return dynamics.empty() ? Shared<Dynamics>() : Shared<Dynamics>(std::move(dynamics));
}

// The definition of a data object: its index is within the step's
// definitions (objects do not outlive their step).
// An object let go answers with a definition of its name alone, whatever a
// message out of order writes into it dropped at the next.
DefinedTable& definition_of(Object* object) {
  if (object->definition <= -2) {
    static DefinedTable gone;
    gone = DefinedTable();
    gone.class_name = "data";
    gone.name = recorder().gone_names[static_cast<size_t>(-2 - object->definition)];
    gone.columns_ended = true;
    gone.released = true;
    return gone;
  }
  ZAV_ASSERT(object->definition >= 0 && static_cast<size_t>(object->definition) < recording().definitions.size());
  return recording().definitions[static_cast<size_t>(object->definition)];
}

Object* data_object(void* p) {
  Object* o = find_object(p);
  return o && o->kind == Kind::data ? o : nullptr;
}

namespace {

// ---- cells

// An installed checker decides; otherwise strict steps check every bound
// cell against the live blocks of the host's allocators and pools.
bool cell_inside_block(const void* cell, size_t size) {
  if (recorder().checker) return recorder().checker(cell, size);
  return !recorder().strict || platform::inside_host_block(cell, size);
}

size_t cell_size(const ColumnRecord& c) {
  if (c.text_handle) return sizeof(zav::TextHandle);
  if (c.type == zav::COLUMN_CHARACTER) return static_cast<size_t>(c.text_width());
  if (c.type == zav::COLUMN_DOUBLE) return sizeof(double);
  return sizeof(int32_t);
}

// Reads the bound cell of a column into an empty cell.
void read_cell(const ColumnRecord& c, Cell& cell) {
  if (c.text_handle) {
    cell.is_text = true;
    cell.text = c.handle_text();
  } else if (c.type == zav::COLUMN_CHARACTER) {
    cell.is_text = true;
    cell.text.assign(static_cast<const char*>(c.cell), cell_size(c));
  } else if (c.type == zav::COLUMN_DOUBLE) {
    std::memcpy(&cell.number, c.cell, sizeof(double));
  } else {
    int32_t v;
    std::memcpy(&v, c.cell, sizeof v);
    cell.number = v;
  }
}

// ---- data objects


// The items of a column, each the first of its tag, found in one pass: a
// step describes thousands of columns.
struct ColumnItems {
  const zav::ObjectItem *type = nullptr, *source = nullptr, *name = nullptr, *label = nullptr, *data = nullptr,
                        *length = nullptr, *width = nullptr, *decimals = nullptr, *format = nullptr;
  bool attributes = false;  // an attribute name item was among them
};

ColumnItems column_items(int64_t count, const zav::ObjectItem* items) {
  ColumnItems found;
  const auto first = [](const zav::ObjectItem*& slot, const zav::ObjectItem& item) {
    if (!slot) slot = &item;
  };
  for (int64_t k = 0; k < count; ++k) {
    const zav::ObjectItem& item = items[k];
    switch (item.tag) {
      case zav::TAG_COLUMN_TYPE: first(found.type, item); break;
      case zav::TAG_SOURCE_VARIABLE: first(found.source, item); break;
      case zav::TAG_NAME: first(found.name, item); break;
      case zav::TAG_LABEL: first(found.label, item); break;
      case zav::TAG_DATA: first(found.data, item); break;
      case zav::TAG_LENGTH: first(found.length, item); break;
      case zav::TAG_FORMAT_WIDTH: first(found.width, item); break;
      case zav::TAG_FORMAT_DECIMALS: first(found.decimals, item); break;
      case zav::TAG_FORMAT_NAME: first(found.format, item); break;
      case zav::TAG_ATTR_NAME: found.attributes = true; break;
      default: break;
    }
  }
  return found;
}

}  // namespace

int32_t data_add_column(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* table = as_object(object);
  DefinedTable& def = definition_of(table);
  if (def.columns_ended) {
    violation("column added to " + def.name + " after the end of its columns");
    return kRefused;
  }
  const ColumnItems found = column_items(count, items);
  // The record is made in its place (taken back when refused), with room
  // for the columns of most objects at once (a statistics object has
  // dozens), instead of being moved there and moved again as the list grows.
  std::vector<ColumnRecord>& columns = def.columns.edit();
  if (columns.size() == columns.capacity()) columns.reserve(std::max<size_t>(64, 2 * columns.size()));
  ColumnRecord& c = columns.emplace_back();
  if (found.type) c.type = found.type->type == zav::ITEM_BOOL ? found.type->value.small.truth : found.type->value.i32;
  // A column without a type item takes it from its source variable: a
  // double for a numeric variable, its length in characters otherwise.
  if (found.source && c.type == 0 && found.source->value.ptr) {
    const auto* variable = static_cast<const zav::VariableInfo*>(found.source->value.ptr);
    c.type = variable->type == zav::VARIABLE_CHARACTER ? zav::COLUMN_CHARACTER : zav::COLUMN_DOUBLE;
    if (c.type == zav::COLUMN_CHARACTER) {
      c.length = variable->length;
      c.has_length = true;
    }
  }
  if (found.name) assign_item_text(c.name, *found.name);
  if (found.label) {
    assign_item_text(c.label, *found.label);
    c.has_label = true;
  }
  if (found.data) c.cell = found.data->value.ptr;
  if (found.length) {
    c.length = found.length->value.i32;
    c.has_length = true;
  }
  if (found.width) {
    c.format_width = found.width->value.i32;
    c.has_format_width = true;
  }
  if (found.decimals) {
    c.format_decimals = found.decimals->value.i32;
    c.has_format_decimals = true;
  }
  if (found.format) assign_item_text(c.format_name, *found.format);
  if (found.attributes) c.attributes = attribute_pairs(count, items);
  if (c.type == zav::COLUMN_TEXT_HANDLE) {
    c.type = zav::COLUMN_CHARACTER;
    c.text_handle = true;
    c.length = c.has_format_width && c.format_width > 0 ? c.format_width : 32;
  }
  const bool known_type = c.type == zav::COLUMN_INT || c.type == zav::COLUMN_LONG || c.type == zav::COLUMN_DOUBLE || c.type == zav::COLUMN_CHARACTER;
  if (!known_type || !c.cell || c.name.empty() || (c.type == zav::COLUMN_CHARACTER && c.text_width() <= 0)) {
    violation("column " + c.name + " of " + def.name + " refused: type " + std::to_string(c.type) +
              (c.cell ? "" : ", no cell") + (c.type == zav::COLUMN_CHARACTER && c.text_width() <= 0 ? ", no width" : ""));
    columns.pop_back();
    return kRefused;
  }
  if (!cell_inside_block(c.cell, cell_size(c)))
    violation("column " + c.name + " of " + def.name + " is bound to a cell outside its block");
  return 0;
}

// The columns of graph data, several for each analysis of each BY group:
// describing one moves texts, integers and pointers only (a double value of
// an attribute is copied, never computed with), so it runs outside the
// service guard.
int32_t data_add_column_unguarded(zav::HostObject* object, void* data, int64_t count, zav::ObjectItem* items,
                                  const platform::BoundMethod*) {
  return data_add_column(object, data, count, items);
}

int32_t data_set_dynamic(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  DefinedTable& def = definition_of(as_object(object));
  const zav::ObjectItem* value = find_tag(count, items, zav::TAG_ATTR_VALUE);
  std::string name = tag_text(count, items, zav::TAG_ATTR_NAME);
  if (!value || name.empty()) return kRefused;
  def.dynamics.push_back({name, value_of(*value), static_cast<int32_t>(def.columns.size())});
  def.instance_dynamics.forget();
  return 0;
}

int32_t data_end_columns(zav::HostObject* object, void*, int64_t, zav::ObjectItem*) {
  DefinedTable& def = definition_of(as_object(object));
  if (def.columns_ended) return kRefused;
  def.columns_ended = true;
  return 0;
}

int32_t data_set_column_format(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  DefinedTable& def = definition_of(as_object(object));
  const int32_t number = tag_int(count, items, zav::TAG_COLUMN_NUMBER, 0);
  if (number < 1 || number > static_cast<int32_t>(def.columns.size())) return kRefused;
  // The instances already opened keep the columns they were opened with.
  def.columns.edit()[static_cast<size_t>(number) - 1].format_name = tag_text(count, items, zav::TAG_FORMAT_NAME);
  return 0;
}

// A row of graph data (inside a "DS" scope) read straight into the compact
// store of the object's pending rows or of its open output. False when a
// cell lies outside its block or the output is a table: the caller then
// reads the row cell by cell.
bool add_graph_data_row(Object* table, const DefinedTable& def) {
  if (recorder().strict || recorder().checker)
    for (const ColumnRecord& c : def.columns)
      if (!cell_inside_block(c.cell, cell_size(c))) return false;
  if (table->instance < 0) {
    CellRows& pending = data_of(table).pending_data;
    if (pending.empty() && pending.columns() != def.columns.size()) pending = CellRows(def.columns);
    pending.append_bound(def.columns);
    return true;
  }
  auto* data = std::get_if<DataObjectRecord>(&open_output(table->instance));
  if (data == nullptr) return false;
  if (data->rows.empty() && data->rows.columns() != def.columns.size()) data->rows = CellRows(def.columns);
  data->rows.append_bound(def.columns);
  return true;
}

// The rows of graph data as most steps send them, millions in a large
// step: answered outside the service guard (data_add_row_unguarded), as
// nothing here computes with the cells: they are copied, or only counted
// when nothing reads them. Strict and checked steps, rows of a table
// output and rows out of order go to data_add_row.
// Its data is the recorder, and the definition is the running step's: a
// row asks for nothing else.
int32_t data_add_row_unguarded(zav::HostObject* object, void* data, int64_t count, zav::ObjectItem* items,
                               const platform::BoundMethod* method) {
  Recorder& r = *static_cast<Recorder*>(data);
  Object* table = as_object(object);
  DefinedTable* def = nullptr;
  if (r.scope_depth > 0 && !r.strict && !r.checker && r.running != nullptr && table->definition >= 0 &&
      (table->instance < 0 || table->graph_data))
    def = &r.running->definitions[static_cast<size_t>(table->definition)];
  if (def == nullptr || !def->columns_ended) return platform::call_method(method, object, count, items);
  ++def->rows;
  if (!r.graph_rows_read) {
    table->rows_unkept = true;
    return 0;
  }
  if (add_graph_data_row(table, *def)) return 0;
  --def->rows;
  return platform::call_method(method, object, count, items);
}

int32_t data_add_row(zav::HostObject* object, void*, int64_t, zav::ObjectItem*) {
  Object* table = as_object(object);
  DefinedTable& def = definition_of(table);
  if (!def.columns_ended) {
    violation("row added to " + def.name + " before the end of its columns");
    return kRefused;
  }
  const int32_t row_number = ++def.rows;
  if (recorder().scope_depth > 0 && add_graph_data_row(table, def)) return 0;
  // The cells are read straight into the rows of the open table output or
  // into the object's pending rows; a graph data output takes them as a row.
  const Columns& columns = def.columns;
  OutputEntry* entry = table->instance >= 0 ? &open_output(table->instance) : nullptr;
  TableInstance* instance = entry ? std::get_if<TableInstance>(entry) : nullptr;
  std::vector<Cell> data_row;
  Cell* cells = nullptr;
  if (instance) {
    cells = instance->rows.append(columns.size());
  } else if (entry) {
    data_row.resize(columns.size());
    cells = data_row.data();
  } else {
    cells = data_of(table).pending_rows.append(columns.size());
  }
  // Without a checker, only strict steps check the cells (cell_inside_block).
  const bool check_cells = recorder().checker || recorder().strict;
  for (size_t k = 0; k < columns.size(); ++k) {
    const ColumnRecord& c = columns[k];
    if (check_cells && !cell_inside_block(c.cell, cell_size(c))) {
      violation("row " + std::to_string(row_number) + " of " + def.name + ": cell of column " + c.name +
                " read outside its block");
      cells[k] = Cell{c.type == zav::COLUMN_CHARACTER, 0.0, std::string(c.type == zav::COLUMN_CHARACTER ? cell_size(c) : 0, ' ')};
      continue;
    }
    read_cell(c, cells[k]);
    uint64_t bits;
    std::memcpy(&bits, &cells[k].number, sizeof bits);
    if (recorder().strict && c.type == zav::COLUMN_DOUBLE && bits == kForgottenCellBits)
      violation("row " + std::to_string(row_number) + " of " + def.name + ": column " + c.name +
                " was not written since the previous row");
  }
  if (entry && !instance) append_row(*entry, std::move(data_row));
  const bool table_output = table->instance >= 0 && recorder().scope_depth == 0;
  if (recorder().strict && table_output) {
    for (const ColumnRecord& c : columns)
      if (c.type == zav::COLUMN_DOUBLE && cell_inside_block(c.cell, sizeof(double)))
        std::memcpy(const_cast<void*>(c.cell), &kForgottenCellBits, sizeof kForgottenCellBits);
  }
  return 0;
}

int32_t data_end_object(zav::HostObject* object, void*, int64_t, zav::ObjectItem*) {
  as_object(object)->ended = true;
  return 0;
}

int32_t data_add_fact(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  if (count < 2) return kRefused;
  std::string name = items[0].tag == zav::TAG_LABEL || items[0].tag == zav::TAG_NONE ? text_of(items[0]) : std::string();
  zav::ObjectItem value = items[1];
  if (value.type == zav::ITEM_LIST && value.address && value.value.small.count > 0)
    value = *static_cast<const zav::ObjectItem*>(value.address);
  data_of(as_object(object)).facts[name] = value;
  return 0;
}

int32_t data_get_fact(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  if (count < 2) return kRefused;
  auto& facts = data_of(as_object(object)).facts;
  auto it = facts.find(text_of(items[0]));
  if (it == facts.end()) return zav::STATUS_NOT_FOUND;
  zav::ObjectItem value = it->second;
  value.tag = zav::TAG_NONE;
  items[1] = value;
  return 0;
}

}  // namespace platform::output::internal
