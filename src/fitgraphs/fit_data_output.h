// Output of a fit builder's data object: the "DS" scope on the request's
// output object, the output opened under "<product path>.<template>" with
// the reference by which graphs name the object, and the closing steps that
// end the object, close its output and scope and attach the reference to
// the request at a data-object slot.
#pragma once

#include <cstdint>

#include "graphrequest/graph_request.h"

namespace zav {

struct FitDataOutput {
  zav::HostObject* object = nullptr;  // the data object
  zav::HostObject* output = nullptr;  // the output handle the host returned
  void* reference = nullptr;          // the reference graphs attach
};

// A new data object of class "data" named `name` (a NUL-terminated
// literal) on the request's output object, labelled with the fit data
// label; null when the host refuses.
zav::HostObject* create_fit_data_object(GraphRequest* request, const char* name);

// Opens the scope and the output of the defined object; the host's statuses
// are not looked at.
FitDataOutput open_fit_data_output(GraphRequest* request, zav::HostObject* object, const char* template_name);
// Ends the object, closes its output and the scope, and attaches the
// reference at `slot`.
void close_fit_data_output(GraphRequest* request, const FitDataOutput& output, int32_t slot);

// The columns of a fit data object: a double bound to `cell`, a fixed-length
// text cell, an int32, and a column that takes its type from its source
// variable; each ends with the generic value template.
void add_fit_double_column(zav::HostObject* object, const char* name, zav::TextHandle label, double* cell);
void add_fit_text_column(zav::HostObject* object, const char* name, zav::TextHandle label, char* cell,
                         int32_t length);
void add_fit_int_column(zav::HostObject* object, const char* name, zav::TextHandle label, int32_t* cell);
void add_fit_source_column(zav::HostObject* object, const zav::VariableInfo* source, zav::TextHandle name,
                           zav::TextHandle label, double* cell);

}  // namespace zav
