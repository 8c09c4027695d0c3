// The host object system: class records laid out as the module's
// send_message walks them (buckets of MethodEntry chains by masked message
// id, superclass chain, two built-in entries), built from the platform's
// own method functions. Every registered method is reached through one
// dispatch function, which applies injected statuses before the method.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

// What the module's MethodImpl points at: the platform method and its data.
struct BoundMethod {
  zav::MethodImpl impl;  // first: the module calls impl.function
  MethodFn fn;
  UnguardedFn first;  // null for most methods
  void* data;
  std::int32_t message_id;  // -1 for a built-in entry
  const zav::ObjectClass* owner;
  std::int32_t* calls;      // the step's count of this message id (null for a built-in entry)
};
static_assert(offsetof(BoundMethod, impl) == 0);

namespace {

struct ClassRecord {
  zav::ObjectClass record{};
  std::string name;
  std::vector<zav::MethodEntry*> buckets;
  std::deque<zav::MethodEntry> entries;
};

struct Injection {
  std::int32_t message_id;
  std::int32_t nth;
  std::int32_t status;
};

struct ObjectState {
  std::deque<ClassRecord> classes;  // stable addresses
  std::deque<BoundMethod> bindings;
  std::vector<Injection> injections;
  // Per message id, the calls in the running step: one counter per id,
  // shared by every class's binding of it, so that a call counts without a
  // look-up.
  std::map<std::int32_t, std::int32_t> message_calls;
  std::map<zav::HostObject*, std::pair<std::string, std::int32_t>> live;
};

ObjectState& objects() {
  static ObjectState s;
  return s;
}

// Whether any status is injected: every message call asks, and tests alone
// inject.
constinit bool injecting = false;

// The method, or its unguarded first part when it has one.
std::int32_t answer(const BoundMethod* b, zav::HostObject* object, std::int64_t count, zav::ObjectItem* items) {
  if (b->first) return b->first(object, b->data, count, items, b);
  return call_method(b, object, count, items);
}

// The nth call of a message id while statuses are injected (tests).
[[gnu::noinline]] std::int32_t answer_injected(const BoundMethod* b, std::int32_t call, zav::HostObject* object,
                                               std::int64_t count, zav::ObjectItem* items) {
  for (const Injection& inj : objects().injections) {
    if (inj.message_id == b->message_id && inj.nth == call) return inj.status;
  }
  return answer(b, object, count, items);
}

// Every method and built-in entry: data is the BoundMethod. Like every
// service the module reaches, the method runs under a ServiceGuard;
// counting the call, an injected status and the method's unguarded first
// part need none. The usual call (counted, nothing injected) goes straight
// on to the method or its first part.
std::int32_t dispatch(zav::HostObject* object, void* data, std::int64_t, std::int64_t count,
                      zav::ObjectItem* items) {
  const BoundMethod* b = static_cast<const BoundMethod*>(data);
  if (b->calls) {
    const std::int32_t call = ++*b->calls;
    if (injecting) [[unlikely]]
      return answer_injected(b, call, object, count, items);
  }
  return answer(b, object, count, items);
}

const BoundMethod* bind(ObjectState& s, MethodFn fn, void* data, std::int32_t message_id,
                        const zav::ObjectClass* owner, std::int32_t kind, UnguardedFn first = nullptr) {
  std::int32_t* calls = message_id >= 0 ? &s.message_calls[message_id] : nullptr;
  s.bindings.push_back(BoundMethod{{&dispatch, nullptr, kind, 0}, fn, first, data, message_id, owner, calls});
  return &s.bindings.back();
}

ClassRecord* record_of(const zav::ObjectClass* c) {
  for (ClassRecord& r : objects().classes) {
    if (&r.record == c) return &r;
  }
  return nullptr;
}

std::int32_t missing_builtin(zav::HostObject* object, void*, std::int64_t, zav::ObjectItem*) {
  log_catalog_message(zav::CATALOG_HOST, HOST_MSG_NO_BUILTIN, class_name(object->object_class));
  return zav::STATUS_NO_METHOD;
}

}  // namespace

