// Text and field utilities and key lists on tables of cases. Fields live at
// the very end of their own heap blocks, so AddressSanitizer stops any write
// or read past the width a routine is given.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modelling/design/key_lists.h"
#include "modelling/numeric/text_utilities.h"
#include "common/step_run.h"
#include "zav/modelling_records.h"

namespace {

// A heap block of exactly size bytes, filled from text (and '#' after it).
struct Field {
  // A size of 0 still allocates one byte, so data() stays a real pointer while str() gives an
  // empty string. Text longer than the field is cut, and shorter text leaves '#' behind it:
  // Field("", 3) holds "###", which shows the bytes a routine did not write.
  Field(const std::string& text, std::size_t size) : block(new char[size ? size : 1]), size(size) {
    std::memset(block.get(), '#', size);
    std::memcpy(block.get(), text.data(), std::min(text.size(), size));
  }
  // Built from the size, not from a terminator, so NUL bytes inside the field take part in the
  // comparison.
  std::string str() const { return std::string(block.get(), size); }
  char* data() { return block.get(); }
  std::unique_ptr<char[]> block;
  std::size_t size;
};

// The reported length and start describe the text after the move. In "  ab  " the text is 2 bytes
// in a field of 6, so 'R' starts it at 6 - 2 = 4 and 'C' at (6 - 2) / 2 = 2. An odd blank goes to
// the right: " abc  " centres at (6 - 3) / 2 = 1.
TEST(JustifyField, MovesTheTextInsideTheField) {
  struct Case {
    std::string field;
    char mode;
    std::string after;
    int length, start;
  };
  // An unknown mode such as 'x' moves nothing but still reports length and start. Blanks inside
  // the text belong to it ("ab c " has length 4), an all-blank field gives 0 and 0, and the mode
  // letter may be lower case.
  const Case cases[] = {
      {"  ab  ", 'R', "    ab", 2, 4}, {"  ab  ", 'C', "  ab  ", 2, 2}, {"  ab  ", 'L', "ab    ", 2, 0},
      {"  ab  ", 'x', "  ab  ", 2, 2}, {"      ", 'R', "      ", 0, 0}, {"ab c ", 'c', "ab c ", 4, 0},
      {" abc  ", 'c', " abc  ", 3, 1}, {"a", 'r', "a", 1, 0},
  };
  for (const Case& c : cases) {
    Field f(c.field, c.field.size());
    // No case expects -1, so an output that is not written fails the comparison below.
    std::int32_t length = -1, start = -1;
    zav::justify_field(f.data(), static_cast<std::int32_t>(f.size), c.mode, &length, &start);
    EXPECT_EQ(f.str(), c.after) << "'" << c.field << "' " << c.mode;
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(start, c.start);
  }
  zav::justify_field(nullptr, 4, 'L', nullptr, nullptr);  // nothing to do, nothing written
}

// The sign of the width picks the kind of field. A positive width pads with blanks up to the
// width. A negative one makes a C string inside -width bytes, with the last byte kept for the NUL:
// "abcdef" at -4 becomes "abc" and NUL, and 3 is returned. The return value counts text bytes
// only, without padding or terminator.
TEST(CopyToField, CutsToTheWidthAndPads) {
  struct Case {
    const char* text;
    int length, width;
    std::string field;  // the width bytes (or -width bytes) after the copy
    int copied;
  };
  // The null text at width -3 writes just the NUL, so the two '#' of the fill survive. At width 3
  // the same text gives three blanks.
  const Case cases[] = {
      {"abcdef", 6, 4, "abcd", 4},
      {"abcdef", 6, -4, std::string("abc\0", 4), 3},
      {"ab", 2, 5, "ab   ", 2},
      {nullptr, 3, 3, "   ", 0},
      {nullptr, 3, -3, std::string("\0##", 3), 0},
      {"abc", -2, 3, "   ", 0},  // a negative length copies nothing
      {"abc", 3, 0, "", 0},
  };
  for (const Case& c : cases) {
    // The block has the size of the width without its sign, since a negative width still means
    // that many bytes of room.
    const std::size_t size = static_cast<std::size_t>(c.width < 0 ? -c.width : c.width);
    Field f("", size);
    EXPECT_EQ(zav::copy_to_field(c.text, c.length, f.data(), c.width), c.copied);
    EXPECT_EQ(f.str(), c.field) << (c.text ? c.text : "(null)") << " " << c.width;
  }
  // Overlapping copy inside one buffer.
  char buffer[] = "xxabcdef";
  // The source lies two bytes above the destination. Moving six bytes down gives "abcdefef", and
  // the padding then overwrites the last two with blanks. The terminator at index 8 is outside the
  // width and stays.
  zav::copy_to_field(buffer + 2, 6, buffer, 8);
  EXPECT_STREQ(buffer, "abcdef  ");
}

TEST(FormatIntToField, RightJustifiedOrStars) {
  struct Case {
    std::int32_t value;
    int width;
    std::string field;
    std::int32_t status;
  };
  // The sign takes a place of its own: -123 needs 4 bytes, so width 3 is filled with stars and the
  // status says overflow. INT32_MIN needs 11 bytes, which makes 11 the smallest width that fits it
  // and 10 the largest that does not.
  const Case cases[] = {
      {-12, 3, "-12", 0}, {-123, 3, "***", zav::STATUS_FIELD_OVERFLOW}, {7, 3, "  7", 0}, {0, 1, "0", 0},
      {INT32_MIN, 11, "-2147483648", 0}, {INT32_MIN, 10, "**********", zav::STATUS_FIELD_OVERFLOW},
      {INT32_MAX, 12, "  2147483647", 0},
  };
  for (const Case& c : cases) {
    Field f("", static_cast<std::size_t>(c.width));
    EXPECT_EQ(zav::format_int_to_field(c.value, f.data(), c.width), c.status) << c.value;
    EXPECT_EQ(f.str(), c.field);
  }
  // Width 0 has no room even for a star, so the call reports overflow and must leave the byte
  // alone.
  char untouched = '#';
  EXPECT_EQ(zav::format_int_to_field(5, &untouched, 0), zav::STATUS_FIELD_OVERFLOW);
  EXPECT_EQ(untouched, '#');
}

// The result is the 1-based position of the first differing byte, negative when the first text
// sorts lower. The shorter text counts as padded with blanks: "ab" against "abc" compares a blank
// with 'c' at position 3 and gives -3.
TEST(ComparePadded, SignIsOrderAndMagnitudeIsPosition) {
  struct Case {
    const char* a;
    int la;
    const char* b;
    int lb;
    int expected;
  };
  // A tab sorts below the padding blank, so "ab\t" is less than "ab". The byte 0xF0 is above 'a'
  // because bytes compare as unsigned. A null text or a negative length counts as empty.
  const Case cases[] = {
      {"abc", 3, "abd", 3, -3}, {"ab", 2, "ab ", 3, 0},   {"ab", 2, "ab!", 3, -3}, {"ab", 2, "abc", 3, -3},
      {"ab  x", 5, "ab", 2, 5}, {"ab\t", 3, "ab", 2, -3}, {"", 0, "", 0, 0},       {nullptr, 3, "  ", 2, 0},
      {"b", 1, "a", 1, 1},      {"\xF0", 1, "a", 1, 1},   {"ab", 2, "ab", 2, 0},   {"abc", -1, "", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zav::compare_padded(c.a, c.la, c.b, c.lb), c.expected) << (c.a ? c.a : "(null)") << "|" << c.b;
    // Swapping the arguments must turn the sign and keep the position.
    EXPECT_EQ(zav::compare_padded(c.b, c.lb, c.a, c.la), -c.expected);
  }
}

TEST(ComparePadded, FoldedThroughTheHostsUpcaseTable) {
  step_test::run_as_step([] {
    // Equal for two reasons at once: case is folded, and the two extra blanks match the padding of
    // the shorter text. In the next call only 'c' and 'd' at position 3 differ after folding.
    EXPECT_EQ(zav::compare_padded_folded("Abc", 3, "aBC  ", 5, 0), 0);
    EXPECT_EQ(zav::compare_padded_folded("abc", 3, "ABD", 3, 0), -3);
    platform::end_step(0);
  });
}

TEST(ComparePadded, LocaleComparisonGoesToTheHost) {
  // All other members stay zero, so the locale switch is the one thing set in this record.
  zav::EncodingService locale{};
  locale.locale_comparison = 1;
  zav::EncodingRecord* encoding = platform::host_root()->encoding;
  // The encoding record belongs to the host root and outlives this test, while locale is a local
  // variable. The old pointer therefore has to be kept and put back.
  zav::EncodingService* saved = encoding->service;
  encoding->service = &locale;
  // This host serves no locale comparison: reaching it names the service.
  const platform::StepResult r = step_test::run_as_step([] { zav::compare_padded_folded("a", 1, "b", 1, 0); });
  // Restored before the check, so nothing later can follow a pointer to the dead local.
  encoding->service = saved;
  EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_UNFILLED_SERVICE,
                                     "host_compare_text_folded"));
}

