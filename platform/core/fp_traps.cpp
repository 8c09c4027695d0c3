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

// On x86-64 the guard reads and writes the two control registers directly:
// the module computes in SSE (MXCSR holds its traps and flags) and the x87
// unit only carries its trap masks, so saving MXCSR and the x87 control
// word, masking every exception and clearing the SSE flags is the whole of
// what feholdexcept does, without storing and reloading the x87
// environment. The x87 flags are clear when the module calls (it does not
// compute in x87); should they not be, the guard falls back to the whole
// environment, so the module always gets its flags back exactly.
namespace {

constexpr std::uint32_t kMxcsrFlags = 0x3F;      // the six exception flags
constexpr std::uint32_t kMxcsrMasks = 0x3F << 7;  // their six masks
constexpr std::uint16_t kX87Masks = 0x3F;        // control word: the six masks
constexpr std::uint16_t kX87Flags = 0x3F;        // status word: the six flags

std::uint16_t x87_control_word() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void set_x87_control_word(std::uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

std::uint16_t x87_status_word() {
  std::uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=am"(sw));
  return sw;
}

void clear_x87_flags() { __asm__ volatile("fnclex"); }

}  // namespace

ServiceGuard::ServiceGuard() {
  x87_control_ = x87_control_word();
  traps_ = ~x87_control_ & FE_ALL_EXCEPT;  // what fegetexcept answers
  if ((x87_status_word() & kX87Flags) != 0) {
    whole_env_ = true;
    feholdexcept(&env_);
    return;
  }
  mxcsr_ = _mm_getcsr();
  _mm_setcsr((mxcsr_ | kMxcsrMasks) & ~kMxcsrFlags);
  if ((x87_control_ & kX87Masks) != kX87Masks) set_x87_control_word(x87_control_ | kX87Masks);
}

ServiceGuard::~ServiceGuard() { restore(); }

int ServiceGuard::restore() {
  if (restored_) return 0;
  restored_ = true;
  if (whole_env_) {
    const int raised = std::fetestexcept(traps_);
    fesetenv(&env_);
    return raised;
  }
  const std::uint16_t x87_flags = x87_status_word() & kX87Flags;
  const int raised = static_cast<int>((_mm_getcsr() & kMxcsrFlags) | x87_flags) & traps_;
  if (x87_flags != 0) clear_x87_flags();
  if ((x87_control_ & kX87Masks) != kX87Masks) set_x87_control_word(x87_control_);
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
