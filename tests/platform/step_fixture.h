// A fixture that binds the module linked into the test to the platform's
// root and runs a test function as a step's main handler.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host_api.h"

namespace platform_test {

inline std::function<void()>& step_body() {
  static std::function<void()> body;
  return body;
}

inline void run_body(void*, void*, void*, void*) { step_body()(); }

// Runs body as the main handler of one step; graphs it emits are drawn
// into out_dir when that is given.
inline platform::StepResult run_as_step(std::function<void()> body, bool strict = true,
                                        const std::string& out_dir = {}) {
  platform::bind_module(&mcn_main, nullptr);
  step_body() = std::move(body);
  zav::ProcedureDescriptor descriptor{};
  descriptor.main_handler = &run_body;
  platform::StepRequest request;
  request.procedure = "TEST";
  request.strict = strict;
  request.out_dir = out_dir;
  return platform::run_step(descriptor, request);
}

// True when the log has an entry of (catalog, number) whose text contains part.
inline bool log_has(const platform::StepResult& r, std::int32_t catalog, std::int32_t number,
                    const std::string& part = "") {
  for (const platform::LogEntry& e : r.log) {
    if (e.catalog == catalog && e.number == number && e.text.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace platform_test
