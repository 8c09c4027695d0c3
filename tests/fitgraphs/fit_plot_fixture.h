// A fitted model and its fit-plot record made by hand, for the tests of the
// fit graph entries that run on data objects the caller attached: the model
// has a response (and optionally a second one and a weight), two continuous
// variables and two class variables, and `p` design columns; the data
// objects carry the columns that the diagnostics and fit data objects have
// for the plot type, so that the graph contract can be checked against them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fitgraphs/fit_fixture.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/graph_fixture.h"
#include "modelling/design/model_state.h"

using namespace zav;

namespace fit_test {

// The model's variables: responses Yield (label "Crop yield") and Wt
// (label "Wt"), continuous Dose (no label) and Temp (label "T"), class
// Variety and Block; p design columns.
struct HandModel {
  static constexpr int32_t kDesignColumns = 5;

  zav::VariableInfo yield{}, wt{}, dose{}, temp{}, weight{};
  zav::ContVarSpec responses[2]{};
  zav::ContVarSpec conts[2]{};
  zav::ContVarSpec weights[1]{};
  zav::ModelSpec spec{};
  zav::ModelState state{};

  explicit HandModel(bool weighted = false);
};

// What a case sets on the fit-plot record: the type and the roles of the
// continuous variables (Dose, Temp) and class variables (Variety, Block).
struct PlotShape {
  int32_t plot_type = 0;
  int32_t roles[4] = {0, 0, 0, 0};
};

// A FitPlotInfo of the shape from the request's pool, with the class texts
// "Variety" / "V" (class axis) and "Block" / "B" (grouping) when a class
// variable has that role, and overall F and p not computed.
FitPlotInfo* hand_fit_plot(GraphRequest* request, const PlotShape& shape);

// Attaches a diagnostics object "PhantomObs" at slot 0 and, unless `box`,
// a fit object "PhantomFit" at slot 1, each holding the columns that the
// objects of the fitted model would have.
void attach_fit_objects(GraphRequest* request, const HandModel& model, bool limits, bool box);

// A data object with the given double columns and one row, output under
// the "DS" scope of the request's output object; returns its reference.
zav::HostObject* output_columns_object(GraphRequest* request, const char* name,
                                       const std::vector<std::string>& columns);

// Runs body on a request created on kFitProductPath with the step's output
// manager as its output object; destroys the request afterwards.
step_test::StepRun run_fit_request(const std::function<void(GraphRequest*)>& body);

}  // namespace fit_test
