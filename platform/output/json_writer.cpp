// The JSON text writer: nlohmann's layout and number and string text,
// without building its tree.
#include "output/json_writer.h"
#include "zav/verify.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace platform::output {

JsonWriter::JsonWriter(TextSink& sink, size_t buffer_size) : JsonWriter(sink, buffer_size, 0, false) {}

JsonWriter::JsonWriter(TextSink& sink, size_t buffer_size, size_t depth_offset, bool in_elements)
    : sink_(sink), buffer_(new char[buffer_size]), buffer_size_(buffer_size), depth_offset_(depth_offset) {
  ZAV_ASSERT(buffer_size >= kShortText + 2 * kSlack);  // the longest piece written in one
  levels_.reserve(16);
  if (buffer_size >= kLargeBuffer) numbers_ = std::make_unique<NumberTextCache>();
  if (in_elements) levels_.push_back(Level{false, 0});
}

JsonWriter JsonWriter::elements_at(TextSink& sink, size_t depth, size_t buffer_size) {
  ZAV_ASSERT(depth > 0);
  return JsonWriter(sink, buffer_size, depth - 1, true);
}

JsonWriter JsonWriter::deferring_numbers(TextSink& sink, size_t buffer_size) {
  JsonWriter json(sink, buffer_size, 0, false);
  json.defer_numbers_ = true;
  json.numbers_.reset();  // the sink keeps the texts
  return json;
}

JsonWriter::~JsonWriter() noexcept(false) {
  if (buffer_ && std::uncaught_exceptions() <= uncaught_) flush();
}

void JsonWriter::flush() {
  if (used_ == 0) return;
  sink_.write_buffer(buffer_, used_, buffer_size_);
  used_ = 0;
}

