// Text handles (vector 320) and the host's formatter, shared by the text,
// buffer and log services. A handle is a tagged index into the host's text
// store; the host keeps every distinct text for the life of the process.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/host_internal.h"
#include "host_api.h"
#include "zav/verify.h"

namespace platform {

namespace {

constexpr zav::TextHandle kHandleTag = 0x7A54000000000000ull;  // "zT" in the top bytes
constexpr zav::TextHandle kTagMask = 0xFFFF000000000000ull;

// The texts made, each at a fixed address (a deque keeps its elements in
// place as it grows), and their addresses by index, so that the text of a
// handle, asked for every column and graph the module sends, is one load.
struct TextStore {
  std::deque<std::string> texts;
  std::vector<const std::string*> by_index;  // by_index[k] == &texts[k]

  std::size_t size() const { return by_index.size(); }
  const std::string& operator[](std::size_t k) const { return *by_index[k]; }
  void add(std::string_view text) {
    // Room first, doubling: a failed growth then leaves both as they were.
    if (by_index.size() == by_index.capacity()) by_index.reserve(std::max<std::size_t>(64, 2 * by_index.capacity()));
    texts.emplace_back(text);
    by_index.push_back(&texts.back());
    ZAV_ASSERT(by_index.size() == texts.size());
  }
};

TextStore& store() {
  static TextStore texts;
  return texts;
}

// The hash of a made text: the texts asked for are short names and labels,
// found tens of thousands of times a step, and this reads them eight bytes
// at a time (FNV-1a over words, the last few bytes as one more word, then a
// final mix of the bits), where the standard library's hash costs several
// times as much for each.
struct TextHash {
  static std::uint64_t word_at(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static std::uint64_t half_at(const char* p) {
    std::uint32_t half;
    std::memcpy(&half, p, sizeof half);
    return half;
  }
  std::size_t operator()(std::string_view text) const noexcept {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t h = 0xcbf29ce484222325ull ^ n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) h = (h ^ word_at(p + i)) * kPrime;
    if (i < n) {
      // The bytes after the last whole word, read inside the text: the last
      // eight bytes (overlapping words already read), or for a text shorter
      // than a word its first and last four, or its first, middle and last
      // byte. The length is in the seed, so overlaps make no new collisions
      // of texts of different lengths.
      std::uint64_t tail;
      if (n >= 8) {
        tail = word_at(p + n - 8);
      } else if (n >= 4) {
        tail = half_at(p) | half_at(p + n - 4) << 32;
      } else {
        tail = static_cast<unsigned char>(p[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
               static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
      }
      h = (h ^ tail) * kPrime;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// The handle of every text made, found by its text: an open-addressing
// table of store indexes, probed linearly from the text's hash, that keeps
// each hash beside its index so that a probe compares texts only when the
// hashes agree. The graphs of a step look up tens of thousands of names a
// step, almost all made before; a look-up costs a hash, a probe or two and
// one comparison. Growth doubles the table in integers when it is half full.
class MadeTexts {
 public:
  // The handle of a text made before, or 0.
  zav::TextHandle find(std::string_view text, std::uint64_t hash) const {
    if (slots_.empty()) return 0;
    const TextStore& s = store();
    for (std::size_t k = hash & mask();; k = (k + 1) & mask()) {
      const Slot& slot = slots_[k];
      if (slot.index == 0) return 0;
      if (slot.hash == hash && std::string_view(s[slot.index - 1]) == text) return kHandleTag | slot.index;
    }
  }

  // Records the text at store index `index` (1-based), not recorded before.
  void add(std::uint64_t hash, std::uint64_t index) {
    ZAV_ASSERT(index != 0);
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(hash, index);
    ++used_;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t index = 0;  // 1-based index into the store; 0: empty
  };

  std::size_t mask() const { return slots_.size() - 1; }

  // At most half the slots are taken, so the probe ends at an empty one;
  // the table's size is a power of two, so mask() wraps it.
  void place(std::uint64_t hash, std::uint64_t index) {
    ZAV_ASSERT(2 * used_ < slots_.size() && (slots_.size() & mask()) == 0);
    std::size_t k = hash & mask();
    while (slots_[k].index != 0) k = (k + 1) & mask();
    slots_[k] = {hash, index};
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.index != 0) place(slot.hash, slot.index);
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

MadeTexts& made_texts() {
  static MadeTexts made;
  return made;
}

// The handle of a text made before, or 0.
zav::TextHandle made_text(std::string_view text) { return made_texts().find(text, TextHash{}(text)); }

// Appends one numeric directive, formatted by snprintf with its own spec.
template <class T>
void append_formatted(std::string& out, const std::string& spec, T value) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
  if (n > 0) out.append(buffer, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof buffer) - 1)));
}

}  // namespace

// Texts are never changed once made, so one handle serves every request
// for the same text: the store grows with the distinct texts of the run
// (names, labels, messages), not with the tables and groups that ask for
// the same template names again and again.
zav::TextHandle make_text(std::string_view text) {
  const std::uint64_t hash = TextHash{}(text);
  if (const zav::TextHandle handle = made_texts().find(text, hash)) return handle;
  TextStore& s = store();
  s.add(text);
  ZAV_ASSERT((s.size() & kTagMask) == 0);  // the index stays clear of the tag
  made_texts().add(hash, s.size());
  return kHandleTag | static_cast<zav::TextHandle>(s.size());
}

const std::string* text_of(zav::TextHandle handle) {
  if ((handle & kTagMask) != kHandleTag) return nullptr;
  const zav::TextHandle index = handle & ~kTagMask;
  const TextStore& s = store();
  if (index == 0 || index > s.size()) return nullptr;
  return s.by_index[index - 1];
}

std::string text_or_empty(zav::TextHandle handle) {
  const std::string* t = text_of(handle);
  return t ? *t : std::string();
}

namespace {

// The arguments of a format, read in turn by the helpers below (a copy of
// the caller's list, so that each helper reads on from where the last
// stopped).
struct FormatArguments {
  va_list list;
  explicit FormatArguments(va_list from) { va_copy(list, from); }
  ~FormatArguments() { va_end(list); }
  FormatArguments(const FormatArguments&) = delete;
  FormatArguments& operator=(const FormatArguments&) = delete;
  template <class T>
  T next() {
    return va_arg(list, T);
  }
};

// The longest text a plain %s appends, as snprintf into append_formatted's
// buffer writes it.
constexpr std::size_t kLongestPlainText = 511;

// Appends the directive that starts at `at` (the characters after a '%',
// `left` of them, at least one) where it is one converted directly: %*s
// and %.*s (an int32 length, then characters that need no terminator);
// %k, the text of a handle (template names "%k.%k", made for every
// graph), appended as it is stored; and the plain %d, %i and %s of column
// names and labels ("Y%d", "CIBandLCL%d"), made for every analysis of
// every BY group. Returns how many of the characters it took, 0 for a
// directive that is none of these.
std::size_t append_direct(std::string& out, const char* at, std::size_t left, FormatArguments& args) {
  const bool star = at[0] == '*' && left >= 2 && at[1] == 's';
  const bool dot_star = at[0] == '.' && left >= 3 && at[1] == '*' && at[2] == 's';
  if (star || dot_star) {
    const int len = args.next<int>();
    const char* chars = args.next<const char*>();
    if (chars && len > 0) out.append(chars, static_cast<std::size_t>(len));
    return star ? 2 : 3;
  }
  switch (at[0]) {
    case 'k':
      if (const std::string* text = text_of(args.next<zav::TextHandle>())) out += *text;
      return 1;
    case 'd':
    case 'i': {
      char digits[16];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, args.next<int>()).ptr);
      return 1;
    }
    case 's':
      if (const char* chars = args.next<const char*>()) out.append(chars, strnlen(chars, kLongestPlainText));
      return 1;
    default: return 0;
  }
}

// A directive as written, from its '%' through its conversion: its flags,
// width, precision and length modifiers, and the conversion character.
struct Directive {
  std::string spec;        // the directive as written, for snprintf
  std::string length_mod;  // h, l, ll, L, q, j, z or t
  char conv = 0;
  std::size_t end = 0;     // the index of the conversion in the format
};

// The directive whose '%' is format[i]; none where the format ends before
// its conversion.
std::optional<Directive> read_directive(const char* format, std::size_t i, std::size_t n) {
  std::size_t j = i + 1;
  while (j < n && std::strchr("-+ #0", format[j])) ++j;
  while (j < n && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '.')) ++j;
  Directive d;
  while (j < n && std::strchr("hlLqjzt", format[j])) d.length_mod.push_back(format[j++]);
  if (j >= n) return std::nullopt;
  d.conv = format[j];
  d.spec.assign(format + i, j - i + 1);
  d.end = j;
  return d;
}

// Appends a directive's conversion of its argument, formatted by snprintf
// with the directive as written; an unknown directive as written.
void append_directive(std::string& out, const Directive& d, FormatArguments& args) {
  switch (d.conv) {
    case '%': out.push_back('%'); break;
    case 'k': out += text_or_empty(args.next<zav::TextHandle>()); break;
    case 's': {
      const char* s = args.next<const char*>();
      append_formatted(out, d.spec, s ? s : "");
      break;
    }
    case 'c': append_formatted(out, d.spec, args.next<int>()); break;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (d.length_mod.find('l') != std::string::npos || d.length_mod == "j" || d.length_mod == "z" ||
          d.length_mod == "q")
        append_formatted(out, d.spec, args.next<long long>());
      else
        append_formatted(out, d.spec, args.next<int>());
      break;
    case 'g':
    case 'G':
    case 'f':
    case 'F':
    case 'e':
    case 'E': append_formatted(out, d.spec, args.next<double>()); break;
    case 'p': append_formatted(out, d.spec, args.next<void*>()); break;
    default: out.append(d.spec); break;
  }
}

// A format's text with its arguments: the text's own characters as they
// are, each directive converted; a '%' or directive cut short by the
// format's end shown as written.
std::string format_text(const char* format, std::int64_t format_length, va_list args, bool mask_traps) {
  std::string out;
  if (!format) return out;
  const std::size_t n = format_length < 0 ? std::strlen(format) : static_cast<std::size_t>(format_length);
  // Formatting doubles must not trap inside a step.
  std::optional<FpTrapsMasked> masked;
  if (mask_traps) masked.emplace();
  FormatArguments arguments(args);
  for (std::size_t i = 0; i < n; ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    if (i + 1 >= n) {
      out.push_back('%');
      break;
    }
    if (const std::size_t taken = append_direct(out, format + i + 1, n - i - 1, arguments)) {
      i += taken;
      continue;
    }
    const std::optional<Directive> directive = read_directive(format, i, n);
    if (!directive) {
      out.append(format + i, n - i);
      break;
    }
    append_directive(out, *directive, arguments);
    i = directive->end;
  }
  return out;
}

}  // namespace

