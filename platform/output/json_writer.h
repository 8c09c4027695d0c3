// JsonWriter: JSON text written as the values come, through a fixed buffer,
// laid out byte for byte as nlohmann::json's dump(1, ' ', false, replace)
// lays out the same values: one blank of indent per level, "key": value,
// "[]" and "{}" for empty containers, nlohmann's shortest round-trip number
// text ("1.0", "-0.0", "1e-300"), null for NaN and infinities, and strings
// escaped as nlohmann escapes them (bytes that are not UTF-8 become
// U+FFFD). Object members are written in the order the caller gives: a
// caller that wants nlohmann's (sorted) order writes its keys sorted. The
// writer of a document whose sink writes its numbers out (see
// json_numbers.h) leaves their text to the sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "output/json_numbers.h"

namespace platform::output {

// Where a writer's text goes, a buffer at a time.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(const char* data, size_t size) = 0;
  // A writer's full buffer of `capacity` bytes, the first `size` of them
  // text. A sink that keeps the buffer (to write later) puts one of the same
  // capacity in its place; by default the text is written and the buffer
  // stays.
  virtual void write_buffer(std::unique_ptr<char[]>& buffer, size_t size, size_t capacity) {
    (void)capacity;
    write(buffer.get(), size);
  }
};

class StringSink : public TextSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void write(const char* data, size_t size) override { out_.append(data, size); }

 private:
  std::string& out_;
};

class StreamSink : public TextSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void write(const char* data, size_t size) override { out_.write(data, static_cast<std::streamsize>(size)); }

 private:
  std::ostream& out_;
};

class FileSink : public TextSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  void write(const char* data, size_t size) override {
    if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

// The name of an object member known when the program is written, its
// quotes, escapes and ": " made once: key(JsonKey) is the cheaper form of
// key(name) for the members that every table instance repeats.
class JsonKey {
 public:
  explicit JsonKey(std::string_view name);

 private:
  friend class JsonWriter;
  // The deepest indent written with the name in one piece.
  static constexpr size_t kIndent = 32;
  // What is copied at once from the indent on (a fixed length is cheaper
  // to copy than the exact one): room for the names of a document's keys.
  static constexpr size_t kCopied = 64;
  std::string text_;  // kIndent blanks, then "name": , then blanks to kIndent + kCopied
  size_t size_ = 0;   // of the text without those last blanks
};

class JsonWriter {
 public:
  // The buffer of a writer that makes a short text (a table's columns, a
  // value read back) and the larger one of a writer of a whole document,
  // which hands the sink fewer and larger pieces.
  static constexpr size_t kSmallBuffer = size_t{1} << 16;
  static constexpr size_t kLargeBuffer = size_t{1} << 20;

  // A writer of one top-level value.
  explicit JsonWriter(TextSink& sink, size_t buffer_size = kSmallBuffer);
  // A writer of the elements of an array that is open elsewhere, whose
  // elements stand at `depth` (each one after ",\n" and the indent, the
  // first after "\n"): the text that goes between that array's "[" and its
  // closing line (see splice_elements).
  static JsonWriter elements_at(TextSink& sink, size_t depth, size_t buffer_size = kSmallBuffer);
  // A writer of one top-level value whose sink writes out deferred numbers
  // (json_numbers.h): each number goes to the sink deferred.
  static JsonWriter deferring_numbers(TextSink& sink, size_t buffer_size = kLargeBuffer);
  // Flushes what is still buffered, and lets the sink's failure (memory run
  // out) go on to the caller. A writer let go while an exception unwinds
  // flushes nothing: its document is broken off already, and a second
  // failure there would end the process.
  ~JsonWriter() noexcept(false);
  JsonWriter(JsonWriter&&) = default;
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // Drops the text still buffered: the writer of a document given up
  // flushes nothing as it is let go.
  void discard() { used_ = 0; }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next object member.
  JsonWriter& key(std::string_view name);
  JsonWriter& key(const JsonKey& name);

  void null();
  void boolean(bool v);
  void integer(int64_t v);
  // A double as nlohmann writes it (or deferred); null when not finite.
  void number(double v);
  void string(std::string_view v);
  void strings(const std::vector<std::string>& list);  // an array of texts

  // Elements of the array just begun, written by a writer made with
  // elements_at(depth of this array's elements): `copy` sends their text
  // to `sink`. `count` elements are taken to be in the array.
  template <class Copy>
  void splice_elements(size_t count, Copy copy) {
    flush();
    copy(sink_);
    levels_.back().count += count;
  }
  // The same with their text at hand: it goes through the buffer.
  void splice_text(size_t count, std::string_view text) {
    put(text);
    levels_.back().count += count;
  }

  // The depth at which the next element or member of the innermost open
  // array or object stands (what elements_at takes for spliced elements).
  size_t element_depth() const { return depth_offset_ + levels_.size(); }
  // Elements written so far into the open array of an elements_at writer.
  size_t elements() const { return levels_.front().count; }
  // Starts that array over: the next element is its first.
  void restart_elements();

  // Sends the buffered text to the sink.
  void flush();

 private:
  // Room for the longest piece written without a check (a number, an
  // indent step, a separator).
  static constexpr size_t kSlack = 96;
  // The longest text written in one piece with its line break and indent.
  static constexpr size_t kShortText = 256;
  struct Level {
    bool object = false;
    size_t count = 0;
  };

  JsonWriter(TextSink& sink, size_t buffer_size, size_t depth_offset, bool in_elements);
  // The separator and indent before a value (nothing after a key or at the
  // top).
  void before_value();
  void close(char bracket);
  // A line break (after a comma when `comma`) and the indent of a depth.
  void line_break(bool comma, size_t depth);
  // A text in quotes, escaped.
  void quoted(std::string_view s);
  // A line break and indent, a short text that needs no escapes in quotes,
  // and `after`, in one piece; false (and nothing written) when the text is
  // long or needs escapes or the indent is deep.
  bool short_piece(bool comma, size_t depth, std::string_view text, const char* after, size_t after_size);
  void put(const char* data, size_t size);
  void put(char c) {
    if (used_ == buffer_size_) flush();
    buffer_[used_++] = c;
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  // Makes room for n bytes written straight into the buffer.
  char* room(size_t n) {
    if (buffer_size_ - used_ < n) flush();
    return buffer_.get() + used_;
  }
  void escaped(std::string_view s);

  TextSink& sink_;
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_;
  size_t used_ = 0;
  // Exceptions in flight when the writer was made (see ~JsonWriter).
  int uncaught_ = std::uncaught_exceptions();
  size_t depth_offset_ = 0;
  std::vector<Level> levels_;
  bool after_key_ = false;
  // Numbers go to the sink deferred.
  bool defer_numbers_ = false;
  // A document writer's (one with the large buffer) recent number texts.
  std::unique_ptr<NumberTextCache> numbers_;
};

}  // namespace platform::output
