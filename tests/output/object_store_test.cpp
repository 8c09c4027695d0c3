// The store of a step's object records: each record is made in place,
// value-initialised, keeps its address while records are added in new
// blocks, is found by its address (and an address past the last record is
// not), and is destroyed once when the store is cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "output/object_store.h"

namespace platform::output {
namespace {

int constructed = 0;
int destroyed = 0;

// A record that counts its constructions and destructions; its words are
// zero when it is value-initialised.
struct Counted {
  Counted() : a(0), b(0) { ++constructed; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { ++destroyed; }
  std::uint64_t a;
  std::uint64_t b;
};

TEST(RecordStore, RecordsAreMadeInPlaceFoundByAddressAndDestroyedOnce) {
  // Past the first block of 24 KiB and a few of the growing ones after it,
  // ending inside a block; then again after a clear.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    constructed = destroyed = 0;
    RecordStore<Counted> store;
    std::vector<Counted*> made;
    const int count = 20000;
    for (int k = 0; k < count; ++k) {
      Counted* r = store.make();
      ASSERT_EQ(r->a, 0u);
      ASSERT_EQ(r->b, 0u);
      r->a = static_cast<std::uint64_t>(k);
      r->b = ~static_cast<std::uint64_t>(k);
      made.push_back(r);
    }
    EXPECT_EQ(constructed, count);  // only the records asked for
    for (int k = 0; k < count; ++k) {
      ASSERT_EQ(made[k]->a, static_cast<std::uint64_t>(k)) << k;
      ASSERT_EQ(made[k]->b, ~static_cast<std::uint64_t>(k)) << k;
      ASSERT_EQ(store.find(made[k]), made[k]) << k;
      ASSERT_EQ(store.index_of(made[k]), static_cast<std::size_t>(k)) << k;
      ASSERT_EQ(store.at(static_cast<std::size_t>(k)), made[k]) << k;
    }
    // The place of the next record, inside the last block, holds none yet;
    // nor does an address inside a record.
    EXPECT_EQ(store.find(made.back() + 1), nullptr);
    EXPECT_EQ(store.find(reinterpret_cast<const char*>(made[5]) + 8), nullptr);
    int seen = 0;
    store.for_each([&](Counted& r) { EXPECT_EQ(r.a, static_cast<std::uint64_t>(seen++)); });
    EXPECT_EQ(seen, count);
    store.clear();
    EXPECT_EQ(destroyed, count);
    EXPECT_EQ(store.find(made[0]), nullptr);
  }
}

}  // namespace
}  // namespace platform::output
