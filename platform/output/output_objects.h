// The records of the output system's objects: the root, the manager, data
// (table) objects, output groups, opened outputs, factoids and their
// references. The module holds the object's handle, through which it reads
// the record's class word (see object_store.h); a record goes once nothing
// names the object any more, and what the object holds besides it is kept
// beside the records (see output_objects.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "output/cell_rows.h"
#include "output/output_record.h"
#include "output/table_rows.h"
#include "zav/host_records.h"

namespace platform::output::internal {

enum class Kind : uint8_t { root, manager, data, group, opened, factoid, factoid_reference };

// What a data object, a factoid or a factoid reference holds besides its
// record (kept beside the records: groups and opened outputs, the many
// objects of a step, have none, nor has a data object until it is asked
// for: most hold nothing beside their definitions).
struct ObjectData {
  TableRows pending_rows;                        // rows added before any output
  CellRows pending_data;                         // the same inside a "DS" scope (graph data)
  std::map<std::string, zav::ObjectItem> facts;
  FactoidRecord factoid;   // factoids and their references
  bool shown = false;      // factoid references: a graph has shown it
};

// Every object the output system makes: the class word first, as the
// module's send_message reads it through the handle. What the object held
// goes with its release or its close; the record stays while a graph may
// still name the object (see free_done_objects), and a released handle is
// answered as one also after its record is gone (see as_object). A step makes one opened output per table and one group
// per analysis, so the record is kept to 24 bytes: each kind reads only
// its own members of the unions.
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
  bool done : 1;         // released or closed, its record to go (see done_with)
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

// The record of a handle a message came to (through its class word): the
// object's own, or for the handle of an object whose record is gone, a
// record of its kind answering as a released object of that kind does (a
// data object as one let go, by the name of the objects its slot serves).
// A pointer the output system did not make is taken for a record, as the
// class word led here.
Object* as_object(void* p);
// A new record of that kind and class, tracked (see Object); a data object
// by the number of its name among the step's names (see name_number).
Object* make_object(Kind kind, zav::ObjectClass* object_class, int32_t name = -1);
// The handle the module is given for an object.
void* handle_of(const Object* object);
// The number of a data object's name among the names of the step's data
// objects, each kept once.
int32_t name_number(const std::string& name);
// What a data object, factoid, factoid reference or the manager holds
// (a data object's made when it is first asked for).
ObjectData& data_of(const Object* object);
// The same when the object holds any, else null (a data object's is not
// made).
ObjectData* held_data(const Object* object);
// Unless recordings are kept: forgets what a data object held, once nothing
// reads it again (see output_objects.cpp).
void let_go(Object* object);
// What the host reports an object left unreleased at the step's end as.
std::string object_description(const Object& object);
// Hands the objects the module still owes a release or a close to the
// host's table of live objects, which reports them when the step ends.
void track_left_objects();
// The data object of an opened output.
Object* table_of(const Object* opened);
// The object records of the running step: the object a handle is, or null
// for a pointer the output system did not make in this step or the handle
// of an object whose record is gone.
Object* find_object(const void* handle);
// Unless recordings are kept: the module (or, for graph data, the host) is
// done with the object, released or closed; its record goes once the step
// has read a later BY group (see free_done_objects).
void done_with(Object* object);
// A group opens with every output group closed, in BY group `by`. When
// the step read another BY group the last time a group opened so, the
// records of the objects done with up to that time go (a data object's
// once its output is closed), their slots taken by new objects of their
// kind and name. The graphs of a BY group name its own objects only, but
// they may name them until the step reads the next: the module makes a BY
// group's graph data before it closes the group of the BY group before,
// and draws them in each of the groups it opens for its analyses.
void free_done_objects(const ByGroup& by);
// The reference by which graphs name an opened output.
std::string opened_reference(const Object& opened);
// Ends the records of the step's objects and what they held.
void clear_objects();

}  // namespace platform::output::internal
