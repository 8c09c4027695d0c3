// In-memory Shell sorts of the modelling library (see sorts.h).
#include "modelling/numeric/sorts.h"

#include <cstring>
#include <utility>

namespace zav {

namespace {

// Compares and exchanges typed keys as raw bytes, and sorts with them in place. One Shell sort
// moves the key bytes inside fixed-stride records and an index array in step; the other moves
// pointers and notes where they came from. Both sink an element back through its gap chain until a
// comparison finds the pair in order, and the last gap of 1 completes the order. Keys are read by
// memcpy, so they need no alignment, and missing doubles are recognised by their bits before any
// numeric comparison.
std::uint64_t bits_of(const void* p) {
  std::uint64_t b;
  std::memcpy(&b, p, sizeof b);
  return b;
}
double double_at(const void* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}
std::int32_t int32_at(const void* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A double whose exponent bits are all ones: a missing value, a NaN or an
// infinity. Told by its bits, so no comparison touches a NaN.
bool is_missing_bits(std::uint64_t b) { return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull; }

// Rank of a missing value: 1 for ._ (0xD2), 2 for . (0xD1), then by the
// complement of the code byte (the letters .A to .Z in order).
int missing_rank(std::uint64_t b) {
  const unsigned code = static_cast<unsigned>(b >> 40) & 0xFFu;
  if (code == 0xD2) return 1;
  if (code == 0xD1) return 2;
  // Code 0xBE gives 65 - 62 = 3, right after the two special ranks, and 0xA5 gives 90 - 62 = 28.
  // An infinity has code 0 and ranks 193, after them.
  return static_cast<int>(~code & 0xFFu) - 62;
}

int compare_numbers(double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); }

int compare_doubles_missing_equal(const void* a, const void* b) {
  const bool ma = is_missing_bits(bits_of(a));
  const bool mb = is_missing_bits(bits_of(b));
  if (ma || mb) return ma == mb ? 0 : (ma ? -1 : 1);
  return compare_numbers(double_at(a), double_at(b));
}

// Compares rather than subtracts, since a difference such as INT32_MIN - 1 would overflow.
int compare_int32(const void* a, const void* b) {
  const std::int32_t x = int32_at(a);
  const std::int32_t y = int32_at(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

struct KeyType {
  char letter;
  // Also the comparison result that means out of order: sort_records_by_keys tests for equality
  // with it, so comparisons must return exactly -1, 0 or 1.
  int direction;  // 1 ascending, -1 descending
};

KeyType parse_type(const char* text) {
  if (!text || !text[0]) return {'\0', 1};
  if (text[0] == '-') return {text[1], -1};
  return {text[0], 1};
}

void swap_bytes(void* a, void* b, std::size_t n) {
  auto* x = static_cast<unsigned char*>(a);
  auto* y = static_cast<unsigned char*>(b);
  for (std::size_t i = 0; i < n; ++i) std::swap(x[i], y[i]);
}

}  // namespace

std::int32_t compare_typed_key(const void* a, const void* b, char type, std::int32_t length) {
  switch (type) {
    case 'D': return compare_doubles_missing_equal(a, b);
    case 'L': return compare_int32(a, b);
    // S lands here and needs a positive length: compare_key_value takes 0 to mean an int32 key and
    // a negative length a double.
    default: return compare_key_value(a, b, length, 0);
  }
}

void swap_typed_key(void* a, void* b, char type, char tie_break_type, std::int32_t length) {
  switch (type) {
    case 'D': swap_bytes(a, b, 8); break;
    case 'L': swap_bytes(a, b, 4); break;
    case 'S': if (length > 0) swap_bytes(a, b, static_cast<std::size_t>(length)); break;
    case 'X': {
      // length counts the leading int32: with 12, an S tie-break exchanges 4 + 8 bytes.
      swap_bytes(a, b, 4);
      auto* ta = static_cast<unsigned char*>(a) + 4;
      auto* tb = static_cast<unsigned char*>(b) + 4;
      if (tie_break_type == 'D') swap_bytes(ta, tb, 8);
      else if (tie_break_type == 'L') swap_bytes(ta, tb, 4);
      else if (tie_break_type == 'S' && length > 4) swap_bytes(ta, tb, static_cast<std::size_t>(length - 4));
      break;
    }
    default: break;
  }
}

void sort_records_by_keys(void* records, std::int32_t n, std::int32_t* index, const char* primary_type,
                          const char* tie_break_type, std::int32_t key_length, std::int32_t stride) {
  if (n < 2 || !records) return;
  const KeyType primary = parse_type(primary_type);
  const KeyType tie = parse_type(tie_break_type);
  auto* base = static_cast<unsigned char*>(records);
  // Widened before multiplying: record 100000 at stride 40000 starts at byte 4000000000, beyond
  // int32.
  auto record = [&](std::int32_t i) { return base + static_cast<std::int64_t>(i) * stride; };
  // True when records i and j (i before j) are out of order.
  auto out_of_order = [&](std::int32_t i, std::int32_t j) {
    if (primary.letter == 'X') {
      const int c = compare_int32(record(i), record(j));
      if (c != 0) return c == primary.direction;
      const int t = compare_typed_key(record(i) + 4, record(j) + 4, tie.letter, key_length - 4);
      return t == tie.direction;
    }
    return compare_typed_key(record(i), record(j), primary.letter, key_length) == primary.direction;
  };
  for (std::int32_t gap = n / 2; gap >= 1; gap /= 2) {
    for (std::int32_t h = 0; h + gap < n; ++h) {
      // Equal keys count as in order and end the inner loop. Keys 3, 1, 2 become 1, 3, 2 and then
      // 1, 2, 3, while an index 0, 1, 2 becomes 1, 2, 0.
      for (std::int32_t j = h; j >= 0 && out_of_order(j, j + gap); j -= gap) {
        swap_typed_key(record(j), record(j + gap), primary.letter, tie.letter, key_length);
        if (index) std::swap(index[j], index[j + gap]);
      }
    }
  }
}

void sort_key_pointers(const void** pointers, std::int32_t* permutation, std::int32_t n, std::int32_t length) {
  // Must start as the identity, because the sort only exchanges entries in step with the pointers.
  for (std::int32_t i = 0; i < n; ++i) permutation[i] = i;
  for (std::int32_t gap = n / 2; gap >= 1; gap /= 2) {
    for (std::int32_t i = gap; i < n; ++i) {
      for (std::int32_t j = i; j - gap >= 0 && compare_key_value(pointers[j - gap], pointers[j], length, 0) > 0;
           j -= gap) {
        std::swap(pointers[j - gap], pointers[j]);
        std::swap(permutation[j - gap], permutation[j]);
      }
    }
  }
}

std::int32_t compare_key_value(const void* a, const void* b, std::int32_t length, std::int32_t offset) {
  const auto* x = static_cast<const unsigned char*>(a) + offset;
  const auto* y = static_cast<const unsigned char*>(b) + offset;
  if (length > 0) {
    const int c = std::memcmp(x, y, static_cast<std::size_t>(length));
    // memcmp promises only a sign, while sort_records_by_keys tests for exactly 1 or -1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (length == 0) return compare_int32(x, y);
  const std::uint64_t bx = bits_of(x);
  const std::uint64_t by = bits_of(y);
  const bool mx = is_missing_bits(bx);
  const bool my = is_missing_bits(by);
  if (mx && my) {
    const int rx = missing_rank(bx);
    const int ry = missing_rank(by);
    return rx < ry ? -1 : (rx > ry ? 1 : 0);
  }
  if (mx || my) return mx ? -1 : 1;
  return compare_numbers(double_at(x), double_at(y));
}

}  // namespace zav
