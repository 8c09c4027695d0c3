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
#include <thread>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/address_table.h"
#include "core/host_internal.h"
#include "host_api.h"
#include "zav/verify.h"

namespace platform {

namespace {

struct Block;

struct Allocator {
  zav::HostAllocator entries;  // first: the module sees a HostAllocator
  std::string name;            // empty for a pool of the module's services (see display_name)
  bool is_pool = false;
  std::int32_t step = 0;  // step that created a pool (0: outside any step)
  // A pool of the module's services: the service that opened it and its
  // running number, from which its name is made when a report needs it (a
  // step opens a pool for every graph request).
  const char* service = nullptr;
  std::int32_t number = 0;
  Block* first = nullptr;  // the allocator's blocks, newest first
};
static_assert(offsetof(Allocator, entries) == 0);

// A pool made by the module is named by the service and its running
// number, so that a report of one left behind says which.
std::string display_name(const Allocator& a) {
  if (!a.service) return a.name;
  return std::string("pool ") + std::to_string(a.number) + " of " + a.service;
}

// A live block, kept in MemoryState::blocks under its address and linked
// into its owner's list (the table's records stay put, so the lists can link
// the Blocks in them).
struct Block {
  Allocator* owner;
  std::uint64_t size;
  std::int32_t step;
  void* address;
  Block* previous;
  Block* next;
};

void link_block(Block& b) {
  ZAV_ASSERT(b.owner != nullptr && b.owner->first != &b);
  b.previous = nullptr;
  b.next = b.owner->first;
  if (b.next) b.next->previous = &b;
  b.owner->first = &b;
}

void unlink_block(Block& b) {
  // The block is in its owner's list, linked both ways.
  ZAV_ASSERT(b.previous ? b.previous->next == &b : b.owner->first == &b);
  ZAV_ASSERT(b.next == nullptr || b.next->previous == &b);
  (b.previous ? b.previous->next : b.owner->first) = b.next;
  if (b.next) b.next->previous = b.previous;
}

// A pool in the bookkeeping, found by its handle (the address of its
// entries).
struct PoolRecord {
  void* address = nullptr;
  std::unique_ptr<Allocator> pool;
};

// The lock of the bookkeeping: held for a few hundred instructions at a
// time, by the step's thread nearly always (a graph request takes and gives
// back a handful of blocks and a pool, thousands of times a step), and by
// the kernel's worker threads now and then. An uncontended take is one
// atomic exchange and the release a plain store, where a mutex paid two
// atomic operations and its calls; a waiter spins briefly, then yields.
// Nothing takes it twice: every function below that holds it calls only
// ones that do not.
class BookLock {
 public:
  void lock() {
    for (int spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
      while (held_.load(std::memory_order_relaxed)) {
        if (spins < 64) {
          ++spins;
#if defined(__x86_64__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct MemoryState {
  BookLock lock;
  // Found by address: a graph request alone takes and frees a handful of
  // blocks and a pool, thousands of times a step.
  AddressTable<Block> blocks;
  // The blocks' extents in the order of their addresses, for the search of
  // the block holding an address (inside_host_block: strict steps check
  // every bound cell of every row); made again after blocks came or went.
  std::vector<std::pair<std::uintptr_t, std::uint64_t>> extents;
  bool extents_stale = true;
  AddressTable<PoolRecord> pools;
  Allocator root;
  Allocator work;
  // Blocks freed lately, kept for the next allocation of their size: a
  // step makes a graph request's pool and its blocks, of the same few
  // sizes, for every graph. When all places are taken, a new spare takes
  // the place of another, each place in turn (`oldest`). Not kept under
  // AddressSanitizer, which is to see every block freed.
  struct Spare {
    void* block;
    std::uint64_t size;
  };
  static constexpr std::size_t kSpares = 32;
  static constexpr std::uint64_t kLargestSpare = 64 << 10;
  Spare spares[kSpares] = {};
  std::size_t spare_count = 0;
  std::size_t oldest = 0;
  std::int64_t count = 0;
  std::int64_t fail_at = 0;  // absolute allocation number that fails; 0 none
  std::int32_t condition = 0;
};

MemoryState& memory();

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpares = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepSpares = false;
#else
constexpr bool kKeepSpares = true;
#endif
#else
constexpr bool kKeepSpares = true;
#endif

// A block of `size` bytes: a spare of that size or a new one.
void* new_block(MemoryState& m, std::uint64_t size) {
  for (std::size_t k = m.spare_count; k-- > 0;) {
    if (m.spares[k].size == size) {
      void* block = m.spares[k].block;
      ZAV_ASSERT(block != nullptr);
      m.spares[k] = m.spares[--m.spare_count];
      return block;
    }
  }
  return std::malloc(size == 0 ? 1 : size);
}

// Frees a block of `size` bytes, or keeps it as a spare.
void drop_block(MemoryState& m, void* block, std::uint64_t size) {
  ZAV_ASSERT(m.spare_count <= MemoryState::kSpares && m.oldest < MemoryState::kSpares);
  if (kKeepSpares && size <= MemoryState::kLargestSpare) {
    if (m.spare_count < MemoryState::kSpares) {
      m.spares[m.spare_count++] = {block, size};
      return;
    }
    MemoryState::Spare& place = m.spares[m.oldest];
    std::free(place.block);
    place = {block, size};
    m.oldest = (m.oldest + 1) % MemoryState::kSpares;
    return;
  }
  std::free(block);
}

void* allocate_entry(zav::HostAllocator* self, std::uint64_t size, std::uint32_t flags, std::uint64_t) {
  MemoryState& m = memory();
  std::lock_guard<BookLock> guard(m.lock);
  ++m.count;
  if (m.fail_at != 0 && m.count == m.fail_at) {
    m.fail_at = 0;
    m.condition = 1;
    return nullptr;
  }
  void* block = new_block(m, size);
  if (!block) {
    m.condition = 1;
    return nullptr;
  }
  std::memset(block, zav::allocation_is_zero_filled(flags) ? 0 : POISON_BYTE, size);
  try {
    Block& b = m.blocks.insert(block);
    m.extents_stale = true;
    b = Block{reinterpret_cast<Allocator*>(self), size, current_step_number(), block, nullptr, nullptr};
    link_block(b);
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
    std::lock_guard<BookLock> guard(m.lock);
    Block* b = m.blocks.find(block);
    if (b && &b->owner->entries == self) {
      ZAV_ASSERT(b->address == block);
      const std::uint64_t size = b->size;
      unlink_block(*b);
      m.blocks.erase(block);
      m.extents_stale = true;
      drop_block(m, block, size);
      return;
    }
  }
  log_catalog_message(zav::CATALOG_HOST, HOST_MSG_BAD_FREE, display_name(*reinterpret_cast<Allocator*>(self)).c_str());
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
void free_blocks_of(MemoryState& m, Allocator* a) {
  while (Block* b = a->first) {
    ZAV_ASSERT(b->owner == a);
    void* address = b->address;
    const std::uint64_t size = b->size;
    unlink_block(*b);
    m.blocks.erase(address);
    m.extents_stale = true;
    drop_block(m, address, size);
  }
}

// A new pool in the bookkeeping, named or made by a service.
zav::HostAllocator* add_pool(std::unique_ptr<Allocator> pool) {
  MemoryState& m = memory();
  std::lock_guard<BookLock> guard(m.lock);
  pool->entries.allocate = &allocate_entry;
  pool->entries.free = &free_entry;
  pool->is_pool = true;
  pool->step = current_step_number();
  zav::HostAllocator* handle = &pool->entries;
  ZAV_ASSERT(m.pools.find(handle) == nullptr);
  m.pools.insert(handle).pool = std::move(pool);
  return handle;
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
  auto pool = std::make_unique<Allocator>();
  pool->name = name;
  return add_pool(std::move(pool));
}

std::int32_t destroy_pool(zav::HostAllocator* pool) {
  MemoryState& m = memory();
  std::lock_guard<BookLock> guard(m.lock);
  PoolRecord* record = m.pools.find(pool);
  if (!record) return -1;
  free_blocks_of(m, record->pool.get());
  m.pools.erase(pool);
  return 0;
}

void* allocate(zav::HostAllocator* allocator, std::uint64_t size, std::uint32_t flags) {
  return allocator->allocate(allocator, size, flags, 0);
}

void release(zav::HostAllocator* allocator, void* block) { allocator->free(allocator, block, -1, 4); }

bool inside_host_block(const void* address, std::uint64_t size) {
  MemoryState& m = memory();
  std::lock_guard<BookLock> guard(m.lock);
  if (m.extents_stale) {
    m.extents.clear();
    m.extents.reserve(m.blocks.size());
    m.blocks.for_each([&](const Block& b) { m.extents.emplace_back(reinterpret_cast<std::uintptr_t>(b.address), b.size); });
    std::sort(m.extents.begin(), m.extents.end());
    m.extents_stale = false;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  // The block that starts last at or before the address.
  auto it = std::upper_bound(m.extents.begin(), m.extents.end(), at,
                             [](std::uintptr_t a, const auto& extent) { return a < extent.first; });
  if (it == m.extents.begin()) return false;
  --it;
  const auto [start, bytes] = *it;
  return at - start <= bytes && size <= bytes - (at - start);
}

void fail_allocation_at(std::int64_t n) {
  MemoryState& m = memory();
  std::lock_guard<BookLock> guard(m.lock);
  m.fail_at = n > 0 ? m.count + n : 0;
}

std::int64_t allocation_count() {
  std::lock_guard<BookLock> guard(memory().lock);
  return memory().count;
}
std::int32_t condition_pending() {
  std::lock_guard<BookLock> guard(memory().lock);
  return memory().condition;
}
void clear_condition() {
  std::lock_guard<BookLock> guard(memory().lock);
  memory().condition = 0;
}

std::vector<Leftover> reclaim_step_memory(std::int32_t step_number) {
  MemoryState& m = memory();
  std::lock_guard<BookLock> guard(m.lock);
  std::vector<Leftover> left;
  // The blocks the step left, reported in the order of their addresses.
  std::vector<void*> blocks;
  m.blocks.for_each([&](const Block& b) {
    if (b.step == step_number && !b.owner->is_pool) blocks.push_back(b.address);
  });
  std::sort(blocks.begin(), blocks.end(), std::less<void*>());
  for (void* block : blocks) {
    Block* b = m.blocks.find(block);
    ZAV_ASSERT(b != nullptr && b->owner != nullptr);  // listed under the same lock just above
    left.push_back({display_name(*b->owner), b->size, false});
    unlink_block(*b);
    m.blocks.erase(block);
    std::free(block);
    m.extents_stale = true;
  }
  std::vector<void*> pools;
  m.pools.for_each([&](const PoolRecord& p) {
    if (p.pool->step == step_number) pools.push_back(p.address);
  });
  for (void* handle : pools) {
    PoolRecord* p = m.pools.find(handle);
    ZAV_ASSERT(p != nullptr && p->pool != nullptr);
    left.push_back({display_name(*p->pool), 0, true});
    free_blocks_of(m, p->pool.get());
    m.pools.erase(handle);
  }
  m.condition = 0;
  m.fail_at = 0;
  return left;
}

void reset_memory() {
  MemoryState& m = memory();
  std::lock_guard<BookLock> guard(m.lock);
  m.blocks.for_each([](const Block& b) { std::free(b.address); });
  m.blocks.clear();
  m.extents_stale = true;
  for (std::size_t k = 0; k < m.spare_count; ++k) std::free(m.spares[k].block);
  m.spare_count = 0;
  m.oldest = 0;
  m.pools.clear();
  m.root.first = nullptr;
  m.work.first = nullptr;
  m.condition = 0;
  m.fail_at = 0;
}

// Memory services of the module.
namespace {

// A pool of a module service, numbered in the order made.
zav::HostAllocator* service_pool(const char* service) {
  static std::atomic<int> made{0};
  auto pool = std::make_unique<Allocator>();
  pool->service = service;
  pool->number = ++made;
  return add_pool(std::move(pool));
}

std::int32_t pool_open_entry(zav::HostAllocator** slot, std::int32_t, std::int32_t, std::int32_t, void*) {
  *slot = service_pool("host_pool_open");
  return 0;
}

zav::HostAllocator* pool_create_entry(std::int32_t, std::int32_t, std::int32_t) {
  return service_pool("host_pool_create");
}

std::int32_t pool_destroy_entry(zav::HostAllocator* pool) {
  const std::int32_t status = destroy_pool(pool);
  if (status != 0) guarded([] { log_catalog_message(zav::CATALOG_HOST, HOST_MSG_BAD_FREE, "pool"); });
  return status;
}

std::int32_t condition_pending_entry() { return condition_pending(); }
void clear_condition_entry(std::int32_t) { clear_condition(); }
void memory_budget_entry(std::int32_t* value, std::int32_t) { *value = 1 << 16; }

// A pool is made and destroyed for every graph request: the bookkeeping
// moves pointers and sizes only (as the allocators' own entries, which the
// module calls directly), so these run without the guard; a report of a
// bad pool opens one.
const ServiceRegistrar registrar([] {
  install_unguarded<service::host_pool_open>(&pool_open_entry);
  install_unguarded<service::host_pool_create>(&pool_create_entry);
  install_unguarded<service::host_pool_destroy>(&pool_destroy_entry);
  install<service::host_condition_pending>(&condition_pending_entry);
  install<service::host_clear_condition>(&clear_condition_entry);
  install<service::host_memory_budget>(&memory_budget_entry);
});

}  // namespace

}  // namespace platform
