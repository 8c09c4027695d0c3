// The host's values (missing codes and their order, blank-padded text,
// digit texts) and the texts of the display formats built on them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/values.h"
#include "output/value_format.h"

namespace platform::data {
namespace {

uint64_t format_bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(MissingValues, CodesAreTheComplementOfTheLetterAndUnderscoreIsNotApplicable) {
  // the standard missing value is 0xFFFF D1..; '.' is 0x2E, its complement 0xD1
  EXPECT_EQ(format_bits(standard_missing()), 0xFFFFD10000000000ull);
  struct Case { const char* text; uint64_t bits; };
  const Case cases[] = {
      {"", 0xFFFFD10000000000ull},  {".", 0xFFFFD10000000000ull}, {".A", 0xFFFFBE0000000000ull},
      {".a", 0xFFFFBE0000000000ull}, {".B", 0xFFFFBD0000000000ull}, {".Z", 0xFFFFA50000000000ull},
      {"._", 0xFFFFD20000000000ull},
  };
  for (const Case& c : cases) {
    auto v = parse_missing_literal(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(format_bits(*v), c.bits) << c.text;
    EXPECT_TRUE(is_missing(*v));
  }
  for (const char* not_missing : {"..", ".AB", ".1", "A", "-", ". A"}) EXPECT_FALSE(parse_missing_literal(not_missing)) << not_missing;
  EXPECT_EQ(missing_display(*parse_missing_literal(".Q")), "Q");
  EXPECT_EQ(missing_display(*parse_missing_literal("._")), "_");
  EXPECT_EQ(missing_display(standard_missing()), ".");
}

TEST(MissingValues, SortBeforeNumbersInRankOrder) {
  // rank 1 for ._ (0xD2), 2 for . (0xD1), then complement - 62: A=3 .. Z=28
  std::vector<double> ascending = {*parse_missing_literal("._"), standard_missing(), *parse_missing_literal(".A"),
                                   *parse_missing_literal(".B"), *parse_missing_literal(".Z"),
                                   -1e300, -1, 0, 2.5};
  for (size_t i = 0; i < ascending.size(); ++i)
    for (size_t j = 0; j < ascending.size(); ++j)
      EXPECT_EQ(compare_numeric(ascending[i], ascending[j]), i < j ? -1 : (i > j ? 1 : 0)) << i << " " << j;
  EXPECT_EQ(missing_rank(*parse_missing_literal(".A")), 3);
  EXPECT_EQ(missing_rank(*parse_missing_literal("._")), 1);
}

TEST(MissingValues, ListingAndDataSetsShareLettersAndRanks) {
  // the listing writes ._ blank; everything else as the data set shows it
  struct Case { uint8_t code; char letter; const char* listed; int32_t rank; };
  const Case cases[] = {{0xD1, '.', ".", 2}, {0xD2, '_', "", 1}, {0xBE, 'A', "A", 3}, {0xA5, 'Z', "Z", 28},
                        {0xB2, 'M', "M", 15}, {0x00, '.', ".", 255 - 62}};
  for (const Case& c : cases) {
    EXPECT_EQ(missing_letter(c.code), c.letter) << int(c.code);
    EXPECT_EQ(output::missing_display(c.code), c.listed) << int(c.code);
    EXPECT_EQ(missing_code_rank(c.code), c.rank) << int(c.code);
    EXPECT_EQ(output::format_number(missing_value(c.code), {output::NumberFormat::Kind::best, 8, 0}), c.listed);
  }
  // a NaN or infinity without a host code ranks and shows as the standard one
  EXPECT_EQ(missing_rank(std::bit_cast<double>(0x7FF8000000000000ull)), 2);
  EXPECT_EQ(missing_rank(-std::bit_cast<double>(0x7FF0000000000000ull)), 2);
}

TEST(PaddedText, CopyCompareTrimAndAlign) {
  char cell[6];
  copy_padded(cell, "ab", 6);
  EXPECT_EQ(std::string(cell, 6), "ab    ");
  copy_padded(cell, "abcdefgh", 6);
  EXPECT_EQ(std::string(cell, 6), "abcdef");
  copy_padded(cell, "zz", 0);  // nothing written
  EXPECT_EQ(std::string(cell, 6), "abcdef");
  EXPECT_EQ(compare_padded("ab", "ab   "), 0);
  EXPECT_EQ(compare_padded("ab", "ab\x01"), 1);  // a blank sorts after control bytes
  EXPECT_EQ(compare_padded("a\xE9", "az"), 1);   // bytes compare without sign
  EXPECT_EQ(trim_right("a b  "), "a b");
  EXPECT_EQ(trim_right("   "), "");
  EXPECT_EQ(pad_left_aligned("abc", 5), "abc  ");
  EXPECT_EQ(pad_left_aligned("abcdef", 4), "abcd");
  EXPECT_EQ(pad_right_aligned("abc", 5), "  abc");
}

TEST(DigitTexts, SignificantDigitsAreCappedByTheCaller) {
  // 0.1 + 0.2 is 0.30000000000000004440892098500626...: 17 digits show the
  // difference from 0.3, 15 do not
  const double sum = 0.1 + 0.2;
  EXPECT_EQ(best_digits(sum, 20, 17), "0.30000000000000004");
  EXPECT_EQ(best_digits(sum, 20, 15), "0.3");
  EXPECT_EQ(best_digits(123456789.0, 8, 17), "1.2346E8");  // 1.23456789E8 rounded to fit
  EXPECT_EQ(best_digits(-0.00001234, 7, 17), "-1.2E-5");
  EXPECT_EQ(best_digits(1e15, 5, 17), "1E15");
  EXPECT_EQ(best_digits(-123456, 3, 17), "");  // not even "-1E5" fits
  EXPECT_EQ(best_digits(0.0, 1, 17), "0");
  EXPECT_EQ(fixed_digits(-0.0004, 3), "0.000");  // no sign on a value that rounds to zero
  EXPECT_EQ(fixed_digits(-0.0006, 3), "-0.001");
  EXPECT_EQ(fixed_digits(2.5, 0), "2");  // printf rounds half to even
}

// printf's "%.*f", without the sign of a value that rounds to zero.
std::string printf_fixed(double v, int decimals) {
  std::string s(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, v)), '\0');
  std::snprintf(s.data(), s.size() + 1, "%.*f", decimals, v);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// fixed_digits works the digits of most values out in integers, and the
// rest by the general digit generation: both give printf's text. Exact
// halves at every place (printf rounds them to even), the values next to
// them, the edges of the integer path (2^53, 10^17 units, 2^64 units,
// subnormals) and values of every magnitude.
TEST(DigitTexts, FixedDigitsAreThoseOfPrintfOnBothPaths) {
  std::vector<double> values = {0.0,    -0.0,   0.5,     1.5,     2.5,      -2.5,     0.125, 0.375, -0.625,
                                1e-5,   5e-5,   0.00015, 0.99995, 9.99995,  99.995,   1e-320, 4.9e-324,
                                0x1p52, 0x1p53, 0x1p53 + 2, 0x1.fffffffffffffp52, 1e15, 1e16, 1e17, 1e18,
                                1.8446744073709552e19, 1.8446744073709552e2, 123456.789, 1e300};
  for (int k = 1; k <= 60; ++k) {  // halves of the last place kept: (j + 1/2) * 2^-k
    const double half = std::ldexp(1.0, -k);
    values.push_back(half);
    values.push_back(3 * half);
    values.push_back(std::nextafter(half, 0.0));
    values.push_back(std::nextafter(half, 1.0));
  }
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (int k = 0; k < 300; ++k) {  // mantissas at magnitudes 1e-20 .. 1e20
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
    values.push_back((k % 2 ? -1 : 1) * mantissa * std::pow(10.0, k % 41 - 20));
  }
  for (const double v : values)
    for (int decimals = 0; decimals <= 20; ++decimals)
      EXPECT_EQ(fixed_digits(v, decimals), printf_fixed(v, decimals)) << std::hexfloat << v << " " << decimals;
  EXPECT_EQ(fixed_digits(0.125, 2), "0.12");   // half to even, down
  EXPECT_EQ(fixed_digits(0.375, 2), "0.38");   // half to even, up
  EXPECT_EQ(fixed_digits(-0.0, 2), "0.00");
  EXPECT_EQ(fixed_digits(1e-5, 4), "0.0000");  // 0.0000100000000000000008180...: below half a unit
  EXPECT_EQ(fixed_digits(5e-5, 4), "0.0001");  // 0.0000500000000000000023960...: just above the half
}

TEST(Formats, ParseFormatNames) {
  struct Case { const char* text; bool ok; Format::Kind kind; int32_t w, d; };
  const Case cases[] = {
      {"8.2", true, Format::Kind::Fixed, 8, 2},   {"5.", true, Format::Kind::Fixed, 5, 0},
      {"$10.", true, Format::Kind::Character, 10, 0}, {"best8.", true, Format::Kind::Best, 8, 0},
      {"BEST32.", true, Format::Kind::Best, 32, 0}, {"8.8", false, {}, 0, 0}, {"0.", false, {}, 0, 0},
      {"33.", false, {}, 0, 0},  {"8,2", false, {}, 0, 0},  {"8.2x", false, {}, 0, 0}, {"$0.", false, {}, 0, 0},
      {"$", false, {}, 0, 0},    {"abc.", false, {}, 0, 0}, {"8", false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    auto f = parse_format(c.text);
    ASSERT_EQ(f.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f->kind, c.kind) << c.text;
    EXPECT_EQ(f->width, c.w) << c.text;
    EXPECT_EQ(f->decimals, c.d) << c.text;
  }
}

TEST(Formats, NumberTexts) {
  Format best;  // BEST12.
  Format fixed = *parse_format("8.2");
  Format narrow = *parse_format("4.1");
  struct Case { const Format* f; double v; int32_t w; const char* text; };
  const Case cases[] = {
      {&best, 3.14159265358979, 12, "3.1415926536"},  // 11 significant digits fit in 12
      {&best, 42, 12, "          42"},
      {&best, -7, 4, "  -7"},
      {&best, 0, 3, "  0"},
      {&best, 1e20, 12, "        1E20"},
      {&best, 1.5e-10, 12, "     1.5E-10"},
      {&best, 123456789, 5, "1.2E8"},
      {&best, 0.1, 12, "         0.1"},
      {&fixed, 3.14159, 8, "    3.14"},
      {&fixed, -0.001, 8, "    0.00"},  // no negative zero
      {&fixed, -2.5, 8, "   -2.50"},
      {&fixed, 123456789, 8, "1.2346E8"},  // too wide for 8.2: the most digits that fit
      {&narrow, 0.25, 4, " 0.2"},  // 0.25 is exact in binary: the tie rounds to even
      {&fixed, standard_missing(), 8, "       ."},
      {&fixed, *parse_missing_literal(".C"), 8, "       C"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number(*c.f, c.v, c.w), c.text) << c.v;
  EXPECT_EQ(format_number(best, 123456, 3), "1E5");  // the most that 3 places can show
  EXPECT_EQ(format_number(best, -123456, 3), "***");
}

TEST(Formats, ValueLabelsAndCharacters) {
  Format f;
  f.value_labels = {{1, "", "Control"}, {2, "", "Treated"}, {*parse_missing_literal(".A"), "", "Absent"}};
  EXPECT_EQ(format_number(f, 1, 8), "Control ");
  EXPECT_EQ(format_number(f, 2, 4), "Trea");
  EXPECT_EQ(format_number(f, *parse_missing_literal(".A"), 7), "Absent ");
  EXPECT_EQ(format_number(f, standard_missing(), 7), "      .");
  EXPECT_EQ(format_number(f, 3, 7), "      3");
  Format c = *parse_format("$4.");
  EXPECT_EQ(format_text(c, "abcdef", 4), "abcd");
  EXPECT_EQ(format_text(c, "ab", 4), "ab  ");
  c.value_labels = {{0, "F", "Female"}};
  EXPECT_EQ(format_text(c, "F  ", 6), "Female");
  EXPECT_EQ(format_text(c, "M", 6), "M     ");
}

}  // namespace
}  // namespace platform::data
