// The module's host service stubs, declared as ordinary C functions: one per
// service of zav/host_services.def. Each stub marks its vector used in the
// host root, leaves its vector and slot in r10 as (vector << 16) | slot, and
// jumps to the host's entry with the caller's arguments untouched (see
// host_service_stubs.cpp). host_end_step never comes back.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

extern "C" {
#define ZAV_HOST_SERVICE(vector, slot, name, result, parameters) result name parameters;
#define ZAV_HOST_SERVICE_NORETURN(vector, slot, name, parameters) [[noreturn]] void name parameters;
#include "zav/host_services.def"
}

namespace zav {

// One stub: its vector, slot, name and entry address (for tests and for the
// host's diagnostics; the module calls the stubs by name).
struct HostServiceStub {
  std::int32_t vector;
  std::int32_t slot;
  const char* name;
  const void* address;
};

extern const HostServiceStub host_service_stubs[];
extern const std::int32_t host_service_stub_count;

// The request code the module gives host_prepare_variable_formats and
// host_acquire_variable_format.
inline constexpr std::int32_t PREPARE_FORMATS_CODE = 70;
// The request code the module gives host_rewind_by_group.
inline constexpr std::int32_t REWIND_BY_GROUP_CODE = 66;

}  // namespace zav
