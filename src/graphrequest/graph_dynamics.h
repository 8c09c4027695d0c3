// The ways a graph adds a dynamic to its request, named once for every
// graph that builds one: a text handle, a literal text, a number, a text
// only when it is set, a dynamic whose value names the column of the same
// name, and a text under a numbered name ("_XVAR%d").
//
// Each takes the dynamic's name as a literal and appends the pair to the
// request's dynamics (add_graph_dynamic, add_graph_dynamic_number); the
// value is worked out by the caller before the name's text is made.
#pragma once

#include <cstdint>

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_request.h"
#include "host/host_services.h"

namespace zav {

inline void add_text_dynamic(GraphRequest* request, const char* name, zav::TextHandle value) {
  add_graph_dynamic(request, graph_literal(name), value);
}

// Nothing is sent for an unset text (0).
inline void add_text_dynamic_when_set(GraphRequest* request, const char* name, zav::TextHandle value) {
  if (value) add_text_dynamic(request, name, value);
}

inline void add_literal_dynamic(GraphRequest* request, const char* name, const char* value) {
  add_text_dynamic(request, name, graph_literal(value));
}

inline void add_number_dynamic(GraphRequest* request, const char* name, double value) {
  add_graph_dynamic_number(request, graph_literal(name), value);
}

// A dynamic whose value names the column of the same name.
inline void add_column_dynamic(GraphRequest* request, const char* column) {
  add_literal_dynamic(request, column, column);
}

// A text under the name name_format gives for the number k ("_XVAR%d").
inline void add_numbered_text_dynamic(GraphRequest* request, const char* name_format, int32_t k,
                                      zav::TextHandle value) {
  add_graph_dynamic(request, host_text_format(name_format, -1, k), value);
}

}  // namespace zav
