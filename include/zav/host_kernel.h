// The objects the host kernel (zav/modelling_records.h) makes for the
// modelling library: named memory pools, events and the start record of a
// thread. Each object begins with its own entries, each called with the
// object first. Both sides include this header: the module calls the
// entries, platform/ fills them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zav/modelling_records.h"

namespace zav {

// A named memory pool: destroy frees every block it gave.
struct KernelPool {
  void (*destroy)(KernelPool* self);
  void* (*allocate)(KernelPool* self, std::uint64_t size, std::uint32_t flags);  // ALLOC_POOL_ZERO: zero-filled
  void (*free)(KernelPool* self, void* block);
};
static_assert(offsetof(KernelPool, destroy) == 0);
static_assert(offsetof(KernelPool, allocate) == 8);
static_assert(offsetof(KernelPool, free) == 16);

// An event of the kernel.
struct HostEvent {
  void (*destroy)(HostEvent* self);
  void (*reset)(HostEvent* self);
  void (*set)(HostEvent* self, std::int32_t status);
  std::int32_t (*test)(HostEvent* self, std::int32_t* status);  // nonzero when set
};
static_assert(sizeof(HostEvent) == 32);

// What create_thread starts.
struct ThreadStart {
  void (*routine)(void* argument);
  void* argument;
  std::uint32_t flags;   // 0x80000000
  std::uint32_t reserved_20;
  HostEvent* done;       // set when the thread ends
};
static_assert(offsetof(ThreadStart, routine) == 0);
static_assert(offsetof(ThreadStart, argument) == 8);
static_assert(offsetof(ThreadStart, flags) == 16);
static_assert(offsetof(ThreadStart, done) == 24);
static_assert(sizeof(ThreadStart) == 32);

// Property types of HostKernel::get_property.
inline constexpr std::int32_t PROPERTY_INTEGER = 3;

}  // namespace zav
