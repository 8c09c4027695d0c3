// The JSON text writer: nlohmann's layout and number and string text,
// without building its tree.
#include "output/json_writer.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace zav::output {

JsonWriter::JsonWriter(TextSink& sink, size_t buffer_size) : JsonWriter(sink, buffer_size, 0, false) {}

JsonWriter::JsonWriter(TextSink& sink, size_t buffer_size, size_t depth_offset, bool in_elements)
    : sink_(sink), buffer_(new char[buffer_size]), buffer_size_(buffer_size), depth_offset_(depth_offset) {
  assert(buffer_size >= 2 * kSlack);
  levels_.reserve(16);
  if (in_elements) levels_.push_back(Level{false, 0});
}

JsonWriter JsonWriter::elements_at(TextSink& sink, size_t depth, size_t buffer_size) {
  assert(depth > 0);
  return JsonWriter(sink, buffer_size, depth - 1, true);
}

JsonWriter::~JsonWriter() {
  if (buffer_) flush();
}

void JsonWriter::flush() {
  if (used_ == 0) return;
  sink_.write(buffer_.get(), used_);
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

void JsonWriter::indent(size_t depth) {
  static constexpr char kBlanks[] = "                                                                ";
  constexpr size_t kStep = sizeof kBlanks - 1;
  for (; depth > kStep; depth -= kStep) put(kBlanks, kStep);
  put(kBlanks, depth);
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  assert(!level.object);  // a member's value comes after its key
  if (level.count++) put(",\n", 2);
  else put('\n');
  indent(depth_offset_ + levels_.size());
}

JsonWriter& JsonWriter::key(std::string_view name) {
  assert(!levels_.empty() && levels_.back().object && !after_key_);
  Level& level = levels_.back();
  if (level.count++) put(",\n", 2);
  else put('\n');
  indent(depth_offset_ + levels_.size());
  put('"');
  escaped(name);
  put("\": ", 3);
  after_key_ = true;
  return *this;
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
  assert(!levels_.empty() && !after_key_);
  const size_t count = levels_.back().count;
  levels_.pop_back();
  if (count) {
    put('\n');
    indent(depth_offset_ + levels_.size());
  }
  put(bracket);
}

void JsonWriter::end_object() {
  assert(!levels_.empty() && levels_.back().object);
  close('}');
}

void JsonWriter::end_array() {
  assert(!levels_.empty() && !levels_.back().object);
  close(']');
}

void JsonWriter::restart_elements() {
  assert(levels_.size() == 1 && !levels_.front().object);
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
  // nlohmann's own routine (its serializer calls the same one with a
  // 64-byte buffer), so that the text is the library's for every double.
  char* p = room(kSlack);
  used_ += static_cast<size_t>(nlohmann::detail::to_chars(p, p + 64, v) - p);
}

void JsonWriter::string(std::string_view v) {
  before_value();
  put('"');
  escaped(v);
  put('"');
}

void JsonWriter::strings(const std::vector<std::string>& list) {
  begin_array();
  for (const std::string& s : list) string(s);
  end_array();
}

void JsonWriter::escaped(std::string_view s) {
  // Printable ASCII (nlohmann keeps 0x7F as it is) needs only the quote
  // and the backslash escaped; anything else (control characters, bytes of
  // UTF-8 sequences, valid or not) goes through nlohmann's own escaping.
  for (const char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80) {
      const std::string text =
          nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      put(text.data() + 1, text.size() - 2);  // without its quotes
      return;
    }
  }
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '"' && s[i] != '\\') continue;
    put(s.data() + from, i - from);
    put('\\');
    from = i;  // the quote or backslash itself follows its escape
  }
  put(s.data() + from, s.size() - from);
}

}  // namespace zav::output
