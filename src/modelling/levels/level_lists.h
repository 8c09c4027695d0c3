// Level lists of the CLASS variables after the levelization pass: the level
// texts in the order the variable's ORDER letter asks for, a sorted copy for
// lookup, the raw value of each level and the resolved reference level; and
// the centre and half-range of every continuous variable.
#pragma once

#include <cstdint>

#include "modelling/levels/levelize_context.h"

namespace zav {

// Builds the list of class variable i from its context tree (which it turns
// into the ascending list); returns the level count.
std::int32_t build_class_levels(HostAllocator* allocator, ZlevContext* context, ModelSpec* spec, std::int32_t i,
                                char*** level_texts);

// Orders the list in place by the ORDER letter and resolves the reference
// level. nodes are the level nodes in tree (formatted-text) order.
void order_class_levels(HostAllocator* allocator, LevelNode** nodes, ModelSpec* spec, std::int32_t i);

// Whether a level text (format_width bytes) is the class variable's
// reference text (its length up to the NUL): both left-justified unless the
// variable keeps leading blanks, then equal in trimmed length and bytes. A
// reference text of blanks only is a blank level. zlev's check and the
// ordering's resolution both compare through it.
bool is_reference_level_text(const ClassVarSpec& cls, const char* level_text);

// range_status of continuous variable j; fills its centre and scale.
std::int32_t compute_level_interval_center(ZlevContext* context, ModelSpec* spec, std::int32_t j);

// The level index of a formatted text (left-justified in place unless the
// variable keeps leading blanks), or -1.
std::int32_t find_class_level(const ClassVarSpec& cls, char* text);

}  // namespace zav
