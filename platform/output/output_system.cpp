// The output root, manager, data (table) objects, output groups and opened
// outputs of the stand-in host, and the per-step recording they fill.
#include "output/output_system.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include "data/session.h"
#include "host_api.h"
#include "output/data_objects.h"
#include "output/graph_capture.h"
#include "output/listing.h"
#include "output/object_store.h"
#include "output/reference_datasets.h"
#include "output/value_format.h"
#include "zav/column_kinds.h"
#include "zav/verify.h"

namespace platform::output {

namespace {

// A status the host answers when it refuses a message (bad items, wrong
// object, a message out of order).
constexpr int32_t kRefused = static_cast<int32_t>(0x80008010u);

enum class Kind : uint8_t { root, manager, data, group, opened, factoid, factoid_reference };

// What a data object, a factoid or a factoid reference holds besides its
// record (kept beside the records: groups and opened outputs, the many
// objects of a step, have none).
struct ObjectData {
  TableRows pending_rows;                        // rows added before any output
  CellRows pending_data;                         // the same inside a "DS" scope (graph data)
  std::map<std::string, zav::ObjectItem> facts;
  FactoidRecord factoid;   // factoids and their references
  bool shown = false;      // factoid references: a graph has shown it
};

// Every object the output system makes: the class word first, as the
// module's send_message reads it. The record stays for the whole step, so
// that a released handle is still answered as one; what the object held
// goes with its release or its close. A step makes one opened output per
// table and one group per analysis, so the record is kept to 24 bytes: each
// kind reads only its own members of the unions.
//
// The output system tracks its own objects (`tracked`: the module owes the
// object a release or a close) without the host's table of live objects;
// those still tracked when the step ends go to that table then, so that the
// host reports them like any other.
struct Object {
  zav::HostObject header;
  Kind kind;
  bool released;
  bool ended;           // data objects: MSG_END_OBJECT received
  bool graph_data : 1;  // data objects: output inside a "DS" scope
  bool tracked : 1;
  bool rows_unkept : 1;  // data objects: graph data rows counted only (see graph_rows_read)
  union {
    int32_t definition;       // data objects: index into the step's definitions
    int32_t opened_instance;  // opened outputs: the number of the output they opened
    int32_t group;            // groups: index into the step's group records, or -1
  };
  union {
    int32_t instance;  // data objects: the open output's number, or -1
    int32_t ordinal;   // opened outputs: n in their reference "<name>#<n>"
  };
  union {
    int32_t latest;  // data objects: the number of their latest output, or -1
    int32_t table;   // opened outputs: the number of their data object's record
  };
};
static_assert(std::is_standard_layout_v<Object> && offsetof(Object, header) == 0 && sizeof(Object) == 24);

struct Recorder {
  std::map<int32_t, StepRecording> steps;
  RecordStore<Object> objects;  // the running step's objects
  std::unordered_map<const Object*, std::unique_ptr<ObjectData>> object_data;
  std::map<int32_t, std::string> titles;          // title lines in effect
  // The open output groups, outermost first, with the number of the next
  // output and the BY group when each was opened.
  struct OpenGroup {
    Object* group;
    std::string label;
    int64_t opened_at;
    ByGroup by;
  };
  std::vector<OpenGroup> path;
  // The output numbers of the running step's `kept` data objects, in order.
  std::vector<int64_t> kept_numbers;
  // Unless recordings are kept: the definitions of data objects let go are
  // taken again by new objects, and the names those objects are referred to
  // by are kept once each.
  std::vector<int32_t> free_definitions;
  std::vector<std::string> gone_names;
  std::unordered_map<std::string, int32_t> gone_name_ids;
  // The title lines and the group path as the next table instance holds
  // them, made again after they change.
  MadeOnDemand<std::vector<std::string>> instance_titles;
  MadeOnDemand<std::vector<std::string>> instance_path;
  int32_t scope_depth = 0;
  std::map<std::string, int32_t> graph_data_outputs;  // per name, in the running step
  bool strict = false;
  bool graphics = true;
  // Whether anything reads the running step's graph data rows: a kept
  // recording, the sink (--json, the graphs page), graphs drawn to files,
  // or a strict step's checks. When nothing does, they are counted only.
  bool graph_rows_read = true;
  CellChecker checker = nullptr;
  std::ostream* listing = nullptr;
  OutputSink* sink = nullptr;
  bool keep = true;
  // Output numbers of the table outputs not yet closed, in increasing order
  // (outputs are numbered as they open; a step has few open at a time).
  std::vector<int64_t> open_outputs;
  ListingState listing_state;
  // BY groups whose analysis failed (an ERROR was logged in them), each
  // with the number of the output it came before: the listing shows their
  // BY line in output order, also where they have no output of their own.
  std::vector<std::pair<int64_t, ByGroup>> failed_groups;
  Object root{};
  zav::ObjectClass* root_class = nullptr;
  zav::ObjectClass* manager_class = nullptr;
  zav::ObjectClass* data_class = nullptr;
  zav::ObjectClass* group_class = nullptr;
  zav::ObjectClass* opened_class = nullptr;
  zav::ObjectClass* factoid_class = nullptr;
  int32_t factoids_ended = 0;  // in the running step: numbers the references
  // The recording of the running step, from its start to its end (the
  // entries of `steps` stay where they are while others are added): every
  // message of the step, a row of graph data among them, asks for it.
  StepRecording* running = nullptr;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

StepRecording& recording() {
  Recorder& r = recorder();
  return r.running != nullptr ? *r.running : r.steps[platform::current_step_number()];
}

void violation(const std::string& what) { recording().violations.push_back(what); }

// The number the next output of the running step gets.
int64_t next_output_number(const StepRecording& rec) {
  return rec.first_output + static_cast<int64_t>(rec.outputs.size());
}

// The recorded output of that number, a table or a data object (still in
// `outputs`: it is open).
OutputEntry& open_output(int64_t number) {
  StepRecording& rec = recording();
  ZAV_ASSERT(number >= rec.first_output && number < next_output_number(rec));
  return rec.outputs[static_cast<size_t>(number - rec.first_output)];
}

// Writes the outputs that are complete, in order, up to the first table
// output still open (all of them at the end of the step), to the listing
// and the sink; then, unless recordings are kept, drops the written tables,
// notes and graphs (a graph is drawn as it is recorded, before it is
// written), and keeps the written data objects for the graphs of their
// output group still to come (see release_group_outputs).
void write_outputs(bool step_end) {
  Recorder& r = recorder();
  StepRecording& rec = recording();
  // The BY lines of failed groups due before the next output to be written.
  auto list_failed_groups = [&r, &rec] {
    size_t listed = 0;
    for (; listed < r.failed_groups.size() && r.failed_groups[listed].first <= rec.written; ++listed)
      if (r.listing) render_by_line(r.failed_groups[listed].second, *r.listing, r.listing_state);
    r.failed_groups.erase(r.failed_groups.begin(), r.failed_groups.begin() + static_cast<std::ptrdiff_t>(listed));
  };
  while (rec.written < next_output_number(rec)) {
    if (!step_end && std::binary_search(r.open_outputs.begin(), r.open_outputs.end(), rec.written)) break;
    if (!r.failed_groups.empty()) list_failed_groups();
    const OutputEntry& entry = rec.outputs[static_cast<size_t>(rec.written - rec.first_output)];
    if (r.listing) render_output(entry, *r.listing, r.listing_state);
    if (r.sink) r.sink->output(entry);
    ++rec.written;
  }
  if (!r.failed_groups.empty() && rec.written == next_output_number(rec)) list_failed_groups();
  if (r.keep || rec.written == rec.first_output) return;
  const auto done = rec.outputs.begin() + (rec.written - rec.first_output);
  // Graph data are kept for the graphs that draw from them, when anything
  // reads them.
  if (r.graph_rows_read)
    for (auto it = rec.outputs.begin(); it != done; ++it)
      if (const auto* data = std::get_if<DataObjectRecord>(&*it)) {
        // The graphs of a BY group draw from its own data objects only:
        // those of the groups before go once the next group's first is
        // written.
        if (!rec.kept.empty() && std::get<DataObjectRecord>(rec.kept.back()).by != data->by) {
          rec.kept.clear();
          r.kept_numbers.clear();
        }
        r.kept_numbers.push_back(rec.first_output + (it - rec.outputs.begin()));
        rec.kept.push_back(std::move(*it));
      }
  rec.outputs.erase(rec.outputs.begin(), done);
  rec.first_output = rec.written;
}

// An ERROR logged in a BY group: the group's analysis failed, and the
// listing shows its BY line where the group's outputs would stand (at
// once when every output before is written, else when they are).
void note_failed_group(const platform::LogEntry& entry) {
  if (entry.severity != platform::Severity::Error || entry.by.empty() || platform::current_step_number() == 0) return;
  Recorder& r = recorder();
  StepRecording& rec = recording();
  if (!r.failed_groups.empty() && r.failed_groups.back().second == entry.by) return;
  if (r.failed_groups.empty() && rec.written == next_output_number(rec)) {
    if (r.listing) render_by_line(entry.by, *r.listing, r.listing_state);
    return;
  }
  r.failed_groups.emplace_back(next_output_number(rec), entry.by);
}

// Unless recordings are kept: lets go of the written data objects output
// since output number `first` in BY group `by` (in the output group now
// closing, opened in that BY group), which no graph draws from once their
// group is closed. Objects of a later BY group output while the group was
// still open (a module may keep an analysis group open into the next BY
// group) stay for that BY group's graphs.
void release_group_outputs(int64_t first, const ByGroup& by) {
  Recorder& r = recorder();
  if (r.keep) return;
  StepRecording& rec = recording();
  const std::size_t from = static_cast<std::size_t>(
      std::lower_bound(r.kept_numbers.begin(), r.kept_numbers.end(), first) - r.kept_numbers.begin());
  std::size_t kept = from;
  for (std::size_t k = from; k < rec.kept.size(); ++k) {
    if (std::get<DataObjectRecord>(rec.kept[k]).by == by) continue;
    if (kept != k) {
      rec.kept[kept] = std::move(rec.kept[k]);
      r.kept_numbers[kept] = r.kept_numbers[k];
    }
    ++kept;
  }
  rec.kept.erase(rec.kept.begin() + static_cast<std::ptrdiff_t>(kept), rec.kept.end());
  r.kept_numbers.resize(kept);
  if (rec.kept.empty()) {
    std::vector<OutputEntry>().swap(rec.kept);
    std::vector<int64_t>().swap(r.kept_numbers);
  }
}

Object* as_object(void* p) { return static_cast<Object*>(p); }

Object* make_object(Kind kind, zav::ObjectClass* object_class) {
  Object* object = recorder().objects.make();
  object->header.object_class = object_class;
  object->kind = kind;
  object->definition = -1;
  object->instance = -1;
  object->latest = -1;
  if (kind != Kind::group && kind != Kind::opened) recorder().object_data[object] = std::make_unique<ObjectData>();
  // Tracked once it is whole: an object whose data could not be made (the
  // memory ran out) never reaches the module, which owes it nothing, and
  // the step's end must not describe it.
  object->tracked = true;
  return object;
}

// What a data object, factoid, factoid reference or the manager holds.
ObjectData& data_of(const Object* object) {
  auto it = recorder().object_data.find(object);
  if (it != recorder().object_data.end()) return *it->second;
  // A data object let go (see let_go): it holds nothing any more, and what
  // a message out of order leaves here is dropped at the next one.
  static ObjectData nothing;
  nothing = ObjectData();
  return nothing;
}

// Unless recordings are kept: forgets what a data object held, once nothing
// reads it again (released, or a graph data object whose output closed).
// Its record and the name it is referred to by stay.
// Its definition is taken again by the next new data object; the object
// keeps the number of its name among the names of objects let go, as
// -2 - number in place of its definition's index.
void let_go(Object* object) {
  Recorder& r = recorder();
  if (r.keep || object->definition < 0) return;
  DefinedTable& def = recording().definitions[static_cast<size_t>(object->definition)];
  auto [name, fresh] = r.gone_name_ids.try_emplace(def.name, static_cast<int32_t>(r.gone_names.size()));
  if (fresh) r.gone_names.push_back(def.name);
  r.free_definitions.push_back(object->definition);
  def = DefinedTable();
  object->definition = -2 - name->second;
  r.object_data.erase(object);
}

// What the host reports an object left unreleased at the step's end as.
std::string object_description(const Object& object);

// Hands the objects the module still owes a release or a close to the
// host's table of live objects, which reports them when the step ends.
void track_left_objects() {
  recorder().objects.for_each([](Object& o) {
    if (o.tracked) platform::track_object(&o.header, object_description(o));
  });
}

// The data object of an opened output.
Object* table_of(const Object* opened) { return recorder().objects.at(static_cast<size_t>(opened->table)); }

// The object records of the running step: the object a handle is, or null
// for a pointer the output system did not make in this step.
Object* find_object(const void* handle) { return handle ? recorder().objects.find(handle) : nullptr; }

// The reference by which graphs name an opened output.
std::string opened_reference(const Object& opened);

// Ends the records of the step's objects and what they held.
void clear_objects() {
  recorder().objects.clear();
  recorder().object_data.clear();
}

// ---- items

const zav::ObjectItem* find_tag(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  for (int64_t k = 0; k < count; ++k)
    if (items[k].tag == tag) return &items[k];
  return nullptr;
}

int64_t tag_index(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  for (int64_t k = 0; k < count; ++k)
    if (items[k].tag == tag) return k;
  return -1;
}

std::string text_of(const zav::ObjectItem& item) {
  std::string text;
  assign_item_text(text, item);
  return text;
}

std::string tag_text(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  const zav::ObjectItem* item = find_tag(count, items, tag);
  return item ? text_of(*item) : std::string();
}

int32_t tag_int(int64_t count, const zav::ObjectItem* items, int16_t tag, int32_t fallback) {
  const zav::ObjectItem* item = find_tag(count, items, tag);
  if (!item) return fallback;
  return item->type == zav::ITEM_BOOL ? item->value.small.truth : item->value.i32;
}

AttributeValue value_of(const zav::ObjectItem& item) {
  AttributeValue v;
  v.item_type = item.type;
  switch (item.type) {
    case zav::ITEM_DOUBLE: v.number = item.value.d; break;
    case zav::ITEM_BOOL: v.integer = item.value.small.truth; break;
    case zav::ITEM_TEXT:
    case zav::ITEM_STRING: v.text = text_of(item); break;
    case zav::ITEM_CHAR: v.integer = item.value.ch; break;
    default: v.integer = item.value.i32; break;
  }
  return v;
}

std::vector<Attribute> attribute_pairs(int64_t count, const zav::ObjectItem* items) {
  std::vector<Attribute> pairs;
  for (int64_t k = 0; k + 1 < count; ++k)
    if (items[k].tag == zav::TAG_ATTR_NAME && items[k + 1].tag == zav::TAG_ATTR_VALUE)
      pairs.push_back({text_of(items[k]), value_of(items[k + 1])});
  return pairs;
}

void set_result(zav::ObjectItem* item, Object* object) {
  if (item) item->value.ptr = object ? &object->header : nullptr;
}

std::vector<std::string> title_lines() {
  std::vector<std::string> lines;
  for (const auto& [line, text] : recorder().titles) {
    if (line < 1) continue;
    if (lines.size() < static_cast<size_t>(line)) lines.resize(static_cast<size_t>(line));
    lines[static_cast<size_t>(line) - 1] = text;
  }
  return lines;
}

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
  Object* o = as_object(p);
  return o && o->kind == Kind::data ? o : nullptr;
}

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

// ---- root

int32_t root_create(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  if (tag_text(count, items, zav::TAG_CLASS_NAME) != "manager") return kRefused;
  Object* manager = make_object(Kind::manager, recorder().manager_class);
  set_result(const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_RESULT)), manager);
  return 0;
}

