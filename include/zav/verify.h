// Verification macros of the module and the host: what the code relies on,
// stated where it relies on it.
//
// ZAV_ASSERT(cond): what must hold at this point. Checked in the debug and
// sanitizer trees; compiled out of the optimised tree (NDEBUG, unless
// ZAV_ASSERTS_LIVE asks for them, as the thread sanitizer's tree does),
// where cond is still compiled but never evaluated, so it must be cheap and
// free of effects. A broken one writes "FILE:LINE: invariant broken: cond"
// to standard error and aborts.
//
// ZAV_ALWAYS(cond), ZAV_NEVER(cond): what cannot happen, where the code has
// a safe way on if it does anyway. Checked in every tree; each is the value
// of cond, so that the code takes the safe way:
//     if (ZAV_NEVER(record == nullptr)) return RC_SYSTEM_ERROR;
//     if (!ZAV_ALWAYS(count <= capacity)) count = capacity;
// A broken one is reported through the host's fatal path: an ERROR in the
// step's log naming the file, the line and the check (host message 129/930),
// and the step then ends with a system error (return code at least 1012).
// Module code reports through the host's services (zav::module_check_failed,
// src/host), host code directly (zav::host_check_failed, platform/core);
// module code is compiled with ZAV_MODULE_CODE, which picks its reporter.
// Outside a step there is no step to fail: the host writes the report to
// standard error and aborts. Module code uses these only on the step's own
// thread (the host's log is the step thread's); on worker threads it states
// what must hold with ZAV_ASSERT. Since the two sides pick different
// reporters, these two are not used in inline functions of headers that
// both sides include.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zav {

// Writes the broken invariant to standard error and aborts.
[[noreturn, gnu::cold]] inline void assert_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

// The reporters of a broken ZAV_ALWAYS or ZAV_NEVER (check: the macro's text
// with its condition); each returns, for the code to take its safe way.
[[gnu::cold]] void module_check_failed(const char* check, const char* file, int line);
[[gnu::cold]] void host_check_failed(const char* check, const char* file, int line);

}  // namespace zav

#if !defined(NDEBUG) || defined(ZAV_ASSERTS_LIVE)
#define ZAV_ASSERT(cond) \
  (__builtin_expect(static_cast<bool>(cond), 1) ? static_cast<void>(0) : ::zav::assert_failed(#cond, __FILE__, __LINE__))
#else
#define ZAV_ASSERT(cond) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif

#ifdef ZAV_MODULE_CODE
#define ZAV_CHECK_FAILED_ ::zav::module_check_failed
#else
#define ZAV_CHECK_FAILED_ ::zav::host_check_failed
#endif

#define ZAV_ALWAYS(cond)                                                        \
  (__builtin_expect(static_cast<bool>(cond), 1)                                 \
       ? true                                                                   \
       : (ZAV_CHECK_FAILED_("ZAV_ALWAYS(" #cond ")", __FILE__, __LINE__), false))
#define ZAV_NEVER(cond)                                                         \
  (__builtin_expect(static_cast<bool>(cond), 0)                                 \
       ? (ZAV_CHECK_FAILED_("ZAV_NEVER(" #cond ")", __FILE__, __LINE__), true) \
       : false)
