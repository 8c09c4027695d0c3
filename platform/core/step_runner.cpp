// The step runner: runs one procedure step by calling the module's main
// handler with the host's floating-point traps unmasked, and takes back
// control however the step ends.
//
// host_end_step throws platform::StepEnded, caught here. An exception, not
// longjmp, because the step may end deep inside host services written in
// C++ (output, data sets) whose destructors must run, and because unwinding
// is understood by AddressSanitizer; the module's frames are plain C++ with
// unwind tables, and its service stubs tail-jump, so no stub frame is ever
// on the stack. A floating-point trap (SIGFPE) in module code cannot throw
// from a signal handler, so the handler siglongjmps back here instead: the
// module's frames are abandoned (their memory is reclaimed below with the
// step's blocks) and the step ends with an ERROR and RC_SYSTEM_ERROR. Host
// services run with the traps masked (ServiceGuard, fp_traps.cpp); one that
// raised a trapped exception ends the step the same way by throwing
// StepTrapped, so no host frame is ever abandoned. Steps do not nest.
#include <csetjmp>
#include <csignal>
#include <cfenv>
#include <cstdio>
#include <new>

#include "core/host_internal.h"
#include "host_api.h"
#include "zav/verify.h"

namespace platform {

namespace {

struct RunnerState {
  bool active = false;
  std::int32_t number = 0;
  const StepRequest* request = nullptr;
  std::vector<StepHook> hooks;
};

RunnerState& runner() {
  static RunnerState s;
  return s;
}

sigjmp_buf trap_return;
volatile std::sig_atomic_t trap_armed = 0;
volatile std::sig_atomic_t trap_code = 0;

void on_sigfpe(int signal, siginfo_t* info, void*) {
  // A trap on a worker thread of the kernel goes to that thread's handler.
  if (dispatch_thread_fault(signal, info)) return;
  if (!trap_armed || on_kernel_thread()) {
    std::signal(SIGFPE, SIG_DFL);  // outside a step: the default action
    return;
  }
  trap_armed = 0;
  trap_code = info ? info->si_code : 0;
  siglongjmp(trap_return, 1);
}

// The exceptions of a trap's signal code.
int trap_exceptions(int code) {
  switch (code) {
    case FPE_FLTDIV: return FE_DIVBYZERO;
    case FPE_FLTOVF: return FE_OVERFLOW;
    case FPE_FLTINV: return FE_INVALID;
    default: return 0;
  }
}

const char* signal_trap_name(int code) {
  switch (code) {
    case FPE_INTDIV: return "integer division by zero";
    case FPE_INTOVF: return "integer overflow";
    default: return trap_name(trap_exceptions(code));
  }
}

// Calls the handler; the completion code of host_end_step, or 0 when the
// handler returns on its own. A host service that raised one of the traps
// ends the step here too, its frames unwound (trap_what names it).
std::int32_t call_handler(zav::MainHandler handler, bool* ended, const char** trap_what) {
  try {
    handler(nullptr, nullptr, nullptr, nullptr);
    *ended = false;
    return 0;
  } catch (const StepEnded& e) {
    *ended = true;
    return e.code;
  } catch (const StepTrapped& e) {
    *ended = false;
    *trap_what = trap_name(e.exceptions);
    return zav::RC_SYSTEM_ERROR;
  } catch (const std::bad_alloc&) {
    // Host code inside the step (data sets, output, parser) ran out of memory;
    // the ERROR follows once the step is done (say_out_of_memory).
    *ended = true;
    return zav::RC_OUT_OF_MEMORY;
  }
}

// Runs the handler under the step's traps; fills ended and trapped.
std::int32_t execute(zav::MainHandler handler, StepResult& result) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_sigaction = &on_sigfpe;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &previous);
  std::fenv_t host_env;
  std::fegetenv(&host_env);
  volatile std::int32_t code = 0;
  const char* volatile trap_what = nullptr;
  if (sigsetjmp(trap_return, 1) == 0) {
    ZAV_ASSERT(!trap_armed);
    trap_armed = 1;
    set_handler_running(true);
    std::feclearexcept(FE_ALL_EXCEPT);
    enable_traps(step_traps());
    bool ended = false;
    const char* what = nullptr;
    code = call_handler(handler, &ended, &what);
    trap_armed = 0;
    result.ended_by_end_step = ended;
    trap_what = what;
  } else {
    // Only module code runs with the traps unmasked (every host service
    // masks them), so the abandoned frames are the module's, whose memory
    // the step's pools own and reclaim.
    trap_what = signal_trap_name(trap_code);
    code = zav::RC_SYSTEM_ERROR;
  }
  set_handler_running(false);
  // The host gets back its own traps, with no flag of the step's left.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetenv(&host_env);
  std::feclearexcept(FE_ALL_EXCEPT);
  sigaction(SIGFPE, &previous, nullptr);
  result.trapped = trap_what != nullptr;
  if (result.trapped) log_catalog_message(zav::CATALOG_HOST, HOST_MSG_FP_TRAP, trap_what);
  return code;
}

void end_step_entry(std::int32_t code, std::int32_t) { end_step(code); }

// A step that ends for want of memory has the memory ERROR in its log, once,
// whoever ended it: the host, which caught std::bad_alloc, or the module,
// which ends the step with RC_OUT_OF_MEMORY when an allocation comes back
// empty and leaves the message to the host. Memory that runs out at the
// step's end (writing its outputs, letting go of it) ends the step the
// same way.
void say_out_of_memory(StepResult& result) {
  if (result.return_code == zav::RC_OUT_OF_MEMORY) return;
  result.return_code = zav::RC_OUT_OF_MEMORY;
  log_catalog_message(zav::CATALOG_HOST, HOST_MSG_OUT_OF_MEMORY);
}