// ---- manager

// A factoid: collects facts and dynamics until MSG_END_OBJECT, which hands
// out a reference a graph attaches; the module then releases the factoid.
int32_t create_factoid(int64_t count, zav::ObjectItem* items) {
  FactoidRecord record;
  record.name = tag_text(count, items, zav::TAG_NAME);
  record.template_name = tag_text(count, items, zav::TAG_TEMPLATE);
  Object* factoid = make_object(Kind::factoid, recorder().factoid_class);
  data_of(factoid).factoid = std::move(record);
  set_result(const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_RESULT)), factoid);
  return 0;
}

int32_t manager_create(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  const std::string class_name = tag_text(count, items, zav::TAG_CLASS_NAME);
  if (class_name == "factoid") return create_factoid(count, items);
  if (class_name != "data") return kRefused;
  DefinedTable def;
  def.class_name = class_name;
  def.name = tag_text(count, items, zav::TAG_NAME);
  def.label = tag_text(count, items, zav::TAG_LABEL);
  const int64_t name_at = tag_index(count, items, zav::TAG_NAME), label_at = tag_index(count, items, zav::TAG_LABEL);
  def.label_before_name = label_at >= 0 && name_at >= 0 && label_at < name_at;
  Object* object = make_object(Kind::data, recorder().data_class);
  // Whole, and tracked, once its definition is recorded: memory may run out
  // before, and the step's end must not describe it without one.
  object->tracked = false;
  if (auto& free = recorder().free_definitions; !free.empty()) {
    object->definition = free.back();
    free.pop_back();
    recording().definitions[static_cast<size_t>(object->definition)] = std::move(def);
  } else {
    recording().definitions.push_back(std::move(def));
    object->definition = static_cast<int32_t>(recording().definitions.size() - 1);
  }
  object->tracked = true;
  set_result(const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_RESULT)), object);
  return 0;
}

