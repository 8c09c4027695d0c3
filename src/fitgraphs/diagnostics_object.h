// The diagnostics data object "PhantomObs": one row per observation used by
// the fit, whose columns are bound to the cells the observation pass
// rewrites before each row (the observation buffer of design, response and
// continuous values; the request's ObsStatistics; the FitPlotInfo level
// texts and group number; the ObsLabelInfo observation number, ID values,
// outlier class and labels). The two per-observation helpers fill the
// ObsLabelInfo cells.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct GraphRequest;

// Creates the object on the request's output object and declares its
// columns; none without obs_labels, a model or its spec, or when the host
// made no object.
zav::HostObject* define_obs_diagnostics_object(GraphRequest* request);

// Copies the current observation's ID values into id_values, each in a slot
// of its length rounded up to 8 bytes (a variable the host gives no
// descriptor for is passed over and takes no slot).
void copy_obs_id_values(GraphRequest* request);

// Classifies the current observation by its studentized residual and
// leverage against the cutoffs and fills the outlier class, its label and,
// with labelled outliers, the two label cells.
void classify_obs_outlier(GraphRequest* request);

// Bytes of an ID slot: the value length rounded up to a multiple of 8.
inline int32_t id_slot_width(int32_t length) { return (length + 7) / 8 * 8; }

}  // namespace zav
