// Internal links between the parts of platform/core (not for other areas:
// they use host_api.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_api.h"

namespace platform {

// Allocators: set the root's two allocators (idempotent).
void init_allocators(zav::HostRoot& root);
// Frees every block and pool made during step step_number; returns them.
std::vector<Leftover> reclaim_step_memory(std::int32_t step_number);
// Objects still tracked from step step_number; forgets them.
std::vector<std::string> reclaim_step_objects(std::int32_t step_number);
// Frees every tracked block and pool.
void reset_memory();
// Forgets the message injections.
void clear_injections();

// Floating point: tells the service guards whether a step's handler runs.
void set_handler_running(bool running);

// The step context record of the host root.
zav::StepContext* host_step_context();

// Log: start and finish the running step's log.
void begin_step_log();
std::vector<LogEntry> end_step_log();

}  // namespace platform
