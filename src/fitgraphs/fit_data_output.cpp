// Output and columns of the fit builders' data objects (see fit_data_output.h).
#include "fitgraphs/fit_data_output.h"

#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "module_messages.h"

namespace zav {

namespace {

// Every column helper below ends its item list with this template name, so a column added without
// it would be the only one not to share the generic value format.
constexpr const char* kValueTemplate = "GenericValue";

// The four column helpers differ only in the items they build; count must equal the length of the
// array passed, 5 or 6 here.
void send_column(HostObject* object, ObjectItem* items, int32_t count) {
  zav::send_message(object, nullptr, zav::MSG_ADD_COLUMN, count, items);
}

}  // namespace

HostObject* create_fit_data_object(GraphRequest* request, const char* name) {
  // The order matters because the result is read back by position: items[2] is the TAG_RESULT
  // item, so an item inserted before it means changing the index in the return as well.
  ObjectItem items[7] = {
      zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
      zav::item_string(zav::TAG_CLASS_NAME, "data", 4),
      zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
      zav::item_pointer(zav::TAG_RESULT_B, zav::ITEM_OBJECT, nullptr),
      zav::item_int(zav::TAG_POSITION, -1),
      zav::item_text(zav::TAG_NAME, graph_literal(name)),
      zav::item_text(zav::TAG_LABEL, zav::text_from_message(msg::FIT_DATA_LABEL)),
  };
  zav::send_message(request->output_object, nullptr, zav::MSG_CREATE_OBJECT, 7, items);
  // The result item starts as null, so null comes back when the host stored no object there;
  // define_fit_grid_object's callers rely on that to stop before opening an output.
  return static_cast<HostObject*>(items[2].value.ptr);
}

FitDataOutput open_fit_data_output(GraphRequest* request, HostObject* object, const char* template_name) {
  FitDataOutput out;
  out.object = object;
  // The scope is opened before the output and stays open while rows are sent, until
  // close_fit_data_output ends it.
  ObjectItem scope = zav::item_string(zav::TAG_SCOPE_NAME, "DS", 2);
  zav::send_message(request->output_object, nullptr, zav::MSG_SCOPE, 1, &scope);
  // The template path joins the request's productproc and template_name with a dot, so
  // "Phantom.Fit" gives "<productproc>.Phantom.Fit". The host returns the output in items[0] and
  // writes the reference through the address of out.reference.
  ObjectItem items[4] = {
      zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, nullptr),
      zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, object),
      zav::item_text(zav::TAG_TEMPLATE,
                     host_text_format("%k.%k", -1, request->productproc, graph_literal(template_name))),
      zav::item_pointer(zav::TAG_REFERENCE, zav::ITEM_HANDLE_POINTER, &out.reference),
  };
  zav::send_message(request->output_object, nullptr, zav::MSG_OPEN_OUTPUT, 4, items);
  out.output = static_cast<HostObject*>(items[0].value.ptr);
  return out;
}

// Call this once the last row is sent. The steps undo the opening in reverse, and the attach comes
// last; with slot 1 filled, fit_data_attached is true and emit_fit_plot does not compute the grid
// again.
void close_fit_data_output(GraphRequest* request, const FitDataOutput& output, int32_t slot) {
  zav::send_message(output.object, nullptr, zav::MSG_END_OBJECT, 0, nullptr);
  ObjectItem close = zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, output.output);
  zav::send_message(request->output_object, nullptr, zav::MSG_CLOSE_OUTPUT, 1, &close);
  // Sent without items, the scope message ends the scope that the same message opened with the
  // name "DS".
  zav::send_message(request->output_object, nullptr, zav::MSG_SCOPE, 0, nullptr);
  request->methods->attach_graph_data(request, static_cast<HostObject*>(output.reference), slot);
}

// The column keeps the address, not a value: the grid walk rewrites the cell and then sends
// MSG_ADD_ROW, so the cell must stay valid until the last row is sent.
void add_fit_double_column(HostObject* object, const char* name, TextHandle label, double* cell) {
  ObjectItem items[5] = {
      zav::item_int(zav::TAG_COLUMN_TYPE, zav::COLUMN_DOUBLE),
      zav::item_text(zav::TAG_NAME, graph_literal(name)),
      zav::item_text(zav::TAG_LABEL, label),
      zav::item_pointer(zav::TAG_DATA, zav::ITEM_POINTER, cell),
      zav::item_text(zav::TAG_TEMPLATE, graph_literal(kValueTemplate)),
  };
  send_column(object, items, 5);
}

// The length goes along as its own item because the bare char pointer does not tell how wide the
// cell is.
void add_fit_text_column(HostObject* object, const char* name, TextHandle label, char* cell, int32_t length) {
  ObjectItem items[6] = {
      zav::item_int(zav::TAG_COLUMN_TYPE, zav::COLUMN_CHARACTER),
      zav::item_text(zav::TAG_NAME, graph_literal(name)),
      zav::item_text(zav::TAG_LABEL, label),
      zav::item_pointer(zav::TAG_DATA, zav::ITEM_POINTER, cell),
      zav::item_int(zav::TAG_LENGTH, length),
      zav::item_text(zav::TAG_TEMPLATE, graph_literal(kValueTemplate)),
  };
  send_column(object, items, 6);
}

void add_fit_int_column(HostObject* object, const char* name, TextHandle label, int32_t* cell) {
  ObjectItem items[5] = {
      zav::item_int(zav::TAG_COLUMN_TYPE, zav::COLUMN_INT),
      zav::item_text(zav::TAG_NAME, graph_literal(name)),
      zav::item_text(zav::TAG_LABEL, label),
      zav::item_pointer(zav::TAG_DATA, zav::ITEM_POINTER, cell),
      zav::item_text(zav::TAG_TEMPLATE, graph_literal(kValueTemplate)),
  };
  send_column(object, items, 5);
}

// No TAG_COLUMN_TYPE item is sent, since the type comes from the source variable. The name is
// already a text handle, so it skips graph_literal, and the const_cast only fits the source to the
// item's pointer.
void add_fit_source_column(HostObject* object, const zav::VariableInfo* source, TextHandle name, TextHandle label,
                           double* cell) {
  ObjectItem items[5] = {
      zav::item_pointer(zav::TAG_SOURCE_VARIABLE, zav::ITEM_VARIABLE, const_cast<zav::VariableInfo*>(source)),
      zav::item_text(zav::TAG_NAME, name),
      zav::item_text(zav::TAG_LABEL, label),
      zav::item_text(zav::TAG_TEMPLATE, graph_literal(kValueTemplate)),
      zav::item_pointer(zav::TAG_DATA, zav::ITEM_POINTER, cell),
  };
  send_column(object, items, 5);
}

}  // namespace zav
