// The CSV row scanner and its byte sources (see csv_scanner.h). The window
// ends in a line end of its own that is not part of the text, so the
// searches for a field's or a row's end read 16 bytes at a time and check
// for the window's end once per field.
#include "data/csv_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::data::detail {

bool TextSource::read_at(uint64_t offset, char* dst, size_t n, size_t& got) const {
  got = offset < text_.size() ? std::min<uint64_t>(n, text_.size() - offset) : 0;
  if (got > 0) std::memcpy(dst, text_.data() + offset, got);
  return true;
}

FileSource::FileSource(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size > 0) size_ = static_cast<uint64_t>(st.st_size);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::read_at(uint64_t offset, char* dst, size_t n, size_t& got) const {
  got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, dst + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return true;
}

std::string field_text(const FieldRef& f) {
  if (!f.doubled_quotes) return std::string(f.raw);
  std::string out;
  out.reserve(f.raw.size());
  for (size_t i = 0; i < f.raw.size(); ++i) {
    out += f.raw[i];
    if (f.raw[i] == '"') ++i;  // the second quote of a pair
  }
  return out;
}

namespace {

// The first byte at or after p that may end an unquoted field: a comma or
// a line end (LF, or the CR of a CRLF). The window's own line end stops it,
// and the window has room for a block of 16 bytes read from there.
const char* find_field_end(const char* p) {
#ifdef __SSE2__
  const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (;; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, comma), _mm_cmpeq_epi8(b, lf)), _mm_cmpeq_epi8(b, cr));
    if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#else
  while (*p != ',' && *p != '\n' && *p != '\r') ++p;
  return p;
#endif
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

#ifdef __SSE2__
// The bits set in a 16-bit mask, without the library call that a build for
// processors without a bit-count instruction makes of __builtin_popcount.
size_t bits_set(unsigned m) {
  m = m - ((m >> 1) & 0x5555u);
  m = (m & 0x3333u) + ((m >> 2) & 0x3333u);
  m = (m + (m >> 4)) & 0x0F0Fu;
  return (m + (m >> 8)) & 0x1Fu;
}
#endif

}  // namespace

CsvScanner::CsvScanner(const ByteSource& source, uint64_t offset, size_t window_bytes)
    : source_(source), base_(offset) {
  // no larger than the text after offset (it grows if the text does)
  const uint64_t rest = source.size() > offset ? source.size() - offset : 0;
  window_.assign(static_cast<size_t>(std::clamp<uint64_t>(rest + 1, 1, std::max<size_t>(window_bytes, 1))) + kPad, '\n');
}

bool CsvScanner::fill() {
  if (eof_) return true;
  std::memmove(window_.data(), window_.data() + i_, end_ - i_);
  base_ += i_;
  end_ -= i_;
  i_ = 0;
  const size_t capacity = window_.size() - kPad;
  if (end_ * 2 > capacity) window_.resize(capacity * 2 + kPad);
  size_t got = 0;
  if (!source_.read_at(base_ + end_, window_.data() + end_, window_.size() - kPad - end_, got)) return false;
  end_ += got;
  if (got == 0) eof_ = true;
  window_[end_] = '\n';
  return true;
}

bool CsvScanner::skip_byte_order_mark() {
  while (end_ - i_ < 3 && !eof_)
    if (!fill()) return false;
  if (std::string_view(window_.data() + i_, end_ - i_).substr(0, 3) == "\xEF\xBB\xBF") i_ += 3;
  return true;
}

CsvScanner::Result CsvScanner::next(std::vector<FieldRef>& fields, uint64_t stop, int64_t& row_line,
                                    ScanError& error) {
  return advance(stop, row_line, [&] { return scan_row(fields, error); });
}

CsvScanner::Result CsvScanner::skip(size_t& field_count, uint64_t stop, int64_t& row_line, ScanError& error) {
  return advance(stop, row_line, [&] { return count_row(field_count, error); });
}

