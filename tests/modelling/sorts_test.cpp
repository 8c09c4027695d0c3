// In-memory sorts: every key type and direction on random records with equal
// keys and NaN-patterned missing values, checked against std::stable_sort
// with an explicit comparator written from the ordering rules (the Shell sort
// is not stable, so positions are compared by key equivalence and the index
// array must follow the keys); compare_key_value's missing-value ranks.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "modelling/numeric/sorts.h"
#include "common/case_names.h"

namespace {

// The code fills bits 40 to 47, just under sixteen set bits (sign, exponent and top fraction bit),
// so each one-byte code gives a NaN: 0xD1 becomes 0xFFFFD10000000000. A code above 0xFF would be
// lost in bits that are already set.
double missing(unsigned code) { return std::bit_cast<double>(0xFFFF000000000000ull | (std::uint64_t{code} << 40)); }

// Reference ordering, independent of the module: -1, 0, 1.
int sign(long double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
// True for infinities as well as NaNs, so the infinity that fill_key draws ranks with the missing
// values.
bool exponent_all_ones(double d) {
  return (std::bit_cast<std::uint64_t>(d) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}
// Missing values tie whatever their codes and come before every number; 0.0 and -0.0 tie because
// their difference is zero. The memcpy is needed because the tie-break double of an X record
// starts at offset 4, which need not be aligned.
int ref_double(const unsigned char* a, const unsigned char* b) {
  double x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  const bool mx = exponent_all_ones(x), my = exponent_all_ones(y);
  if (mx || my) return mx && my ? 0 : (mx ? -1 : 1);
  return sign(static_cast<long double>(x) - static_cast<long double>(y));
}
int ref_int(const unsigned char* a, const unsigned char* b) {
  std::int32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y ? -1 : (x > y ? 1 : 0);
}
// Bytes compare as unsigned, so 0xF0 sorts after 'a'; as signed chars the order would be reversed.
int ref_bytes(const unsigned char* a, const unsigned char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}
int ref_one(char letter, const unsigned char* a, const unsigned char* b, int length) {
  return letter == 'D' ? ref_double(a, b) : letter == 'L' ? ref_int(a, b) : ref_bytes(a, b, length);
}

// The last character of primary and of tie is the key type, and a leading '-' makes that key
// descending. The tie is used only when primary is X, which must then have one.
struct SortCase {
  std::string primary;
  std::string tie;
  int key_length;  // bytes of an S key, or of the X record's int32 and S tie-break
};

// Size of the whole key, which is also the offset of the trailer in a record. For D and L it comes
// from the type and key_length is ignored; X with an S tie-break and key_length 7 is 4 + 3 bytes.
int key_bytes(const SortCase& c) {
  const char p = c.primary.back();
  const char t = c.tie.empty() ? ' ' : c.tie.back();
  if (p == 'D') return 8;
  if (p == 'L') return 4;
  if (p == 'S') return c.key_length;
  return 4 + (t == 'D' ? 8 : t == 'L' ? 4 : c.key_length - 4);
}

// Ordered comparison of two records under the case: negative when a sorts first.
int ref_compare(const SortCase& c, const unsigned char* a, const unsigned char* b) {
  // Each direction applies to its own key only: "-X" with tie "S" puts the integers in descending
  // order but the text of equal integers in ascending order.
  const int d1 = c.primary[0] == '-' ? -1 : 1;
  const char p = c.primary.back();
  if (p != 'X') return d1 * ref_one(p, a, b, c.key_length);
  const int primary = ref_int(a, b);
  if (primary != 0) return d1 * primary;
  const int d2 = c.tie[0] == '-' ? -1 : 1;
  return d2 * ref_one(c.tie.back(), a + 4, b + 4, c.key_length - 4);
}

// Random key bytes for the case: few distinct values, so keys repeat, and
// doubles drawn partly from missing codes and other NaN patterns.
void fill_key(const SortCase& c, unsigned char* key, std::mt19937& rng) {
  auto put_double = [&](unsigned char* at) {
    // Nine of twenty draws take a special value; the others are multiples of 0.5 from -1.5 to 1.5.
    // Both zeros are present, giving keys that are equal in order but differ in their bytes.
    static const double specials[] = {missing(0xD1), missing(0xD2), missing(0xB2), missing(0xB6), missing(0xBE),
                                      std::bit_cast<double>(0x7FF8000000000001ull), -0.0, 0.0,
                                      std::numeric_limits<double>::infinity()};
    const unsigned r = rng() % 20;
    const double d = r < 9 ? specials[r] : static_cast<double>(static_cast<int>(rng() % 7) - 3) * 0.5;
    std::memcpy(at, &d, 8);
  };
  auto put_int = [&](unsigned char* at) {
    // Values run from -4 to 4, and about one in ten is moved down by 2^30. The cast comes before
    // the subtraction so that it is done in signed arithmetic.
    const std::int32_t v = static_cast<std::int32_t>(rng() % 9) - 4 + (rng() % 10 == 0 ? INT32_MIN / 2 : 0);
    std::memcpy(at, &v, 4);
  };
  auto put_bytes = [&](unsigned char* at, int n) {
    for (int i = 0; i < n; ++i) at[i] = static_cast<unsigned char>(rng() % 3 == 0 ? 0xF0 + rng() % 2 : 'a' + rng() % 2);
  };
  const char p = c.primary.back();
  if (p == 'D') put_double(key);
  else if (p == 'L') put_int(key);
  else if (p == 'S') put_bytes(key, c.key_length);
  else {
    put_int(key);
    const char t = c.tie.back();
    if (t == 'D') put_double(key + 4);
    else if (t == 'L') put_int(key + 4);
    else put_bytes(key + 4, c.key_length - 4);
  }
}

class SortRecords : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortRecords, AgreesWithStableSortOnKeysAndCarriesTheIndex) {
  const SortCase& c = GetParam();
  const int kb = key_bytes(c);
  const int stride = kb + 8;  // a trailer that must not move
  // The seed depends only on the record count and key size, so a failure repeats with the same
  // data.
  for (int n : {0, 1, 2, 3, 17, 200, 1001}) {
    std::mt19937 rng(static_cast<unsigned>(n * 31 + kb));
    // Room for one record even when n is 0, so that data() points to real storage.
    std::vector<unsigned char> records(static_cast<std::size_t>(std::max(n, 1) * stride));
    for (int i = 0; i < n; ++i) {
      fill_key(c, &records[static_cast<std::size_t>(i * stride)], rng);
      std::memset(&records[static_cast<std::size_t>(i * stride + kb)], 0x40 + i % 50, 8);
    }
    const std::vector<unsigned char> original = records;
    std::vector<std::int32_t> index(static_cast<std::size_t>(n));
    // Starting at 100 shows that the sort moves the caller's entries and does not write positions
    // of its own.
    std::iota(index.begin(), index.end(), 100);
    zav::sort_records_by_keys(records.data(), n, index.data(), c.primary.c_str(), c.tie.c_str(), c.key_length,
                              stride);

    std::vector<int> ref(static_cast<std::size_t>(n));
    std::iota(ref.begin(), ref.end(), 0);
    // Sorts positions, not records, so the original bytes stay available for the checks below.
    std::stable_sort(ref.begin(), ref.end(), [&](int a, int b) {
      return ref_compare(c, &original[static_cast<std::size_t>(a * stride)],
                         &original[static_cast<std::size_t>(b * stride)]) < 0;
    });
    for (int i = 0; i < n; ++i) {
      const unsigned char* got = &records[static_cast<std::size_t>(i * stride)];
      const unsigned char* want = &original[static_cast<std::size_t>(ref[static_cast<std::size_t>(i)] * stride)];
      ASSERT_EQ(ref_compare(c, got, want), 0) << c.primary << c.tie << " n=" << n << " at " << i;
      // The index entry names the record whose key now stands here.
      const int from = index[static_cast<std::size_t>(i)] - 100;
      // Compared as bytes because a NaN never equals itself, and so that a changed missing code or
      // zero sign is noticed.
      ASSERT_EQ(std::memcmp(got, &original[static_cast<std::size_t>(from * stride)], static_cast<std::size_t>(kb)), 0);
      // Trailers stay where they were.
      ASSERT_EQ(std::memcmp(got + kb, &original[static_cast<std::size_t>(i * stride + kb)], 8), 0);
    }
    // The entries must still be a permutation; otherwise two places with identical keys could both
    // name one record and pass the byte check.
    std::vector<std::int32_t> sorted_index = index;
    std::sort(sorted_index.begin(), sorted_index.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(sorted_index[static_cast<std::size_t>(i)], 100 + i);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryTypeAndDirection, SortRecords,
    ::testing::Values(SortCase{"D", "", 8}, SortCase{"-D", "", 8}, SortCase{"L", "", 4}, SortCase{"-L", "", 4},
                      SortCase{"S", "", 5}, SortCase{"-S", "", 5}, SortCase{"X", "D", 12},
                      SortCase{"-X", "D", 12}, SortCase{"X", "-D", 12}, SortCase{"X", "L", 8},
                      SortCase{"-X", "-L", 8}, SortCase{"X", "S", 7}, SortCase{"-X", "S", 7},
                      SortCase{"X", "-S", 7}),
    zav_test::named_by([](const SortCase& c) { return "by" + c.primary + (c.tie.empty() ? "" : "_then" + c.tie); }));

TEST(SortRecordsCases, DoubleKeysPutMissingValuesFirstAscendingAndLastDescending) {
  const double m1 = missing(0xD1), m2 = missing(0xB2);
  double keys[] = {3.0, m1, -1.0, m2};
  // Runs without an index array, and with a stride equal to the key size, so there is no trailer.
  zav::sort_records_by_keys(keys, 4, nullptr, "D", "", 8, 8);
  EXPECT_TRUE(std::isnan(keys[0]) && std::isnan(keys[1]));
  EXPECT_EQ(keys[2], -1.0);
  EXPECT_EQ(keys[3], 3.0);
  double down[] = {3.0, m1, -1.0, m2};
  zav::sort_records_by_keys(down, 4, nullptr, "-D", "", 8, 8);
  EXPECT_EQ(down[0], 3.0);
  EXPECT_EQ(down[1], -1.0);
  EXPECT_TRUE(std::isnan(down[2]) && std::isnan(down[3]));
}

TEST(SortRecordsCases, OneRecordIsLeftAlone) {
  std::int32_t key = 5;
  std::int32_t index = 42;
  zav::sort_records_by_keys(&key, 1, &index, "L", "", 4, 4);
  EXPECT_EQ(key, 5);
  EXPECT_EQ(index, 42);
}

TEST(CompareKeyValue, MissingRanksAndTypes) {
  struct Case {
    double a, b;
    int expected;
  };
  // Among missing values the higher code sorts first: 0xD2, 0xD1, 0xBE, 0xBD.
  const Case cases[] = {
      {missing(0xD2), missing(0xD1), -1},  // ._ before .
      {missing(0xD1), missing(0xBE), -1},  // . before .A
      {missing(0xBE), missing(0xBD), -1},  // .A before .B
      {missing(0xA5), -1e300, -1},         // .Z before any number
      {missing(0xD1), missing(0xD1), 0},
      {2.0, -0.0, 1},
      {0.0, -0.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zav::compare_key_value(&c.a, &c.b, -1, 0), c.expected) << c.a << " " << c.b;
    // Swapping the arguments must flip the sign, and a tie must stay 0.
    EXPECT_EQ(zav::compare_key_value(&c.b, &c.a, -1, 0), -c.expected);
  }
  const std::int32_t ints[] = {7, -3};
  EXPECT_EQ(zav::compare_key_value(&ints[0], &ints[1], 0, 0), 1);
  const char text[] = "xab\xF0";
  // Compares one byte at offset 2 from each pointer, so text[2] meets text[3]. At offset 0 it
  // would be 'x' against 'a', giving 1.
  EXPECT_EQ(zav::compare_key_value(text, text + 1, 1, 2), -1);  // 'b' vs 0xF0 unsigned
  // The same pair gave -1 above: compare_key_value ranks missing codes, while the typed D
  // comparison does not.
  EXPECT_EQ(zav::compare_typed_key(&cases[0].a, &cases[0].b, 'D', 8), 0);  // missing values equal for D
}

TEST(SortKeyPointers, AscendingWithThePermutation) {
  const double values[] = {4.0, missing(0xD1), -2.0, missing(0xD2), 4.0, 0.5};
  const void* pointers[6];
  for (int i = 0; i < 6; ++i) pointers[i] = &values[i];
  std::int32_t perm[6];
  zav::sort_key_pointers(pointers, perm, 6, -1);
  // The pointers are reordered while the values stay in place, and perm holds the zero-based
  // position each pointer came from.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pointers[i], &values[perm[i]]);
  EXPECT_EQ(perm[0], 3);
  EXPECT_EQ(perm[1], 1);
  EXPECT_EQ(perm[2], 2);
  EXPECT_EQ(perm[3], 5);
  // The two 4.0 values, at positions 0 and 4, may come out in either order.
  EXPECT_TRUE((perm[4] == 0 && perm[5] == 4) || (perm[4] == 4 && perm[5] == 0));
}

}  // namespace
