// The data-object slots of a request that the fit builders fill (the
// diagnostics data object at 0, the fit data object at 1); whether a slot
// is filled decides whether an entry computes its object.
#pragma once

#include <cstdint>

#include "graphrequest/graph_request.h"

// Data-object slots of the fit builders.
namespace zav {

inline constexpr int32_t FIT_OBS_DATA_SLOT = 0;  // the diagnostics data object
inline constexpr int32_t FIT_GRID_DATA_SLOT = 1; // the fit data object

// True when the request holds a data object at the slot.
inline bool fit_data_attached(const GraphRequest* request, int32_t slot) {
  return request->data_objects && slot < request->data_object_capacity && request->data_objects[slot];
}

}  // namespace zav
