// The text of the document's numbers, and numbers whose text is written
// later, on another thread.
//
// A finite double is written as nlohmann::json writes it: a whole number
// below 10^15 as its digits and ".0" ("-0.0" for minus zero), any other by
// nlohmann's own shortest round-trip routine ("0.1", "1e-300").
//
// The text of a document whose file is written on a thread of its own
// carries its numbers deferred: in place of each, the byte kDeferredNumber
// and the double's 8 bytes. NumberExpander, on that thread, writes the text
// with each number's own text in its place, so that the shortest-digits
// routine, the writer's largest cost, runs beside the step that makes the
// document. The byte never stands in JSON text as written otherwise: every
// control character in a string is escaped, and only blanks and line
// breaks come between the tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "output/number_text_cache.h"

namespace platform::output {

class TextSink;

// Room for the text of any number (nlohmann's routine writes into 64 bytes;
// the text is at most 24 characters).
constexpr size_t kNumberRoom = 64;

// nlohmann's text of a finite double, into out (kNumberRoom bytes); its
// length. A number not whole is looked up in and kept in `kept` when given.
size_t number_text(double v, char* out, NumberTextCache* kept = nullptr);

constexpr char kDeferredNumber = '\x01';
constexpr size_t kDeferredNumberSize = 1 + sizeof(double);

// Writes a deferred number (kDeferredNumberSize bytes) at out.
inline void defer_number(double v, char* out) {
  out[0] = kDeferredNumber;
  __builtin_memcpy(out + 1, &v, sizeof v);
}

// Turns text with deferred numbers into the document's text, through a
// buffer of its own, keeping the text of the numbers it wrote lately.
// Text without deferred numbers goes through as it is.
class NumberExpander {
 public:
  // What the buffer's start is aligned to, and its size a multiple of: a
  // file written past the page cache takes such blocks.
  static constexpr size_t kBlock = 4096;

  explicit NumberExpander(size_t buffer_size);

  // The text of [data, data + size), which holds whole deferred numbers,
  // with its numbers written out; to `sink` a full buffer at a time (a
  // file then takes whole blocks, which the kernel copies fastest).
  void expand(const char* data, size_t size, TextSink& sink);
  // Sends what is buffered to `sink`.
  void flush(TextSink& sink);

 private:
  void put(const char* data, size_t size, TextSink& sink);

  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> buffer_;  // aligned to kBlock
  size_t buffer_size_;
  size_t used_ = 0;
  NumberTextCache kept_;
};

}  // namespace platform::output
