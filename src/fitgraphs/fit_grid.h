// The fit grid: regressor values (and class levels) spanning the data of a
// fitted model, predicted point by point with mean and prediction limits,
// written as the fit data object "PhantomFit" and attached to the request
// at data-object slot 1.
#pragma once

#include <cstdint>

namespace zav {

struct GraphRequest;

// 0, or the status of the t quantile when the model limits are computed;
// -1, with nothing written, for a model zlev did not complete.
int32_t compute_fit_grid(GraphRequest* request);

}  // namespace zav
