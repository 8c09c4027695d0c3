// Helpers every part of the procedure step shares: raising the step's return
// code, the fatal paths (an error message, a quiet end, a failed allocation),
// allocating and freeing step memory, the host's standard missing value and
// its blank test for fixed-length texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/message_id.h"
#include "zav/host_records.h"

namespace zav {

struct BorvaState;

// Raises the step's return code to at least `code`.
void raise_return_code(BorvaState* state, int32_t code);

// Fatal option or set-up error: logs `message`, sets
// the error flag, raises the return code to at least `floor` and ends the
// step. The host does not come back.
[[noreturn]] void end_step_with_error(BorvaState* state, zav::MessageId<> message, int32_t floor);

// Quiet end: sets the error flag and ends the step with the return code as
// it stands.
[[noreturn]] void end_step_quietly(BorvaState* state);

// A host object that set-up could not make: ends the step with the object's
// negative status itself as the completion code.
[[noreturn]] void end_step_with_status(BorvaState* state, int32_t status);

// A host object refused a message the output cannot do without: logs the
// status, sets the error flag, raises the return code to at least
// RC_SYSTEM_ERROR and ends the step.
[[noreturn]] void end_step_with_system_error(BorvaState* state, int32_t status);

// Checks the host's allocation condition; when an allocation failed, clears
// it, sets the error flag, raises the return code to at least the
// out-of-memory code and ends the step.
void check_allocation(BorvaState* state);

// Sets the error flag, raises the return code to at least the out-of-memory
// code and ends the step with everything it holds released.
[[noreturn]] void end_step_out_of_memory(BorvaState* state);

// Allocates `size` bytes for the step, zero-filled, from the root's first
// allocator (work false) or its work allocator (work true) and checks the
// allocation at once, so that no caller ever uses a failed block.
void* allocate_step_block(BorvaState* state, size_t size, bool work);

// Returns a block of the step to the allocator it came from (the root's
// first allocator, or its work allocator when `work`); null is ignored.
void free_step_block(void* block, bool work = false);

// The host's standard missing value.
double standard_missing();

// The host's blank test: bit 0x08 of the byte's character class.
bool is_host_blank(unsigned char byte);

// What the messages of one BY group call it: "this BY group" in a step with
// a BY statement, else "the data".
const char* group_subject();

// The parts of a message's list joined: "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& parts);

// The descriptor of variable `number` of the step's data set.
const zav::VariableInfo* variable_info(BorvaState* state, int32_t number);

}  // namespace zav