void JsonWriter::put(const char* data, size_t size) {
  if (buffer_size_ - used_ < size) {
    flush();
    if (size > buffer_size_) {
      sink_.write(data, size);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
}

namespace {

// ",\n" and the blanks of indents up to kBlanks deep, the piece before every
// member and element.
constexpr size_t kBlanks = 64;
constexpr auto kBreak = [] {
  std::array<char, kBlanks + 2> text{};
  text[0] = ',';
  text[1] = '\n';
  for (size_t i = 2; i < text.size(); ++i) text[i] = ' ';
  return text;
}();

// What a byte needs in a JSON string: nothing, a backslash before it (the
// quote and the backslash), or nlohmann's escaping (control characters and
// every byte of a UTF-8 sequence, valid or not; nlohmann keeps 0x7F as it
// is).
enum : uint8_t { kPlain, kBackslash, kEscape };
constexpr auto kByteKind = [] {
  std::array<uint8_t, 256> kind{};
  for (size_t b = 0; b < kind.size(); ++b) kind[b] = b < 0x20 || b >= 0x80 ? kEscape : kPlain;
  kind['"'] = kind['\\'] = kBackslash;
  return kind;
}();

// Copies a text of at most kShortText bytes in pieces of 16 and 8 (the
// compiler's own inline copy of a short text of unknown length is slower).
inline void copy_short(char* to, const char* from, size_t n) {
  for (; n >= 16; n -= 16, to += 16, from += 16) std::memcpy(to, from, 16);
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

bool plain(std::string_view s) {
  for (const char c : s)
    if (kByteKind[static_cast<unsigned char>(c)] != kPlain) return false;
  return true;
}

}  // namespace

void JsonWriter::line_break(bool comma, size_t depth) {
  const char* from = kBreak.data() + (comma ? 0 : 1);
  if (depth <= kBlanks / 2) {
    // A fixed length is copied (cheaper than the exact one) and the part
    // past the indent is written over later.
    char* p = room(kBlanks / 2 + 2);
    std::memcpy(p, from, kBlanks / 2 + 2);
    used_ += depth + 1 + (comma ? 1 : 0);
    return;
  }
  if (depth <= kBlanks) {
    put(from, depth + 1 + (comma ? 1 : 0));
    return;
  }
  put(from, kBreak.size() - (comma ? 0 : 1));
  for (depth -= kBlanks; depth > kBlanks; depth -= kBlanks) put(kBreak.data() + 2, kBlanks);
  put(kBreak.data() + 2, depth);
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  ZAV_ASSERT(!level.object);  // a member's value comes after its key
  line_break(level.count++ > 0, depth_offset_ + levels_.size());
}

bool JsonWriter::short_piece(bool comma, size_t depth, std::string_view text, const char* after, size_t after_size) {
  if (depth > kBlanks || text.size() > kShortText || !plain(text)) return false;
  // The line break and indent, the text in quotes and what follows it.
  const size_t breaks = depth + 1 + (comma ? 1 : 0);
  char* p = room(std::max(breaks, kBlanks / 2 + 2) + text.size() + 2 + after_size);
  if (depth <= kBlanks / 2) std::memcpy(p, kBreak.data() + (comma ? 0 : 1), kBlanks / 2 + 2);  // as line_break
  else copy_short(p, kBreak.data() + (comma ? 0 : 1), breaks);
  p += breaks;
  *p++ = '"';
  copy_short(p, text.data(), text.size());
  p += text.size();
  *p++ = '"';
  copy_short(p, after, after_size);
  used_ += breaks + text.size() + 2 + after_size;
  return true;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  ZAV_ASSERT(!levels_.empty() && levels_.back().object && !after_key_);
  Level& level = levels_.back();
  const bool comma = level.count++ > 0;
  const size_t depth = depth_offset_ + levels_.size();
  after_key_ = true;
  if (short_piece(comma, depth, name, ": ", 2)) return *this;
  line_break(comma, depth);
  quoted(name);
  put(": ", 2);
  return *this;
}

JsonKey::JsonKey(std::string_view name) : text_(kIndent, ' ') {
  text_ += nlohmann::json(std::string(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text_ += ": ";
  size_ = text_.size();
  if (text_.size() < kIndent + kCopied) text_.resize(kIndent + kCopied, ' ');
}

JsonWriter& JsonWriter::key(const JsonKey& name) {
  ZAV_ASSERT(!levels_.empty() && levels_.back().object && !after_key_);
  Level& level = levels_.back();
  const bool comma = level.count++ > 0;
  const size_t depth = depth_offset_ + levels_.size();
  after_key_ = true;
  const size_t size = name.size_ - (JsonKey::kIndent - depth);  // the indent and the name
  if (depth > JsonKey::kIndent || size > JsonKey::kCopied) {
    line_break(comma, depth);
    put(std::string_view(name.text_.data(), name.size_).substr(JsonKey::kIndent));
    return *this;
  }
  // The line break, then the indent and the name from the key's own text,
  // copied at a fixed length; what lies past the name is written over
  // later.
  char* p = room(JsonKey::kCopied + 2);
  if (comma) *p++ = ',';
  *p++ = '\n';
  std::memcpy(p, name.text_.data() + (JsonKey::kIndent - depth), JsonKey::kCopied);
  used_ += size + (comma ? 2 : 1);
  return *this;
}

void JsonWriter::string(std::string_view v) {
  if (!after_key_ && !levels_.empty()) {
    Level& level = levels_.back();
    ZAV_ASSERT(!level.object);
    const bool comma = level.count > 0;
    if (short_piece(comma, depth_offset_ + levels_.size(), v, "", 0)) {
      ++level.count;
      return;
    }
  }
  before_value();
  quoted(v);
}

void JsonWriter::quoted(std::string_view s) {
  if (s.size() <= kShortText && plain(s)) {
    // A short text as it is, the common case, in one piece.
    char* p = room(kShortText + 2);
    p[0] = '"';
    copy_short(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
    used_ += s.size() + 2;
    return;
  }
  put('"');
  escaped(s);
  put('"');
}

void JsonWriter::begin_object() {
  before_value();
  put('{');
  levels_.push_back(Level{true, 0});
}

void JsonWriter::begin_array() {
  before_value();
  put('[');
  levels_.push_back(Level{false, 0});
}

void JsonWriter::close(char bracket) {
  ZAV_ASSERT(!levels_.empty() && !after_key_);
  const size_t count = levels_.back().count;
  levels_.pop_back();
  if (count) line_break(false, depth_offset_ + levels_.size());
  put(bracket);
}

void JsonWriter::end_object() {
  ZAV_ASSERT(!levels_.empty() && levels_.back().object);
  close('}');
}

void JsonWriter::end_array() {
  ZAV_ASSERT(!levels_.empty() && !levels_.back().object);
  close(']');
}

void JsonWriter::restart_elements() {
  ZAV_ASSERT(levels_.size() == 1 && !levels_.front().object);
  levels_.front().count = 0;
}

void JsonWriter::null() {
  before_value();
  put("null", 4);
}

void JsonWriter::boolean(bool v) {
  before_value();
  if (v) put("true", 4);
  else put("false", 5);
}

void JsonWriter::integer(int64_t v) {
  before_value();
  char* p = room(kSlack);
  used_ += static_cast<size_t>(std::to_chars(p, p + kSlack, v).ptr - p);
}

void JsonWriter::number(double v) {
  before_value();
  if (!std::isfinite(v)) {
    put("null", 4);
    return;
  }
  static_assert(kSlack >= kNumberRoom);
  char* p = room(kSlack);
  if (defer_numbers_) {
    defer_number(v, p);
    used_ += kDeferredNumberSize;
    return;
  }
  used_ += number_text(v, p, numbers_.get());
}

void JsonWriter::strings(const std::vector<std::string>& list) {
  begin_array();
  for (const std::string& s : list) string(s);
  end_array();
}

void JsonWriter::escaped(std::string_view s) {
  // Printable ASCII needs only the quote and the backslash escaped; from the
  // first byte that needs more, the rest goes through nlohmann's own
  // escaping (what comes before is whole characters, so nlohmann would have
  // written it the same).
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t kind = kByteKind[static_cast<unsigned char>(s[i])];
    if (kind == kPlain) continue;
    put(s.data() + from, i - from);
    if (kind == kEscape) {
      const std::string text = nlohmann::json(std::string(s.substr(i)))
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      put(text.data() + 1, text.size() - 2);  // without its quotes
      return;
    }
    put('\\');
    from = i;  // the quote or backslash itself follows its escape
  }
  put(s.data() + from, s.size() - from);
}

}  // namespace platform::output