int32_t manager_open_group(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  std::string label = tag_text(count, items, zav::TAG_LABEL);
  if (label.empty()) label = tag_text(count, items, zav::TAG_NAME);
  Object* group = make_object(Kind::group, recorder().group_class);
  recorder().path.push_back({group, label, next_output_number(recording()), data::current_by_group()});
  recorder().instance_path.forget();
  if (recorder().keep) {
    recording().groups.push_back({tag_text(count, items, zav::TAG_NAME), tag_text(count, items, zav::TAG_LABEL),
                                  next_output_number(recording()), -1});
    group->group = static_cast<int32_t>(recording().groups.size() - 1);
  }
  set_result(const_cast<zav::ObjectItem*>(find_tag(count, items, zav::TAG_RESULT)), group);
  return 0;
}

int32_t manager_set_title(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  TitleEvent event;
  auto& titles = recorder().titles;
  if (const zav::ObjectItem* clear = find_tag(count, items, zav::TAG_CLEAR_LINE)) {
    event.clear = true;
    event.line = clear->value.i32;
    titles.erase(titles.lower_bound(event.line), titles.end());
  } else {
    event.line = tag_int(count, items, zav::TAG_LINE, 0);
    event.text = tag_text(count, items, zav::TAG_TEXT);
    event.main_title = tag_int(count, items, zav::TAG_MAIN_TITLE, 0) != 0;
    event.subtitle = tag_int(count, items, zav::TAG_SUBTITLE, 0) != 0;
    event.update_mode = tag_int(count, items, zav::TAG_UPDATE_MODE, 0);
    event.heading_style = tag_int(count, items, zav::TAG_HEADING_STYLE, 0);
    if (event.line < 1) return kRefused;
    titles[event.line] = event.text;
  }
  recorder().instance_titles.forget();
  if (recorder().keep) recording().titles.push_back(event);
  return 0;
}

