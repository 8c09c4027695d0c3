// The kernel's system information (page size, CPU count) and the memory
// services of the operating system that the modelling library's stack-guard
// re-arm calls after a worker's stack overflow: the query of the region
// holding an address (for a thread's stack: the page of the address as the
// base, the stack's lowest address as the allocation base), page protection
// and decommitting.
//
// A stand-in: on this system a thread's guard page is the C library's and
// stays armed after an overflow, so "protect" re-arms nothing. It only checks
// that the pages lie in the calling thread's stack, below its stack pointer,
// and leaves them readable and writable; "decommit" gives the pages below the
// stack pointer back to the system (they are unused then).
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <pthread.h>

#include "host_api.h"
#include "kernel/modelling_host.h"
#include "zav/host_kernel.h"

namespace platform {

namespace {

std::atomic<std::int64_t> guard_calls{0};

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

// The calling thread's stack: [low, high).
bool thread_stack(char** low, char** high) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
  void* base = nullptr;
  std::size_t size = 0;
  const bool ok = pthread_attr_getstack(&attributes, &base, &size) == 0;
  pthread_attr_destroy(&attributes);
  *low = static_cast<char*>(base);
  *high = *low + size;
  return ok;
}

// True when [address, address + size) lies in the caller's stack, wholly
// below the page of the caller's own frame.
bool below_own_frame(const void* address, std::uint64_t size) {
  char *low = nullptr, *high = nullptr;
  if (!thread_stack(&low, &high)) return false;
  const char marker = 0;
  const auto* frame = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(&marker) & ~(page_size() - 1));
  const auto* at = static_cast<const char*>(address);
  return at >= low && size <= static_cast<std::uint64_t>(frame - at) && at + size <= frame;
}

std::uint64_t query_region(const void* address, zav::MemoryRegion* region, std::uint64_t region_size) {
  if (!region || region_size < sizeof(zav::MemoryRegion)) return 0;
  char *low = nullptr, *high = nullptr;
  const auto* at = static_cast<const char*>(address);
  if (!thread_stack(&low, &high) || at < low || at >= high) return 0;
  *region = zav::MemoryRegion{};
  region->base = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(page_size() - 1));
  region->allocation_base = low;
  region->size = static_cast<std::uint64_t>(high - static_cast<char*>(region->base));
  region->protection = 0x04;  // read-write
  region->allocation_protection = 0x04;
  return sizeof(zav::MemoryRegion);
}

std::int32_t protect(void* address, std::uint64_t size, std::uint32_t protection, std::uint32_t* old_protection) {
  guard_calls.fetch_add(1, std::memory_order_relaxed);
  if (protection != zav::PROTECT_READWRITE_GUARD || !below_own_frame(address, size)) return 0;
  if (old_protection) *old_protection = 0x04;
  return 1;
}

std::int32_t decommit(void* address, std::uint64_t size, std::uint32_t type) {
  guard_calls.fetch_add(1, std::memory_order_relaxed);
  if (type != zav::DECOMMIT_PAGES || size == 0 || !below_own_frame(address, size)) return 0;
  const std::uintptr_t mask = page_size() - 1;
  const auto start = (reinterpret_cast<std::uintptr_t>(address) + mask) & ~mask;
  const auto end = (reinterpret_cast<std::uintptr_t>(address) + size) & ~mask;
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  return 1;
}

zav::OsServices os_services{&query_region, &protect, &decommit, nullptr};
zav::SystemInfo system_info{};

const ServiceRegistrar registrar([] {
  system_info.page_size = static_cast<std::int32_t>(page_size());
  system_info.cpu_count = static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
  zav::HostKernel* kernel = host_kernel_record();
  kernel->system_info = &system_info;
  kernel->os_services = &os_services;
});

}  // namespace

std::int64_t stack_guard_calls() { return guard_calls.load(std::memory_order_relaxed); }

}  // namespace platform
