// The fitted model a GraphRequest holds, seen as the modelling library's
// record: the request keeps only the address that set_fit_model gave it.
#pragma once

#include "graphrequest/graph_request.h"
#include "modelling/design/model_state.h"

inline zav::ModelState* fit_model(const GraphRequest* request) {
  return reinterpret_cast<zav::ModelState*>(request->model);
}

// The model's description, or null without a model.
inline zav::ModelSpec* fit_model_spec(const GraphRequest* request) {
  zav::ModelState* model = fit_model(request);
  return model ? model->spec : nullptr;
}
