// The class-level walks of the fit graphs: the level text of the class
// variables of one role (1 plotted, 2 grouping) of a FitPlotInfo, the
// odometer over their level combinations and the group number of a
// combination. The roles array holds the spec's continuous variables first
// and its class variables after them; level_counters has one entry per
// class variable.
#pragma once

#include <cstdint>

#include "modelling/design/model_spec.h"

struct FitPlotInfo;

inline constexpr int32_t ROLE_PLOTTED = 1;
inline constexpr int32_t ROLE_GROUPING = 2;

// The role of class variable j.
int32_t class_role(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t j);

// Blanks text over length, then writes the level texts (levels[j] of each
// class variable of the role, cut after its last non-blank within the
// variable's format width) one after the other, each followed by a blank;
// nothing is written past length.
void fill_level_text(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t role, const int32_t* levels,
                     char* text, int32_t length);

// Steps the level_counters of the role's variables, the last fastest; true
// when they wrapped back to all zeros (or the role has no variable).
bool step_level_odometer(const zav::ModelSpec* spec, FitPlotInfo* fit, int32_t role);

// 1 + the mixed-radix number of levels over the role's variables, the last
// with weight 1 and each earlier one the product of the level counts after it.
int32_t level_combination_number(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t role,
                                 const int32_t* levels);
