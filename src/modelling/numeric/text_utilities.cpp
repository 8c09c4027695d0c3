// Text and field utilities of the modelling library (see text_utilities.h).
#include "modelling/numeric/text_utilities.h"

#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "zav/modelling_records.h"

namespace zav {

namespace {

// Works on caller-owned text and memory whose sizes travel beside the pointers: blank-padded
// fields are shifted, filled and compared, and byte, 16-bit and wide-character ranges are
// searched, tested, copied and recased. The two padded comparisons share the loop in
// compare_mapped and differ by the table they pass; the folded one hands over to the host when
// locale comparison is on. The all-equal tests rest on the searches for a first differing element
// and read -1 as none found. No state is kept between calls, and duplicate_block alone allocates.
constexpr char kBlank = ' ';

// Clamps before the conversion to the unsigned type, where -1 would turn into a huge size.
std::size_t bytes(std::int64_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

}  // namespace

void justify_field(char* field, std::int32_t width, char mode, std::int32_t* length, std::int32_t* start) {
  std::int32_t lead = 0;
  std::int32_t len = 0;
  if (field && width > 0) {
    while (lead < width && field[lead] == kBlank) ++lead;
    std::int32_t end = width;
    while (end > lead && field[end - 1] == kBlank) --end;
    len = end - lead;
  }
  // Reached for a null field, a width below 1 and an all-blank field alike; the field itself is
  // not written.
  if (len == 0) {
    if (length) *length = 0;
    if (start) *start = 0;
    return;
  }
  // Starting from lead makes an unknown letter a no-op below. With width 8 and "ab" at offset 2,
  // 'R' gives 8 - 2 = 6 and 'C' gives (8 - 2) / 2 = 3.
  std::int32_t to = lead;
  switch (mode) {
    case 'L': case 'l': to = 0; break;
    case 'R': case 'r': to = width - len; break;
    case 'C': case 'c': to = (width - len) / 2; break;
    default: break;
  }
  if (to != lead) {
    // The text has to move before any blanks are written, since its old and new places may
    // overlap. The two fills then cover exactly what lies before and after the new place, so width
    // bytes are written in total.
    std::memmove(field + to, field + lead, static_cast<std::size_t>(len));
    std::memset(field, kBlank, static_cast<std::size_t>(to));
    std::memset(field + to + len, kBlank, static_cast<std::size_t>(width - to - len));
  }
  if (length) *length = len;
  if (start) *start = to;
}

std::int32_t copy_to_field(const char* text, std::int32_t length, char* field, std::int32_t width) {
  if (!field) return 0;
  const bool terminated = width < 0;
  // Widened before the negation, so the smallest int32 does not overflow. Width -5 leaves room for
  // 4 bytes: "abcdef" is cut to "abcd" and the NUL goes to field[4]. Width -1 leaves room for the
  // NUL alone.
  const std::int64_t room = terminated ? -static_cast<std::int64_t>(width) - 1 : width;
  std::int64_t n = text && length > 0 ? length : 0;
  if (n > room) n = room;
  if (n > 0) std::memmove(field, text, static_cast<std::size_t>(n));
  if (terminated) {
    field[n] = '\0';
  } else {
    std::memset(field + n, kBlank, static_cast<std::size_t>(room - n));
  }
  return static_cast<std::int32_t>(n);
}

std::int32_t format_int_to_field(std::int32_t value, char* field, std::int32_t width) {
  if (!field || width < 1) return STATUS_FIELD_OVERFLOW;
  // Digits from the remainders of the value itself, so the smallest int32
  // needs no negation.
  char digits[12];
  int count = 0;
  std::int32_t v = value;
  // The body runs once even for 0, which gives the single digit '0'.
  do {
    // The remainder takes the sign of v, so -128 yields -8, -2, -1; each is negated on its own,
    // which cannot overflow.
    const int r = v % 10;
    digits[count++] = static_cast<char>('0' + (r < 0 ? -r : r));
    v /= 10;
  } while (v != 0);
  const int needed = count + (value < 0 ? 1 : 0);
  if (needed > width) {
    std::memset(field, '*', static_cast<std::size_t>(width));
    return STATUS_FIELD_OVERFLOW;
  }
  // Digits were collected lowest first, so writing backwards from the right edge puts them in
  // reading order. For -42 in width 5, p ends at offset 2 and the two bytes before it become
  // blanks.
  char* p = field + width;
  for (int i = 0; i < count; ++i) *--p = digits[i];
  if (value < 0) *--p = '-';
  std::memset(field, kBlank, static_cast<std::size_t>(p - field));
  return 0;
}

namespace {

// compare_padded with every byte mapped through table (or as it is).
std::int32_t compare_mapped(const char* a, std::int32_t la, const char* b, std::int32_t lb,
                            const std::uint8_t* table) {
  if (!a || la < 0) la = 0;
  if (!b || lb < 0) lb = 0;
  auto at = [table](const char* s, std::int32_t i) {
    // Read as unsigned, so bytes from 128 up index the table correctly and sort above ASCII
    // whether or not char is signed.
    const auto c = static_cast<std::uint8_t>(s[i]);
    return table ? table[c] : c;
  };
  const std::int32_t common = la < lb ? la : lb;
  for (std::int32_t i = 0; i < common; ++i) {
    const std::uint8_t x = at(a, i);
    const std::uint8_t y = at(b, i);
    if (x != y) return x < y ? -(i + 1) : i + 1;
  }
  if (la == lb) return 0;
  // The shorter text counts as padded with blanks.
  const bool a_longer = la > lb;
  const char* longer = a_longer ? a : b;
  const std::int32_t longer_length = a_longer ? la : lb;
  // The tail is weighed against blanks, so trailing blanks do not matter. With a "ab" and b "ab"
  // plus a tab, the tab (9) is below blank (32), so b is the smaller and the result is +3.
  for (std::int32_t i = common; i < longer_length; ++i) {
    const std::uint8_t c = at(longer, i);
    if (c == static_cast<std::uint8_t>(kBlank)) continue;
    const bool longer_smaller = c < static_cast<std::uint8_t>(kBlank);
    const bool a_smaller = a_longer == longer_smaller;
    return a_smaller ? -(i + 1) : i + 1;
  }
  return 0;
}

}  // namespace

std::int32_t compare_padded(const char* a, std::int32_t length_a, const char* b, std::int32_t length_b) {
  return compare_mapped(a, length_a, b, length_b, nullptr);
}

std::int32_t compare_padded_folded(const char* a, std::int32_t length_a, const char* b, std::int32_t length_b,
                                   std::int32_t argument) {
  const EncodingRecord* encoding = host_root->encoding;
  // A missing link in this chain means no locale comparison, and the table decides instead.
  if (encoding && encoding->service && encoding->service->locale_comparison) {
    return host_compare_text_folded(a, length_a, b, length_b, argument);
  }
  return compare_mapped(a, length_a, b, length_b, host_root->upcase_table);
}

std::int32_t get_packed_string(const void* chain, std::int32_t index, const char** text, std::int32_t* length) {
  if (index < 0) return 1;
  const auto* block = static_cast<const unsigned char*>(chain);
  std::int32_t first = 0;
  // Block indexes run on through the chain, and first is the index of the current block's first
  // string. With last values 4 and 9, index 7 skips the first block, sets first to 5 and then
  // steps over two strings.
  while (block) {
    std::int32_t last;
    // Copied out bytewise, so the header needs no particular alignment.
    std::memcpy(&last, block + 20, sizeof last);
    if (last >= index) break;
    first = last + 1;
    const unsigned char* next;
    std::memcpy(&next, block + 8, sizeof next);
    block = next;
  }
  if (!block) return 1;
  const unsigned char* p = block + PACKED_BLOCK_HEADER;
  // Strings have no directory, so each is passed by its length byte plus one. The next length byte
  // follows the text directly, so callers must go by length, not look for a NUL.
  for (std::int32_t i = first; i < index; ++i) p += 1 + *p;
  if (text) *text = reinterpret_cast<const char*>(p + 1);
  if (length) *length = *p;
  return 0;
}

std::int32_t find_byte(const void* buffer, std::int32_t n, std::int32_t byte) {
  if (!buffer || n <= 0) return -1;
  const void* found = std::memchr(buffer, byte, bytes(n));
  return found ? static_cast<std::int32_t>(static_cast<const char*>(found) - static_cast<const char*>(buffer)) : -1;
}

std::int32_t find_byte_not_in_set(const void* buffer, std::int32_t n, const void* set, std::int32_t set_length) {
  if (!buffer) return -1;
  const auto* p = static_cast<const unsigned char*>(buffer);
  for (std::int32_t i = 0; i < n; ++i) {
    // With an empty or null set no byte can be a member, so the first byte already qualifies and
    // the result is 0 when n is positive.
    if (!set || set_length <= 0 || !std::memchr(set, p[i], bytes(set_length))) return i;
  }
  return -1;
}

std::int64_t find_byte_in(const void* buffer, std::int64_t n, std::int32_t byte) {
  if (!buffer || n <= 0) return -1;
  const void* found = std::memchr(buffer, byte, bytes(n));
  return found ? static_cast<const char*>(found) - static_cast<const char*>(buffer) : -1;
}

std::int64_t find_byte_not(const void* buffer, std::int64_t n, std::int32_t byte) {
  if (!buffer) return -1;
  const auto* p = static_cast<const unsigned char*>(buffer);
  // Narrowed the way memchr narrows its argument, so -1 and 255 search for the same byte.
  const auto b = static_cast<unsigned char>(byte);
  for (std::int64_t i = 0; i < n; ++i) {
    if (p[i] != b) return i;
  }
  return -1;
}

std::int64_t find_short_not(const std::uint16_t* array, std::int64_t n, std::uint16_t value) {
  if (!array) return -1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (array[i] != value) return i;
  }
  return -1;
}

std::int32_t all_bytes_are(std::int32_t byte, const void* buffer, std::int64_t n) {
  if (n <= 0) return 1;
  // The null test is needed because find_byte_not also returns -1 for a null buffer, which would
  // read as a full match.
  return buffer && find_byte_not(buffer, n, byte) < 0 ? 1 : 0;
}

std::int32_t all_shorts_are(std::uint16_t value, const std::uint16_t* array, std::int64_t n) {
  if (n <= 0) return 1;
  return array && find_short_not(array, n, value) < 0 ? 1 : 0;
}

std::int32_t compare_bytes(const void* a, const void* b, std::int64_t n) {
  if (n <= 0) return 0;
  const int c = std::memcmp(a, b, bytes(n));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::int32_t compare_shorts(const std::uint16_t* a, const std::uint16_t* b, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    // Whole values are compared; a memcmp on a little-endian machine would look at the low byte
    // first and put 0x0100 below 0x00FF.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void fill_bytes(void* buffer, std::int32_t byte, std::int64_t n) {
  if (buffer && n > 0) std::memset(buffer, byte, bytes(n));
}

void fill_shorts(std::uint16_t* array, std::uint16_t value, std::int64_t n) {
  for (std::int64_t i = 0; array && i < n; ++i) array[i] = value;
}

void copy_bytes(const void* source, void* destination, std::int64_t n) {
  const auto* s = static_cast<const unsigned char*>(source);
  auto* d = static_cast<unsigned char*>(destination);
  // The ascending order matters when the ranges overlap: with the destination one byte after the
  // source, the first byte is repeated through the range. move_bytes keeps the original content
  // instead.
  for (std::int64_t i = 0; i < n; ++i) d[i] = s[i];
}

void move_bytes(const void* source, void* destination, std::int64_t n) {
  if (n > 0) std::memmove(destination, source, bytes(n));
}

void* duplicate_block(const void* block, std::uint64_t size, void* allocator_object, std::uint64_t extra) {
  if (!block || !allocator_object) return nullptr;
  // The object is read as an array of entry pointers, and index 3 picks the allocator.
  const BlockAllocateEntry allocate = static_cast<BlockAllocateEntry*>(allocator_object)[3];
  void* copy = allocate(allocator_object, size, 0, extra);
  // Only size bytes are filled; extra is just passed on to the entry. A size of 0 still returns
  // whatever the entry gave.
  if (copy && size) std::memcpy(copy, block, size);
  return copy;
}

void upcase_ascii(char* buffer, std::int64_t n) {
  for (std::int64_t i = 0; buffer && i < n; ++i) {
    // Only the 26 ASCII letters change, so bytes of accented or multibyte characters stay as they
    // are.
    if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
  }
}

void downcase_ascii(char* buffer, std::int64_t n) {
  for (std::int64_t i = 0; buffer && i < n; ++i) {
    if (buffer[i] >= 'A' && buffer[i] <= 'Z') buffer[i] = static_cast<char>(buffer[i] - 'A' + 'a');
  }
}

std::int64_t text_length_or_zero(const char* text) {
  return text ? static_cast<std::int64_t>(std::strlen(text)) : 0;
}

std::int64_t wide_text_length_or_zero(const char16_t* text) {
  // Counts 16-bit units, so a surrogate pair adds 2.
  std::int64_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

void copy_text_or_empty(const char* source, char* destination) {
  if (!destination) return;
  if (!source) {
    destination[0] = '\0';
    return;
  }
  // The extra byte carries the NUL along. No capacity is passed in, so the destination must hold
  // the whole text plus one.
  std::memmove(destination, source, std::strlen(source) + 1);
}

void copy_wide_text_or_empty(const char16_t* source, char16_t* destination) {
  if (!destination) return;
  const std::int64_t n = wide_text_length_or_zero(source);
  if (n) std::memmove(destination, source, static_cast<std::size_t>(n) * sizeof(char16_t));
  // Written after the move, and also the whole result for a null or empty source, where n is 0.
  destination[n] = u'\0';
}

std::int32_t max_int(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

std::int32_t return_fixed_status() { return STATUS_FIXED; }

}  // namespace zav