std::int32_t call_method(const BoundMethod* method, zav::HostObject* object, std::int64_t count,
                         zav::ObjectItem* items) {
  return guarded([&] { return method->fn(object, method->data, count, items); });
}

zav::ObjectClass* define_class(const std::string& name, zav::ObjectClass* superclass, std::int32_t bucket_count) {
  ObjectState& s = objects();
  if (bucket_count <= 0 || (bucket_count & (bucket_count - 1)) != 0) bucket_count = 16;
  ClassRecord& r = s.classes.emplace_back();
  r.name = name;
  r.buckets.assign(static_cast<std::size_t>(bucket_count), nullptr);
  r.record.superclass = superclass;
  r.record.buckets = r.buckets.data();
  r.record.bucket_mask = bucket_count - 1;
  if (superclass) {
    r.record.get_attribute_impl = superclass->get_attribute_impl;
    r.record.get_attribute_data = superclass->get_attribute_data;
    r.record.release_impl = superclass->release_impl;
    r.record.release_data = superclass->release_data;
  } else {
    const BoundMethod* a = bind(s, &missing_builtin, nullptr, -1, &r.record, 2);
    const BoundMethod* rel = bind(s, &missing_builtin, nullptr, -1, &r.record, 4);
    r.record.get_attribute_impl = &a->impl;
    r.record.get_attribute_data = const_cast<BoundMethod*>(a);
    r.record.release_impl = &rel->impl;
    r.record.release_data = const_cast<BoundMethod*>(rel);
  }
  return &r.record;
}

const char* class_name(const zav::ObjectClass* object_class) {
  const ClassRecord* r = record_of(object_class);
  return r ? r->name.c_str() : "(unknown class)";
}

void add_method(zav::ObjectClass* object_class, std::int32_t message_id, MethodFn fn, void* data,
                UnguardedFn first) {
  ObjectState& s = objects();
  ClassRecord* r = record_of(object_class);
  if (!r) return;
  const BoundMethod* b = bind(s, fn, data, message_id, object_class, 0, first);
  const std::size_t bucket = static_cast<std::uint32_t>(message_id) & static_cast<std::uint32_t>(r->record.bucket_mask);
  for (zav::MethodEntry* e = r->buckets[bucket]; e; e = e->next) {
    if (e->message_id == message_id) {  // replace
      e->impl = &b->impl;
      e->data = const_cast<BoundMethod*>(b);
      return;
    }
  }
  zav::MethodEntry& e = r->entries.emplace_back();
  e.message_id = message_id;
  e.impl = &b->impl;
  e.data = const_cast<BoundMethod*>(b);
  e.next = r->buckets[bucket];
  r->buckets[bucket] = &e;
}

void set_attribute_entry(zav::ObjectClass* object_class, MethodFn fn, void* data) {
  const BoundMethod* b = bind(objects(), fn, data, -1, object_class, 2);
  object_class->get_attribute_impl = &b->impl;
  object_class->get_attribute_data = const_cast<BoundMethod*>(b);
}

void set_release_entry(zav::ObjectClass* object_class, MethodFn fn, void* data) {
  const BoundMethod* b = bind(objects(), fn, data, -1, object_class, 4);
  object_class->release_impl = &b->impl;
  object_class->release_data = const_cast<BoundMethod*>(b);
}

void inject_message_status(std::int32_t message_id, std::int32_t nth, std::int32_t status) {
  objects().injections.push_back({message_id, nth, status});
  injecting = true;
}

void reset_message_calls() {
  for (auto& [message_id, calls] : objects().message_calls) calls = 0;
}

void clear_injections() {
  objects().injections.clear();
  injecting = false;
  reset_message_calls();
}

void track_object(zav::HostObject* object, const std::string& what) {
  objects().live[object] = {what, current_step_number()};
}

void untrack_object(zav::HostObject* object) { objects().live.erase(object); }

std::vector<std::string> reclaim_step_objects(std::int32_t step_number) {
  std::vector<std::string> left;
  auto& live = objects().live;
  for (auto it = live.begin(); it != live.end();) {
    if (it->second.second == step_number) {
      left.push_back(it->second.first);
      it = live.erase(it);
    } else {
      ++it;
    }
  }
  return left;
}

}  // namespace platform
