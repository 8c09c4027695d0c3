// A reserve of address space held against the C libraries under the
// graphs (fontconfig, Pango, cairo) running out of memory. Some of them do
// not check every allocation: fontconfig has been seen to read through a
// null pointer when a small block was refused while it sorted fonts on
// Pango's thread (SIGSEGV), which no status reports. quor holds a reserve
// of kMemoryReserveBytes mapped from its start; its allocator (app/
// malloc_reserve.cpp) gives a block of the reserve back each time malloc,
// calloc or realloc is refused, while blocks are left, and asks again, so
// that the library's allocation is had and its call ends as it should.
// From the first refusal memory is
// counted as run out: the graphs' texts and drawings stop at their next
// entry (std::bad_alloc, the step ends with 1016), before any library is
// asked again, and the run ends with the memory ERROR.
#pragma once

#include <cstddef>

namespace platform {

inline constexpr std::size_t kMemoryReserveBytes = std::size_t{16} << 20;

// Maps the reserve (once): quor, at its start. Without it memory is never
// counted as run out here.
void hold_memory_reserve() noexcept;

// Gives a block of the reserve back and counts memory as run out; false
// when no block was left (never held, or all given before). Async-signal-safe,
// allocating nothing: it is called from inside malloc.
bool spend_memory_reserve() noexcept;

// Whether the reserve was given back: memory ran out in this run.
bool memory_reserve_spent() noexcept;

}  // namespace platform