// Runs the areas' begin hooks; the completion code of an area that refused
// the step (bad data, say) or ran out of memory, in `refused`. Whether the
// step starts.
bool begin_hooks(const RunnerState& r, const StepRequest& request, std::int32_t* refused) {
  try {
    for (const StepHook& h : r.hooks) {
      if (h.begin) h.begin(request);
    }
  } catch (const StepEnded& e) {
    *refused = e.code;
    return false;
  } catch (const std::bad_alloc&) {
    *refused = zav::RC_OUT_OF_MEMORY;
    return false;
  }
  return true;
}

// Runs the module's handler; its completion code. A handler that returned
// on its own, without ending the step, is noted in the log.
std::int32_t run_handler(zav::MainHandler handler, StepResult& result) {
  std::int32_t code = execute(handler, result);
  if (!result.ended_by_end_step && !result.trapped) {
    try {
      log_catalog_message(zav::CATALOG_HOST, HOST_MSG_HANDLER_RETURNED);
    } catch (const std::bad_alloc&) {
      code = zav::RC_OUT_OF_MEMORY;
    }
  }
  return code;
}

// The step's return code from its completion code: a check that could not
// fail did, and the step took its safe way, it ends with a system error
// all the same; one that ran out of memory has the memory ERROR.
std::int32_t settled_code(std::int32_t code, StepResult& result) {
  if (take_broken_checks() && code < zav::RC_SYSTEM_ERROR) code = zav::RC_SYSTEM_ERROR;
  if (code == zav::RC_OUT_OF_MEMORY) {
    try {
      say_out_of_memory(result);
    } catch (const std::bad_alloc&) {  // the code stands without its message
    }
  }
  return code;
}

// The end hooks, last first, write what the step made (the listing, the
// sink's files): memory running out there ends the step as it does inside
// it, and the hooks after it still run, so that each area lets go of the
// step.
void end_hooks(const RunnerState& r, const StepRequest& request, StepResult& result) {
  for (auto it = r.hooks.rbegin(); it != r.hooks.rend(); ++it) {
    if (!it->end) continue;
    try {
      it->end(request, result);
    } catch (const std::bad_alloc&) {
      say_out_of_memory(result);
    }
  }
}

// How many times the step's memory is reclaimed again after running out
// while listing what was left, before the shortage ends the run.
constexpr int kReclaimRetries = 8;

// Lets go of the step's parse state, memory and objects, listing in the
// result what the step left behind.
void reclaim_step(zav::HostRoot* root, zav::StepContext* context, StepResult& result) {
  // The parse state belongs to the step context: freed with it, not reported.
  if (void* parse_state = context->statement_area->record->parse_state) {
    release(root->allocator, parse_state);
    context->statement_area->record->parse_state = nullptr;
  }
  // Each pass lets go of what it listed before it ran out, so the next one
  // has room.
  for (int pass = 0;; ++pass) {
    try {
      result.leftovers = reclaim_step_memory(result.step_number);
      result.leftover_objects = reclaim_step_objects(result.step_number);
      break;
    } catch (const std::bad_alloc&) {
      if (pass == kReclaimRetries) throw;
      say_out_of_memory(result);
    }
  }
}

// A strict step's log names each pool, block and object it left behind.
void report_leftovers(StepResult& result) {
  try {
    for (const Leftover& l : result.leftovers) {
      if (l.is_pool) {
        log_catalog_message(zav::CATALOG_HOST, HOST_MSG_LEFTOVER_POOL, l.allocator.c_str());
      } else {
        log_catalog_message(zav::CATALOG_HOST, HOST_MSG_LEFTOVER_BLOCK, l.allocator.c_str(),
                            static_cast<int>(l.size));
      }
    }
    for (const std::string& o : result.leftover_objects) {
      log_catalog_message(zav::CATALOG_HOST, HOST_MSG_LEFTOVER_OBJECT, o.c_str());
    }
  } catch (const std::bad_alloc&) {
    say_out_of_memory(result);
  }
}

const ServiceRegistrar registrar([] { install<service::host_end_step>(&end_step_entry); });

}  // namespace

void end_step(std::int32_t code) { throw StepEnded{code}; }

const StepRequest* current_step() { return runner().active ? runner().request : nullptr; }

std::int32_t current_step_number() { return runner().active ? runner().number : 0; }

void add_step_hook(StepHook hook) { runner().hooks.push_back(std::move(hook)); }

StepResult run_step(const zav::ProcedureDescriptor& procedure, const StepRequest& request) {
  RunnerState& r = runner();
  StepResult result;
  if (r.active) {
    result.return_code = zav::RC_SYSTEM_ERROR;
    result.log.push_back({0, 0, Severity::Error, "A step cannot start while another step runs."});
    return result;
  }
  zav::HostRoot* root = host_root();
  zav::StepContext* context = host_step_context();
  context->statement_area->record->parse_state = nullptr;
  root->step_context = context;

  r.active = true;
  r.request = &request;
  result.step_number = ++r.number;
  reset_message_calls();
  begin_step_log();

  std::int32_t code = 0;
  if (begin_hooks(r, request, &code)) code = run_handler(procedure.main_handler, result);
  ZAV_ASSERT(r.active && r.request == &request && !trap_armed);  // the handler is done, the step still runs
  result.return_code = settled_code(code, result);
  end_hooks(r, request, result);
  if (take_broken_checks() && result.return_code < zav::RC_SYSTEM_ERROR) result.return_code = zav::RC_SYSTEM_ERROR;

  reclaim_step(root, context, result);
  if (request.strict) report_leftovers(result);
  clear_injections();
  result.log = end_step_log();
  ZAV_ASSERT(r.active && r.request == &request);
  r.active = false;
  r.request = nullptr;
  return result;
}

}  // namespace platform
