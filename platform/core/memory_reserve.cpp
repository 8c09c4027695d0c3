// The reserve of address space against memory running out in the C
// libraries (see memory_reserve.h).
#include "core/memory_reserve.h"

#include <sys/mman.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<void*> reserve{nullptr};
std::atomic<bool> spent{false};

}  // namespace

void hold_memory_reserve() noexcept {
  if (reserve.load() || spent.load()) return;
  // Address space only (no page is touched): it counts against an
  // address-space limit as the heap does.
  void* block = ::mmap(nullptr, kMemoryReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block != MAP_FAILED) reserve.store(block);
}

bool spend_memory_reserve() noexcept {
  void* block = reserve.exchange(nullptr);
  if (!block) return false;
  ::munmap(block, kMemoryReserveBytes);
  spent.store(true);
  return true;
}

bool memory_reserve_spent() noexcept { return spent.load(std::memory_order_relaxed); }

}  // namespace platform