// Builds a packed string list of blocks holding the given strings.
std::vector<std::vector<unsigned char>> packed_blocks(const std::vector<std::vector<std::string>>& blocks) {
  // A block is a header followed by its strings, each one length byte and then the bytes without a
  // terminator, so a string here can have at most 255 bytes. Offset 20 of the header holds the
  // list-wide index of the block's last string, and offset 8 the address of the next block.
  std::vector<std::vector<unsigned char>> out(blocks.size());
  // Starting at -1 makes the stored indexes zero-based: blocks of 3, 1 and 2 strings store 2, 3
  // and 5.
  std::int32_t last = -1;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    out[b].assign(zav::PACKED_BLOCK_HEADER, 0);
    for (const std::string& s : blocks[b]) {
      out[b].push_back(static_cast<unsigned char>(s.size()));
      out[b].insert(out[b].end(), s.begin(), s.end());
    }
    last += static_cast<std::int32_t>(blocks[b].size());
    std::memcpy(out[b].data() + 20, &last, 4);
  }
  // The links are set in a second pass, because appending strings may move a block's bytes and
  // leave an earlier address stale. The last block keeps the zeros of its header as a null link.
  for (std::size_t b = 0; b + 1 < out.size(); ++b) {
    const unsigned char* next = out[b + 1].data();
    std::memcpy(out[b].data() + 8, &next, 8);
  }
  // Returning the vector keeps the inner buffers where they are, so the stored addresses hold. A
  // copy of the result would still link to the buffers of the original.
  return out;
}

