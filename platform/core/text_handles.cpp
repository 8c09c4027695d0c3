// Text handles (vector 320) and the host's formatter, shared by the text,
// buffer and log services. A handle is a tagged index into the host's text
// store; the host keeps every distinct text for the life of the process.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/host_internal.h"
#include "host_api.h"

namespace platform {

namespace {

constexpr zav::TextHandle kHandleTag = 0x7A54000000000000ull;  // "zT" in the top bytes
constexpr zav::TextHandle kTagMask = 0xFFFF000000000000ull;

std::deque<std::string>& store() {
  static std::deque<std::string> texts;
  return texts;
}

// The hash of a made text: the texts asked for are short names and labels,
// found tens of thousands of times a step, and this reads them eight bytes
// at a time (FNV-1a over words, then a final mix of the bits), where the
// standard library's hash costs several times as much for each.
struct TextHash {
  std::size_t operator()(std::string_view text) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      h = (h ^ word) * 0x100000001b3ull;
    }
    for (; i < text.size(); ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// The handle of every text made, by its text (views into the store).
std::unordered_map<std::string_view, zav::TextHandle, TextHash>& made_texts() {
  static std::unordered_map<std::string_view, zav::TextHandle, TextHash> made;
  return made;
}

// The handle of a text made before, or 0.
zav::TextHandle made_text(std::string_view text) {
  const auto& made = made_texts();
  const auto it = made.find(text);
  return it != made.end() ? it->second : 0;
}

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
  if (const zav::TextHandle handle = made_text(text)) return handle;
  std::deque<std::string>& s = store();
  s.emplace_back(text);
  const zav::TextHandle handle = kHandleTag | static_cast<zav::TextHandle>(s.size());
  made_texts().emplace(s.back(), handle);
  return handle;
}

const std::string* text_of(zav::TextHandle handle) {
  if ((handle & kTagMask) != kHandleTag) return nullptr;
  const zav::TextHandle index = handle & ~kTagMask;
  const std::deque<std::string>& s = store();
  if (index == 0 || index > s.size()) return nullptr;
  return &s[index - 1];
}

std::string text_or_empty(zav::TextHandle handle) {
  const std::string* t = text_of(handle);
  return t ? *t : std::string();
}

namespace {

std::string format_text(const char* format, std::int64_t format_length, va_list args, bool mask_traps) {
  std::string out;
  if (!format) return out;
  const std::size_t n = format_length < 0 ? std::strlen(format) : static_cast<std::size_t>(format_length);
  // Formatting doubles must not trap inside a step.
  std::optional<FpTrapsMasked> masked;
  if (mask_traps) masked.emplace();
  for (std::size_t i = 0; i < n; ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    if (i + 1 >= n) {
      out.push_back('%');
      break;
    }
    // %*s and %.*s: an int32 length, then characters that need no terminator.
    if (format[i + 1] == '*' && i + 2 < n && format[i + 2] == 's') {
      const int len = va_arg(args, int);
      const char* chars = va_arg(args, const char*);
      if (chars && len > 0) out.append(chars, static_cast<std::size_t>(len));
      i += 2;
      continue;
    }
    if (format[i + 1] == '.' && i + 3 < n && format[i + 2] == '*' && format[i + 3] == 's') {
      const int len = va_arg(args, int);
      const char* chars = va_arg(args, const char*);
      if (chars && len > 0) out.append(chars, static_cast<std::size_t>(len));
      i += 3;
      continue;
    }
    // The plain %d, %i and %s of column names and labels ("Y%d",
    // "CIBandLCL%d"), made for every analysis of every BY group: converted
    // directly, as snprintf into append_formatted's buffer writes them
    // (a text of 511 bytes at most).
    if (format[i + 1] == 'd' || format[i + 1] == 'i') {
      char digits[16];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr);
      ++i;
      continue;
    }
    if (format[i + 1] == 's') {
      if (const char* chars = va_arg(args, const char*)) out.append(chars, strnlen(chars, 511));
      ++i;
      continue;
    }
    // Collect flags, width, precision and length modifiers.
    std::size_t j = i + 1;
    while (j < n && std::strchr("-+ #0", format[j])) ++j;
    while (j < n && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '.')) ++j;
    std::string length_mod;
    while (j < n && std::strchr("hlLqjzt", format[j])) length_mod.push_back(format[j++]);
    if (j >= n) {
      out.append(format + i, n - i);
      break;
    }
    const char conv = format[j];
    const std::string spec(format + i, j - i + 1);
    switch (conv) {
      case '%':
        out.push_back('%');
        break;
      case 'k':
        out += text_or_empty(va_arg(args, zav::TextHandle));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        append_formatted(out, spec, s ? s : "");
        break;
      }
      case 'c':
        append_formatted(out, spec, va_arg(args, int));
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (length_mod.find('l') != std::string::npos || length_mod == "j" || length_mod == "z" ||
            length_mod == "q") {
          append_formatted(out, spec, va_arg(args, long long));
        } else {
          append_formatted(out, spec, va_arg(args, int));
        }
        break;
      case 'g':
      case 'G':
      case 'f':
      case 'F':
      case 'e':
      case 'E':
        append_formatted(out, spec, va_arg(args, double));
        break;
      case 'p':
        append_formatted(out, spec, va_arg(args, void*));
        break;
      default:
        out.append(spec);  // unknown directive: shown as written
        break;
    }
    i = j;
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
