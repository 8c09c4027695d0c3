// Blank-padded text helpers and small toolkit routines (see fixed_text.h).
#include "host/fixed_text.h"

#include <cstring>

#include "host/avl_insert.h"
#include "host/host_services.h"

namespace zav {

namespace {

constexpr char kBlank = ' ';
constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;

// The flag word of the record host_get_flag_record finds.
constexpr std::size_t kFlagWordOffset = 72;

// quote_macro_text's kinds: a double-quoted string (which becomes the macro
// form when it holds "&" or "%"), and a name literal ('...'n); any other
// kind is a plain single-quoted string.
constexpr std::int32_t kQuoteDouble = 1;
constexpr std::int32_t kQuoteNameLiteral = 3;
// The macro form's decoration: "%nrstr(" and a double quote before the
// text, a ")" after its closing quote.
constexpr char kMacroOpen[] = "%nrstr(\"";
constexpr std::int32_t kMacroOpenLength = sizeof kMacroOpen - 1;

}  // namespace

std::int32_t get_trimmed_length(const char* text, std::int32_t length) {
  if (length <= 0) return 0;  // a negative length would scan before the text
  const char* p = text + length;  // one past the byte being looked at
  if (length > 16) {
    if (p[-1] != kBlank) return length;
    const auto start = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t first_word = (start + 7) & ~std::uintptr_t{7};  // first aligned word inside
    const std::uintptr_t end_aligned = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{7};
    // Byte by byte down to the aligned address at or below the end.
    while (reinterpret_cast<std::uintptr_t>(p) > end_aligned) {
      if (p[-1] != kBlank) return static_cast<std::int32_t>(p - text);
      --p;
    }
    // Whole aligned words of blanks, never below the first word inside the text.
    while (reinterpret_cast<std::uintptr_t>(p) - 8 >= first_word) {
      std::uint64_t word;
      std::memcpy(&word, p - 8, 8);
      if (word != kEightBlanks) break;
      p -= 8;
    }
  }
  while (p > text && p[-1] == kBlank) --p;
  return static_cast<std::int32_t>(p - text);
}

std::int32_t all_bytes_equal(std::int32_t value, const char* text, std::int32_t length) {
  for (std::int32_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) != value) return 0;
  }
  return 1;
}

std::int32_t find_first_of_set(const char* text, std::int32_t length, const char* set, std::int32_t set_length) {
  if (!text || !set || length <= 0) return -1;
  for (std::int32_t i = 0; i < length; ++i) {
    for (std::int32_t j = 0; j < set_length; ++j) {
      if (text[i] == set[j]) return i;
    }
  }
  return -1;
}

std::int32_t find_substring(const char* text, std::int32_t length, const char* needle, std::int32_t needle_length) {
  if (needle_length <= 0) {
    if (needle_length == 0 || !needle) return 0;
    needle_length = static_cast<std::int32_t>(std::strlen(needle));
    if (needle_length == 0) return 0;
  }
  if (length <= 0) return -1;
  for (std::int32_t i = 0; i + needle_length <= length; ++i) {
    if (text[i] == needle[0] && std::memcmp(text + i + 1, needle + 1, needle_length - 1) == 0) return i;
  }
  return -1;
}

std::int32_t min_int(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

std::int32_t test_host_flag(void* record, std::int32_t mask, std::int32_t b, std::int32_t c) {
  const void* found = host_get_flag_record(record, mask, b, c);
  if (!found) return 0;
  std::int32_t flags;
  std::memcpy(&flags, static_cast<const char*>(found) + kFlagWordOffset, sizeof flags);
  return (flags & mask) != 0 ? 1 : 0;
}

std::int32_t quote_macro_text(char* text, std::int32_t length, std::int32_t kind, std::int32_t quoted_length,
                              std::int32_t capacity) {
  if (length < 0 || capacity < 0) return -1;
  const char quote = kind == kQuoteDouble ? '"' : '\'';
  // Only a part strictly inside the text is quoted alone; any other value
  // (0, the whole length, or one past it) quotes the whole text.
  const std::int32_t m = (quoted_length > 0 && quoted_length < length) ? quoted_length : length;
  const bool macro = kind == kQuoteDouble && find_first_of_set(text, m, "&%", 2) >= 0;

  // Measure first, so that nothing is written when the result does not fit.
  std::int32_t body = 0;
  for (std::int32_t i = 0; i < m; ++i) {
    const char ch = text[i];
    body += 1 + (ch == quote ? 1 : 0) + (macro && (ch == '%' || ch == '(' || ch == ')') ? 1 : 0);
  }
  const std::int32_t head = macro ? kMacroOpenLength : 1;
  const std::int32_t tail_decoration = 1 + (kind == kQuoteNameLiteral ? 1 : 0) + (macro ? 1 : 0);
  const std::int32_t quoted = head + body + tail_decoration;
  const std::int32_t rest = length - m;
  if (static_cast<std::int64_t>(quoted) + rest > capacity) return -1;

  // Move the unquoted rest to its final place, then rebuild the quoted part
  // from the back, so that no source byte is overwritten before it is read.
  std::memmove(text + quoted, text + m, static_cast<std::size_t>(rest));
  char* out = text + quoted;
  if (macro) *--out = ')';
  if (kind == kQuoteNameLiteral) *--out = 'n';
  *--out = quote;
  for (std::int32_t i = m - 1; i >= 0; --i) {
    const char ch = text[i];
    *--out = ch;
    if (ch == quote) *--out = quote;
    if (macro && (ch == '%' || ch == '(' || ch == ')')) *--out = '%';
  }
  if (macro) {
    out -= kMacroOpenLength;
    std::memcpy(out, kMacroOpen, kMacroOpenLength);
  } else {
    *--out = quote;
  }
  return quoted;
}

void* return_null() { return nullptr; }

namespace {

struct FixedKey {
  std::int32_t length;
  std::int32_t offset;
};

// Bytewise over the key length, or unsigned 32-bit integers for length 0.
int compare_fixed_keys(const void* a, const void* b, const void* context) {
  const auto* key = static_cast<const FixedKey*>(context);
  const char* ka = static_cast<const char*>(a) + key->offset;
  const char* kb = static_cast<const char*>(b) + key->offset;
  if (key->length > 0) return std::memcmp(ka, kb, static_cast<std::size_t>(key->length));
  std::uint32_t ua;
  std::uint32_t ub;
  std::memcpy(&ua, ka, 4);
  std::memcpy(&ub, kb, 4);
  return ua < ub ? -1 : (ua > ub ? 1 : 0);
}

}  // namespace

void* ztrebld_fixed_key(void** root_slot, void* node, std::int32_t key_length, std::int32_t key_offset) {
  const FixedKey key{key_length, key_offset};
  return insert_avl_node(root_slot, node, &compare_fixed_keys, &key);
}

}  // namespace zav
