// Data (table) objects: their columns, each bound to the module's cell
// (checked against the live blocks in strict steps), their dynamics and
// column formats, their rows (each read through the bound cells at
// MSG_ADD_ROW, into the open output or the rows pending before one; graph
// data rows straight into their compact store, outside the service guard),
// and their facts. A data object's definition is kept in the step's
// recording, and taken again by a new object once one is let go.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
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

// ---- columns described again

// Every BY group describes the columns of its graph data objects again, with
// the items the objects of the same name had in the group before. An object
// whose columns come with the same items, column by column, as those of the
// last object of its name that was described one by one takes that one's
// column records as they are, shared, once its columns end; until then each
// column only has its items compared. At the first column that differs the
// records matched so far are copied and the rest are read one by one.
// A record is made from its items alone: their tags, types and values, the
// texts of text handles (the host keeps every text for the life of the
// process, so that a handle always stands for the same characters) and the
// type and length of a source variable. Items that hold more than their
// value (characters behind an address) are not compared: an object with
// such a column is read one by one every time, as is every object of a
// strict or checked step (each of its cells is checked as it is bound).
}  // namespace platform::output::internal

namespace platform::output {

struct DescribedColumns {
  std::vector<zav::ObjectItem> items;  // as ColumnsFollowed::items
  std::vector<size_t> ends;
  // For each column, where among its items the one that names a source
  // variable is (kNoSource: none; kSources: more than one). Its other items
  // are the ones kept when their bytes are those kept (an item as the
  // module's builders make it), which is compared first; the source
  // variable's item is compared in its compared form.
  static constexpr int16_t kNoSource = -1, kSources = -2;
  std::vector<int16_t> source_at;
  Shared<Columns> columns;
};

}  // namespace platform::output

