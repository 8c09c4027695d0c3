// The store of a step's object records: each record is made in place,
// value-initialised, found by its handle and readable through it (the
// module reads the class word there); a slot let go is taken again by a
// record of its sort of a later generation, and the old handle then names
// nothing while it still reads a word of that sort; when the generations
// wrap around, a slot is spent instead of being taken again; a clear lets
// every record go and no handle of the records before names one after.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "output/object_store.h"

namespace platform::output {
namespace {

int constructed = 0;
int destroyed = 0;

// A record that counts its constructions and destructions; its words are
// zero when it is value-initialised. `word` stands for the class word.
struct Counted {
  Counted() : word(0), b(0) { ++constructed; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { ++destroyed; }
  std::uint64_t word;
  std::uint64_t b;
};
using Store = RecordStore<Counted>;

// The word the module reads through a handle.
std::uint64_t read_through(const void* handle) {
  std::uint64_t word;
  std::memcpy(&word, handle, sizeof word);
  return word;
}

TEST(RecordStore, RecordsAreMadeInPlaceFoundByHandleAndReadThroughIt) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    constructed = destroyed = 0;
    Store store;
    std::vector<Counted*> made;
    const int count = 20000;
    for (int k = 0; k < count; ++k) {
      Counted* r = store.make({0, -1});
      ASSERT_EQ(r->word, 0u);
      ASSERT_EQ(r->b, 0u);
      r->word = static_cast<std::uint64_t>(k) + 1;
      r->b = ~static_cast<std::uint64_t>(k);
      made.push_back(r);
    }
    EXPECT_EQ(constructed, count);  // only the records asked for
    for (int k = 0; k < count; ++k) {
      void* h = store.handle(made[k]);
      ASSERT_EQ(store.find(h), made[k]) << k;
      ASSERT_EQ(read_through(h), static_cast<std::uint64_t>(k) + 1) << k;
      ASSERT_EQ(store.index_of(made[k]), static_cast<std::size_t>(k)) << k;
      ASSERT_EQ(store.at(static_cast<std::size_t>(k)), made[k]) << k;
    }
    // The place of the next record holds none yet; nor does an address
    // inside a record, or one the store never made.
    EXPECT_EQ(store.find(static_cast<char*>(store.handle(made.back())) + sizeof(Counted)), nullptr);
    EXPECT_EQ(store.find(static_cast<char*>(store.handle(made[5])) + 8), nullptr);
    static Counted* elsewhere = nullptr;
    EXPECT_EQ(store.find(&elsewhere), nullptr);
    int seen = 0;
    store.for_each([&](Counted& r) { EXPECT_EQ(r.word, static_cast<std::uint64_t>(++seen)); });
    EXPECT_EQ(seen, count);
    void* first = store.handle(made[0]);
    store.clear();
    EXPECT_EQ(destroyed, count);
    EXPECT_EQ(store.find(first), nullptr);
  }
}

// A record let go: the next record of its sort of a later generation takes
// its slot under a new handle, and the old handle names nothing but still
// reads the slot's word (a record of the same sort); a record of the same
// generation or of another sort never takes the slot, and a named record
// takes its own name's slot before one of no name.
TEST(RecordStore, ASlotLetGoIsTakenAgainAndItsOldHandleNamesNothing) {
  Store store;
  if (store.generations() == 1) GTEST_SKIP() << "memory cannot be mapped twice here";
  constructed = destroyed = 0;
  Counted* a = store.make({1, -1});
  a->word = 11;
  Counted* other = store.make({2, -1});
  other->word = 22;
  void* old = store.handle(a);
  store.let_go(a);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(store.find(old), nullptr);
  EXPECT_EQ(store.look_up(old).record, a);  // the slot it named, of its sort
  EXPECT_FALSE(store.look_up(old).current);
  EXPECT_EQ(read_through(old), 11u);        // the memory stays readable

  Counted* same = store.make({1, -1});       // the same generation: a new slot
  EXPECT_NE(same, a);
  store.advance();
  Counted* b2 = store.make({2, -1});         // another sort: a new slot
  EXPECT_NE(b2, a);
  Counted* a2 = store.make({1, -1});         // the same sort: the slot let go
  EXPECT_EQ(a2, a);
  a2->word = 12;
  void* now = store.handle(a2);
  EXPECT_NE(now, old);
  EXPECT_EQ(store.find(now), a2);
  EXPECT_EQ(store.find(old), nullptr);       // refused, though the slot is in use
  EXPECT_EQ(read_through(old), 12u);         // and reads the class word of its sort

  // Named slots: a name takes its own slot first, then one of no name.
  Counted* n1 = store.make({3, 7});
  Counted* n2 = store.make({3, 8});
  store.let_go(n1);
  store.let_go(n2);
  store.advance();
  EXPECT_EQ(store.make({3, 7}), n1);
  EXPECT_NE(store.make({3, 9}), n2);  // 9 has no slot of its own; none is free unnamed
  EXPECT_EQ(store.make({3, 8}), n2);
  (void)other;
}

// Many cycles of three sorts, a generation each, over many wraps of the
// generations: no handle is handed out twice, every handle of a record let
// go names nothing, the live ones name their records, and the slots stay
// few (a slot is spent only when the generations wrap around).
TEST(RecordStore, ManyCyclesNeverHandOutAHandleTwice) {
  Store store;
  if (store.generations() == 1) GTEST_SKIP() << "memory cannot be mapped twice here";
  std::set<void*> handed;
  std::vector<void*> gone;
  std::vector<Counted*> live;
  const int cycles = 20000;
  for (int k = 0; k < cycles; ++k) {
    for (std::uint8_t sort = 0; sort < 3; ++sort) {
      Counted* r = store.make({sort, -1});
      r->word = 100 + sort;
      void* h = store.handle(r);
      ASSERT_TRUE(handed.insert(h).second) << "cycle " << k;
      live.push_back(r);
    }
    // Keep a few alive across cycles, as a group open into the next.
    while (live.size() > 4) {
      gone.push_back(store.handle(live.front()));
      store.let_go(live.front());
      live.erase(live.begin());
    }
    store.advance();
  }
  for (void* h : gone) {
    ASSERT_EQ(store.find(h), nullptr);
    const std::uint64_t word = read_through(h);  // readable, of its own sort
    ASSERT_EQ(word, 100u + store.sort_of(store.look_up(h).record).kind);
  }
  for (Counted* r : live) EXPECT_EQ(store.find(store.handle(r)), r);
  // The 7 slots in use at a time are spent at each wrap, and 7 new ones
  // taken (and as many again while the first wrap's are let go).
  EXPECT_LT(store.index_of(live.back()), static_cast<std::size_t>((cycles / 256 + 1) * 16));
}

// The generations wrap around: a slot taken again in each generation is
// spent when they have, and a new slot serves; no handle of the records
// before names anything, also after a clear. With one generation (memory
// not mapped twice) no slot is ever taken again.
TEST(RecordStore, SlotsAreSpentWhenTheGenerationsWrapAround) {
  for (const std::uint32_t generations : {4u, 1u}) {
    SCOPED_TRACE(generations);
    Store store(generations);
    const std::uint32_t have = store.generations();
    std::vector<void*> handles;
    for (std::uint32_t g = 0; g < have; ++g) {
      Counted* r = store.make({0, -1});
      ASSERT_EQ(store.index_of(r), 0u);  // the same slot, each generation
      r->word = 50 + g;
      handles.push_back(store.handle(r));
      ASSERT_EQ(store.find(handles.back()), r);
      store.let_go(r);
      store.advance();
    }
    // Back at the first generation: slot 0 is spent.
    Counted* next = store.make({0, -1});
    EXPECT_EQ(store.index_of(next), 1u);
    handles.push_back(store.handle(next));
    EXPECT_EQ(std::set<void*>(handles.begin(), handles.end()).size(), handles.size());
    for (std::size_t k = 0; k + 1 < handles.size(); ++k) {
      EXPECT_EQ(store.find(handles[k]), nullptr);
      EXPECT_EQ(read_through(handles[k]), 50u + have - 1);  // the slot's last record
    }
    store.clear();
    for (void* h : handles) EXPECT_EQ(store.find(h), nullptr);
    EXPECT_GE(store.index_of(store.make({0, -1})), 1u);  // slot 0 is spent
  }
}

// Handles found a moment before: each names its record until the record
// goes, then nothing, also when its slot is taken again at once, and
// records whose handles the store remembers in the same place (kFoundLast
// records apart) are each found as themselves.
TEST(RecordStore, AHandleFoundJustBeforeItsRecordGoesNamesNothingAfter) {
  Store store;
  if (store.generations() == 1) GTEST_SKIP() << "memory cannot be mapped twice here";
  std::vector<Counted*> made;
  for (std::size_t k = 0; k < 3 * Store::kFoundLast; ++k) made.push_back(store.make({0, -1}));
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 0; k < Store::kFoundLast; ++k)
      for (std::size_t j = k; j < made.size(); j += Store::kFoundLast) ASSERT_EQ(store.find(store.handle(made[j])), made[j]);
  Counted* a = made[5];
  void* old = store.handle(a);
  ASSERT_EQ(store.find(old), a);
  store.let_go(a);
  EXPECT_EQ(store.find(old), nullptr);
  EXPECT_FALSE(store.look_up(old).current);
  store.advance();
  Counted* b = store.make({0, -1});
  ASSERT_EQ(b, a);  // the same slot, under a new handle
  EXPECT_EQ(store.find(old), nullptr);
  EXPECT_EQ(store.find(store.handle(b)), b);
  EXPECT_EQ(store.find(old), nullptr);
  store.clear();
  EXPECT_EQ(store.find(store.handle(made[6])), nullptr);
}

