// The host allocators: the root's two, and named pools. Every block is its
// own malloc'd region (so AddressSanitizer sees every overrun), zero-filled
// when the flags ask for it and poison-filled otherwise, and remembered with
// the step that made it, so the step runner can free what a step leaves.
// Failure injection makes the n-th allocation fail: it returns null and
// raises the condition that host_condition_pending reports. Worker threads
// of the kernel allocate too (each from pools of its own), so one lock
// guards the bookkeeping.
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <map>
#include <unordered_map>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

namespace {

struct Allocator {
  zav::HostAllocator entries;  // first: the module sees a HostAllocator
  std::string name;
  bool is_pool = false;
  std::int32_t step = 0;  // step that created a pool (0: outside any step)
};
static_assert(offsetof(Allocator, entries) == 0);

struct Block {
  Allocator* owner;
  std::uint64_t size;
  std::int32_t step;
};

struct MemoryState {
  std::recursive_mutex lock;
  std::map<void*, Block> blocks;  // ordered: the block holding an address is found by search
  std::unordered_map<zav::HostAllocator*, std::unique_ptr<Allocator>> pools;
  Allocator root;
  Allocator work;
  std::int64_t count = 0;
  std::int64_t fail_at = 0;  // absolute allocation number that fails; 0 none
  std::int32_t condition = 0;
};

MemoryState& memory();

void* allocate_entry(zav::HostAllocator* self, std::uint64_t size, std::uint32_t flags, std::uint64_t) {
  MemoryState& m = memory();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  ++m.count;
  if (m.fail_at != 0 && m.count == m.fail_at) {
    m.fail_at = 0;
    m.condition = 1;
    return nullptr;
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) {
    m.condition = 1;
    return nullptr;
  }
  std::memset(block, zav::allocation_is_zero_filled(flags) ? 0 : POISON_BYTE, size);
  try {
    m.blocks[block] = Block{reinterpret_cast<Allocator*>(self), size, current_step_number()};
  } catch (const std::bad_alloc&) {
    // No room to record the block: it is refused as a failed allocation is.
    std::free(block);
    m.condition = 1;
    return nullptr;
  }
  return block;
}

void free_entry(zav::HostAllocator* self, void* block, std::int64_t, std::int32_t) {
  if (!block) return;
  MemoryState& m = memory();
  {
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    auto it = m.blocks.find(block);
    if (it != m.blocks.end() && &it->second.owner->entries == self) {
      m.blocks.erase(it);
      std::free(block);
      return;
    }
  }
  log_catalog_message(zav::CATALOG_HOST, HOST_MSG_BAD_FREE, reinterpret_cast<Allocator*>(self)->name.c_str());
}

void setup(Allocator& a, const std::string& name) {
  a.entries.allocate = &allocate_entry;
  a.entries.free = &free_entry;
  a.name = name;
}

MemoryState& memory() {
  static MemoryState m;
  static const bool ready = [] {
    setup(m.root, "root allocator");
    setup(m.work, "work allocator");
    return true;
  }();
  (void)ready;
  return m;
}

// Frees every block of allocator a.
void free_blocks_of(MemoryState& m, const Allocator* a) {
  for (auto it = m.blocks.begin(); it != m.blocks.end();) {
    if (it->second.owner == a) {
      std::free(it->first);
      it = m.blocks.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void init_allocators(zav::HostRoot& root) {
  MemoryState& m = memory();
  root.allocator = &m.root.entries;
  root.work_allocator = &m.work.entries;
}

zav::HostAllocator* root_allocator() { return &memory().root.entries; }
zav::HostAllocator* work_allocator() { return &memory().work.entries; }

zav::HostAllocator* create_pool(const std::string& name, std::uint32_t) {
  MemoryState& m = memory();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  auto pool = std::make_unique<Allocator>();
  setup(*pool, name);
  pool->is_pool = true;
  pool->step = current_step_number();
  zav::HostAllocator* handle = &pool->entries;
  m.pools[handle] = std::move(pool);
  return handle;
}

std::int32_t destroy_pool(zav::HostAllocator* pool) {
  MemoryState& m = memory();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  auto it = m.pools.find(pool);
  if (it == m.pools.end()) return -1;
  free_blocks_of(m, it->second.get());
  m.pools.erase(it);
  return 0;
}

void* allocate(zav::HostAllocator* allocator, std::uint64_t size, std::uint32_t flags) {
  return allocator->allocate(allocator, size, flags, 0);
}

void release(zav::HostAllocator* allocator, void* block) { allocator->free(allocator, block, -1, 4); }

bool inside_host_block(const void* address, std::uint64_t size) {
  MemoryState& m = memory();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  auto it = m.blocks.upper_bound(const_cast<void*>(address));
  if (it == m.blocks.begin()) return false;
  --it;
  const auto start = reinterpret_cast<std::uintptr_t>(it->first);
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  return at >= start && at - start <= it->second.size && size <= it->second.size - (at - start);
}

void fail_allocation_at(std::int64_t n) {
  MemoryState& m = memory();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  m.fail_at = n > 0 ? m.count + n : 0;
}

std::int64_t allocation_count() {
  std::lock_guard<std::recursive_mutex> guard(memory().lock);
  return memory().count;
}
std::int32_t condition_pending() {
  std::lock_guard<std::recursive_mutex> guard(memory().lock);
  return memory().condition;
}
void clear_condition() {
  std::lock_guard<std::recursive_mutex> guard(memory().lock);
  memory().condition = 0;
}

std::vector<Leftover> reclaim_step_memory(std::int32_t step_number) {
  MemoryState& m = memory();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  std::vector<Leftover> left;
  for (auto it = m.blocks.begin(); it != m.blocks.end();) {
    const Block& b = it->second;
    if (b.step == step_number && !b.owner->is_pool) {
      left.push_back({b.owner->name, b.size, false});
      std::free(it->first);
      it = m.blocks.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m.pools.begin(); it != m.pools.end();) {
    if (it->second->step == step_number) {
      left.push_back({it->second->name, 0, true});
      free_blocks_of(m, it->second.get());
      it = m.pools.erase(it);
    } else {
      ++it;
    }
  }
  m.condition = 0;
  m.fail_at = 0;
  return left;
}

void reset_memory() {
  MemoryState& m = memory();
  std::lock_guard<std::recursive_mutex> guard(m.lock);
  for (auto& [block, info] : m.blocks) std::free(block);
  m.blocks.clear();
  m.pools.clear();
  m.condition = 0;
  m.fail_at = 0;
}

// Memory services of the module.
namespace {

// Pools made by the module are named by the service and a running number,
// so that a report of one left behind says which.
std::string pool_name(const char* service) {
  static std::atomic<int> made{0};
  return std::string("pool ") + std::to_string(++made) + " of " + service;
}

std::int32_t pool_open_entry(zav::HostAllocator** slot, std::int32_t, std::int32_t, std::int32_t flags, void*) {
  *slot = create_pool(pool_name("host_pool_open"), static_cast<std::uint32_t>(flags));
  return 0;
}

zav::HostAllocator* pool_create_entry(std::int32_t, std::int32_t, std::int32_t flags) {
  return create_pool(pool_name("host_pool_create"), static_cast<std::uint32_t>(flags));
}

std::int32_t pool_destroy_entry(zav::HostAllocator* pool) {
  const std::int32_t status = destroy_pool(pool);
  if (status != 0) log_catalog_message(zav::CATALOG_HOST, HOST_MSG_BAD_FREE, "pool");
  return status;
}

std::int32_t condition_pending_entry() { return condition_pending(); }
void clear_condition_entry(std::int32_t) { clear_condition(); }
void memory_budget_entry(std::int32_t* value, std::int32_t) { *value = 1 << 16; }

const ServiceRegistrar registrar([] {
  install<service::host_pool_open>(&pool_open_entry);
  install<service::host_pool_create>(&pool_create_entry);
  install<service::host_pool_destroy>(&pool_destroy_entry);
  install<service::host_condition_pending>(&condition_pending_entry);
  install<service::host_clear_condition>(&clear_condition_entry);
  install<service::host_memory_budget>(&memory_budget_entry);
});

}  // namespace

}  // namespace platform
