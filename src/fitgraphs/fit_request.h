// The request's records as the observation diagnostics read them: the
// statistics record through the accessor, and the host's missing value.
#pragma once

#include "fitgraphs/fit_model.h"
#include "graphrequest/graph_request.h"
#include "host/module_entry.h"
#include "modelling/numeric/obs_statistics.h"

// The request's statistics record (made by the accessor on first use).
namespace zav {

inline zav::ObsStatistics* request_statistics(GraphRequest* request) {
  return reinterpret_cast<zav::ObsStatistics*>(get_obs_statistics(request));
}

inline double host_missing_value() { return host_root->constants->standard_missing_value; }

}  // namespace zav
