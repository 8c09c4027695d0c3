// The hand-made model, fit-plot record and data objects of the fit graph
// entry tests (fit_plot_fixture.h).
#include "fitgraphs/fit_plot_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/data_object.h"
#include "fitgraphs/fit_plot_classification.h"
#include "host/host_services.h"
#include "host/object_messages.h"

using namespace zav;

using zav::HostObject;
using zav::ObjectItem;

namespace fit_test {

namespace {

// The text lengths are stored beside the pointers as 16-bit counts without the terminator, so
// "Yield" gives 5 and an empty label gives 0. The pointers are kept uncopied, so the texts must
// outlive the variable; string literals do.
void name_variable(zav::VariableInfo& v, const char* name, const char* label) {
  v.name = name;
  v.name_length = static_cast<int16_t>(std::strlen(name));
  v.label = label;
  v.label_length = static_cast<int16_t>(std::strlen(label));
  v.type = zav::VARIABLE_NUMERIC;
  v.length = 8;
}

zav::TextHandle text(const char* s) { return graph_test::text(s); }

}  // namespace

// The structs point into this same object: state to spec and responses, spec to conts, those to
// the variables. A copied HandModel would still point into the original, so build it in place and
// keep it alive while a request uses it.
HandModel::HandModel(bool weighted) {
  name_variable(yield, "Yield", "Crop yield");
  name_variable(wt, "Wt", "Wt");
  name_variable(dose, "Dose", "");
  name_variable(temp, "Temp", "T");
  name_variable(weight, "W", "");
  responses[0].variable = &yield;
  responses[1].variable = &wt;
  conts[0].variable = &dose;
  conts[1].variable = &temp;
  weights[0].variable = &weight;
  spec.column_count = kDesignColumns;
  spec.cont_count = 2;
  spec.cont_vars = conts;
  spec.class_count = 2;
  state.spec = &spec;
  state.response_count = 2;
  state.responses = responses;
  // Without weights, state.weights stays null from its initializer. attach_fit_objects reads that
  // pointer to decide whether the diagnostics object gets a Weight column.
  if (weighted) {
    state.weights = weights;
    state.weight_count = 1;
  }
}

FitPlotInfo* hand_fit_plot(GraphRequest* request, const PlotShape& shape) {
  auto* fit = static_cast<FitPlotInfo*>(graph_pool_allocate(request, sizeof(FitPlotInfo)));
  // The roles are copied into the request's pool because the record keeps a pointer to them and
  // the shape belongs to the caller.
  auto* roles = static_cast<int32_t*>(graph_pool_allocate(request, sizeof shape.roles));
  std::memcpy(roles, shape.roles, sizeof shape.roles);
  fit->plot_type = shape.plot_type;
  fit->roles = roles;
  // Roles 0 and 1 are the continuous variables, 2 and 3 the class variables, and a nonzero role
  // counts once whatever its value: {1, 0, 0, 2} gives one of each. The counts are added to
  // without being set first, so the pool must return zeroed memory.
  for (int32_t m = 0; m < 2; ++m) fit->effect_cont_count += roles[m] != 0;
  for (int32_t j = 2; j < 4; ++j) fit->effect_class_count += roles[j] != 0;
  if (roles[2] == 1) {
    fit->class_label = text("Variety");
    fit->class_name = text("V");
    fit->class_text_length = 4;
  }
  if (roles[3] == 2) {
    fit->group_label = text("Block");
    fit->group_name = text("B");
    fit->group_text_length = 2;
  }
  fit->overall_f = fit->overall_p = FIT_PLOT_NOT_COMPUTED;
  request->fit_plot = fit;
  return fit;
}

HostObject* output_columns_object(GraphRequest* request, const char* name, const std::vector<std::string>& columns) {
  std::vector<step_test::GraphDataColumn> data;
  for (const std::string& c : columns) data.push_back({c, {1.0}, {}});
  return step_test::output_graph_data(request->output_object, name, data);
}

void attach_fit_objects(GraphRequest* request, const HandModel& model, bool limits, bool box) {
  const FitPlotInfo* fit = request->fit_plot;
  // The text lengths serve as flags: hand_fit_plot sets them just when a class variable has the
  // axis or grouping role.
  const bool classes = fit->class_text_length > 0, groups = fit->group_text_length > 0;
  // The diagnostics object: the regressors' observed values after the p
  // design columns, the observation's number, response, fit and limits.
  std::vector<std::string> obs;
  // With 5 design columns Dose becomes _X6 and Temp _X7, whether plotted or not.
  for (int32_t m = 0; m < model.spec.cont_count; ++m) obs.push_back("_X" + std::to_string(model.spec.column_count + 1 + m));
  obs.insert(obs.end(), {"Observation", "_YVAR", "RespNum", "Predicted", "Residual", "_ID1"});
  if (classes) obs.push_back("_XCLAS_OBS");
  if (groups) obs.insert(obs.end(), {"_GROUP_OBS", "_INDEX_OBS"});
  if (model.state.weights) obs.push_back("Weight");
  if (limits) obs.insert(obs.end(), {"LCL", "UCL", "LCLM", "UCLM"});
  // The fit object: the plotted regressors numbered among themselves, the
  // class axis, the groups, the prediction and its limits.
  std::vector<std::string> grid;
  // Numbering follows the plotted regressors, so Temp plotted alone is _XCONT1 here but _X7 in the
  // diagnostics object.
  for (int32_t n = 1; n <= fit->effect_cont_count; ++n) grid.push_back("_XCONT" + std::to_string(n));
  if (classes) grid.push_back("_XCLAS");
  if (groups) grid.insert(grid.end(), {"_GROUP_FIT", "_INDEX_FIT"});
  grid.push_back("_Predicted_FIT");
  if (fit->plot_type == FIT_PLOT_CONTOUR) grid.push_back("_Predicted2_FIT");
  if (limits) grid.insert(grid.end(), {"_LCL_FIT", "_UCL_FIT", "_LCLM_FIT", "_UCLM_FIT"});

  request->methods->attach_graph_data(request, output_columns_object(request, "PhantomObs", obs), 0);
  if (!box) request->methods->attach_graph_data(request, output_columns_object(request, "PhantomFit", grid), 1);
}

step_test::StepRun run_fit_request(const std::function<void(GraphRequest*)>& body) {
  return graph_test::run_with_request(body, kFitProductPath);
}

}  // namespace fit_test
