// The fit data object "PhantomFit": the host data object that receives the
// rows of the fit grid, its columns bound to the cells the grid walk
// rewrites before each row (the plotted regressor values, the level texts
// and group number of the FitPlotInfo, the predicted value and limits of the
// request's statistics record).
#pragma once

#include "graphrequest/graph_request.h"

// Which columns of limits the object declares.
namespace zav {

struct FitLimitColumns {
  bool prediction;  // "_LCL_FIT" and "_UCL_FIT"
  bool mean;        // "_LCLM_FIT" and "_UCLM_FIT"
};
FitLimitColumns fit_limit_columns(const GraphRequest* request);

// Creates "PhantomFit" on the request's output object, makes the FitPlotInfo's
// grid_values (effect_cont_count + 1 doubles) and declares the columns; the
// object, or null without a model or FitPlotInfo, with data-object slot 1
// already filled, or when the host made no object. The caller outputs,
// fills, closes and attaches it.
zav::HostObject* define_fit_grid_object(GraphRequest* request);

}  // namespace zav
