// The factoid inset of a graph request: a small table of labelled facts
// (numbers or texts) that the next emitted graph carries and its template
// shows as an inset. Each fact is also announced as a dynamic variable of
// the factoid, named by its label.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct GraphRequest;

// Creates the factoid "Phantom.Factoid" under the request's output object;
// fixes factoid_index at data_object_count when it is 0.
void create_factoid(GraphRequest* request);
// A numeric fact with a format by name (format not 0), else with width and
// decimals (both not 0), else with none. Returns the status of the dynamic.
int32_t add_factoid_number(GraphRequest* request, zav::TextHandle label, double value, zav::TextHandle format,
                           int32_t width, int32_t decimals);
// A text fact. Returns the status of the dynamic.
int32_t add_factoid_text(GraphRequest* request, zav::TextHandle label, zav::TextHandle text);
// Ends the factoid, attaches its reference at factoid_index, releases the
// factoid object and clears factoid_object; returns the release's status.
// Without an open factoid there is nothing to attach: returns 0.
int32_t attach_factoid(GraphRequest* request);

}  // namespace zav