// Whether a format has a conversion of a floating-point value (%e, %f, %g
// and their capitals, or one the formatting does not know): only those
// compute in floating point. Texts, characters and integers are copied and
// converted without it.
bool formats_floating(const char* format, std::int64_t format_length) {
  if (!format) return false;
  const std::size_t n = format_length < 0 ? std::strlen(format) : static_cast<std::size_t>(format_length);
  for (std::size_t i = 0; i < n; ++i) {
    if (format[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < n && std::strchr("-+ #0123456789.*hlLqjzt", format[j])) ++j;
    if (j >= n) return false;
    if (!std::strchr("%ksciduxXo", format[j])) return true;
    i = j;
  }
  return false;
}

std::string format_host_text(const char* format, std::int64_t format_length, va_list args) {
  return format_text(format, format_length, args, true);
}

std::string format_integer_text(const char* format, std::int64_t format_length, va_list args) {
  return format_text(format, format_length, args, false);
}

// Text services of vector 320.
namespace {

// The graphs of a step ask for the same names, labels and column names
// again and again. Finding a text made before computes nothing, so this
// entry runs without the guard; only a new text is stored under it, as the
// table of texts computes its growth in floating point.
zav::TextHandle from_chars_entry(const char* chars, std::int32_t length) {
  std::string_view text;
  if (chars && length == -1) {
    text = chars;
  } else if (chars && length > 0) {
    text = std::string_view(chars, static_cast<std::size_t>(length));
  }
  if (const zav::TextHandle handle = made_text(text)) return handle;
  return guarded([text] { return make_text(text); });
}

// The handle of each catalogue message's text asked for before, by
// catalogue and number (a message's text never changes).
std::unordered_map<std::uint64_t, zav::TextHandle>& message_handles() {
  static std::unordered_map<std::uint64_t, zav::TextHandle> handles;
  return handles;
}

// A message's text asked for again (graph and column labels, once for each
// analysis of each BY group) is found by its catalogue and number, without
// the guard; a new one, or a number not in the catalogues, is made under it.
zav::TextHandle from_message_entry(std::int32_t catalog, std::int32_t number) {
  const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(catalog)) << 32) |
                            static_cast<std::uint32_t>(number);
  auto& handles = message_handles();
  if (const auto it = handles.find(key); it != handles.end()) return it->second;
  return guarded([&handles, key, catalog, number] {
    const zav::TextHandle handle = make_text(message_text(catalog, number));
    handles.emplace(key, handle);
    return handle;
  });
}


