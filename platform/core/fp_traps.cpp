// Floating-point trap control of the host: the traps a step runs with, the
// scope that masks them for host code computing with module values, and the
// guard every host service runs under.
//
// While a step runs, the module's code runs with step_traps() unmasked, so
// that a stray division by zero or overflow ends the step instead of
// spreading infinities through its tables. Host code never runs with them
// unmasked: a trap taken inside host C++ code could only be left with
// siglongjmp, which skips that code's destructors. So every service the
// module reaches (the service table's entries, the object system's method
// dispatch) runs under a ServiceGuard, which masks the traps on entry and
// restores the module's settings on the way back; an exception the service
// raised that the module would have trapped is turned into the same step
// end a trap gives, by unwinding (StepTrapped), with every destructor run.
#include <cfenv>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

namespace {

// Set while a step's main handler runs (the step runner brackets it).
bool& handler_running() {
  static bool running = false;
  return running;
}

}  // namespace

int step_traps() { return FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW; }

const char* trap_name(int exceptions) {
  if (exceptions & FE_INVALID) return "invalid operation";
  if (exceptions & FE_DIVBYZERO) return "division by zero";
  if (exceptions & FE_OVERFLOW) return "overflow";
  return "arithmetic fault";
}

void set_handler_running(bool running) { handler_running() = running; }

FpTrapsMasked::FpTrapsMasked() : saved_(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }

FpTrapsMasked::~FpTrapsMasked() {
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(saved_);
}

// One save of the whole environment on entry (feholdexcept keeps the
// module's traps and flags, masks every exception and clears the flags for
// the service) and one restore on the way out: the service's flags are
// tested against the module's traps first, then the module gets back its
// environment exactly as it was.
ServiceGuard::ServiceGuard() : traps_(fegetexcept()) { feholdexcept(&env_); }

ServiceGuard::~ServiceGuard() { restore(); }

int ServiceGuard::restore() {
  if (restored_) return 0;
  restored_ = true;
  const int raised = std::fetestexcept(traps_);
  fesetenv(&env_);
  return raised;
}

void ServiceGuard::leave() {
  const int raised = restore();
  if (raised == 0) return;
  // Inside a step the trap ends the step; outside one (a test calling a
  // service directly) it is raised again, as it would have been unguarded.
  if (handler_running()) throw StepTrapped{raised};
  std::feraiseexcept(raised);
}

}  // namespace platform
