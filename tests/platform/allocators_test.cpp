// The host allocators: zero fill for the flags that ask for it, poison fill
// otherwise, leftovers freed at the step's end and reported in strict mode,
// pools freed whole, and failure injection seen through host_condition_pending.
#include <cstring>

#include <gtest/gtest.h>

#include "common/step_run.h"

namespace {

using step_test::log_has;
using step_test::run_as_step;

bool all_bytes(const void* block, std::size_t size, unsigned char value) {
  const auto* b = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}

TEST(Allocators, ZeroOrPoisonByFlags) {
  struct Case {
    std::uint32_t flags;
    unsigned char fill;
  };
  const Case cases[] = {{0x3006, 0}, {0x2004, platform::POISON_BYTE}, {0x3004, platform::POISON_BYTE},
                        {0x2002, platform::POISON_BYTE}, {0x80000000, 0}};
  run_as_step([&] {
    for (zav::HostAllocator* a : {host_root->allocator, host_root->work_allocator}) {
      for (const Case& c : cases) {
        void* block = a->allocate(a, 333, c.flags, 0);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(all_bytes(block, 333, c.fill)) << std::hex << c.flags;
        // What a block held is never seen again: the next block of its size
        // (the host may hand out the same memory) is filled afresh.
        std::memset(block, 0x5A, 333);
        a->free(a, block, -1, 4);
      }
    }
    // The same for the blocks of a pool freed whole.
    for (const Case& c : cases) {
      zav::HostAllocator* pool = host_pool_create(0, 1024, 0x1006);
      void* block = pool->allocate(pool, 333, c.flags, 0);
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(all_bytes(block, 333, c.fill)) << std::hex << c.flags;
      std::memset(block, 0x5A, 333);
      host_pool_destroy(pool);
    }
    host_end_step(0, 0);
  });
}

TEST(Allocators, LeftoversAreFreedAndReportedInStrictMode) {
  const platform::StepResult r = run_as_step([] {
    zav::HostAllocator* a = host_root->allocator;
    void* kept = a->allocate(a, 100, 0x3006, 0);
    void* freed = a->allocate(a, 50, 0x3006, 0);
    a->free(a, freed, -1, 4);
    (void)kept;
    zav::HostAllocator* pool = host_pool_create(0, 1024, 0x1006);
    pool->allocate(pool, 10, 0, 0);
    host_end_step(0, 0);
  });
  ASSERT_EQ(r.leftovers.size(), 2u);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_LEFTOVER_BLOCK, "100 bytes"));
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_LEFTOVER_POOL, "of host_pool_create"));
  // Not strict: freed all the same, but nothing logged.
  const platform::StepResult quiet = run_as_step(
      [] {
        host_root->work_allocator->allocate(host_root->work_allocator, 8, 0, 0);
        host_end_step(0, 0);
      },
      {.strict = false});
  EXPECT_EQ(quiet.leftovers.size(), 1u);
  EXPECT_FALSE(log_has(quiet, zav::CATALOG_HOST, platform::HOST_MSG_LEFTOVER_BLOCK));
}

TEST(Allocators, DestroyingAPoolFreesItsBlocks) {
  const platform::StepResult r = run_as_step([] {
    zav::HostAllocator* pool = nullptr;
    EXPECT_EQ(host_pool_open(&pool, 0, 1024, 6, nullptr), 0);
    for (int i = 0; i < 10; ++i) pool->allocate(pool, 64, 0x3006, 0);
    EXPECT_EQ(host_pool_destroy(pool), 0);
    host_end_step(0, 0);
  });
  EXPECT_TRUE(r.leftovers.empty());
  EXPECT_TRUE(r.log.empty());
}

