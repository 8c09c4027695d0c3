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

// Calls the object's ENTRY_GET_ATTRIBUTE with one item, whose tag names the
// attribute and whose type says how it comes back; returns the status.
std::int32_t read_object_attribute(HostObject* object, ObjectItem* item);

// Calls the object's ENTRY_RELEASE (kind 4, no items); returns the status.
std::int32_t release_object(HostObject* object);

// True when status is STATUS_NOT_FOUND once masked with STATUS_CODE_MASK.
bool is_status_not_found(std::int32_t status);

}  // namespace zav