int32_t manager_end_titles(zav::HostObject*, void*, int64_t, zav::ObjectItem*) { return 0; }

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
  ObjectData& held = data_of(table);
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
    if (slot->type == zav::ITEM_HANDLE_POINTER && slot->value.ptr) *static_cast<void**>(slot->value.ptr) = &opened->header;
  return 0;
}

int32_t manager_close_output(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  Object* opened = count > 0 ? as_object(items[0].value.ptr) : nullptr;
  if (!opened || opened->kind != Kind::opened || opened->released) {
    violation("MSG_CLOSE_OUTPUT of an object that is no open output");
    return kRefused;
  }
  Object* table = table_of(opened);
  if (table->instance == opened->opened_instance) table->instance = -1;
  opened->released = true;
  opened->tracked = false;
  auto& open = recorder().open_outputs;
  if (const auto it = std::lower_bound(open.begin(), open.end(), opened->opened_instance);
      it != open.end() && *it == opened->opened_instance)
    open.erase(it);
  // A graph data object whose output is closed belongs to the host from
  // then on: the module sends it no release.
  if (table->graph_data && !table->released) {
    table->tracked = false;
    let_go(table);
  }
  write_outputs(false);
  return 0;
}

int32_t manager_add_note(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  record_output(NoteRecord{tag_text(count, items, zav::TAG_NAME), tag_text(count, items, zav::TAG_TEXT), current_path(), {},
                           recorder().instance_titles.get(title_lines)});
  return 0;
}

