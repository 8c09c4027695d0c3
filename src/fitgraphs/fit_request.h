// What the fit builders read of a request besides its fields: its model as
// the modelling library's record, and the data-object slots they fill (the
// diagnostics data object at 0, the fit data object at 1), whose filling
// decides whether an entry computes them.
#pragma once

#include <cstdint>

#include "graphrequest/graph_request.h"
#include "modelling/design/model_state.h"

// Data-object slots of the fit builders.
inline constexpr int32_t FIT_OBS_DATA_SLOT = 0;  // the diagnostics data object
inline constexpr int32_t FIT_GRID_DATA_SLOT = 1; // the fit data object

// True when the request holds a data object at the slot.
inline bool fit_data_attached(const GraphRequest* request, int32_t slot) {
  return request->data_objects && slot < request->data_object_capacity && request->data_objects[slot];
}

// The request keeps its model as an opaque address (set_fit_model); it is
// the modelling library's ModelState. Null when no model is set.
inline zav::ModelState* fit_model(const GraphRequest* request) {
  return reinterpret_cast<zav::ModelState*>(request->model);
}