TEST(PackedStrings, GetAndFindAcrossBlocks) {
  const auto blocks = packed_blocks({{"red", "", "green"}, {"blue"}, {"cyan", "red"}});
  const void* chain = blocks[0].data();
  const std::vector<std::string> all = {"red", "", "green", "blue", "cyan", "red"};
  for (std::int32_t i = 0; i < 6; ++i) {
    const char* text = nullptr;
    std::int32_t length = -1;
    // Index 3 is past the first block's last index of 2, so the search goes on to the second block
    // and finds "blue". The text is not terminated, so the length is needed to read it.
    ASSERT_EQ(zav::get_packed_string(chain, i, &text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), all[static_cast<std::size_t>(i)]);
  }
  const char* text;
  std::int32_t length;
  // An index past the end of the chain and a negative one both return 1 instead of 0.
  EXPECT_EQ(zav::get_packed_string(chain, 6, &text, &length), 1);
  EXPECT_EQ(zav::get_packed_string(chain, -1, &text, &length), 1);
  // The first match wins, though "red" is also string 5. An empty string can be found, and a miss
  // returns the count: "re" is only a prefix of "red", so the result is 6.
  EXPECT_EQ(zav::find_packed_string(chain, 6, "red", 3), 0);
  EXPECT_EQ(zav::find_packed_string(chain, 6, "cyan", 4), 4);
  EXPECT_EQ(zav::find_packed_string(chain, 6, "", 0), 1);
  EXPECT_EQ(zav::find_packed_string(chain, 6, "re", 2), 6);
  EXPECT_EQ(zav::find_packed_string(chain, 3, "blue", 4), 3);
}

TEST(KeyLists, FindCompareAndMatch) {
  const char a[] = "aabbcc";  // keys of 2 bytes
  const char b[] = "ccaa";
  const char c[] = "aaccbbdd";
  EXPECT_EQ(zav::find_key(a, 3, "bb", 2), 1);
  // The bytes "ab" do occur in "aabbcc", but at offset 1, across two keys. Keys match only at
  // multiples of their length, and a miss returns the count of 3, as does a key length of 0.
  EXPECT_EQ(zav::find_key(a, 3, "ab", 2), 3);
  EXPECT_EQ(zav::find_key(a, 3, "aa", 0), 3);
  EXPECT_EQ(zav::compare_key_lists(a, 0, b, 0, 2), 0);   // two empty lists
  EXPECT_EQ(zav::compare_key_lists(a, 0, b, 2, 2), -1);  // empty against nonempty
  EXPECT_EQ(zav::compare_key_lists(b, 2, a, 3, 2), -1);  // proper subset
  EXPECT_EQ(zav::compare_key_lists(a, 3, b, 2, 2), 1);
  EXPECT_EQ(zav::compare_key_lists(a, 3, c, 3, 2), 0);   // same set, another order
  // This list is cc, bb, dd. It shares two keys with aa, bb, cc but neither set contains the
  // other, which is what 999 reports.
  EXPECT_EQ(zav::compare_key_lists(a, 3, c + 2, 3, 2), 999);
  // Repeated keys report every equal pair.
  const char r[] = "aaaa";
  std::int32_t out_a[8], out_b[8];
  EXPECT_EQ(zav::match_key_lists(r, 2, out_a, a, 3, out_b, 2), 2);
  // Two equal keys on each side make 2 * 2 = 4 pairs, ordered by the index in the first list and
  // then by the index in the second.
  EXPECT_EQ(zav::match_key_lists(r, 2, out_a, r, 2, out_b, 2), 4);
  const std::int32_t want_a[] = {0, 0, 1, 1}, want_b[] = {0, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out_a[i], want_a[i]);
    EXPECT_EQ(out_b[i], want_b[i]);
  }
  // Without output arrays the pairs are only counted.
  EXPECT_EQ(zav::match_key_lists(a, 3, nullptr, b, 2, nullptr, 2), 2);
}

