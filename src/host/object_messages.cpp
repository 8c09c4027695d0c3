// send_message: the bucket lookup along the superclass chain; the built-in
// attribute and release entries.
#include "host/object_messages.h"

#include "zav/verify.h"

namespace zav {

namespace {

// The method of message_id in the class or the nearest superclass that has
// one, or null.
const MethodEntry* method_of(const ObjectClass* object_class, std::int32_t message_id) {
  for (const ObjectClass* c = object_class; c; c = c->superclass) {
    // The bucket is worked out afresh for each class because the mask belongs to the class: id 45
    // falls in bucket 13 under mask 15 but in bucket 5 under mask 7. Ids that share a bucket are
    // told apart by the walk along next.
    const auto bucket = static_cast<std::int32_t>(static_cast<std::uint32_t>(message_id) &
                                                  static_cast<std::uint32_t>(c->bucket_mask));
    for (const MethodEntry* e = c->buckets[bucket]; e; e = e->next)
      if (e->message_id == message_id) return e;
  }
  return nullptr;
}

}  // namespace

std::int32_t send_message(HostObject* object, ObjectClass* object_class, std::int32_t message_id,
                          std::int64_t count, ObjectItem* items) {
  ZAV_ASSERT((object || object_class) && count >= 0 && (count == 0 || items));
  // An explicit class replaces only the start of the search; the method found still receives
  // object, which may then be null.
  const MethodEntry* e = method_of(object_class ? object_class : object->object_class, message_id);
  return e ? e->impl->function(object, e->data, e->impl->kind, count, items) : STATUS_NO_METHOD;
}

FoundMessage find_message(HostObject* object, std::int32_t message_id) {
  return {object, object ? method_of(object->object_class, message_id) : nullptr};
}

// Goes straight to the entry stored in the object's own class, with no bucket lookup and no walk
// up the superclasses, so that class must have the entry itself.
std::int32_t read_object_attribute(HostObject* object, ObjectItem* item) {
  const ObjectClass* c = object->object_class;
  return c->get_attribute_impl->function(object, c->get_attribute_data, KIND_GET_ATTRIBUTE, 1, item);
}

std::int32_t release_object(HostObject* object) {
  const ObjectClass* c = object->object_class;
  return c->release_impl->function(object, c->release_data, KIND_RELEASE, 0, nullptr);
}

// Only the masked bits are compared, so statuses that differ elsewhere still count as not found.
bool is_status_not_found(std::int32_t status) {
  return (static_cast<std::uint32_t>(status) & STATUS_CODE_MASK) == static_cast<std::uint32_t>(STATUS_NOT_FOUND);
}

}  // namespace zav
