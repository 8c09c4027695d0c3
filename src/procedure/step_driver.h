// What the step driver shares with the rest of the step: the release of
// everything a step holds, which the normal end and every fatal path of the
// step run.
#pragma once

#include <cstdint>

namespace zav {

struct BorvaState;

// Frees the observation reader, releases the table objects, the output
// group and the output manager, and returns every buffer hung on the state
// and the state itself to the host. The state must not be used afterwards.
void release_step_resources(BorvaState* state);

}  // namespace zav