namespace platform::output::internal {

namespace {

std::unordered_map<std::string, std::shared_ptr<const DescribedColumns>>& described_by_name() {
  static std::unordered_map<std::string, std::shared_ptr<const DescribedColumns>> described;
  return described;
}

bool columns_compared() { return !recorder().strict && !recorder().checker; }

// An item in the form it is compared in: zero but for the tag, the type and
// what of the value its type holds (a source variable: its address, and its
// type and length in the address word); false for an item that holds more.
bool comparable_item(const zav::ObjectItem& item, zav::ObjectItem& into) {
  std::memset(&into, 0, sizeof into);
  into.tag = item.tag;
  into.type = item.type;
  if (item.tag == zav::TAG_DATA) {
    into.value.ptr = item.value.ptr;
    return true;
  }
  if (item.tag == zav::TAG_SOURCE_VARIABLE) {
    const auto* variable = static_cast<const zav::VariableInfo*>(item.value.ptr);
    into.value.ptr = item.value.ptr;
    if (variable)
      into.address = reinterpret_cast<const void*>(static_cast<uintptr_t>(variable->type) << 32 |
                                                   static_cast<uint32_t>(variable->length));
    return true;
  }
  switch (item.type) {
    case zav::ITEM_INT:
    case zav::ITEM_LONG: into.value.i32 = item.value.i32; return true;
    case zav::ITEM_BOOL: into.value.small.truth = item.value.small.truth; return true;
    case zav::ITEM_CHAR: into.value.ch = item.value.ch; return true;
    case zav::ITEM_DOUBLE: into.value.d = item.value.d; return true;
    case zav::ITEM_TEXT: into.value.text = item.value.text; return true;
    default: return false;
  }
}

// Whether an item is the one kept in compared form. An item as the module's
// builders make it (zero but for its fields) mostly is that form already,
// and compares word by word; any other is put in that form first (always a
// source variable, whose type and length the form holds).
bool same_item(const zav::ObjectItem& item, const zav::ObjectItem& kept) {
  if (item.tag == kept.tag && item.type == kept.type && item.tag != zav::TAG_SOURCE_VARIABLE &&
      std::memcmp(&item.value, &kept.value, sizeof item.value) == 0 && item.address == kept.address)
    return true;
  zav::ObjectItem compared;
  return comparable_item(item, compared) && std::memcmp(&compared, &kept, sizeof compared) == 0;
}

// Whether the items of a column are those kept by their bytes, but for the
// item of its source variable (at `source`, see DescribedColumns), which is
// compared in its compared form. False says nothing: the items are then
// compared one by one.
bool same_bytes(const zav::ObjectItem* items, const zav::ObjectItem* kept, int64_t count, int16_t source) {
  if (source == DescribedColumns::kSources) return false;
  if (source == DescribedColumns::kNoSource)
    return std::memcmp(items, kept, static_cast<size_t>(count) * sizeof(zav::ObjectItem)) == 0;
  const size_t after = static_cast<size_t>(source) + 1;
  return std::memcmp(items, kept, static_cast<size_t>(source) * sizeof(zav::ObjectItem)) == 0 &&
         std::memcmp(items + after, kept + after, (static_cast<size_t>(count) - after) * sizeof(zav::ObjectItem)) == 0 &&
         same_item(items[source], kept[source]);
}

// Stops following: the records matched so far become the object's own, and
// their items the start of those described one by one.
void stop_following(DefinedTable& def) {
  ColumnsFollowed& f = def.followed;
  if (f.state != ColumnsFollowed::following) return;
  const DescribedColumns& model = *f.model;
  const size_t items = f.matched > 0 ? model.ends[f.matched - 1] : 0;
  def.columns.edit().assign(model.columns.begin(), model.columns.begin() + static_cast<std::ptrdiff_t>(f.matched));
  f.items.assign(model.items.begin(), model.items.begin() + static_cast<std::ptrdiff_t>(items));
  f.ends.assign(model.ends.begin(), model.ends.begin() + static_cast<std::ptrdiff_t>(f.matched));
  f.model.reset();
  f.state = ColumnsFollowed::one_by_one;
}

// True when the column's items are those of the next column of the
// description followed (nothing more to do); otherwise the column is to
// be read one by one.
bool column_followed(DefinedTable& def, int64_t count, const zav::ObjectItem* items) {
  ColumnsFollowed& f = def.followed;
  if (f.state == ColumnsFollowed::unknown) {
    f.state = ColumnsFollowed::one_by_one;
    if (columns_compared() && def.columns.empty()) {
      auto it = described_by_name().find(def.name);
      if (it != described_by_name().end()) {
        f.state = ColumnsFollowed::following;
        f.model = it->second;
      }
    }
  }
  if (f.state != ColumnsFollowed::following) return false;
  const DescribedColumns& model = *f.model;
  if (f.matched < model.ends.size()) {
    const size_t begin = f.matched > 0 ? model.ends[f.matched - 1] : 0;
    bool same = static_cast<int64_t>(model.ends[f.matched] - begin) == count;
    const zav::ObjectItem* kept = model.items.data() + begin;
    if (same && !same_bytes(items, kept, count, model.source_at[f.matched]))
      for (int64_t k = 0; same && k < count; ++k) same = same_item(items[k], kept[k]);
    if (same) {
      ++f.matched;
      return true;
    }
  }
  stop_following(def);
  return false;
}

// Keeps the items of a column read one by one.
void note_column_items(DefinedTable& def, int64_t count, const zav::ObjectItem* items) {
  ColumnsFollowed& f = def.followed;
  if (!f.comparable) return;
  for (int64_t k = 0; k < count && f.comparable; ++k)
    f.comparable = comparable_item(items[k], f.items.emplace_back());
  f.ends.push_back(f.items.size());
}

// At the end of the columns: the description followed to its end gives its
// records; columns read one by one become the description of the name.
void end_described_columns(DefinedTable& def) {
  ColumnsFollowed& f = def.followed;
  if (f.state == ColumnsFollowed::following && f.matched == f.model->ends.size()) {
    def.columns = f.model->columns;
  } else {
    stop_following(def);
    if (f.state == ColumnsFollowed::one_by_one && f.comparable && columns_compared()) {
      auto described = std::make_shared<DescribedColumns>();
      described->items = std::move(f.items);
      described->ends = std::move(f.ends);
      described->source_at.reserve(described->ends.size());
      size_t begin = 0;
      for (const size_t end : described->ends) {
        int16_t source = DescribedColumns::kNoSource;
        for (size_t k = begin; k < end; ++k)
          if (described->items[k].tag == zav::TAG_SOURCE_VARIABLE)
            source = source == DescribedColumns::kNoSource && k - begin <= INT16_MAX ? static_cast<int16_t>(k - begin)
                                                                                    : DescribedColumns::kSources;
        described->source_at.push_back(source);
        begin = end;
      }
      described->columns = def.columns;
      described_by_name()[def.name] = std::move(described);
    }
  }
  f = ColumnsFollowed();
}

}  // namespace

int32_t data_add_column(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* table = as_object(object);
  DefinedTable& def = definition_of(table);
  if (def.columns_ended) {
    violation("column added to " + def.name + " after the end of its columns");
    return kRefused;
  }
  if (column_followed(def, count, items)) return 0;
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
    def.followed.comparable = false;
    return kRefused;
  }
  if (!cell_inside_block(c.cell, cell_size(c)))
    violation("column " + c.name + " of " + def.name + " is bound to a cell outside its block");
  note_column_items(def, count, items);
  return 0;
}

// The columns of graph data, several for each analysis of each BY group:
// describing one moves texts, integers and pointers only (a double value of
// an attribute is copied, never computed with), so it runs outside the
// service guard.
// Its data is the recorder: a column that has its items compared only (see
// column_followed) asks for nothing else, and every other goes to
// data_add_column.
int32_t data_add_column_unguarded(zav::HostObject* object, void* data, int64_t count, zav::ObjectItem* items,
                                  const platform::BoundMethod*) {
  Recorder& r = *static_cast<Recorder*>(data);
  const Object* table = as_object(object);
  if (r.running != nullptr && table->kind == Kind::data && table->definition >= 0 &&
      static_cast<size_t>(table->definition) < r.running->definitions.size()) {
    DefinedTable& def = r.running->definitions[static_cast<size_t>(table->definition)];
    if (!def.columns_ended && column_followed(def, count, items)) return 0;
  }
  return data_add_column(object, data, count, items);
}

int32_t data_set_dynamic(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  DefinedTable& def = definition_of(as_object(object));
  stop_following(def);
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
  end_described_columns(def);
  def.columns_ended = true;
  return 0;
}

int32_t data_set_column_format(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  DefinedTable& def = definition_of(as_object(object));
  stop_following(def);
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
