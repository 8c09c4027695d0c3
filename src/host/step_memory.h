// Containers whose memory is the host's work memory of the step.
//
// A floating-point trap in module code ends the step by leaving the
// module's frames where they stand: their destructors never run. Memory a
// frame holds in a std::vector of the C++ heap is then lost; memory it
// holds in blocks of the host's work allocator is the step's, and the host
// takes it back when the step ends. StepAllocator gives the standard
// containers those blocks, so that a frame that may be abandoned holds no
// memory of its own: on the usual way out the container gives its blocks
// back as any other does. It has no state (every instance allocates from
// the host's work allocator of the step running), so containers of it copy,
// move and swap as those of std::allocator do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "host/module_entry.h"
#include "zav/host_records.h"

namespace zav {

template <class T>
struct StepAllocator {
  using value_type = T;

  StepAllocator() = default;
  template <class U>
  constexpr StepAllocator(const StepAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    HostAllocator* a = host_root->work_allocator;
    const std::uint64_t bytes = static_cast<std::uint64_t>(n == 0 ? 1 : n) * sizeof(T);
    void* block = a->allocate(a, bytes, ALLOC_MODEL_SCRATCH, 0);
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) noexcept {
    HostAllocator* a = host_root->work_allocator;
    if (block) a->free(a, block, -1, 4);
  }

  template <class U>
  bool operator==(const StepAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using StepVector = std::vector<T, StepAllocator<T>>;

}  // namespace zav