zav::TextHandle from_message_args_entry(std::int32_t catalog, std::int32_t number, ...) {
  ServiceGuard guard;
  va_list args;
  va_start(args, number);
  std::string text = format_message(catalog, number, args);
  va_end(args);
  const zav::TextHandle handle = make_text(text);
  guard.leave();
  return handle;
}

// Column names and labels ("Y%d") convert integers and texts only: they are
// formatted, and found among the texts made before, without the guard.
zav::TextHandle format_entry(const char* format, std::int32_t format_length, ...) {
  va_list args;
  va_start(args, format_length);
  if (!formats_floating(format, format_length)) {
    std::string text = format_integer_text(format, format_length, args);
    va_end(args);
    if (const zav::TextHandle handle = made_text(text)) return handle;
    return guarded([&text] { return make_text(text); });
  }
  ServiceGuard guard;
  std::string text = format_host_text(format, format_length, args);
  va_end(args);
  const zav::TextHandle handle = make_text(text);
  guard.leave();
  return handle;
}

void* flag_record_entry(void*, std::int32_t, std::int32_t, std::int32_t) { return nullptr; }

const ServiceRegistrar registrar([] {
  install_unguarded<service::host_text_from_chars>(&from_chars_entry);
  install_unguarded<service::host_text_from_message>(&from_message_entry);
  install_self_guarded<service::host_text_from_message_args>(&from_message_args_entry);
  install_self_guarded<service::host_text_format>(&format_entry);
  install<service::host_get_flag_record>(&flag_record_entry);
});

}  // namespace

}  // namespace platform