// Each pool frees its own blocks and only those, whatever order the blocks
// of several allocators were made and freed in: a block freed from the
// middle, the newest or the oldest of a pool before it is destroyed, and the
// blocks of the root allocator and of a second pool made in between stay.
TEST(Allocators, APoolDestroyedFreesItsOwnBlocksOnly) {
  struct Case {
    const char* name;
    int freed_first;  // which of the pool's 5 blocks is freed before the destroy (-1: none)
  };
  for (const Case& c : {Case{"none freed", -1}, Case{"oldest freed", 0}, Case{"middle freed", 2},
                        Case{"newest freed", 4}}) {
    SCOPED_TRACE(c.name);
    const platform::StepResult r = run_as_step([&c] {
      zav::HostAllocator* pool = nullptr;
      zav::HostAllocator* other = nullptr;
      ASSERT_EQ(host_pool_open(&pool, 0, 1024, 6, nullptr), 0);
      ASSERT_EQ(host_pool_open(&other, 0, 1024, 6, nullptr), 0);
      zav::HostAllocator* root = host_root->allocator;
      void* mine[5];
      void* theirs[5];
      void* kept[5];
      for (int k = 0; k < 5; ++k) {
        mine[k] = pool->allocate(pool, 40 + k, 0x3006, 0);
        theirs[k] = other->allocate(other, 40 + k, 0x3006, 0);
        kept[k] = root->allocate(root, 40 + k, 0x3006, 0);
      }
      if (c.freed_first >= 0) pool->free(pool, mine[c.freed_first], -1, 4);
      EXPECT_EQ(host_pool_destroy(pool), 0);
      for (int k = 0; k < 5; ++k) {
        EXPECT_FALSE(platform::inside_host_block(mine[k], 1)) << k;
        EXPECT_TRUE(platform::inside_host_block(theirs[k], 40 + k)) << k;
        EXPECT_TRUE(platform::inside_host_block(kept[k], 40 + k)) << k;
      }
      // The other pool's blocks are still its own to free one by one.
      other->free(other, theirs[0], -1, 4);
      EXPECT_FALSE(platform::inside_host_block(theirs[0], 1));
      EXPECT_EQ(host_pool_destroy(other), 0);
      for (int k = 0; k < 5; ++k) root->free(root, kept[k], -1, 4);
      host_end_step(0, 0);
    });
    EXPECT_TRUE(r.leftovers.empty());
    EXPECT_TRUE(r.log.empty());
  }
}

TEST(Allocators, TheNthAllocationFailsAndTheConditionSaysSo) {
  run_as_step([] {
    zav::HostAllocator* a = host_root->allocator;
    platform::fail_allocation_at(2);
    void* first = a->allocate(a, 16, 0x3006, 0);
    EXPECT_EQ(host_condition_pending(), 0);
    void* second = a->allocate(a, 16, 0x3006, 0);
    void* third = a->allocate(a, 16, 0x3006, 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_GT(host_condition_pending(), 0);
    host_clear_condition(0);
    EXPECT_EQ(host_condition_pending(), 0);
    a->free(a, first, -1, 4);
    a->free(a, third, -1, 4);
    host_end_step(0, 0);
  });
}

TEST(Allocators, FreeingABlockTwiceIsReportedNotFatal) {
  const platform::StepResult r = run_as_step([] {
    zav::HostAllocator* a = host_root->allocator;
    void* b = a->allocate(a, 16, 0x3006, 0);
    a->free(a, b, -1, 4);
    a->free(a, b, -1, 4);
    host_end_step(0, 0);
  });
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_BAD_FREE));
}

TEST(Objects, LeftBehindObjectsAreReportedInStrictMode) {
  static zav::HostObject object{nullptr};
  const platform::StepResult r = run_as_step([] {
    platform::track_object(&object, "table Statistics");
    host_end_step(0, 0);
  });
  ASSERT_EQ(r.leftover_objects.size(), 1u);
  EXPECT_TRUE(log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_LEFTOVER_OBJECT, "table Statistics"));
}

}  // namespace

namespace {

TEST(Allocators, InsideHostBlockFindsTheBlockOfAnAddress) {
  step_test::run_as_step([] {
    zav::HostAllocator* a = host_root->work_allocator;
    char* block = static_cast<char*>(a->allocate(a, 64, 0x3006, 0));
    EXPECT_TRUE(platform::inside_host_block(block, 64));
    EXPECT_TRUE(platform::inside_host_block(block + 56, 8));
    EXPECT_FALSE(platform::inside_host_block(block + 57, 8));  // one byte past the end
    EXPECT_FALSE(platform::inside_host_block(block - 1, 1));
    double local = 0;
    EXPECT_FALSE(platform::inside_host_block(&local, sizeof local));
    a->free(a, block, -1, 4);
    EXPECT_FALSE(platform::inside_host_block(block, 1));
    host_end_step(0, 0);
  });
}

TEST(Services, BoundFunctionsAreCallableThroughTheirHandles) {
  platform::bind_module(&mcn_main, nullptr);
  void* handle = nullptr;
  EXPECT_EQ(host_bind_function(reinterpret_cast<void*>(&zav::return_zero), &handle, nullptr, module_handle), 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(reinterpret_cast<std::int32_t (*)()>(handle)(), 0);
  host_release_function(handle);
}

}  // namespace
