// Sorts through the host's sort service (host_sort_run) with call-backs.
// The host can only call a routine of this library through a host-callable
// handle, so the run binds a trampoline and the block's second routine; the
// trampoline, at the host's first call-back, runs the block's first routine
// and binds the block's eight further call-back routines. Every handle is
// released when the run ends, whatever its status.
#pragma once

#include <cstdint>

#include "zav/modelling_records.h"

namespace zav {

// Runs host_sort_run on block (zero-filled and filled by the caller: the
// routines at 0 and 8, input, output, key count and keys, call-backs at
// 176 to 232) and returns its status (negative: failure).
std::int32_t run_host_service_with_callbacks(SortControlBlock* block);

// The host-callable trampoline: takes the first routine from handle slot 0
// of the record (clearing the slot), calls it natively with the same
// arguments, binds every call-back routine that is set into the handle slot
// at its position, and returns the first routine's result.
std::int32_t run_callback_trampoline(SortCallbackRecord* record, void* a, void* b, void* c);

// Releases and clears the record's handle slots that are set, last first.
void release_callback_handles(SortCallbackRecord* record);

}  // namespace zav
