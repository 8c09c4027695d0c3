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
