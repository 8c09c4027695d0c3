// Memory of the statement-parsing records (parse state, grammar descriptor,
// PAIRED iterator and its lists): blocks from the host root's first
// allocator, and the test that tells whether an allocation failed.
#pragma once

#include <cstdint>

#include "host/host_services.h"
#include "host/module_entry.h"

namespace zav {

// Allocates size bytes from the root's first allocator with the host flag
// word (0x3006 zero-filled, 0x2004 for the grammar descriptor). The result
// is only usable after allocation_pending_failure() said no.
inline void* allocate_root_block(std::uint64_t size, std::uint32_t flags) {
  HostAllocator* allocator = host_root->allocator;
  return allocator->allocate(allocator, size, flags, size);
}

// True when an allocation just made failed: the host reports it through its
// pending condition; a null block counts as a failure too. Clears the
// condition when it is set, so the caller only has to end the step.
inline bool allocation_pending_failure(const void* block) {
  if (host_condition_pending() > 0) {
    host_clear_condition(0);
    return true;
  }
  return block == nullptr;
}

// Returns a block of allocate_root_block to the root's first allocator;
// null is ignored.
inline void free_root_block(void* block) {
  if (block == nullptr) return;
  HostAllocator* allocator = host_root->allocator;
  allocator->free(allocator, block, 0, 4);
}

}  // namespace zav
