// Missing-value codes and their order, and the texts of the display
// formats.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "data/format.h"
#include "data/missing.h"

namespace zav::data {
namespace {

// Missing values are NaNs, which compare unequal even to themselves, so the tests compare bit
// patterns instead of doubles.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(MissingValues, CodesAreTheComplementOfTheLetterAndUnderscoreIsNotApplicable) {
  // the standard missing value is 0xFFFF D1..; '.' is 0x2E, its complement 0xD1
  EXPECT_EQ(bits(standard_missing()), 0xFFFFD10000000000ull);
  struct Case { const char* text; uint64_t bits; };
  // The code sits in the third byte from the top: "A" is 0x41, its complement 0xBE, and a
  // lower-case letter gives the same code. The underscore breaks the pattern, since the complement
  // of 0x5F would be 0xA0, but its code is 0xD2. Empty text reads as the standard missing value.
  const Case cases[] = {
      {"", 0xFFFFD10000000000ull},  {".", 0xFFFFD10000000000ull}, {".A", 0xFFFFBE0000000000ull},
      {".a", 0xFFFFBE0000000000ull}, {".B", 0xFFFFBD0000000000ull}, {".Z", 0xFFFFA50000000000ull},
      {"._", 0xFFFFD20000000000ull},
  };
  for (const Case& c : cases) {
    auto v = parse_missing_literal(c.text);
    // An assertion that stops the test, because the lines below dereference the optional.
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(bits(*v), c.bits) << c.text;
    EXPECT_TRUE(is_missing(*v));
  }
  // Near misses: a second character after the period, a digit, no period, or a blank inside the
  // literal.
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
  // Each pair is compared in both orders and each value with itself, so a missing value must equal
  // itself, which the plain == on NaNs would deny.
  for (size_t i = 0; i < ascending.size(); ++i)
    for (size_t j = 0; j < ascending.size(); ++j)
      EXPECT_EQ(compare_numeric(ascending[i], ascending[j]), i < j ? -1 : (i > j ? 1 : 0)) << i << " " << j;
  // The code byte 0xBE has the complement 0x41, which is 65, and 65 - 62 = 3.
  EXPECT_EQ(missing_rank(*parse_missing_literal(".A")), 3);
  EXPECT_EQ(missing_rank(*parse_missing_literal("._")), 1);
}

TEST(Formats, ParseFormatNames) {
  struct Case { const char* text; bool ok; Format::Kind kind; int32_t w, d; };
  // Width 32 is accepted, while 0 and 33 are refused, as are decimals equal to the width (8.8) and
  // a format without its period. Names match in either case.
  const Case cases[] = {
      {"8.2", true, Format::Kind::Fixed, 8, 2},   {"5.", true, Format::Kind::Fixed, 5, 0},
      {"$10.", true, Format::Kind::Character, 10, 0}, {"best8.", true, Format::Kind::Best, 8, 0},
      {"BEST32.", true, Format::Kind::Best, 32, 0}, {"8.8", false, {}, 0, 0}, {"0.", false, {}, 0, 0},
      {"33.", false, {}, 0, 0},  {"8,2", false, {}, 0, 0},  {"8.2x", false, {}, 0, 0}, {"$0.", false, {}, 0, 0},
      {"$", false, {}, 0, 0},    {"abc.", false, {}, 0, 0}, {"8", false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    auto f = parse_format(c.text);
    // Once this holds, a row that passes the next check has a value to dereference; refused rows
    // leave their other columns unused.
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
  // The width passed in the call governs the field, not the one in the format: BEST12. writes -7
  // into 4 places here.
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
  // The sign needs a place of its own, so even -1E5 takes 4 characters and the field of 3 is
  // filled with asterisks.
  EXPECT_EQ(format_number(best, -123456, 3), "***");
}

TEST(Formats, ValueLabelsAndCharacters) {
  Format f;
  // Labels are left-aligned, padded or cut to the width, whereas unlabelled values fall back to
  // the right-aligned number or missing code. A missing value can carry a label too.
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
  // Trailing blanks don't keep the value from matching its key, and the label fills the 6 places
  // asked for although the format is $4.
  EXPECT_EQ(format_text(c, "F  ", 6), "Female");
  EXPECT_EQ(format_text(c, "M", 6), "M     ");
}

}  // namespace
}  // namespace zav::data