int32_t manager_scope(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  if (count > 0 && find_tag(count, items, zav::TAG_SCOPE_NAME)) {
    ++recorder().scope_depth;
  } else if (recorder().scope_depth > 0) {
    --recorder().scope_depth;
  }
  return 0;
}

int32_t manager_attribute(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items) {
  if (count < 1 || items[0].tag != zav::TAG_GRAPHICS_ENABLED) return kRefused;
  items[0].value.small.truth = recorder().graphics ? 1 : 0;
  return 0;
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

// ---- factoids

Object* live_factoid(zav::HostObject* object, const char* message) {
  Object* o = as_object(object);
  if (o && o->kind == Kind::factoid && !o->released && !o->ended) return o;
  violation(std::string(message) + " to a factoid that is released or ended");
  return nullptr;
}

// The value as the fact's format shows it: a format by name, width and
// decimals, or BEST12. for numbers; texts as they are.
std::string fact_text(const FactRecord& fact) {
  if (fact.value.item_type == zav::ITEM_TEXT || fact.value.item_type == zav::ITEM_STRING) return fact.value.text;
  const double v = fact.value.item_type == zav::ITEM_DOUBLE ? fact.value.number : static_cast<double>(fact.value.integer);
  NumberFormat format{NumberFormat::Kind::best, 12, 0};
  if (!fact.format_name.empty()) {
    if (std::optional<NumberFormat> named = NumberFormat::parse(fact.format_name)) format = *named;
  } else if (fact.format_width > 0) {
    format = {NumberFormat::Kind::fixed, fact.format_width, std::max(fact.format_decimals, 0)};
  }
  platform::FpTrapsMasked masked;
  return format_number(v, format);
}

int32_t factoid_add_fact(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* factoid = live_factoid(object, "MSG_ADD_FACT");
  const zav::ObjectItem* value = find_tag(count, items, zav::TAG_ATTR_VALUE);
  if (!factoid || !value) return kRefused;
  FactRecord fact;
  fact.label = tag_text(count, items, zav::TAG_LABEL);
  fact.value = value_of(*value);
  fact.format_name = tag_text(count, items, zav::TAG_FORMAT_NAME);
  fact.format_width = tag_int(count, items, zav::TAG_FORMAT_WIDTH, 0);
  fact.format_decimals = tag_int(count, items, zav::TAG_FORMAT_DECIMALS, 0);
  fact.text = fact_text(fact);
  data_of(factoid).factoid.facts.push_back(std::move(fact));
  return 0;
}

int32_t factoid_set_dynamic(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* factoid = live_factoid(object, "MSG_SET_DYNAMIC");
  const zav::ObjectItem* value = find_tag(count, items, zav::TAG_ATTR_VALUE);
  const std::string name = tag_text(count, items, zav::TAG_ATTR_NAME);
  if (!factoid || !value || name.empty()) return kRefused;
  data_of(factoid).factoid.dynamics.push_back({name, value_of(*value)});
  return 0;
}

// Ends the factoid and returns its reference: a host object the host owns
// (never released by the module), which the next graph to attach it shows.
int32_t factoid_end_object(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items) {
  Object* factoid = live_factoid(object, "MSG_END_OBJECT");
  if (!factoid) return kRefused;
  factoid->ended = true;
  const zav::ObjectItem* slot = find_tag(count, items, zav::TAG_REFERENCE);
  if (!slot || slot->type != zav::ITEM_HANDLE_POINTER || !slot->value.ptr) return 0;
  Object* reference = make_object(Kind::factoid_reference, recorder().opened_class);
  reference->tracked = false;
  data_of(reference).factoid = data_of(factoid).factoid;
  data_of(reference).factoid.reference =
      data_of(reference).factoid.name + "#" + std::to_string(++recorder().factoids_ended);
  *static_cast<void**>(slot->value.ptr) = &reference->header;
  return 0;
}

// ---- release

int32_t release_entry(zav::HostObject* object, void*, int64_t, zav::ObjectItem*) {
  Object* o = as_object(object);
  if (o->kind == Kind::root) return 0;
  if (o->released) {
    violation("host object released twice");
    return kRefused;
  }
  o->released = true;
  o->tracked = false;
  if (o->kind == Kind::group) {
    auto& path = recorder().path;
    const auto open = std::find_if(path.begin(), path.end(), [o](const auto& p) { return p.group == o; });
    if (open != path.end()) {
      const int64_t opened_at = open->opened_at;
      const ByGroup by = std::move(open->by);
      path.erase(open);
      // Outputs of the group not yet written (a table still open) stay.
      release_group_outputs(opened_at, by);
    }
    recorder().instance_path.forget();
    if (o->group >= 0)
      recording().groups[static_cast<size_t>(o->group)].closed_at =
          next_output_number(recording());
  }
  if (o->kind == Kind::data) definition_of(o).released = true;
  // Nothing reads a released table's columns, rows or facts again (graphs
  // name it by its name): only its state stays, to answer a second release.
  if (o->kind == Kind::data) let_go(o);
  return 0;
}

void get_output_root(zav::HostObject** slot, int32_t) { *slot = &recorder().root.header; }

void define_classes() {
  Recorder& r = recorder();
  // Graph data objects are let go as their output groups close, and the
  // next group's take the same memory again: the allocator keeps up to
  // 64 MiB free at the top of its heap for them instead of handing it back
  // to the system after each group (each return flushes every core's page
  // tables, and each new page is then faulted in again). Blocks up to
  // 32 MiB come from that heap too, not from maps of their own.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  r.root_class = platform::define_class("qrx.root");
  platform::add_method(r.root_class, zav::MSG_CREATE_OBJECT, &root_create, nullptr);
  platform::set_release_entry(r.root_class, &release_entry, nullptr);
  r.root.header.object_class = r.root_class;
  r.root.kind = Kind::root;

  r.manager_class = platform::define_class("qrx.manager");
  platform::add_method(r.manager_class, zav::MSG_CREATE_OBJECT, &manager_create, nullptr);
  platform::add_method(r.manager_class, zav::MSG_OPEN_GROUP, &manager_open_group, nullptr);
  platform::add_method(r.manager_class, zav::MSG_SET_TITLE, &manager_set_title, nullptr);
  platform::add_method(r.manager_class, zav::MSG_END_TITLES, &manager_end_titles, nullptr);
  platform::add_method(r.manager_class, zav::MSG_OPEN_OUTPUT, &manager_open_output, nullptr);
  platform::add_method(r.manager_class, zav::MSG_CLOSE_OUTPUT, &manager_close_output, nullptr);
  platform::add_method(r.manager_class, zav::MSG_ADD_NOTE, &manager_add_note, nullptr);
  platform::add_method(r.manager_class, zav::MSG_SCOPE, &manager_scope, nullptr);
  platform::set_attribute_entry(r.manager_class, &manager_attribute, nullptr);
  platform::set_release_entry(r.manager_class, &release_entry, nullptr);

  r.data_class = platform::define_class("qrx.data");
  platform::add_method(r.data_class, zav::MSG_ADD_COLUMN, &data_add_column, nullptr, &data_add_column_unguarded);
  platform::add_method(r.data_class, zav::MSG_SET_DYNAMIC, &data_set_dynamic, nullptr);
  platform::add_method(r.data_class, zav::MSG_END_COLUMNS, &data_end_columns, nullptr);
  platform::add_method(r.data_class, zav::MSG_SET_COLUMN_FORMAT, &data_set_column_format, nullptr);
  platform::add_method(r.data_class, zav::MSG_ADD_ROW, &data_add_row, &r, &data_add_row_unguarded);
  platform::add_method(r.data_class, zav::MSG_END_OBJECT, &data_end_object, nullptr);
  platform::add_method(r.data_class, zav::MSG_ADD_FACT, &data_add_fact, nullptr);
  platform::add_method(r.data_class, zav::MSG_GET_FACT, &data_get_fact, nullptr);
  platform::set_release_entry(r.data_class, &release_entry, nullptr);

  r.group_class = platform::define_class("qrx.group");
  platform::set_release_entry(r.group_class, &release_entry, nullptr);
  r.opened_class = platform::define_class("qrx.output");
  platform::set_release_entry(r.opened_class, &release_entry, nullptr);

  r.factoid_class = platform::define_class("qrx.factoid");
  platform::add_method(r.factoid_class, zav::MSG_ADD_FACT, &factoid_add_fact, nullptr);
  platform::add_method(r.factoid_class, zav::MSG_SET_DYNAMIC, &factoid_set_dynamic, nullptr);
  platform::add_method(r.factoid_class, zav::MSG_END_OBJECT, &factoid_end_object, nullptr);
  platform::set_release_entry(r.factoid_class, &release_entry, nullptr);

  platform::add_log_listener(&note_failed_group);

  install_graph_capture(r.manager_class);
  install_reference_datasets(r.manager_class);

  platform::install<platform::service::host_get_output_root>(&get_output_root);

  platform::add_step_hook({"output",
                           [](const platform::StepRequest& request) {
                             Recorder& rec = recorder();
                             rec.running = &rec.steps[platform::current_step_number()];
                             *rec.running = StepRecording{};
                             // Each step's listing starts with its titles, also when
                             // they read as the step before's did.
                             rec.listing_state.last_titles.clear();
                             rec.listing_state.last_by.clear();
                             rec.titles.clear();
                             rec.path.clear();
                             rec.instance_titles.forget();
                             rec.instance_path.forget();
                             rec.scope_depth = 0;
                             rec.open_outputs.clear();
                             rec.failed_groups.clear();
                             rec.kept_numbers.clear();
                             rec.free_definitions.clear();
                             rec.gone_names.clear();
                             rec.gone_name_ids.clear();
                             rec.graph_data_outputs.clear();
                             rec.factoids_ended = 0;
                             rec.strict = request.strict;
                             rec.graphics = request.graphics;
                             rec.graph_rows_read = rec.keep || rec.sink || rec.strict || rec.checker ||
                                                   (request.graphics && !request.out_dir.empty());
                           },
                           [](const platform::StepRequest&, platform::StepResult&) {
                             Recorder& rec = recorder();
                             // Objects left unreleased are handed to the host, which
                             // reports them; their records go with the step, also
                             // when writing the outputs ran out of memory. Unless
                             // recordings are kept, nothing reads the step's data
                             // objects once it has ended.
                             auto let_go = [&rec] {
                               rec.open_outputs.clear();
                               track_left_objects();
                               clear_objects();
                               if (!rec.keep) {
                                 std::vector<OutputEntry>().swap(recording().kept);
                                 std::vector<int64_t>().swap(rec.kept_numbers);
                               }
                               rec.path.clear();
                               rec.instance_path.forget();
                               rec.running = nullptr;
                             };
                             try {
                               write_outputs(true);
                               if (rec.listing) rec.listing->flush();
                             } catch (...) {
                               let_go();
                               throw;
                             }
                             let_go();
                           }});
}

const platform::ServiceRegistrar registrar(&define_classes);

}  // namespace

