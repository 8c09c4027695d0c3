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
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

// On x86-64 the guard does by hand what feholdexcept, fetestexcept and
// fesetenv do, without their extra loads and stores: fnstenv saves the x87
// environment and masks the x87 traps in one instruction, MXCSR (where the
// module's SSE arithmetic keeps its traps and flags) is read and written
// directly, and fldenv gives the module its x87 traps and flags back. The
// traps are the x87 control word's, as fegetexcept reads them.
namespace {

constexpr std::uint32_t kMxcsrFlags = 0x3F;       // the six exception flags
constexpr std::uint32_t kMxcsrMasks = 0x3F << 7;  // their six masks
constexpr std::uint16_t kX87Flags = 0x3F;         // the status word's six flags

// fenv_t begins with the 28-byte x87 environment that fnstenv stores.
static_assert(sizeof(std::fenv_t) >= 28 && offsetof(std::fenv_t, __control_word) == 0 &&
              offsetof(std::fenv_t, __status_word) == 4);

std::uint16_t x87_status_word() {
  std::uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=am"(sw));
  return sw;
}

}  // namespace

ServiceGuard::ServiceGuard() {
  __asm__ volatile("fnstenv %0" : "=m"(env_));  // also masks every x87 exception
  traps_ = ~env_.__control_word & FE_ALL_EXCEPT;
  if ((env_.__status_word & kX87Flags) != 0) __asm__ volatile("fnclex");
  mxcsr_ = _mm_getcsr();
  _mm_setcsr((mxcsr_ | kMxcsrMasks) & ~kMxcsrFlags);
}

ServiceGuard::~ServiceGuard() { restore(); }

int ServiceGuard::restore() {
  if (restored_) return 0;
  restored_ = true;
  const int raised = static_cast<int>((_mm_getcsr() & kMxcsrFlags) | (x87_status_word() & kX87Flags)) & traps_;
  __asm__ volatile("fldenv %0" : : "m"(env_));
  _mm_setcsr(mxcsr_);
  return raised;
}

#else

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

#endif

void ServiceGuard::leave() {
  const int raised = restore();
  if (raised == 0) return;
  // Inside a step the trap ends the step; outside one (a test calling a
  // service directly) it is raised again, as it would have been unguarded.
  if (handler_running()) throw StepTrapped{raised};
  std::feraiseexcept(raised);
}

}  // namespace platform
