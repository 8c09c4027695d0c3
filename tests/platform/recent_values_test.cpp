// The cache of recent values both module and host keep: a value found is
// not made again, the oldest goes when the cache is full, and a make that
// fails keeps nothing.
#include "zav/recent_values.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

struct Kept {
  int key = -1;
  std::string text;
};

// Looks up each key in turn in a cache of three; the keys made, in order.
std::vector<int> made_for(const std::vector<int>& keys) {
  zav::RecentValues<Kept, 3> cache;
  std::vector<int> made;
  for (int key : keys) {
    const Kept& k = cache.find_or_make([&](const Kept& v) { return v.key == key; },
                                       [&](Kept& v) {
                                         made.push_back(key);
                                         v.key = key;
                                         v.text = "value " + std::to_string(key);
                                       });
    EXPECT_EQ(k.key, key);
    EXPECT_EQ(k.text, "value " + std::to_string(key));
  }
  return made;
}

TEST(RecentValues, MakesOnlyWhatItDoesNotHoldAndLetsTheOldestGo) {
  struct Case {
    const char* what;
    std::vector<int> keys, made;
  };
  const Case cases[] = {
      {"repeats are found", {1, 1, 2, 1, 2}, {1, 2}},
      {"three fit", {1, 2, 3, 1, 2, 3}, {1, 2, 3}},
      // 4 takes the place of 1, the oldest; 1 then takes 2's, and 2 takes 3's.
      {"the fourth replaces the oldest", {1, 2, 3, 4, 4, 1, 2}, {1, 2, 3, 4, 1, 2}},
      // Finding 1 again does not make it younger: 4 still replaces it.
      {"a find does not reorder", {1, 2, 3, 1, 4, 1}, {1, 2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(made_for(c.keys), c.made);
  }
}

TEST(RecentValues, AMakeThatThrowsKeepsNothing) {
  zav::RecentValues<Kept, 2> cache;
  auto make_as = [](int key) { return [key](Kept& v) { v.key = key; }; };
  auto is = [](int key) { return [key](const Kept& v) { return v.key == key; }; };
  cache.find_or_make(is(1), make_as(1));
  EXPECT_THROW(cache.find_or_make(is(2), [](Kept& v) {
    v.key = 2;  // half made when memory runs out
    throw std::bad_alloc();
  }),
               std::bad_alloc);
  // 2 is made again, and 1 is still held: the failed make took no place.
  std::vector<int> made;
  for (int key : {2, 1})
    cache.find_or_make(is(key), [&](Kept& v) {
      made.push_back(key);
      v.key = key;
    });
  EXPECT_EQ(made, std::vector<int>{2});
}

}  // namespace