const StepRecording& step_recording(int32_t step_number) { return recorder().steps[step_number]; }

std::vector<const TableInstance*> step_tables(int32_t step_number, const std::string& name) {
  std::vector<const TableInstance*> tables;
  for (const OutputEntry& e : step_recording(step_number).outputs)
    if (const auto* t = std::get_if<TableInstance>(&e))
      if (t->name == name) tables.push_back(t);
  return tables;
}

void clear_recordings() {
  recorder().steps.clear();
  recorder().running = nullptr;
}

void set_cell_checker(CellChecker checker) { recorder().checker = checker; }

void set_listing_stream(std::ostream* out) { recorder().listing = out; }

void set_output_sink(OutputSink* sink) { recorder().sink = sink; }

void set_keep_recordings(bool keep) { recorder().keep = keep; }

zav::ObjectClass* output_root_class() { return recorder().root_class; }
zav::ObjectClass* output_manager_class() { return recorder().manager_class; }
zav::ObjectClass* data_object_class() { return recorder().data_class; }

void record_output(OutputEntry entry) {
  std::visit([](auto& e) { e.by = data::current_by_group(); }, entry);
  recording().outputs.push_back(std::move(entry));
  write_outputs(false);
}

// Written at once when write_outputs would write it now and drop it after:
// nothing before it unwritten, no failed group's BY line due, no sink and no
// kept recording.
bool listed_at_once() {
  const Recorder& r = recorder();
  const StepRecording& rec = recording();
  return !r.keep && !r.sink && r.failed_groups.empty() && rec.written == next_output_number(rec);
}

