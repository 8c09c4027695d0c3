// The floating-point guard of the BLAS calls (see fp_guard.h). On Linux the
// operating system's floating-point exception is SIGFPE with the si_code of
// its kind; it is queued to the calling thread with rt_tgsigqueueinfo, which
// a process may do to itself with a kernel-style code, and is delivered
// before the call returns, exactly as a trap of that kind would be.
#include "modelling/numeric/fp_guard.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

namespace zav {

namespace {

constexpr std::uint32_t kFlagInvalid = 0x01;
constexpr std::uint32_t kFlagDivideByZero = 0x04;
constexpr std::uint32_t kFlagOverflow = 0x08;
constexpr std::uint32_t kAllFlags = 0x3F;
constexpr int kMaskShift = 7;  // mask bit of a flag: flag << 7

}  // namespace

std::uint32_t enter_fp_guard() {
  const std::uint32_t saved = _mm_getcsr();
  _mm_setcsr(FP_GUARD_MODE);
  return saved;
}

void leave_fp_guard(std::uint32_t saved) {
  const std::uint32_t raised = _mm_getcsr() & kAllFlags;
  // Back to the caller's mode first, so that the mode is right whether the
  // exception's handler returns or unwinds.
  _mm_setcsr(saved | raised);
  for (std::uint32_t flag : {kFlagOverflow, kFlagDivideByZero, kFlagInvalid}) {
    if ((raised & flag) && !(saved & (flag << kMaskShift))) {
      raise_floating_point_exception(flag);
      return;
    }
  }
}

void raise_floating_point_exception(std::uint32_t flag) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  info.si_signo = SIGFPE;
  info.si_code = flag == kFlagOverflow ? FPE_FLTOVF : flag == kFlagDivideByZero ? FPE_FLTDIV : FPE_FLTINV;
  syscall(SYS_rt_tgsigqueueinfo, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), SIGFPE, &info);
}

}  // namespace zav
