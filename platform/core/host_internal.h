// Internal links between the parts of platform/core (not for other areas:
// they use host_api.h).
#pragma once

#include <cstdarg>
#include <csignal>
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
// Forgets the message injections (and the calls counted).
void clear_injections();
// Starts the count of each message's calls afresh: an injected status answers
// the nth call of the step, whatever was sent outside a step before it.
void reset_message_calls();

// Floating point: tells the service guards whether a step's handler runs.
void set_handler_running(bool running);

// Text formats (platform/core/text_handles.cpp): whether a format converts
// a floating-point value (or has a conversion the formatting does not
// know), and a format without one formatted as format_host_text does but
// without masking the traps, which it needs not (a service answering such
// a format runs without its guard).
bool formats_floating(const char* format, std::int64_t format_length);
std::string format_integer_text(const char* format, std::int64_t format_length, va_list args);

// A fault signal on a kernel thread with a fault handler goes to that
// handler (platform/kernel/threads.cpp), which leaves by resume_at; false
// when the thread has none (the signal is then the caller's to handle).
bool dispatch_thread_fault(int signal, siginfo_t* info);
// True on a thread that the kernel started.
bool on_kernel_thread();

// The value a system option has when no OPTIONS statement set it, or null
// (platform/model/system_options.cpp).
const char* system_option_default(std::string_view name);

// The step context record of the host root.
zav::StepContext* host_step_context();

// Broken ZAV_ALWAYS and ZAV_NEVER checks (platform/core/verify_report.cpp):
// report one (inside a step: logged, the step marked; outside: abort), and,
// at the step's end, log those found on worker threads and say whether the
// step had any (which clears the mark).
void report_broken_check(const char* check, const char* file, int line);
bool take_broken_checks();

// Log: start and finish the running step's log.
void begin_step_log();
std::vector<LogEntry> end_step_log();

}  // namespace platform
