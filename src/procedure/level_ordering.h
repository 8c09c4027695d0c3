// The ORDER= order of the two CLASS levels or crossover treatments.
#pragma once

#include <cstdint>

namespace zav {

struct BorvaState;

// Puts the two CLASS levels or crossover treatments in the ORDER= order and
// cuts the trailing blanks of their texts. Always returns 0.
int32_t order_levels(BorvaState* state);

// Crossover: puts the two treatments just taken from the first observation
// in the ORDER= order; true when it exchanged them (that observation is then
// of sequence BA).
bool order_treatments(BorvaState* state);

}  // namespace zav
