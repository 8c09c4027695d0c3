// The host kernel as the modelling library reaches it: named memory pools,
// events, threads, host properties and extensions loaded by name. The
// kernel record is a table of entries, each called with the kernel first;
// the objects it makes (pools, events, extensions) begin with their own
// entries, each called with the object first. Both sides include this
// header: the module calls the entries, platform/ fills them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav {

struct HostKernel;

// A named memory pool: destroy frees every block it gave.
struct NamedPool {
  void (*destroy)(NamedPool* self);
  void* (*allocate)(NamedPool* self, std::uint64_t size, std::uint32_t flags);  // ALLOC_POOL_ZERO: zero-filled
  void (*free)(NamedPool* self, void* block);
};
static_assert(offsetof(NamedPool, destroy) == 0);
static_assert(offsetof(NamedPool, allocate) == 8);
static_assert(offsetof(NamedPool, free) == 16);

// An event of the kernel.
struct HostEvent {
  void (*destroy)(HostEvent* self);
  void (*reset)(HostEvent* self);
  void (*set)(HostEvent* self, std::int32_t status);
  std::int32_t (*test)(HostEvent* self, std::int32_t* status);  // nonzero when set
};
static_assert(sizeof(HostEvent) == 32);

struct HostThread;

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

// An extension loaded by name: its first word is its release entry; the
// operations that follow belong to the extension (see the record of each).
struct HostExtension {
  void (*release)(HostExtension* self);
};

// Property types of get_property.
inline constexpr std::int32_t PROPERTY_INTEGER = 3;

struct HostKernel {
  // (kernel, place of an attribute word, 0, name or null) -> pool
  NamedPool* (*create_named_pool)(HostKernel* self, const std::uint32_t* attributes, std::int32_t reserved,
                                  const char* name);
  // (kernel, place of an attribute byte, 0, 0) -> event
  HostEvent* (*create_event)(HostKernel* self, const std::uint8_t* attributes, std::int32_t a, std::int32_t b);
  // (kernel, start record, null, 0) -> 0 when started
  std::int32_t (*create_thread)(HostKernel* self, const ThreadStart* start, void* reserved, std::int32_t flags);
  // the calling thread's record, or null
  HostThread* (*current_thread)(HostKernel* self);
  HostThread* default_thread;
  // (kernel, 16-bit name, its length, 0) -> extension or null
  HostExtension* (*load_extension)(HostKernel* self, const char16_t* name, std::int32_t length,
                                   std::int32_t reserved);
  // (kernel, 16-bit key, key length, type, place for the result, place of
  // its size) -> 0 on success
  std::int32_t (*get_property)(HostKernel* self, const char16_t* key, std::int32_t key_length, std::int32_t type,
                               void* result, std::int32_t* size);
  void* format_service;
  void* system_info;
  void* os_services;
};
static_assert(offsetof(HostKernel, create_named_pool) == 0);
static_assert(offsetof(HostKernel, create_event) == 8);
static_assert(offsetof(HostKernel, create_thread) == 16);
static_assert(offsetof(HostKernel, current_thread) == 24);
static_assert(offsetof(HostKernel, default_thread) == 32);
static_assert(offsetof(HostKernel, load_extension) == 40);
static_assert(offsetof(HostKernel, get_property) == 48);
static_assert(offsetof(HostKernel, format_service) == 56);
static_assert(offsetof(HostKernel, system_info) == 64);
static_assert(offsetof(HostKernel, os_services) == 72);
static_assert(sizeof(HostKernel) == 80);

}  // namespace zav
