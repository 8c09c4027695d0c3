// In-process runs for tests: the module linked into the test program is
// bound through its mcn_main, and each step of a program text runs with
// in-memory data sets and options. Kept in its own file so that quor, which
// loads the module with dlopen, never refers to mcn_main (a weak reference
// here in any case).
#include "core/host_internal.h"
#include "host_api.h"

extern "C" __attribute__((weak)) const char* mcn_main(zav::HostRoot* root, void* handle);

namespace platform {

std::vector<StepResult> run_program(std::string_view text, const RunOptions& options) {
  // Bound at every run: a test may have pointed the module at a root of its own.
  const ModuleImage module = bind_module(&mcn_main ? &mcn_main : nullptr, nullptr);
  for (const auto& [name, value] : options.options) set_option(name, value);
  const Program program = split_program(text);
  for (const std::string& e : program.errors) log_entry({0, 0, Severity::Error, e});
  if (!program.errors.empty() || !module.procedure) return {};
  RunSettings settings;
  settings.strict = options.strict;
  settings.inline_datasets = options.datasets;
  settings.fail_allocation = options.fail_allocation;
  settings.graphics = options.graphics;
  return run_steps(*module.procedure, program, settings);
}

void reset_host() {
  clear_options();
  reset_memory();
  clear_injections();
  clear_condition();
  take_session_log();
}

}  // namespace platform