// Small chunks: records in many chunks are found by their handles, and
// slots of every chunk are taken again.
TEST(RecordStore, RecordsOfManyChunksAreFoundAndTheirSlotsTakenAgain) {
  Store store(Store::kGenerations, 4096);  // 256 records a chunk
  std::vector<Counted*> made;
  for (int k = 0; k < 2000; ++k) {
    made.push_back(store.make({0, -1}));
    made.back()->word = 1 + static_cast<std::uint64_t>(k);
  }
  std::vector<void*> old;
  for (Counted* r : made) {
    void* h = store.handle(r);
    ASSERT_EQ(store.find(h), r);
    ASSERT_EQ(read_through(h), r->word);
    old.push_back(h);
  }
  for (Counted* r : made) store.let_go(r);
  store.advance();
  for (int k = 0; k < 2000; ++k) {
    Counted* r = store.make({0, -1});
    r->word = 5000;
    ASSERT_EQ(store.find(store.handle(r)), r);
  }
  if (store.generations() > 1) {
    for (void* h : old) ASSERT_EQ(store.find(h), nullptr);
    for (void* h : old) ASSERT_EQ(read_through(h), 5000u);  // the new records, read through old handles
  }
}

// The store drops the mappings of read pages now and then, in the views
// of the last generations and in all: the records read through their
// handles keep their words.
TEST(RecordStore, RecordsKeepTheirWordsWhenReadPagesAreDropped) {
  Store store;
  std::vector<Counted*> kept;
  for (int k = 0; k < 64; ++k) {
    kept.push_back(store.make({1, -1}));
    kept.back()->word = 1000 + static_cast<std::uint64_t>(k);
  }
  for (std::size_t k = 0; k < Store::kSweepEvery + 3 * Store::kForgetEvery; ++k) {
    Counted* r = store.make({0, -1});
    r->word = 7 + k;
    ASSERT_EQ(read_through(store.handle(r)), 7u + k);
    store.let_go(r);
    store.advance();
    ASSERT_EQ(read_through(store.handle(kept[k % 64])), 1000u + k % 64);
  }
  for (int k = 0; k < 64; ++k) EXPECT_EQ(read_through(store.handle(kept[k])), 1000u + static_cast<std::uint64_t>(k));
}

}  // namespace
}  // namespace platform::output
