// The floating-point guard around the BLAS calls. The host runs with the
// invalid-operation, divide-by-zero and overflow exceptions unmasked, and a
// BLAS library (with its own processor dispatch) is not written for that:
// each call runs with every exception masked and the flags cleared, the
// caller's floating-point control and status register is put back exactly
// as it was, and then the first of overflow, divide-by-zero and invalid
// operation that the call raised and the caller's mode traps is raised as
// the operating system's floating-point exception of that kind, as if the
// call had run in the caller's mode. A flag the caller's mode does not trap
// is left set, as it would have been.
#pragma once

#include <cstdint>

namespace zav {

// The SSE control and status register while the BLAS runs: every exception
// masked, every flag cleared, round to nearest.
inline constexpr std::uint32_t FP_GUARD_MODE = 0x1F80;

// Begins a guarded call: returns the caller's register and sets FP_GUARD_MODE.
std::uint32_t enter_fp_guard();
// Ends it: restores saved with the flags the call raised, then raises the
// exception for the first trapped one.
void leave_fp_guard(std::uint32_t saved);

// Raises the operating system's floating-point exception for an SSE flag
// (0x08 overflow, 0x04 divide-by-zero, 0x01 invalid operation) on the
// calling thread. Returns when the exception's handler returns.
void raise_floating_point_exception(std::uint32_t flag);

}  // namespace zav
