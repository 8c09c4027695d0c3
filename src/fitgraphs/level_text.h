// The level texts of the class variables of one fit-plot role, written into
// the FitPlotInfo's class_text (role 1) or group_text (role 2) for the
// current grid point or observation.
#pragma once

#include <cstdint>

#include "modelling/design/model_spec.h"

namespace zav {

struct FitPlotInfo;

inline constexpr int32_t FIT_ROLE_UNUSED = 0;
inline constexpr int32_t FIT_ROLE_PLOTTED = 1;
inline constexpr int32_t FIT_ROLE_GROUPING = 2;

// Blanks the role's buffer to its length, then copies, for each class
// variable of the role in order, the text of its level levels[j] (trailing
// blanks cut within its format_width) followed by one blank. A level index
// outside 0 .. level_count - 1 (an observation whose value is not a level)
// contributes no text, only its blank; nothing is written past the buffer.
void fill_level_text(FitPlotInfo* info, const zav::ModelSpec* spec, int32_t role, const int32_t* levels);

}  // namespace zav
