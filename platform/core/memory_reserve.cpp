// The reserve of address space against memory running out in the C
// libraries (see memory_reserve.h).
#include "core/memory_reserve.h"

#include <sys/mman.h>

#include <atomic>

namespace platform {

namespace {

// The reserve in blocks: the first refusal counts memory as run out, and
// the libraries' threads that go on meanwhile (Pango sorts fonts on its
// own) are each had their allocation until the run has ended.
constexpr int kBlocks = 4;
constexpr std::size_t kBlockBytes = kMemoryReserveBytes / kBlocks;

std::atomic<void*> blocks[kBlocks];
std::atomic<bool> held{false};
std::atomic<bool> spent{false};

}  // namespace

void hold_memory_reserve() noexcept {
  if (held.exchange(true)) return;
  // Address space only (no page is touched): it counts against an
  // address-space limit as the heap does.
  for (std::atomic<void*>& b : blocks) {
    void* block = ::mmap(nullptr, kBlockBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block != MAP_FAILED) b.store(block);
  }
}

bool spend_memory_reserve() noexcept {
  for (std::atomic<void*>& b : blocks) {
    void* block = b.exchange(nullptr);
    if (!block) continue;
    ::munmap(block, kBlockBytes);
    spent.store(true);
    return true;
  }
  return false;
}

bool memory_reserve_spent() noexcept { return spent.load(std::memory_order_relaxed); }

}  // namespace platform
