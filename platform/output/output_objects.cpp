// The records of the running step's objects and what they hold: records
// are made in the recorder's store, which hands out their handles, and go
// once nothing names their objects any more (see done_with); what a data
// object, factoid or factoid reference holds is kept beside them and let go
// as soon as nothing reads it again. A handle is looked up among the step's
// records, and the objects the module still owes a release or a close are
// handed to the host's table of live objects at the step's end.
#include "output/output_objects.h"

#include <memory>

#include "host_api.h"
#include "output/output_internal.h"

namespace platform::output::internal {

namespace {

RecordStore<Object>::Sort sort_of_kind(Kind kind, int32_t name) {
  return {static_cast<uint8_t>(kind), kind == Kind::data ? name : -1};
}

// The record answering for the handle of an object whose record is gone:
// released, and for a data object let go (see let_go), by the name its
// slot serves. Made afresh for each message, whatever the last one wrote.
Object* gone_object(const Object& slot) {
  static Object gone;
  gone = Object{};
  gone.header = slot.header;  // the class word the module read
  gone.kind = slot.kind;
  gone.released = true;
  gone.ended = true;
  gone.instance = -1;
  gone.latest = -1;
  if (slot.kind == Kind::data) {
    const int32_t name = recorder().objects.sort_of(&slot).name;
    gone.definition = -2 - (name >= 0 ? name : name_number(std::string()));
  }
  return &gone;
}

}  // namespace

Object* as_object(void* p) {
  Recorder& r = recorder();
  const auto found = r.objects.look_up(p);
  if (found.current) return found.record;
  if (found.record) return gone_object(*found.record);
  return static_cast<Object*>(p);
}

Object* make_object(Kind kind, zav::ObjectClass* object_class, int32_t name) {
  Object* object = recorder().objects.make(sort_of_kind(kind, name));
  object->header.object_class = object_class;
  object->kind = kind;
  object->definition = -1;
  object->instance = -1;
  object->latest = -1;
  // A data object's is made when it is first asked for (see data_of): the
  // graph data objects of most steps never hold anything beside their
  // records.
  if (kind != Kind::group && kind != Kind::opened && kind != Kind::data)
    recorder().object_data[object] = std::make_unique<ObjectData>();
  // Tracked once it is whole: an object whose data could not be made (the
  // memory ran out) never reaches the module, which owes it nothing, and
  // the step's end must not describe it.
  object->tracked = true;
  return object;
}

void* handle_of(const Object* object) {
  if (object == &recorder().root) return const_cast<zav::HostObject*>(&object->header);
  return recorder().objects.handle(object);
}

int32_t name_number(const std::string& name) {
  Recorder& r = recorder();
  auto [it, fresh] = r.gone_name_ids.try_emplace(name, static_cast<int32_t>(r.gone_names.size()));
  if (fresh) r.gone_names.push_back(name);
  return it->second;
}

// What a data object, factoid, factoid reference or the manager holds.
ObjectData& data_of(const Object* object) {
  Recorder& r = recorder();
  auto it = r.object_data.find(object);
  if (it != r.object_data.end()) return *it->second;
  // A data object of the step, not let go: what it holds is made now.
  if (object->kind == Kind::data && object->definition >= 0 && r.objects.in_use(object))
    return *r.object_data.emplace(object, std::make_unique<ObjectData>()).first->second;
  // A data object let go (see let_go): it holds nothing any more, and what
  // a message out of order leaves here is dropped at the next one.
  static ObjectData nothing;
  nothing = ObjectData();
  return nothing;
}

ObjectData* held_data(const Object* object) {
  auto it = recorder().object_data.find(object);
  return it != recorder().object_data.end() ? it->second.get() : nullptr;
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
  // The number of its name is its record's (see make_object).
  const int32_t sorted_name = r.objects.sort_of(object).name;
  const int32_t name = sorted_name >= 0 ? sorted_name : name_number(def.name);
  r.free_definitions.push_back(object->definition);
  def = DefinedTable();
  object->definition = -2 - name;
  r.object_data.erase(object);
}

// What the host reports an object left unreleased at the step's end as.
std::string object_description(const Object& object);

// Hands the objects the module still owes a release or a close to the
// host's table of live objects, which reports them when the step ends.
void track_left_objects() {
  recorder().objects.for_each([](Object& o) {
    if (o.tracked) platform::track_object(static_cast<zav::HostObject*>(handle_of(&o)), object_description(o));
  });
}

// The data object of an opened output.
Object* table_of(const Object* opened) { return recorder().objects.at(static_cast<size_t>(opened->table)); }

// The object records of the running step: the object a handle is, or null
// for a pointer the output system did not make in this step.
Object* find_object(const void* handle) { return handle ? recorder().objects.find(handle) : nullptr; }

// The reference by which graphs name an opened output.
std::string opened_reference(const Object& opened);

void done_with(Object* object) {
  Recorder& r = recorder();
  if (r.keep || object->done || object == &r.root) return;
  r.done.push_back(object);
  object->done = true;
}

void free_done_objects(const ByGroup& by) {
  Recorder& r = recorder();
  if (by == r.done_by) {
    r.done_before.insert(r.done_before.end(), r.done.begin(), r.done.end());
    r.done.clear();
    return;
  }
  r.done_by = by;
  // Nothing from here on needs memory but the joining of the objects done
  // with since (if that fails, they wait for the next time).
  size_t kept = 0;
  for (Object* o : r.done_before) {
    // A data object released while its output is open goes once it closes.
    if (o->kind == Kind::data && o->instance >= 0) {
      r.done_before[kept++] = o;
      continue;
    }
    r.object_data.erase(o);
    r.objects.let_go(o);
  }
  r.objects.advance();
  r.done_before.resize(kept);
  r.done_before.insert(r.done_before.end(), r.done.begin(), r.done.end());
  r.done.clear();
}

// Ends the records of the step's objects and what they held.
void clear_objects() {
  recorder().done.clear();
  recorder().done_before.clear();
  recorder().done_by.clear();
  recorder().objects.clear();
  recorder().object_data.clear();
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

}  // namespace platform::output::internal
