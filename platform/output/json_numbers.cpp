// The document's number text and the writing out of deferred numbers.
#include "output/json_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>

#include "output/json_writer.h"
#include "zav/verify.h"

namespace platform::output {

size_t number_text(double v, char* out, NumberTextCache* kept) {
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    // A whole number below 10^15 (a count, degrees of freedom): nlohmann
    // writes its digits and ".0" ("-0.0" for minus zero).
    if (v == 0) {
      const bool negative = std::signbit(v);
      std::memcpy(out, negative ? "-0.0" : "0.0", 4);
      return negative ? 4 : 3;
    }
    char* end = std::to_chars(out, out + kNumberRoom, static_cast<int64_t>(v)).ptr;
    std::memcpy(end, ".0", 2);
    return static_cast<size_t>(end + 2 - out);
  }
  // nlohmann's own routine (its serializer calls the same one with a
  // 64-byte buffer), so that the text is the library's for every double;
  // the text of a number written lately is copied.
  uint64_t bits = 0;
  if (kept) {
    std::memcpy(&bits, &v, sizeof bits);
    if (const size_t size = kept->find(bits, out)) return size;
  }
  const size_t size = static_cast<size_t>(nlohmann::detail::to_chars(out, out + kNumberRoom, v) - out);
  if (kept) kept->keep(bits, out, size);
  return size;
}

NumberExpander::NumberExpander(size_t buffer_size)
    : buffer_(static_cast<char*>(std::aligned_alloc(kBlock, buffer_size))), buffer_size_(buffer_size) {
  ZAV_ASSERT(buffer_size >= kNumberRoom && buffer_size % kBlock == 0);
  if (!buffer_) throw std::bad_alloc();
}

void NumberExpander::flush(TextSink& sink) {
  if (used_ == 0) return;
  sink.write(buffer_.get(), used_);
  used_ = 0;
}

void NumberExpander::put(const char* data, size_t size, TextSink& sink) {
  while (size > 0) {
    if (used_ == buffer_size_) flush(sink);
    const size_t n = std::min(size, buffer_size_ - used_);
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
  }
}

void NumberExpander::expand(const char* data, size_t size, TextSink& sink) {
  const char* const end = data + size;
  while (data < end) {
    const auto* mark = static_cast<const char*>(std::memchr(data, kDeferredNumber, static_cast<size_t>(end - data)));
    if (!mark) {
      put(data, static_cast<size_t>(end - data), sink);
      return;
    }
    put(data, static_cast<size_t>(mark - data), sink);
    ZAV_ASSERT(static_cast<size_t>(end - mark) >= kDeferredNumberSize);
    double v;
    std::memcpy(&v, mark + 1, sizeof v);
    if (buffer_size_ - used_ >= kNumberRoom) {
      used_ += number_text(v, buffer_.get() + used_, &kept_);
    } else {
      // At the buffer's end: the text goes into what is left and the next
      // buffer, so that the sink gets only full buffers until the last.
      char text[kNumberRoom];
      put(text, number_text(v, text, &kept_), sink);
    }
    data = mark + kDeferredNumberSize;
  }
}

}  // namespace platform::output
