// The observed level combinations of every effect with class members: one
// pass over the data (on the calling thread or the levelize pool's workers), one tree of combinations per
// effect, copied out in ascending order into EffectSpec.combinations (each
// row the crossed members' levels, then the nested members').
#pragma once

#include "modelling/design/model_state.h"

namespace zav {

void collect_level_combinations(ModelState* model);

// Where a combination node's key starts: after the tree header.
inline constexpr std::int32_t COMBINATION_KEY_OFFSET = 24;

// Fills a combination node's key from the observation's levels (nested
// members, then crossed members); false when an index is negative (a value
// the filter left out, or one outside the levels): the effect takes no
// combination from the observation.
bool fill_combination_key(const EffectSpec& effect, const std::int32_t* levels, std::uint8_t* node);

// Inserts the node's key into the effect's tree of combinations at root;
// true when it was new (the node then belongs to the tree and the effect's
// count is raised).
bool add_combination(void** root, std::uint8_t* node, EffectSpec& effect);

}  // namespace zav
