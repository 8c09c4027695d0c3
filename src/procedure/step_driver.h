// What the step driver shares with the rest of the step: the rule that says
// which table slots a design writes, and the release of everything a step
// holds, which the normal end and every fatal path of the step run.
#pragma once

#include <cstdint>

struct BorvaState;

// True when table slot j is written (and released) under the step's design
// and options.
bool table_slot_admitted(const BorvaState* state, int32_t j);

// Frees the observation reader, releases the table objects, the output
// group and the output manager, and returns every buffer hung on the state
// and the state itself to the host. The state must not be used afterwards.
void release_step_resources(BorvaState* state);
