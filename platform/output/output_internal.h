// What the files of the output system share: the recorder of the running
// step and of the steps before, and the functions each file gives the
// others (the step's recording, the items of a message, the handlers of the
// object classes, which output_manager.cpp installs). Nothing outside
// platform/output/output_*.cpp and step_recording.cpp includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host_api.h"
#include "output/listing.h"
#include "output/object_store.h"
#include "output/output_objects.h"
#include "output/output_system.h"

namespace platform::output::internal {

// A status the host answers when it refuses a message (bad items, wrong
// object, a message out of order).
constexpr int32_t kRefused = static_cast<int32_t>(0x80008010u);

// The output system's state: the recordings of the steps, the running
// step's objects and what they hold, the title lines and open groups, and
// where outputs go (the listing, the sink).
struct Recorder {
  std::map<int32_t, StepRecording> steps;
  RecordStore<Object> objects;  // the running step's objects
  // Objects done with, their records to go (see free_done_objects): since
  // a group last opened with every group closed, and before that, up to a
  // group opened so in BY group `done_by`.
  std::vector<Object*> done;
  std::vector<Object*> done_before;
  ByGroup done_by;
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
  // taken again by new objects. The names of the step's data objects, kept
  // once each: objects let go are referred to by them, and the slots of
  // data object records serve objects of one name.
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

inline Recorder& recorder() {
  static Recorder r;
  return r;
}

// ---- the step's recording (step_recording.cpp)

// The recording of the running step (between steps, of the current step
// number).
StepRecording& recording();
// Records a violation of the output protocol in the running step.
void violation(const std::string& what);
// The number the next output of the running step gets.
int64_t next_output_number(const StepRecording& rec);
// The recorded output of that number, a table or a data object (still in
// `outputs`: it is open).
OutputEntry& open_output(int64_t number);
// Writes the outputs that are complete, in order, up to the first table
// output still open (all of them at the end of the step), to the listing
// and the sink; then, unless recordings are kept, drops the written tables,
// notes and graphs (a graph is drawn as it is recorded, before it is
// written), and keeps the written data objects for the graphs of their
// output group still to come (see release_group_outputs).
void write_outputs(bool step_end);
// An ERROR logged in a BY group: the group's analysis failed, and the
// listing shows its BY line where the group's outputs would stand (at
// once when every output before is written, else when they are).
void note_failed_group(const platform::LogEntry& entry);
// Unless recordings are kept: lets go of the written data objects output
// since output number `first` in BY group `by` (in the output group now
// closing, opened in that BY group), which no graph draws from once their
// group is closed. Objects of a later BY group output while the group was
// still open (a module may keep an analysis group open into the next BY
// group) stay for that BY group's graphs.
void release_group_outputs(int64_t first, const ByGroup& by);
// The step hook's ends: the running step's recording started afresh, and
// at the step's end its outputs written and its objects let go.
void start_step_recording(const platform::StepRequest& request);
void finish_step_recording(const platform::StepRequest& request, platform::StepResult& result);

// ---- the items of a message (output_items.cpp)

// The first item of that tag, or null; its index, or -1.
const zav::ObjectItem* find_tag(int64_t count, const zav::ObjectItem* items, int16_t tag);
int64_t tag_index(int64_t count, const zav::ObjectItem* items, int16_t tag);
// An item's text (ITEM_TEXT or ITEM_STRING; empty for any other type).
std::string text_of(const zav::ObjectItem& item);
// The text, or the integer or truth, of the first item of that tag.
std::string tag_text(int64_t count, const zav::ObjectItem* items, int16_t tag);
int32_t tag_int(int64_t count, const zav::ObjectItem* items, int16_t tag, int32_t fallback);
// An item's value with its type.
AttributeValue value_of(const zav::ObjectItem& item);
// The attribute name and value pairs among the items.
std::vector<Attribute> attribute_pairs(int64_t count, const zav::ObjectItem* items);
// Hands the object's handle back in a result item (when there is one).
void set_result(zav::ObjectItem* item, Object* object);

// ---- the root and the manager (output_manager.cpp)

// The title lines in effect, line 1 first.
std::vector<std::string> title_lines();

// ---- data (table) objects (output_tables.cpp)

// A table's dynamics by name, as its instances hold them.
Shared<Dynamics> dynamics_by_name(const DefinedTable& def);
// The definition of a data object: its index is within the step's
// definitions (objects do not outlive their step).
// An object let go answers with a definition of its name alone, whatever a
// message out of order writes into it dropped at the next.
DefinedTable& definition_of(Object* object);
// The data object a handle is, or null.
Object* data_object(void* p);
int32_t data_add_column(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);
int32_t data_add_column_unguarded(zav::HostObject* object, void* data, int64_t count, zav::ObjectItem* items,
                                  const platform::BoundMethod*);
int32_t data_set_dynamic(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);
int32_t data_end_columns(zav::HostObject* object, void*, int64_t, zav::ObjectItem*);
int32_t data_set_column_format(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);
int32_t data_add_row_unguarded(zav::HostObject* object, void* data, int64_t count, zav::ObjectItem* items,
                               const platform::BoundMethod* method);
int32_t data_add_row(zav::HostObject* object, void*, int64_t, zav::ObjectItem*);
int32_t data_end_object(zav::HostObject* object, void*, int64_t, zav::ObjectItem*);
int32_t data_add_fact(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);
int32_t data_get_fact(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);

// ---- output groups and opened outputs (output_groups.cpp)

int32_t manager_open_group(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items);
int32_t manager_open_output(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items);
int32_t manager_close_output(zav::HostObject*, void*, int64_t count, zav::ObjectItem* items);

// ---- factoids (output_factoids.cpp)

// A factoid: collects facts and dynamics until MSG_END_OBJECT, which hands
// out a reference a graph attaches; the module then releases the factoid.
int32_t create_factoid(int64_t count, zav::ObjectItem* items);
int32_t factoid_add_fact(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);
int32_t factoid_set_dynamic(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);
int32_t factoid_end_object(zav::HostObject* object, void*, int64_t count, zav::ObjectItem* items);

}  // namespace platform::output::internal
