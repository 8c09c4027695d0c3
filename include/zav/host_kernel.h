// The objects the host kernel (zav/modelling_records.h) makes for the
// modelling library: named memory pools, events, threads with their start
// record and fault handlers, and the memory services of a stack-guard
// re-arm. Each object begins with its own entries, each called with the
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

// An event of the kernel: manual reset, set with a status. Setting an event
// releases the stores its setter made before; a test that finds it set, or a
// wait that returns it, acquires them (the modelling library hands blocks of
// data between threads through events alone).
struct HostEvent {
  void (*destroy)(HostEvent* self);
  void (*reset)(HostEvent* self);
  void (*set)(HostEvent* self, std::int32_t status);
  std::int32_t (*test)(HostEvent* self, std::int32_t* status);  // nonzero when set; status may be null
};
static_assert(offsetof(HostEvent, destroy) == 0);
static_assert(offsetof(HostEvent, reset) == 8);
static_assert(offsetof(HostEvent, set) == 16);
static_assert(offsetof(HostEvent, test) == 24);
static_assert(sizeof(HostEvent) == 32);

// What create_thread starts.
struct ThreadStart {
  std::int32_t (*routine)(void* argument);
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

inline constexpr std::uint32_t THREAD_START_FLAGS = 0x80000000;

struct HostThread;

// A fault handler: called on the faulting thread with the registration's
// argument and the fault's code (FAULT_*). It leaves through resume_at; a
// handler that returns passes the fault on.
using FaultHandler = std::int32_t (*)(HostThread* thread, void* argument, std::int32_t code);

// Fault codes given to a fault handler.
inline constexpr std::int32_t FAULT_ILLEGAL_INSTRUCTION = 0;
inline constexpr std::int32_t FAULT_BUS_ERROR = 1;
inline constexpr std::int32_t FAULT_ACCESS_VIOLATION = 2;
inline constexpr std::int32_t FAULT_FP_DIVIDE_BY_ZERO = 3;
inline constexpr std::int32_t FAULT_FP_OVERFLOW = 4;
inline constexpr std::int32_t FAULT_FP_INVALID = 5;
inline constexpr std::int32_t FAULT_INTEGER_DIVIDE = 6;
inline constexpr std::int32_t FAULT_INTEGER_OVERFLOW = 7;
inline constexpr std::int32_t FAULT_FP_OTHER = 8;
inline constexpr std::int32_t FAULT_STACK_OVERFLOW = 10;

// A thread of the kernel (create_thread, current_thread, default_thread).
// wait_any returns 0 with the index of an event that is set (the lowest when
// several are), or a nonzero status with the index set to count when the
// wait failed. resume_at does not come back: the thread continues at the
// jump point saved in the jump context (a setjmp buffer).
struct HostThread {
  void* (*register_fault_handler)(HostThread* self, FaultHandler handler, void* argument,
                                  std::int32_t reserved);                                  // 0: registration or null
  void (*unregister_fault_handler)(HostThread* self, void* registration);                   // 8
  void (*resume_at)(HostThread* self, void* jump_context);                                  // 16
  std::int32_t (*wait_any)(HostThread* self, std::int32_t count, HostEvent* const* events, std::int32_t* index,
                           std::int32_t alertable, std::int32_t timeout);                   // 24: timeout -1: none
  void (*destroy)(HostThread* self);                                                        // 32: joins an ended thread
  std::uint8_t stopping;        // 40: set by the owner before it asks the thread to quit
  std::uint8_t stack_overflow;  // 41: the last fault was a stack overflow
  std::uint8_t reserved_42[2];
  std::int32_t state;           // 44: THREAD_RUNNING, or THREAD_FAULTED after a fault
};
static_assert(offsetof(HostThread, register_fault_handler) == 0);
static_assert(offsetof(HostThread, unregister_fault_handler) == 8);
static_assert(offsetof(HostThread, resume_at) == 16);
static_assert(offsetof(HostThread, wait_any) == 24);
static_assert(offsetof(HostThread, destroy) == 32);
static_assert(offsetof(HostThread, stopping) == 40);
static_assert(offsetof(HostThread, stack_overflow) == 41);
static_assert(offsetof(HostThread, state) == 44);
static_assert(sizeof(HostThread) == 48);

inline constexpr std::int32_t THREAD_RUNNING = 1;
inline constexpr std::int32_t THREAD_FAULTED = 2;

// The kernel's system information.
struct SystemInfo {
  std::int32_t page_size;  // 0
  std::int32_t cpu_count;  // 4
};
static_assert(sizeof(SystemInfo) == 8);

// The 48-byte record of a memory region query.
struct MemoryRegion {
  void* base;                      // 0: the page holding the address
  void* allocation_base;           // 8: lowest address of the reservation (a stack's end)
  std::uint32_t allocation_protection;  // 16
  std::uint32_t reserved_20;
  std::uint64_t size;              // 24: bytes from base on with the same state
  std::uint32_t state;             // 32
  std::uint32_t protection;        // 36
  std::uint32_t type;              // 40
  std::uint32_t reserved_44;
};
static_assert(offsetof(MemoryRegion, allocation_base) == 8);
static_assert(offsetof(MemoryRegion, size) == 24);
static_assert(offsetof(MemoryRegion, protection) == 36);
static_assert(sizeof(MemoryRegion) == 48);

inline constexpr std::uint32_t PROTECT_READWRITE_GUARD = 0x104;
inline constexpr std::uint32_t DECOMMIT_PAGES = 0x4000;

// Memory services of the operating system as the kernel passes them on
// (the stack-guard re-arm after a stack overflow uses them).
struct OsServices {
  // Bytes written into the region record (48), 0 on failure.
  std::uint64_t (*query_region)(const void* address, MemoryRegion* region, std::uint64_t region_size);  // 0
  // Nonzero on success.
  std::int32_t (*protect)(void* address, std::uint64_t size, std::uint32_t protection,
                          std::uint32_t* old_protection);                                             // 8
  std::int32_t (*decommit)(void* address, std::uint64_t size, std::uint32_t type);                     // 16
  void (*post_reset_hook)();                                                                          // 24: or null
};
static_assert(offsetof(OsServices, query_region) == 0);
static_assert(offsetof(OsServices, protect) == 8);
static_assert(offsetof(OsServices, decommit) == 16);
static_assert(offsetof(OsServices, post_reset_hook) == 24);
static_assert(sizeof(OsServices) == 32);

// ---------------------------------------------------------------------------
// The format engine extension "vqefmt"

// One formatting of a value by a format object.
struct FormatRequest {
  std::int32_t width;            // 0: text width to produce
  std::int32_t decimals;         // 4
  const void* input;             // 8: the 8-byte double, or the characters
  std::int32_t input_length;     // 16: 8 for a number
  std::int32_t reserved_20;
  char* output;                  // 24
  std::int32_t output_capacity;  // 32: bytes (16-bit units for wide output)
  std::int32_t output_length;    // 36: written
};
static_assert(offsetof(FormatRequest, width) == 0);
static_assert(offsetof(FormatRequest, decimals) == 4);
static_assert(offsetof(FormatRequest, input) == 8);
static_assert(offsetof(FormatRequest, input_length) == 16);
static_assert(offsetof(FormatRequest, output) == 24);
static_assert(offsetof(FormatRequest, output_capacity) == 32);
static_assert(offsetof(FormatRequest, output_length) == 36);
static_assert(sizeof(FormatRequest) == 40);

// A variable's format object, attached to its VariableInfo by
// host_acquire_variable_format.
struct FormatObject {
  std::int32_t (*run)(FormatObject* self, FormatRequest* request);  // 0: 0 with output_length set
  std::uint8_t wide_output;  // 8: the output is 16-bit text
  std::uint8_t wide_input;   // 9: character input is taken as 16-bit text
};
static_assert(offsetof(FormatObject, wide_output) == 8);
static_assert(offsetof(FormatObject, wide_input) == 9);

// Converts between the session encoding and 16-bit text.
struct Transcoder {
  std::int32_t (*convert)(Transcoder* self, const void* input, std::int32_t input_length, void* output,
                          std::int32_t output_capacity, std::int32_t* output_length);  // 0 on success
  void (*release)(Transcoder* self);
};

struct FormatEngine {
  HostExtension head;  // 0: release
  std::int32_t (*initialize)(FormatEngine* self, void* format_context);                   // 8: 0 on success
  Transcoder* (*output_transcoder)(FormatEngine* self, const std::uint8_t* encoding);   // 16: wide -> session
  Transcoder* (*input_transcoder)(FormatEngine* self, const std::uint8_t* encoding);    // 24: session -> wide
};
static_assert(offsetof(FormatEngine, initialize) == 8);
static_assert(offsetof(FormatEngine, output_transcoder) == 16);
static_assert(offsetof(FormatEngine, input_transcoder) == 24);

// ---------------------------------------------------------------------------
// The associative table extension "vqeaa": key bytes to a fixed-size value

struct AssociativeTableAttributes {
  std::int32_t value_size;     // 4
  std::int32_t key_length;
  std::int32_t reserved_8;     // 12
  std::int32_t reserved_12;    // 2
  std::int32_t reserved_16;    // 5
  std::int32_t memory_budget;
};
static_assert(sizeof(AssociativeTableAttributes) == 24);

struct AssociativeTable;
struct AssociativeTableOperations {
  // Stores (a copy of) the value under the key.
  std::int32_t (*insert)(AssociativeTable* table, const void* value, const void* key, std::int32_t key_length);
  // 0 and the address of the stored value when the key is there.
  std::int32_t (*lookup)(AssociativeTable* table, const void* key, std::int32_t key_length, void** value);
  void (*destroy)(AssociativeTable* table);
};
struct AssociativeTable {
  const AssociativeTableOperations* operations;
};
struct AssociativeTableExtension {
  HostExtension head;
  AssociativeTable* (*create)(AssociativeTableExtension* self, const AssociativeTableAttributes* attributes,
                              std::int32_t a, std::int32_t b);
};
static_assert(offsetof(AssociativeTableExtension, create) == 8);

// Property types of HostKernel::get_property.
inline constexpr std::int32_t PROPERTY_INTEGER = 3;

}  // namespace zav