void record_listed_output(const OutputEntry& entry) {
  if (!listed_at_once()) {
    record_output(entry);
    return;
  }
  // The BY group is not set: nothing reads it.
  Recorder& r = recorder();
  StepRecording& rec = recording();
  if (r.listing) render_output(entry, *r.listing, r.listing_state);
  ++rec.written;
  rec.first_output = rec.written;
}

std::vector<std::string> current_path() {
  std::vector<std::string> labels;
  for (const auto& open : recorder().path) labels.push_back(open.label);
  return labels;
}

int64_t opened_outputs() {
  const Recorder& r = recorder();
  return r.running != nullptr ? next_output_number(*r.running) : 0;
}

void record_violation(const std::string& what) { violation(what); }

bool graphs_read() { return recorder().graph_rows_read; }

std::string output_reference(const void* handle) {
  if (!handle) return std::string();
  const Object* object = find_object(handle);
  if (!object) return "unknown object";
  if (object->kind == Kind::opened) return opened_reference(*object);
  if (object->kind == Kind::data) return definition_of(const_cast<Object*>(object)).name;
  if (object->kind == Kind::factoid_reference) return data_of(object).factoid.reference;
  return "unknown object";
}

namespace {

void append_cell_rows(std::vector<std::vector<Cell>>& out, const CellRows& rows) {
  for (const auto& row : rows) {
    std::vector<Cell> cells;
    for (const Cell& c : row) cells.push_back(c);
    out.push_back(std::move(cells));
  }
}

std::string opened_reference(const Object& opened) {
  return definition_of(table_of(&opened)).name + "#" + std::to_string(opened.ordinal);
}

std::string object_description(const Object& object) {
  Object* o = const_cast<Object*>(&object);
  switch (object.kind) {
    case Kind::manager: return "output manager";
    case Kind::data: return definition_of(o).class_name + " object " + definition_of(o).name;
    case Kind::factoid: return "factoid " + data_of(o).factoid.name;
    case Kind::factoid_reference: return "factoid reference";
    case Kind::opened: return "opened output of " + definition_of(table_of(o)).name;
    case Kind::group:
      for (const auto& open : recorder().path)
        if (open.group == o) return "output group " + open.label;
      return "output group";
    case Kind::root: break;
  }
  return "output root";
}

}  // namespace

