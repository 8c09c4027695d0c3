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

// vqeavl trees not yet destroyed (the step's end destroys the ones left).
std::size_t live_avl_trees();

// Calls of the sort service's own call-backs host_sort_callback_1 to _5
// (index 1 to 5) since the host started.
std::int64_t sort_callback_calls(int which);

}  // namespace platform
