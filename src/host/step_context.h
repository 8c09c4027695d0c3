// The step context that services taking a context handle are given: the one
// the host root's context_override names when that is set, else the step
// context's current_context, where the value 1 (or null) stands for the step
// context itself.
#pragma once

#include "zav/host_records.h"

namespace zav {

StepContext* current_step_context();

}  // namespace zav