std::optional<ReferencedRows> referenced_rows(const void* handle) {
  Object* object = find_object(handle);
  if (!object || (object->kind != Kind::opened && object->kind != Kind::data)) return std::nullopt;
  // Rows that were only counted cannot be read back: no data set is made.
  if ((object->kind == Kind::opened ? table_of(object) : object)->rows_unkept) {
    violation("a data set over graph data whose rows were not kept (nothing else in the step reads them)");
    return std::nullopt;
  }
  // An opened output stays the output it opened after it is closed; a data
  // object names its latest output.
  const int32_t instance = object->kind == Kind::opened ? object->opened_instance : object->latest;
  if (instance >= 0) {
    // The output of that number: still recorded, or (a data object)
    // among the outputs already written and kept.
    const StepRecording& rec = recording();
    const OutputEntry* entry = nullptr;
    if (instance >= rec.first_output && instance < next_output_number(rec))
      entry = &rec.outputs[static_cast<size_t>(instance - rec.first_output)];
    if (const auto* table = entry ? std::get_if<TableInstance>(entry) : nullptr)
      return ReferencedRows{table->name, &table->columns.get(), table->rows.copy_rows()};
    const DataObjectRecord* data = entry ? std::get_if<DataObjectRecord>(entry) : nullptr;
    if (!data && object->kind == Kind::data && object->graph_data)
      for (auto it = rec.kept.rbegin(); it != rec.kept.rend() && !data; ++it)
        if (const auto* d = std::get_if<DataObjectRecord>(&*it); d && d->name == definition_of(object).name)
          data = d;
    if (!data) return std::nullopt;
    ReferencedRows rows{data->name, &data->columns.get(), {}};
    append_cell_rows(rows.rows, data->rows);
    return rows;
  }
  if (object->kind != Kind::data) return std::nullopt;
  const DefinedTable& def = definition_of(object);
  ReferencedRows rows{def.name, &def.columns.get(), data_of(object).pending_rows.copy_rows()};
  append_cell_rows(rows.rows, data_of(object).pending_data);
  return rows;
}

std::optional<FactoidRecord> take_factoid(const void* handle) {
  Object* object = find_object(handle);
  if (!object || object->kind != Kind::factoid_reference || data_of(object).shown) return std::nullopt;
  data_of(object).shown = true;
  return data_of(object).factoid;
}

std::string item_text_of(const zav::ObjectItem& item) { return text_of(item); }

void assign_item_text(std::string& into, const zav::ObjectItem& item) {
  if (item.type == zav::ITEM_STRING && item.address) {
    into.assign(static_cast<const char*>(item.address), static_cast<size_t>(std::max<int16_t>(item.value.small.count, 0)));
  } else if (item.type == zav::ITEM_TEXT) {
    const std::string* text = platform::text_of(item.value.text);
    if (text) into = *text; else into.clear();
  } else {
    into.clear();
  }
}

AttributeValue item_value_of(const zav::ObjectItem& item) { return value_of(item); }

}  // namespace platform::output
