// How the fit graph builders reach the modelling records a GraphRequest
// keeps by address: the request declares them as incomplete types of its
// own, the builders read them as the modelling library's records.
#pragma once

#include "graphrequest/graph_request.h"
#include "host/module_entry.h"
#include "modelling/design/model_state.h"
#include "modelling/numeric/obs_statistics.h"

inline zav::ModelState* request_model(GraphRequest* request) {
  return reinterpret_cast<zav::ModelState*>(request->model);
}

// The request's statistics record: the one it holds, else the one the
// accessor makes.
inline zav::ObsStatistics* request_statistics(GraphRequest* request) {
  ObsStatistics* stats = request->obs_stats ? request->obs_stats : get_obs_statistics(request);
  return reinterpret_cast<zav::ObsStatistics*>(stats);
}

inline double host_missing_value() { return host_root->constants->standard_missing_value; }
