// quor's malloc, calloc and realloc: those of the C library (or of a
// library preloaded before it, as the allocation-failure library of the
// tests is), but the first time one is refused the memory reserve is given
// back and it is asked again (core/memory_reserve.h). free and the aligned
// forms stay the C library's: every block comes from its heap. Not in the
// sanitizer trees, whose runtimes own the allocator.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

#include "core/memory_reserve.h"

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {

using Malloc = void* (*)(std::size_t);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);

// The allocator after quor's in the lookup order, found once. dlsym
// allocates as it looks: meanwhile the C library's own serves.
struct Next {
  std::atomic<Malloc> malloc{nullptr};
  std::atomic<Calloc> calloc{nullptr};
  std::atomic<Realloc> realloc{nullptr};
  std::atomic<bool> looking{false};
};
Next next;

template <class Fn>
Fn found(std::atomic<Fn>& slot, const char* name, Fn own) {
  if (Fn f = slot.load(std::memory_order_acquire)) return f;
  bool expected = false;
  if (!next.looking.compare_exchange_strong(expected, true)) return own;
  Fn f = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
  if (!f) f = own;
  slot.store(f, std::memory_order_release);
  next.looking.store(false);
  return f;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  const Malloc f = found(next.malloc, "malloc", &__libc_malloc);
  void* p = f(size);
  if (!p && platform::spend_memory_reserve()) p = f(size);
  return p;
}

extern "C" void* calloc(std::size_t n, std::size_t size) {
  const Calloc f = found(next.calloc, "calloc", &__libc_calloc);
  void* p = f(n, size);
  if (!p && n != 0 && size != 0 && platform::spend_memory_reserve()) p = f(n, size);
  return p;
}

extern "C" void* realloc(void* block, std::size_t size) {
  const Realloc f = found(next.realloc, "realloc", &__libc_realloc);
  void* p = f(block, size);
  if (!p && size != 0 && platform::spend_memory_reserve()) p = f(block, size);
  return p;
}

#endif
