// The kernel entries of the modelling library's levelization: named memory
// pools (host allocator pools under the kernel's entries, so that strict
// steps report one left behind like any other) and the integer host
// properties "host.cpucount" and "VQNLS.QLB_SESSION_CEI" (threads and
// events: platform/kernel/threads.cpp). Pools are used from worker threads,
// each pool by one thread at a time; the allocators beneath them are
// thread-safe.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "core/host_internal.h"
#include "host_api.h"
#include "kernel/modelling_host.h"
#include "zav/host_kernel.h"
#include "zav/verify.h"

namespace platform {

namespace {

struct PoolRecord {
  zav::KernelPool entries;  // first: the module sees a KernelPool
  zav::HostAllocator* pool;
};
static_assert(offsetof(PoolRecord, entries) == 0);

void pool_destroy(zav::KernelPool* self) {
  auto* p = reinterpret_cast<PoolRecord*>(self);
  const std::int32_t status = destroy_pool(p->pool);
  ZAV_ASSERT(status == 0);  // the pool was made with the record and is destroyed with it, once
  delete p;
}
struct ThreadAllocationInjection {
  std::mutex lock;
  std::int64_t count = 0, fail_at = 0;
};

ThreadAllocationInjection& thread_injection() {
  static ThreadAllocationInjection i;
  return i;
}

// True when this allocation, made on a kernel thread, is the one to fail.
bool injected_failure() {
  if (!on_kernel_thread()) return false;
  ThreadAllocationInjection& i = thread_injection();
  std::lock_guard<std::mutex> guard(i.lock);
  ++i.count;
  if (i.fail_at == 0 || i.count != i.fail_at) return false;
  i.fail_at = 0;
  return true;
}

void* pool_allocate(zav::KernelPool* self, std::uint64_t size, std::uint32_t flags) {
  auto* p = reinterpret_cast<PoolRecord*>(self);
  ZAV_ASSERT(p->pool != nullptr);
  if (injected_failure()) return nullptr;
  // The kernel's zero-fill flag becomes the allocator's.
  return allocate(p->pool, size, (flags & zav::ALLOC_POOL_ZERO) ? zav::ALLOC_PROCEDURE : zav::ALLOC_MODEL_SCRATCH);
}
void pool_free(zav::KernelPool* self, void* block) { release(reinterpret_cast<PoolRecord*>(self)->pool, block); }

zav::KernelPool* create_named_pool(zav::HostKernel*, std::uint32_t* attributes, std::int32_t, const char* name) {
  auto* p = new PoolRecord{{&pool_destroy, &pool_allocate, &pool_free}, nullptr};
  p->pool = create_pool(std::string("kernel pool ") + (name ? name : "(unnamed)"), attributes ? *attributes : 0);
  return &p->entries;
}

std::string narrow(const char16_t* text, std::int32_t length) {
  std::string s;
  for (std::int32_t i = 0; text && i < length; ++i) s.push_back(static_cast<char>(text[i] & 0x7F));
  return s;
}

// Integer properties: the machine's CPU count and the session encoding
// (this host's sessions are UTF-8, numbered 20 here).
std::int32_t get_property(zav::HostKernel*, const char16_t* key, std::int32_t key_length, std::int32_t type,
                          void* result, std::int64_t* size) {
  if (type != zav::PROPERTY_INTEGER || !result || !size || *size < 8) return -1;
  const std::string k = narrow(key, key_length);
  std::int64_t value;
  if (k == "host.cpucount") {
    value = static_cast<std::int64_t>(std::thread::hardware_concurrency());
  } else if (k == "VQNLS.QLB_SESSION_CEI") {
    value = 20;
  } else {
    return -1;
  }
  ZAV_ASSERT(*size >= static_cast<std::int64_t>(sizeof value));
  __builtin_memcpy(result, &value, sizeof value);
  *size = 8;
  return 0;
}

}  // namespace

void fail_thread_allocation_at(std::int64_t n) {
  ThreadAllocationInjection& i = thread_injection();
  std::lock_guard<std::mutex> guard(i.lock);
  i.fail_at = n > 0 ? i.count + n : 0;
}

namespace {

const ServiceRegistrar registrar([] {
  zav::HostKernel* kernel = host_kernel_record();
  kernel->create_named_pool = &create_named_pool;
  kernel->get_property = &get_property;
});

}  // namespace

}  // namespace platform
