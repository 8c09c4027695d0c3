// A preloaded library (LD_PRELOAD) for whole runs of a program: the n-th
// operator new of the run, counted from the start of main, fails once
// (throws std::bad_alloc, or gives null for the nothrow forms), as memory
// running out would at that point; every other allocation is served by
// malloc. The allocations of the loader and of static initialisation come
// before main and are not counted: the count starts in a wrapper of main
// put in place through __libc_start_main.
//
//   QUOR_FAIL_ALLOCATION=N      the N-th counted allocation fails (1-based;
//                               unset or 0: none fails)
//   QUOR_FAIL_ALLOCATION_MIN=BYTES  only allocations of at least BYTES are
//                               counted (the N-th large block fails: the
//                               document's buffers)
//   QUOR_COUNT_ALLOCATIONS=FILE at exit, the number of allocations counted
//                               is written into FILE (how far a scan goes)
//   QUOR_FAIL_LARGE=BYTES       every allocation of at least BYTES but the
//                               first fails (memory that runs out for large
//                               blocks and stays out)
//   QUOR_FAIL_MALLOC_FROM=BYTES every malloc, calloc and realloc of at least
//                               BYTES fails: the C libraries' large blocks
//                               (cairo's image surfaces), as under a limit
//   QUOR_FAIL_TRACE=1           the stack of the failing allocation is
//                               written to standard error (to find its site),
//                               and the stack of a SIGSEGV after it
//
// Besides that, only the large blocks of malloc are failed: the C libraries
// the host uses (cairo, fontconfig) allocate with malloc, and
// address-space limits (ulimit -v) are how their other failures are met.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <execinfo.h>

#include <csignal>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long long> g_count{0};
long long g_fail_at = 0;
std::size_t g_counted_from = 0;          // QUOR_FAIL_ALLOCATION_MIN, 0 when unset
std::size_t g_large = 0;                 // QUOR_FAIL_LARGE, 0 when unset
std::size_t g_malloc_from = 0;           // QUOR_FAIL_MALLOC_FROM, 0 when unset
std::atomic<long long> g_large_seen{0};
bool g_trace = false;
const char* g_count_file = nullptr;

// Whether this allocation is one that fails.
bool fails_now(std::size_t size) {
  if (!g_counting.load(std::memory_order_relaxed)) return false;
  if (g_large && size >= g_large && g_large_seen.fetch_add(1) > 0) return true;
  if (size < g_counted_from) return false;
  const long long n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n != g_fail_at) return false;
  if (g_trace) {
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
  }
  return true;
}

void* allocate(std::size_t size) {
  if (fails_now(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  if (fails_now(size)) return nullptr;
  const std::size_t a = static_cast<std::size_t>(align);
  void* p = nullptr;
  return ::posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// Writes the count into the file named, without stdio (exit may come at
// any point).
void write_count() {
  if (!g_count_file) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lld\n", g_count.load());
  const int fd = ::open(g_count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<std::size_t>(length)) < 0) {
  }
  ::close(fd);
}

void on_segv(int signal) {
  void* frames[64];
  ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

using Main = int (*)(int, char**, char**);
Main g_main = nullptr;

int counted_main(int argc, char** argv, char** envp) {
  if (const char* n = std::getenv("QUOR_FAIL_ALLOCATION")) g_fail_at = std::atoll(n);
  g_count_file = std::getenv("QUOR_COUNT_ALLOCATIONS");
  g_trace = std::getenv("QUOR_FAIL_TRACE") != nullptr;
  if (g_trace) ::signal(SIGSEGV, &on_segv);
  if (const char* from = std::getenv("QUOR_FAIL_ALLOCATION_MIN"))
    g_counted_from = static_cast<std::size_t>(std::atoll(from));
  if (const char* large = std::getenv("QUOR_FAIL_LARGE")) g_large = static_cast<std::size_t>(std::atoll(large));
  if (const char* from = std::getenv("QUOR_FAIL_MALLOC_FROM"))
    g_malloc_from = static_cast<std::size_t>(std::atoll(from));
  if (g_count_file) std::atexit(write_count);
  g_counting = true;
  return g_main(argc, argv, envp);
}

}  // namespace

// glibc's own allocator, under the names it exports for such wrappers.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {
bool malloc_fails(std::size_t size) {
  if (g_malloc_from == 0 || size < g_malloc_from || !g_counting.load(std::memory_order_relaxed)) return false;
  errno = ENOMEM;
  return true;
}
}  // namespace

extern "C" void* malloc(std::size_t size) { return malloc_fails(size) ? nullptr : __libc_malloc(size); }
extern "C" void* calloc(std::size_t n, std::size_t size) {
  return n != 0 && size >= g_malloc_from / n + 1 && malloc_fails(n * size) ? nullptr : __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) { return malloc_fails(size) ? nullptr : __libc_realloc(p, size); }

extern "C" int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  static const auto real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  g_main = main;
  return real(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = allocate_aligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = allocate_aligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
