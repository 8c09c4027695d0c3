// The factoid inset: one host object of class "factoid" per request,
// collecting facts until attach_factoid ends it, attaches its reference and
// releases it.
#include "fitgraphs/factoid.h"

#include "graphrequest/graph_request.h"
#include "host/object_messages.h"

namespace zav {

namespace {

// Facts may be added without calling create_factoid first; the first one opens the factoid, and
// later ones join it until attach_factoid clears the pointer.
void ensure_factoid(GraphRequest* request) {
  if (!request->factoid_object) create_factoid(request);
}

// MSG_ADD_FACT with the label, the value and `extra` format items.
void add_fact(GraphRequest* request, TextHandle label, ObjectItem value, const ObjectItem* extra, int32_t extras) {
  // Four slots hold the label, the value and at most two extra items, which is what a width with
  // decimals needs. A caller with more extras must enlarge this array.
  ObjectItem items[4];
  int32_t n = 0;
  items[n++] = zav::item_text(zav::TAG_LABEL, label);
  // Callers build the value with tag 0 and leave the real tag to this line, so numbers and texts
  // share one path.
  value.tag = zav::TAG_ATTR_VALUE;
  items[n++] = value;
  for (int32_t k = 0; k < extras; ++k) items[n++] = extra[k];
  zav::send_message(request->factoid_object, nullptr, zav::MSG_ADD_FACT, n, items);
}

// The fact's dynamic: named by its label, holding the label.
int32_t announce_fact(GraphRequest* request, TextHandle label) {
  ObjectItem items[2] = {zav::item_text(zav::TAG_ATTR_NAME, label), zav::item_text(zav::TAG_ATTR_VALUE, label)};
  return zav::send_message(request->factoid_object, nullptr, zav::MSG_SET_DYNAMIC, 2, items);
}

}  // namespace

void create_factoid(GraphRequest* request) {
  // An index of 0 means not yet chosen. With two data objects counted at this moment the factoid
  // gets index 2, and it keeps that index for later factoids too, since attaching does not reset
  // it.
  if (request->factoid_index == 0) request->factoid_index = request->data_object_count;
  ObjectItem items[7] = {
      zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
      zav::item_string(zav::TAG_CLASS_NAME, "factoid", 7),
      zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
      zav::item_int(zav::TAG_POSITION, -1),
      zav::item_text(zav::TAG_NAME, graph_literal("Phantom.Factoid")),
      zav::item_text(zav::TAG_TEMPLATE, graph_literal("common.factoid")),
      zav::item_bool(zav::TAG_FACTOID_MODE, true),
  };
  zav::send_message(request->output_object, nullptr, zav::MSG_CREATE_OBJECT, 7, items);
  // The new object is read back from the third item, so this subscript must follow TAG_RESULT if
  // the list is reordered. The item starts as null.
  request->factoid_object = static_cast<HostObject*>(items[2].value.ptr);
}

int32_t add_factoid_number(GraphRequest* request, TextHandle label, double value, TextHandle format, int32_t width,
                           int32_t decimals) {
  ensure_factoid(request);
  ObjectItem extra[2];
  int32_t extras = 0;
  // A named format takes precedence over width and decimals. Those two go together or not at all:
  // width 8 with decimals 2 sends both, while width 8 with decimals 0 sends no format.
  if (format) {
    extra[extras++] = zav::item_text(zav::TAG_FORMAT_NAME, format);
  } else if (width != 0 && decimals != 0) {
    extra[extras++] = zav::item_int(zav::TAG_FORMAT_WIDTH, width);
    extra[extras++] = zav::item_int(zav::TAG_FORMAT_DECIMALS, decimals);
  }
  add_fact(request, label, zav::item_double(0, value), extra, extras);
  return announce_fact(request, label);
}

int32_t add_factoid_text(GraphRequest* request, TextHandle label, TextHandle text) {
  ensure_factoid(request);
  add_fact(request, label, zav::item_text(0, text), nullptr, 0);
  return announce_fact(request, label);
}

int32_t attach_factoid(GraphRequest* request) {
  // Nothing is open: there is no factoid to end, attach or release.
  if (!request->factoid_object) return 0;
  void* reference = nullptr;
  // The item carries the address of the local reference, which the end message fills in; the
  // attachment below therefore has to come after that message.
  ObjectItem end = zav::item_pointer(zav::TAG_REFERENCE, zav::ITEM_HANDLE_POINTER, &reference);
  zav::send_message(request->factoid_object, nullptr, zav::MSG_END_OBJECT, 1, &end);
  attach_graph_data(request, static_cast<HostObject*>(reference), request->factoid_index);
  const int32_t status = zav::release_object(request->factoid_object);
  // Clearing the pointer lets the next fact open a fresh factoid instead of writing to the
  // released one.
  request->factoid_object = nullptr;
  return status;
}

}  // namespace zav
