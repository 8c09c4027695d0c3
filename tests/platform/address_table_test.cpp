// The host's table of live blocks by address, against a std::map kept
// beside it through a long run of inserts and erases (keys close together,
// as blocks are, and keys that fall on one slot), the places of the records,
// which the allocator links into lists by pointer, and what an erased record
// owned.
#include "core/address_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace platform {
namespace {

struct TableTestRecord {
  void* address = nullptr;
  std::uint64_t size = 0;
};

void* table_test_key(std::uint64_t k) { return reinterpret_cast<void*>(std::uintptr_t{0x10000} + 16 * k); }

TEST(AddressTable, AgreesWithAMapThroughInsertsAndErasesAndKeepsRecordsInPlace) {
  AddressTable<TableTestRecord> table;
  std::map<void*, TableTestRecord*> reference;
  std::mt19937_64 random(20261217);
  for (int step = 0; step < 200000; ++step) {
    // Keys from a small range, so that inserts meet erased and live keys.
    void* key = table_test_key(random() % 3000);
    const auto it = reference.find(key);
    if (it == reference.end()) {
      TableTestRecord& r = table.insert(key);
      EXPECT_EQ(r.size, 0u);  // a reused record comes back value-initialised
      r.size = reinterpret_cast<std::uintptr_t>(key);
      reference[key] = &r;
    } else if (random() % 2) {
      ASSERT_EQ(table.find(key), it->second);  // found where it was made
      table.erase(key);
      reference.erase(it);
      ASSERT_EQ(table.find(key), nullptr);
    }
    ASSERT_EQ(table.size(), reference.size());
  }
  for (const auto& [key, record] : reference) {
    ASSERT_EQ(table.find(key), record);
    EXPECT_EQ(record->size, reinterpret_cast<std::uintptr_t>(key));
  }
  std::size_t seen = 0;
  table.for_each([&](const TableTestRecord& r) {
    ++seen;
    EXPECT_EQ(reference.count(r.address), 1u);
  });
  EXPECT_EQ(seen, reference.size());
  table.erase(table_test_key(999999));  // not there: nothing happens
  EXPECT_EQ(table.size(), reference.size());
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(table_test_key(1)), nullptr);
}

TEST(AddressTable, KeysOfOneSlotAreFoundAfterAnyOfThemGoes) {
  // Keys 2^k * 16 apart share the low bits; erasing each in turn from a run
  // of them must leave every other one found.
  for (int gone = 0; gone < 12; ++gone) {
    AddressTable<TableTestRecord> table;
    std::vector<void*> keys;
    for (int k = 0; k < 12; ++k) keys.push_back(table_test_key(std::uint64_t{1} << (k + 8)));
    for (void* key : keys) table.insert(key);
    table.erase(keys[static_cast<std::size_t>(gone)]);
    for (int k = 0; k < 12; ++k)
      EXPECT_EQ(table.find(keys[static_cast<std::size_t>(k)]) != nullptr, k != gone) << gone << " " << k;
  }
}

// What a record owns goes when it is erased, not when its place is taken
// again (the pools' records own their allocators).
TEST(AddressTable, AnErasedRecordLetsGoOfWhatItOwned) {
  struct Owning {
    void* address = nullptr;
    std::shared_ptr<int> held;
  };
  AddressTable<Owning> table;
  const auto value = std::make_shared<int>(7);
  table.insert(table_test_key(1)).held = value;
  EXPECT_EQ(value.use_count(), 2);
  table.erase(table_test_key(1));
  EXPECT_EQ(value.use_count(), 1);
  EXPECT_EQ(table.insert(table_test_key(2)).held, nullptr);
}

}  // namespace
}  // namespace platform