TEST(BytePrimitives, SearchesStayInsideTheirLengths) {
  Field f("abcabc", 6);
  EXPECT_EQ(zav::find_byte(f.data(), 6, 'c'), 2);
  // The first 'c' is at index 2, just outside a length of 2.
  EXPECT_EQ(zav::find_byte(f.data(), 2, 'c'), -1);
  EXPECT_EQ(zav::find_byte(nullptr, 6, 'c'), -1);
  EXPECT_EQ(zav::find_byte_not_in_set(f.data(), 6, "ab", 2), 2);
  EXPECT_EQ(zav::find_byte_not_in_set(f.data(), 6, "abc", 3), -1);
  EXPECT_EQ(zav::find_byte_in(f.data(), 6, 'b'), 1);
  EXPECT_EQ(zav::find_byte_in(f.data(), 0, 'a'), -1);
  EXPECT_EQ(zav::find_byte_not(f.data(), 6, 'a'), 1);
  EXPECT_EQ(zav::find_byte_not(f.data(), 0, 'z'), -1);
  EXPECT_EQ(zav::all_bytes_are('a', f.data(), 1), 1);
  EXPECT_EQ(zav::all_bytes_are('a', f.data(), 2), 0);
  // An empty range holds no byte that differs, so the answer is 1 even for a null pointer.
  EXPECT_EQ(zav::all_bytes_are('a', nullptr, 0), 1);
  // 0x8000 would be negative as a signed short. The comparison with 1 below gives 1 because the
  // values are taken as unsigned.
  const std::uint16_t shorts[] = {7, 7, 0x8000};
  EXPECT_EQ(zav::find_short_not(shorts, 3, 7), 2);
  EXPECT_EQ(zav::all_shorts_are(7, shorts, 2), 1);
  const std::uint16_t other[] = {7, 7, 1};
  EXPECT_EQ(zav::compare_shorts(shorts, other, 3), 1);  // unsigned
  EXPECT_EQ(zav::compare_bytes("\xF0", "a", 1), 1);
  char buffer[8] = "abcdefg";
  // The source comes first and overlaps the destination. A plain forward byte loop would read
  // bytes it had already overwritten and give "abababg".
  zav::move_bytes(buffer, buffer + 2, 4);
  EXPECT_STREQ(buffer, "ababcdg");
  zav::upcase_ascii(buffer, 3);
  EXPECT_STREQ(buffer, "ABAbcdg");
  zav::downcase_ascii(buffer, 7);
  EXPECT_STREQ(buffer, "ababcdg");
  EXPECT_EQ(zav::text_length_or_zero(nullptr), 0);
  EXPECT_EQ(zav::wide_text_length_or_zero(u"abc"), 3);
  char16_t wide[4] = u"xyz";
  // A null source writes an empty string, so the terminator lands on the first character.
  zav::copy_wide_text_or_empty(nullptr, wide);
  EXPECT_EQ(wide[0], u'\0');
  char text[4] = "xyz";
  zav::copy_text_or_empty(nullptr, text);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(zav::max_int(-3, 2), 2);
  EXPECT_EQ(zav::return_fixed_status(), static_cast<std::int32_t>(0x803FC004u));
}

// An allocator object whose fourth entry allocates from the C heap.
void* heap_allocate(void*, std::uint64_t size, std::int32_t, std::uint64_t) { return std::malloc(size); }

TEST(BytePrimitives, DuplicateBlockUsesTheObjectsFourthEntry) {
  // The first three entries are null, so a call through one of them could not pass unnoticed.
  void* entries[4] = {nullptr, nullptr, nullptr, reinterpret_cast<void*>(&heap_allocate)};
  const char block[] = "payload";
  // sizeof counts the terminator, which the string comparison below needs in the copy.
  void* copy = zav::duplicate_block(block, sizeof block, entries, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(static_cast<char*>(copy), "payload");
  // The copy belongs to the caller and came from malloc through heap_allocate, so free is its
  // match.
  std::free(copy);
  EXPECT_EQ(zav::duplicate_block(nullptr, 4, entries, 0), nullptr);
  EXPECT_EQ(zav::duplicate_block(block, 4, nullptr, 0), nullptr);
}

}  // namespace
