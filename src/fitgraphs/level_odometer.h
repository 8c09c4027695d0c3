// The class-level walks of the diagnostics legend and rows: the odometer
// over the level combinations of the class variables of one fit-plot role
// (FIT_ROLE_PLOTTED, FIT_ROLE_GROUPING of level_text.h) and the group
// number of a combination. The roles array of a FitPlotInfo holds the
// ModelSpec's continuous variables first and its class variables after them;
// level_counters has one entry per class variable.
#pragma once

#include <cstdint>

#include "modelling/design/model_spec.h"

namespace zav {

struct FitPlotInfo;

// The role of class variable j.
int32_t class_role(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t j);

// Steps the level_counters of the role's variables, the last fastest; true
// when they wrapped back to all zeros (or the role has no variable).
bool step_level_odometer(const zav::ModelSpec* spec, FitPlotInfo* fit, int32_t role);

// 1 + the mixed-radix number of levels over the role's variables, the last
// with weight 1 and each earlier one the product of the level counts after it.
int32_t level_combination_number(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t role,
                                 const int32_t* levels);

}  // namespace zav
