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
#include "zav/verify.h"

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

void set_handler_running(bool running) {
  ZAV_ASSERT(handler_running() != running);  // set on entering the handler, cleared on leaving it
  handler_running() = running;
}

#if defined(__x86_64__)

// On x86-64 the guard does by hand what feholdexcept, fetestexcept and
// fesetenv do, at the cost of a few register moves in the usual case.
// MXCSR (where the module's SSE arithmetic keeps its traps and flags) is
// read and written directly; it is cheap to switch. The x87 unit is not:
// loading a control word with other traps, or a whole environment, costs
// tens of nanoseconds each. So the module runs with the x87 traps masked
// (enable_traps), the guard leaves a masked control word as it is, and
// while the status word holds no flag, which is nearly always, the flags a
// service raises there are simply cleared on the way back. Only when the
// module arrives with an x87 flag raised is the whole x87 environment saved
// (fnstenv) and loaded back (fldenv), as those flags cannot be set one by
// one; a module that unmasked x87 traps itself gets them masked and back.
namespace {

constexpr std::uint32_t kMxcsrFlags = 0x3F;       // the six exception flags
constexpr std::uint32_t kMxcsrMasks = 0x3F << 7;  // their six masks
constexpr std::uint16_t kX87Flags = 0x3F;         // the status word's six flags
constexpr std::uint16_t kX87Masks = 0x3F;         // the control word's six masks

// fenv_t begins with the 28-byte x87 environment that fnstenv stores.
static_assert(sizeof(std::fenv_t) >= 28 && offsetof(std::fenv_t, __control_word) == 0 &&
              offsetof(std::fenv_t, __status_word) == 4);

std::uint16_t x87_status_word() {
  std::uint16_t sw;
  __asm__ volatile("fnstsw %0" : "=am"(sw));
  return sw;
}

std::uint16_t x87_control_word() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void load_x87_control_word(std::uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

// The exceptions unmasked in a control word or MXCSR's mask bits.
int unmasked(std::uint32_t masks) { return static_cast<int>(~masks & kX87Masks) & FE_ALL_EXCEPT; }

}  // namespace

int enabled_traps() { return unmasked(x87_control_word()) | unmasked(_mm_getcsr() >> 7); }

void enable_traps(int exceptions) {
  const auto bits = static_cast<std::uint32_t>(exceptions & FE_ALL_EXCEPT);
  load_x87_control_word(x87_control_word() | kX87Masks);
  _mm_setcsr((_mm_getcsr() | kMxcsrMasks) & ~(bits << 7));
}

ServiceGuard::ServiceGuard() {
  if ((x87_status_word() & kX87Flags) != 0) {
    __asm__ volatile("fnstenv %0" : "=m"(env_));  // also masks every x87 exception
    __asm__ volatile("fnclex");
    whole_x87_ = true;
  } else {
    env_.__control_word = x87_control_word();
    if ((env_.__control_word & kX87Masks) != kX87Masks) load_x87_control_word(env_.__control_word | kX87Masks);
  }
  mxcsr_ = _mm_getcsr();
  traps_ = unmasked(env_.__control_word) | unmasked(mxcsr_ >> 7);
  const std::uint32_t masked = (mxcsr_ | kMxcsrMasks) & ~kMxcsrFlags;
  if (masked != mxcsr_) _mm_setcsr(masked);
}

ServiceGuard::~ServiceGuard() { restore(); }

int ServiceGuard::restore() {
  if (restored_) return 0;
  restored_ = true;
  const std::uint32_t csr = _mm_getcsr();
  const std::uint16_t sw = x87_status_word();
  const int raised = static_cast<int>((csr & kMxcsrFlags) | (sw & kX87Flags)) & traps_;
  if (whole_x87_) {
    __asm__ volatile("fldenv %0" : : "m"(env_));
  } else {
    // The flags go before the traps come back: an unmasked x87 trap with
    // its flag still raised would fire at the module's next x87 instruction.
    if ((sw & kX87Flags) != 0) __asm__ volatile("fnclex");
    if ((env_.__control_word & kX87Masks) != kX87Masks) load_x87_control_word(env_.__control_word);
  }
  if (csr != mxcsr_) _mm_setcsr(mxcsr_);
  return raised;
}

#else

int enabled_traps() { return fegetexcept(); }

void enable_traps(int exceptions) {
  fedisableexcept(FE_ALL_EXCEPT);
  feenableexcept(exceptions);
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
