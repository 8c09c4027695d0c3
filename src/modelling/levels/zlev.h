// zlev: completes a model object from its description (levels, level
// combinations, constructed effects, design columns with names and labels,
// per-observation buffers and the default getters).
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

extern "C" {

// 0 complete; 1 a class variable without levels or a continuous variable
// without a value; 2 a reference text that names no level; any other value
// is the failure of the constructed-effect set-up, returned unchanged.
std::int32_t zlev(zav::ModelState* model);

}

namespace zav {

// Label widths of every class variable (label_width, max_raw_length).
void compute_class_label_widths(ModelSpec* spec);

}  // namespace zav
