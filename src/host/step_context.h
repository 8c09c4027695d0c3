// The step context that context-bound host services take: the one the
// host root's context_override names when that is set, else the step
// context's current_context, where the value 1 (or none) stands for the
// step context itself.
#pragma once

#include "zav/host_records.h"

namespace zav {

StepContext* current_step_context();

}  // namespace zav
