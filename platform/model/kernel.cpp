// The host kernel record that the modelling library reaches through the
// host root: named memory pools (host allocator pools under the kernel's
// entries), host properties ("host.cpucount", "VQNLS.QLB_SESSION_CEI") and
// extensions loaded by name from the registry below. Threads and events are
// not served by this host: create_event and create_thread fail, so the
// library's threaded paths fall back to the calling thread.
#include "zav/host_kernel.h"

#include <map>
#include <string>
#include <thread>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

namespace {

// A named pool: the kernel's entries in front of a host allocator pool, so
// that strict steps report a pool left behind like any other.
struct PoolRecord {
  zav::KernelPool entries;  // first: the module sees a KernelPool
  zav::HostAllocator* pool;
};
static_assert(offsetof(PoolRecord, entries) == 0);

void pool_destroy(zav::KernelPool* self) {
  auto* p = reinterpret_cast<PoolRecord*>(self);
  destroy_pool(p->pool);
  delete p;
}
void* pool_allocate(zav::KernelPool* self, std::uint64_t size, std::uint32_t flags) {
  auto* p = reinterpret_cast<PoolRecord*>(self);
  // The kernel's zero-fill flag becomes the allocator's.
  return allocate(p->pool, size, (flags & zav::ALLOC_POOL_ZERO) ? zav::ALLOC_PROCEDURE : zav::ALLOC_MODEL_SCRATCH);
}
void pool_free(zav::KernelPool* self, void* block) { release(reinterpret_cast<PoolRecord*>(self)->pool, block); }

zav::KernelPool* create_named_pool(zav::HostKernel*, std::uint32_t* attributes, std::int32_t, const char* name) {
  auto* p = new PoolRecord{{&pool_destroy, &pool_allocate, &pool_free}, nullptr};
  p->pool = create_pool(std::string("kernel pool ") + (name ? name : "(unnamed)"), attributes ? *attributes : 0);
  return &p->entries;
}

zav::HostEvent* create_event(zav::HostKernel*, std::uint8_t*, std::int32_t, std::int32_t) { return nullptr; }
std::int32_t create_thread(zav::HostKernel*, void*, void*, std::int32_t) { return -1; }
zav::HostThread* current_thread(zav::HostKernel*) { return nullptr; }

std::string narrow(const char16_t* text, std::int32_t length) {
  std::string s;
  for (std::int32_t i = 0; text && i < length; ++i) s.push_back(static_cast<char>(text[i] & 0x7F));
  return s;
}

std::map<std::string, KernelExtensionFactory>& extension_registry() {
  static std::map<std::string, KernelExtensionFactory> registry;
  return registry;
}

zav::HostExtension* load_extension(zav::HostKernel*, const char16_t* name, std::int32_t length, std::int32_t) {
  auto it = extension_registry().find(narrow(name, length));
  return it == extension_registry().end() ? nullptr : it->second();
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
  __builtin_memcpy(result, &value, sizeof value);
  *size = 8;
  return 0;
}

}  // namespace

void register_kernel_extension(const std::string& name, KernelExtensionFactory factory) {
  extension_registry()[name] = factory;
}

zav::HostKernel* host_kernel_record() {
  static zav::HostKernel kernel{&create_named_pool, &create_event, &create_thread, &current_thread, nullptr,
                                &load_extension,    &get_property, nullptr,        nullptr,         nullptr, {}};
  return &kernel;
}

}  // namespace platform