template <class ScanRow>
CsvScanner::Result CsvScanner::advance(uint64_t stop, int64_t& row_line, ScanRow scan) {
  for (;;) {
    if (position() >= stop) return Result::end;
    if (i_ == end_) {
      if (eof_) return Result::end;
      if (!fill()) return Result::unreadable;
      continue;
    }
    const char c = window_[i_];
    if (c == '\n') {  // an empty line holds no row
      ++i_;
      ++line_;
      continue;
    }
    if (c == '\r') {
      if (i_ + 1 == end_ && !eof_) {
        if (!fill()) return Result::unreadable;
        continue;
      }
      if (i_ + 1 < end_ && window_[i_ + 1] == '\n') {
        i_ += 2;
        ++line_;
        continue;
      }
    }
    row_line = line_;
    switch (scan()) {
      case Step::done: return Result::row;
      case Step::error: return Result::error;
      case Step::more:  // the row goes on past the window: scanned again once it holds the rest
        if (!fill()) return Result::unreadable;
        break;
    }
  }
}

CsvScanner::Step CsvScanner::count_row(size_t& field_count, ScanError& error) {
  // A row without quotes ends at its first LF and has a field more than it
  // has commas; a row with quotes is scanned field by field.
  const char* const s = window_.data();
  const char* const end = s + end_;
  const char* p = s + i_;
  size_t commas = 0;
#ifdef __SSE2__
  const __m128i comma = _mm_set1_epi8(','), lf = _mm_set1_epi8('\n'), quote = _mm_set1_epi8('"');
  for (;; p += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, lf), _mm_cmpeq_epi8(b, quote))));
    const auto commas_here = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, comma)));
    if (stops) {
      const int at = __builtin_ctz(stops);
      commas += bits_set(commas_here & ((1u << at) - 1));
      p += at;
      break;
    }
    commas += bits_set(commas_here);
  }
#else
  for (; *p != '\n' && *p != '"'; ++p) commas += *p == ',';
#endif
  if (*p == '"') {
    const Step step = scan_row(row_fields_, error);
    field_count = row_fields_.size();
    return step;
  }
  if (p == end) {  // the window's own line end
    if (!eof_) return Step::more;
    i_ = end_;  // the text ends the row
  } else {
    i_ = static_cast<size_t>(p - s) + 1;
    ++line_;
  }
  field_count = commas + 1;
  return Step::done;
}

CsvScanner::Step CsvScanner::scan_row(std::vector<FieldRef>& fields, ScanError& error) {
  const char* const s = window_.data();
  const char* const end = s + end_;
  const char* p = s + i_;
  int64_t line = line_;
  fields.clear();
  for (;;) {
    FieldRef f;
    while (is_blank(*p)) ++p;
    if (p == end && !eof_) return Step::more;
    if (p < end && *p == '"') {
      const int64_t open_line = line;
      f.quoted = true;
      const char* const b = ++p;
      for (;;) {
        const auto* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!q) {
          if (!eof_) return Step::more;
          error = {open_line, "unterminated quoted field (the quote opened here is never closed)"};
          return Step::error;
        }
        line += std::count(p, q, '\n');
        p = q + 1;
        if (p < end && *p == '"') {
          f.doubled_quotes = true;
          ++p;
          continue;
        }
        break;
      }
      f.raw = std::string_view(b, static_cast<size_t>(p - 1 - b));
      while (is_blank(*p)) ++p;
      if (p == end && !eof_) return Step::more;  // (also when the quote may be the first of a pair)
      if (p < end && *p != ',' && *p != '\n') {
        if (*p == '\r' && p + 1 == end && !eof_) return Step::more;
        if (*p != '\r' || p + 1 == end || p[1] != '\n') {
          error = {line, "unexpected text after a closing quote"};
          return Step::error;
        }
      }
    } else {
      const char* const b = p;
      for (;;) {
        p = find_field_end(p);
        if (*p != '\r') break;
        if (p + 1 == end && !eof_) return Step::more;
        if (p + 1 < end && p[1] == '\n') break;
        ++p;  // a CR not followed by LF is part of the field
      }
      if (p == end && !eof_) return Step::more;
      const char* e = p;
      while (e > b && is_blank(e[-1])) --e;
      f.raw = std::string_view(b, static_cast<size_t>(e - b));
    }
    fields.push_back(f);
    if (p == end) break;  // the text ends the row
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p == '\r') ++p;  // the CR of a CRLF
    ++p;                  // the LF
    ++line;
    break;
  }
  i_ = static_cast<size_t>(p - s);
  line_ = line;
  return Step::done;
}

}  // namespace platform::data::detail
