// The observed level combinations of every effect with class members: one
// pass over the data (on the calling thread or the levelize pool's workers), one tree of combinations per
// effect, copied out in ascending order into EffectSpec.combinations (each
// row the crossed members' levels, then the nested members').
#pragma once

#include "modelling/design/model_state.h"

namespace zav {

void collect_level_combinations(ModelState* model);

}  // namespace zav
