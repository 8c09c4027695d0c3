// The levelization steps of zlev: the moment blocks cleared, the frequency
// and weight entries normalised, the default data-access callbacks
// installed, the variables looked up again, the CLASS variables levelized and
// ordered (reference levels resolved) and the continuous ranges found, the
// mixed-radix weights of the effects, and the per-observation buffers.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// 0: levelized; 1: a class variable without levels or a continuous variable
// without a nonmissing value (unless SPEC_PARTIAL_MISSING_OK); 2: a
// reference level given as text is no level ((172, 394) logged, return_code
// at least 112).
std::int32_t zlev_levelize_model(ModelState* model);

}  // namespace zav
