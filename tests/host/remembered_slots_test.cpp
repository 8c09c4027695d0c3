// The slot pairs of the module's tables of remembered texts: keys that fall
// on one slot are all found while the pair has room, a key of an earlier
// session counts as room, and a third key puts out one of the two.
#include "host/remembered_slots.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

struct SlotsTestEntry {
  std::uint64_t session = 0;
  int key = 0;
};

TEST(RememberedSlots, KeysOfOneSlotShareItsPairAndAThirdPutsOneOut) {
  SlotsTestEntry table[8];
  const auto place = [&](std::size_t slot, int key, std::uint64_t session) {
    SlotsTestEntry& e = place_remembered(table, slot, session);
    e.session = session;
    e.key = key;
  };
  const auto found = [&](std::size_t slot, int key, std::uint64_t session) {
    return find_remembered(table, slot, [&](const SlotsTestEntry& e) { return e.session == session && e.key == key; }) !=
           nullptr;
  };
  // Slots 5 and 13 are one slot of eight (13 & 7 == 5); its pair is 5 and 4.
  place(5, 1, 1);
  place(13, 2, 1);
  EXPECT_TRUE(found(5, 1, 1));
  EXPECT_TRUE(found(13, 2, 1));
  EXPECT_EQ(table[5].key, 1);
  EXPECT_EQ(table[4].key, 2);
  // A key of a new session takes a slot held by the old one.
  place(5, 3, 2);
  EXPECT_TRUE(found(5, 3, 2));
  EXPECT_FALSE(found(5, 1, 2));  // the old session's keys count in none
  place(5, 4, 2);
  EXPECT_TRUE(found(5, 3, 2));
  EXPECT_TRUE(found(5, 4, 2));
  // A third key of the session: its own slot's key moves beside it, the one
  // there goes.
  place(5, 5, 2);
  EXPECT_TRUE(found(5, 5, 2));
  EXPECT_EQ(table[5].key, 5);
  EXPECT_EQ(table[4].key, 3);
  EXPECT_FALSE(found(5, 4, 2));
  // Other slots were never touched.
  for (std::size_t k : {0u, 1u, 2u, 3u, 6u, 7u}) EXPECT_EQ(table[k].session, 0u) << k;
}

}  // namespace
}  // namespace zav
