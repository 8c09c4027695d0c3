// Observation diagnostics: the per-observation regression statistics of a
// fitted model written as the diagnostics data object "PhantomObs" (attached
// at data-object slot 0), and the model's fit statistics added to the
// request's statistics list.
#pragma once

#include <cstdint>

namespace zav {

struct GraphRequest;

// 0 on success; -1 when the data object cannot be made or no observation
// was used.
int32_t compute_obs_diagnostics(GraphRequest* request);

}  // namespace zav
