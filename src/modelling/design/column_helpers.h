// Helpers a fitting procedure calls for single design columns: the level
// texts (or raw values) a column stands for, the length of its label, and
// the maps from the columns of constructed effects back to their members'
// levels.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// For each class member of the column (row: its column-table row), the
// level part of the numbered parameterizations into texts[c] (at most 32
// bytes), else the level's raw double into numbers[c] (numeric variables)
// or its raw text, raw length bytes, into texts[c] (character variables),
// c being the member's class-variable index.
void get_column_level_texts(const ModelSpec* spec, const EffectSpec* e, const std::int32_t* row, char** texts,
                            double* numbers);

// The label length the column's level parts take, with their separators.
std::int32_t compute_column_label_length(const ModelSpec* spec, const EffectSpec* e, const std::int32_t* row);

// The inverse level maps of multimember effects and the level maps of
// collections, from allocator (null: the host root's work allocator).
// 0, or 1 when a map was empty or could not be allocated.
std::int32_t build_member_level_maps(HostAllocator* allocator, ModelSpec* spec);

}  // namespace zav
