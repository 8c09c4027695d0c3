// Design columns of a model: how many columns each effect has, the column
// table that says which levels (and constructed-member columns) each column
// stands for, the labels of constructed effects, and the names and labels of
// every design column, made unique.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// The effect's design-column count; also sets its class_columns.
std::int32_t count_effect_columns(ModelSpec* spec, std::int32_t e);

// Full-rank level combinations of all (n = 0) or the n listed effects.
void enumerate_fullrank_combinations(ModelSpec* spec, HostAllocator* allocator, std::int32_t n, const std::int32_t* list);

// Column tables of all (n = 0) or the n listed effects.
void build_effect_column_tables(ModelState* model, std::int32_t n, const std::int32_t* list);

// Labels of all (n = 0) or the n listed constructed effects.
void build_all_constructed_labels(ModelState* model, std::int32_t n, const std::int32_t* list);
void build_constructed_labels(ModelState* model, ConstructedEffectSpec* ce);

// Names and labels of the design columns (name_mode 0 through the naming
// records, else directly).
void build_column_names(ModelState* model, std::int32_t n, const std::int32_t* list);
void build_effect_column_names(ModelSpec* spec, HostAllocator* allocator, std::int32_t e, std::int32_t name_width);

// Writes the level parts of one column's label; returns the bytes written.
std::int32_t append_column_level_labels(const ModelSpec* spec, const EffectSpec* e, char* out, const std::int32_t* row);

// Makes the column names unique by a count suffix.
void make_column_names_unique(ModelState* model);

// Level part of a class member's label for parameterizations that name
// their columns by number ("OEFF%d" ...): the stem and its sizing extra, or
// null for the parameterizations labelled by level text.
const char* numbered_level_stem(std::int32_t param);
// Width of a numbered level part for a count n (or a 0-based position).
std::int32_t numbered_level_width(std::int32_t param, double count);

// The design-column table row of global column g, or null.
const std::int32_t* column_table_row(const EffectSpec* e, std::int32_t j);

}  // namespace zav
