// Sending numbered messages to host objects, and the two built-in class
// entries (attribute read and release) that are called directly.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

// Finds the method for message_id in object_class (null: the object's own
// class) or the nearest superclass that has one, and returns its status for
// (object, method data, the method's kind, count, items); STATUS_NO_METHOD
// when no class of the chain answers. Checks no pointer.
std::int32_t send_message(HostObject* object, ObjectClass* object_class, std::int32_t message_id,
                          std::int64_t count, ObjectItem* items);

// A message found once for an object, to be sent to it many times in a row
// (the rows of graph data, a million in a pass): the method send_message
// would find, or none. Valid while the object's class keeps its methods,
// which the host sets up before a step and does not change in one.
struct FoundMessage {
  HostObject* object = nullptr;
  const MethodEntry* method = nullptr;  // null: no class of the chain answers
};
FoundMessage find_message(HostObject* object, std::int32_t message_id);
// Sends the message found, as send_message would: the method's status, or
// STATUS_NO_METHOD.
inline std::int32_t send_found(const FoundMessage& found, std::int64_t count, ObjectItem* items) {
  const MethodEntry* e = found.method;
  return e ? e->impl->function(found.object, e->data, e->impl->kind, count, items) : STATUS_NO_METHOD;
}

// Calls the object's ENTRY_GET_ATTRIBUTE with one item, whose tag names the
// attribute and whose type says how it comes back; returns the status.
std::int32_t read_object_attribute(HostObject* object, ObjectItem* item);

// Calls the object's ENTRY_RELEASE (kind 4, no items); returns the status.
std::int32_t release_object(HostObject* object);

// True when status is STATUS_NOT_FOUND once masked with STATUS_CODE_MASK.
bool is_status_not_found(std::int32_t status);

}  // namespace zav
