// The fitted model a GraphRequest holds, seen as the modelling library's
// record: the request keeps only the address that set_fit_model gave it.
#pragma once

#include "graphrequest/graph_request.h"
#include "modelling/design/model_state.h"

namespace zav {

inline zav::ModelState* fit_model(const GraphRequest* request) {
  return reinterpret_cast<zav::ModelState*>(request->model);
}

// The model's description, or null without a model.
inline zav::ModelSpec* fit_model_spec(const GraphRequest* request) {
  zav::ModelState* model = fit_model(request);
  return model ? model->spec : nullptr;
}

// Whether zlev completed the model: it allocates the per-observation values
// that the grid and the observation pass write (a continuous value per
// continuous variable, a level index per class variable) only when it got
// that far. A fitting procedure that goes on after zlev reported a variable
// without levels or values hands over a model without them, which no fit
// graph can serve.
inline bool fit_model_complete(const zav::ModelState* model) {
  const zav::ModelSpec* spec = model ? model->spec : nullptr;
  if (!spec) return false;
  if (spec->cont_count > 0 && !model->cont_values) return false;
  if (spec->class_count > 0 && !model->level_index) return false;
  return spec->effect_count == 0 || spec->effect_values;
}

}  // namespace zav
