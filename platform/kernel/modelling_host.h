// The host services of the modelling library, as the tests see them:
// host-callable handles of module routines, the host kernel and the
// extensions it loads by name, the balanced trees of vector 10 and the sort
// service of vector 472.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zav/modelling_records.h"

namespace platform {

// Handles made by host_bind_function and not yet released.
std::size_t live_function_handles();
// The routine a live handle calls, or null for anything else.
void* bound_function(const void* handle);

// The host kernel that the host root carries.
zav::HostKernel* host_kernel_record();
// Makes an extension loadable by name through the kernel's load_extension.
void register_kernel_extension(const std::u16string& name, zav::HostExtension* extension);

// Events and threads of the kernel not yet destroyed.
std::int64_t live_kernel_events();
std::int64_t live_kernel_threads();
// Threads the kernel was asked to create since the host started.
std::int64_t kernel_threads_created();
// Faults that kernel threads took to their fault handlers since the host
// started.
std::int64_t kernel_faults_taken();
// Failure injection, each counted from the call (1-based; 0 turns it off):
// the n-th create_event returns null, the n-th create_thread starts no
// thread, the n-th wait_any fails, the n-th allocation from a named kernel
// pool made on a kernel thread returns null.
void fail_event_creation_at(std::int64_t n);
void fail_thread_creation_at(std::int64_t n);
void fail_wait_at(std::int64_t n);
void fail_thread_allocation_at(std::int64_t n);
// Calls of the stack-guard memory services (protect, decommit) since the
// host started.
std::int64_t stack_guard_calls();

// vqeavl trees not yet destroyed (the step's end destroys the ones left).
std::size_t live_avl_trees();

// Calls of the sort service's own call-backs host_sort_callback_1 to _5
// (index 1 to 5) since the host started.
std::int64_t sort_callback_calls(int which);

}  // namespace platform
