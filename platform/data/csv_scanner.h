// Splitting CSV text into rows of fields, from any offset of the text, a
// window of it at a time. Fields are separated by commas and rows by line
// ends (LF or CRLF); a field in double quotes may hold commas, line ends and
// doubled quotes. Unquoted fields lose surrounding blanks; quoted ones keep
// their text exactly. Empty lines hold no row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::data::detail {

// Where the bytes come from: read at any offset, from any thread at once.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes from offset on into dst, got = 0 at the end; false when
  // the read failed.
  virtual bool read_at(uint64_t offset, char* dst, size_t n, size_t& got) const = 0;
  // The size when the source was opened.
  virtual uint64_t size() const = 0;
};

class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  bool read_at(uint64_t offset, char* dst, size_t n, size_t& got) const override;
  uint64_t size() const override { return text_.size(); }

 private:
  std::string_view text_;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool open() const { return fd_ >= 0; }
  bool read_at(uint64_t offset, char* dst, size_t n, size_t& got) const override;
  uint64_t size() const override { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// One field as it stands in the text: its characters (inside the quotes
// for a quoted field, doubled quotes not yet undone) and how it was written.
struct FieldRef {
  std::string_view raw;
  bool quoted = false;
  bool doubled_quotes = false;
};

// The value of a field: doubled quotes undone; an unquoted field without
// its surrounding blanks (they were dropped when it was scanned).
std::string field_text(const FieldRef& f);

// A fault of the text's shape, on a line counted from the scanner's start
// (0 is the line it starts on).
struct ScanError {
  int64_t line = 0;
  std::string what;
};

// Reads rows from a byte offset on, which must be where a row may start
// (the text's start or just after a line end outside quotes). The window
// holds a row whole: one that runs past its end is scanned again once the
// window holds the rest, and the window grows when one row fills it.
class CsvScanner {
 public:
  static constexpr uint64_t kNoStop = UINT64_MAX;

  CsvScanner(const ByteSource& source, uint64_t offset, size_t window_bytes);

  enum class Result { row, end, error, unreadable };

  // Skips a UTF-8 byte order mark at the scanner's start; false when the
  // text cannot be read.
  bool skip_byte_order_mark();

  // Skips empty lines (LF or CRLF alone) while before `stop`; then, when
  // still before it and the text goes on, reads the next row into `fields`
  // (views into the window, valid until the next call) and the line it
  // starts on. `end` at the end of the text or at or past `stop`.
  Result next(std::vector<FieldRef>& fields, uint64_t stop, int64_t& row_line, ScanError& error);

  // The same without the fields: how many the row has. Faster where a row
  // holds no quotes.
  Result skip(size_t& field_count, uint64_t stop, int64_t& row_line, ScanError& error);

  // The offset in the text of the next byte to scan.
  uint64_t position() const { return base_ + i_; }
  // Line ends passed since the start.
  int64_t lines() const { return line_; }

 private:
  enum class Step { done, more, error };
  template <class ScanRow>
  Result advance(uint64_t stop, int64_t& row_line, ScanRow scan);
  Step scan_row(std::vector<FieldRef>& fields, ScanError& error);
  Step count_row(size_t& field_count, ScanError& error);
  bool fill();

  // Room behind the window's bytes: its own line end, and a block of bytes
  // that a search may read past it.
  static constexpr size_t kPad = 16;

  const ByteSource& source_;
  std::vector<char> window_;  // the bytes [0, end_), then a line end that stops every search
  size_t i_ = 0, end_ = 0;
  uint64_t base_ = 0;  // offset of window_[0] in the text
  bool eof_ = false;
  int64_t line_ = 0;
  std::vector<FieldRef> row_fields_;  // a quoted row's fields, when only their count is asked for
};

}  // namespace platform::data::detail
