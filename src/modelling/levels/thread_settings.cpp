// Thread settings of the modelling library: the "_testthread" step symbols,
// the THREADS and CPUCOUNT system options and the kernel's CPU count.
#include "modelling/levels/thread_settings.h"

#include <cmath>
#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/design/model_spec.h"
#include "zav/host_kernel.h"

namespace zav {

namespace {

constexpr char kTestThread[] = "_testthread";
constexpr std::int32_t kTestThreadLength = 11;

// -1 absent or not finite, else 1 for a nonzero value and 0 for zero.
std::int32_t lookup_switch(void* table, const char* name, std::int32_t length) {
  double value = 0;
  if (host_symbol_lookup(table, name, length, &value, 78, 0) < 0 || is_model_missing(value)) return -1;
  return value != 0 ? 1 : 0;
}

void* current_context_handle() {
  StepContext* step = host_root->step_context;
  if (host_root->context_override && *host_root->context_override) step = *host_root->context_override;
  return step ? step->context_handle : nullptr;
}

}  // namespace

std::int32_t read_testthread_setting(const char* routine, std::int32_t routine_length) {
  void* table = host_get_symbol_table(current_context_handle());
  const std::int32_t general = lookup_switch(table, kTestThread, kTestThreadLength);
  if (!routine || routine_length <= 0) return general;
  // The routine's symbol: "_testthread" and the routine name, with room for
  // the terminating NUL that host_format_to_buffer writes.
  const std::int32_t size = kTestThreadLength + routine_length + 1;
  HostAllocator* allocator = host_root->allocator;
  auto* name = static_cast<char*>(allocator->allocate(allocator, static_cast<std::uint64_t>(size), ALLOC_PROCEDURE, 0));
  const std::int32_t length = host_format_to_buffer(name, size, "_testthread%*s", routine_length, routine);
  const std::int32_t own = lookup_switch(table, name, length);
  allocator->free(allocator, name, -1, 4);
  if (own < 0) return general;
  return own > general ? own : general;
}

void read_thread_options(std::uint8_t* threads, std::int32_t* cpucount) {
  double value = 0;
  if (host_get_option_number("THREADS", 7, 0, 0, 0, &value, 0, 0) != 0) {
    host_internal_error("problem with global threads option");
    host_end_step(RC_SYSTEM_ERROR, 0);
  }
  *threads = value != 0 ? 1 : 0;
  if (host_get_option_number("CPUCOUNT", 8, 0, 0, 0, &value, 0, 0) != 0) {
    host_internal_error("problem with global cpucount option");
    host_end_step(RC_SYSTEM_ERROR, 0);
  }
  *cpucount = static_cast<std::int32_t>(std::trunc(value));
}

std::int32_t read_host_cpucount() {
  static const char16_t key[] = u"host.cpucount";
  HostKernel* kernel = host_root->kernel;
  if (!kernel || !kernel->get_property) return 1;
  std::int64_t value = 0;
  std::int64_t size = 8;
  if (kernel->get_property(kernel, key, 13, PROPERTY_INTEGER, &value, &size) != 0 || value <= 0) return 1;
  return static_cast<std::int32_t>(value);
}

}  // namespace zav
