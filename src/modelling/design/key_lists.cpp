// Key list helpers (see key_lists.h).
#include "modelling/design/key_lists.h"

#include <cstring>

#include "modelling/numeric/text_utilities.h"

namespace zav {

namespace {

// Looks up and compares fixed-size keys by memcmp in plain linear scans, so the lists need no
// order, and comparing two lists costs up to count_a times count_b key tests. The step is both key
// length and stride, so keys lie without gaps. A lookup reports absence by returning the count,
// which compare_key_lists relies on to tell a hit from a miss.
const char* key_at(const void* keys, std::int32_t i, std::int32_t step) {
  return static_cast<const char*>(keys) + static_cast<std::int64_t>(i) * step;
}

}  // namespace

std::int32_t find_key(const void* keys, std::int32_t count, const void* key, std::int32_t step) {
  if (!keys || !key || step < 1) return count;
  for (std::int32_t i = 0; i < count; ++i) {
    if (std::memcmp(key_at(keys, i, step), key, static_cast<std::size_t>(step)) == 0) return i;
  }
  return count;
}

std::int32_t compare_key_lists(const void* a, std::int32_t count_a, const void* b, std::int32_t count_b,
                               std::int32_t step) {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < count_a; ++i) {
    if (find_key(b, count_b, key_at(a, i, step), step) < count_b) ++n;
  }
  // With a = {1, 2} and b = {1, 2, 3}, n is 2 and the result -1; with a = {1, 4}, n is 1, below
  // both counts, which gives 999.
  if (n >= count_a) return n < count_b ? -1 : 0;
  return n < count_b ? 999 : 1;
}

std::int32_t match_key_lists(const void* a, std::int32_t count_a, std::int32_t* out_a, const void* b,
                             std::int32_t count_b, std::int32_t* out_b, std::int32_t step) {
  if (!a || !b || step < 1) return 0;
  std::int32_t pairs = 0;
  for (std::int32_t i = 0; i < count_a; ++i) {
    for (std::int32_t j = 0; j < count_b; ++j) {
      if (std::memcmp(key_at(a, i, step), key_at(b, j, step), static_cast<std::size_t>(step)) != 0) continue;
      if (out_a) out_a[pairs] = i;
      if (out_b) out_b[pairs] = j;
      ++pairs;
    }
  }
  return pairs;
}

std::int32_t find_packed_string(const void* chain, std::int32_t count, const char* text, std::int32_t length) {
  for (std::int32_t i = 0; i < count; ++i) {
    const char* s;
    std::int32_t n;
    if (get_packed_string(chain, i, &s, &n) != 0) break;
    // An empty string matches on length alone, so text is not read for it.
    if (n == length && (n == 0 || std::memcmp(s, text, static_cast<std::size_t>(n)) == 0)) return i;
  }
  return count;
}

}  // namespace zav
