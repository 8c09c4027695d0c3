// The quick reading of a plain decimal field against the full one.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "data/loader_internal.h"

namespace platform::data {
namespace {

uint64_t field_bits(double v) { return std::bit_cast<uint64_t>(v); }

// The quick reading of a plain decimal field agrees with the full one; the
// values are the doubles nearest the decimals.
TEST(NumberField, PlainDecimalsAndEverythingElse) {
  using K = detail::NumberField::Kind;
  struct Case {
    const char* text;
    K kind;
    double value;
  };
  const Case cases[] = {
      {"0", K::kNumber, 0},           {"-0", K::kNumber, -0.0},        {"007", K::kNumber, 7},
      {"-.5", K::kNumber, -0.5},      {".5", K::kNumber, 0.5},         {"5.", K::kNumber, 5},
      {"+.5", K::kNumber, 0.5},       {"1.e2", K::kNumber, 100},       {"2.5E-3", K::kNumber, 0.0025},
      {" 12 ", K::kNumber, 12},       {"\t-1e+3", K::kNumber, -1000},  {"0.1", K::kNumber, 0.1},
      {"1e-400", K::kNumber, 0},      {"1e999", K::kOutOfRange, 0},    {"-1e999", K::kOutOfRange, 0},
      {"inf", K::kNotFinite, 0},      {"-Infinity", K::kNotFinite, 0}, {"-nan", K::kNotFinite, 0},
      {"1e", K::kNotNumber, 0},       {"1e+", K::kNotNumber, 0},       {"-", K::kNotNumber, 0},
      {"-.", K::kNotNumber, 0},       {"--1", K::kNotNumber, 0},       {"1.5.2", K::kNotNumber, 0},
      {"0x10", K::kNotNumber, 0},     {"1,5", K::kNotNumber, 0},       {"- 1", K::kNotNumber, 0},
      {"infinite", K::kNotNumber, 0}, {"1d", K::kNotNumber, 0},        {"e5", K::kNotNumber, 0},
      // at and past the bounds of the quick reading (2^53, 19 digits, 22 decimals)
      {"9007199254740992", K::kNumber, 9007199254740992.0},
      {"9007199254740993", K::kNumber, 9007199254740992.0},  // ties to even
      {"123456789012345.6", K::kNumber, 123456789012345.6},
      {"0.30000000000000004", K::kNumber, 0.30000000000000004},
      {".000000000000000001", K::kNumber, 1e-18},
      {"0.0000000000000000000001", K::kNumber, 1e-22},
      {"1.00000000000000000000000001", K::kNumber, 1.0},
  };
  for (const Case& c : cases) {
    const detail::NumberField f = detail::read_number_field(c.text);
    EXPECT_EQ(f.kind, c.kind) << c.text;
    if (c.kind == K::kNumber) {
      EXPECT_EQ(field_bits(f.value), field_bits(c.value)) << c.text;
    }
  }
  // the missing-value literals
  EXPECT_EQ(field_bits(detail::read_number_field("").value), 0xFFFFD10000000000ull);
  EXPECT_EQ(field_bits(detail::read_number_field(" . ").value), 0xFFFFD10000000000ull);
  EXPECT_EQ(field_bits(detail::read_number_field(".z").value), 0xFFFFA50000000000ull);
  EXPECT_EQ(field_bits(detail::read_number_field("._").value), 0xFFFFD20000000000ull);
  EXPECT_EQ(detail::read_number_field(".5").value, 0.5);
}

}  // namespace
}  // namespace platform::data
