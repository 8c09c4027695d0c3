// Reading a data set from CSV text: the variable names of the first line,
// the type and length of each variable from its values, the values
// themselves and the line each observation starts on.
//
// The rows after the first line are split into byte ranges that threads
// scan at once. A range after the first starts just after the first line
// end at or past its nominal start: a guess, since a quoted field may hold
// line ends. The first scan of each range counts its rows and checks their
// shape (quotes, field counts); then the guesses are checked in order: the
// range before must have ended exactly there, and where it did not, the
// range is counted again from where the one before really ended. So the
// rows and the first fault in the text are those a single scan from the
// start finds. With the rows counted, every column is made once at its
// size, and the second scan of each range puts each field straight into
// its rows of the column, a number parsed once: the values are never held
// twice, nor the file's text.
//
// A column is numeric until a field that holds no number turns it to text;
// only then are its earlier fields read again, from another scan of the
// rows before that one, as their text. A column whose first value holds no
// number is text from the start and gets no numbers at all. Text values go
// into blocks of bytes (data/text_column.h), each range's part of a column
// made apart and joined after.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/shown_text.h"
#include "data/csv_scanner.h"
#include "data/dataset.h"
#include "data/large_pages.h"
#include "data/loader_internal.h"
#include "data/values.h"
#include "zav/verify.h"

namespace platform::data {
namespace {

using detail::CsvScanner;
using detail::FieldRef;
using detail::NumberField;

// Rows after the first line are scanned by a thread for each this many
// bytes of them: a thread with less to scan costs more than it saves.
constexpr uint64_t kBytesPerThread = uint64_t{1} << 22;
constexpr unsigned kMostThreads = 8;
// A scanner's first window: small enough that the memory of a window
// given back serves the next one (a larger block is mapped afresh for each
// scanner, and every page of it faulted in again).
constexpr size_t kWindowBytes = size_t{1} << 16;
// Columns of fewer rows are made on one thread.
constexpr size_t kManyRows = size_t{1} << 16;

// A field of a column that would be numeric but holds a number no double
// can hold: the first one of the column, reported when the column is
// otherwise numeric (in a character column it is text like any other).
struct BadNumber {
  int64_t line = 0;
  size_t field = 0;
  std::string text;
  NumberField::Kind kind = NumberField::kNotNumber;
};

std::string bad_number_message(const BadNumber& b, const std::string& variable) {
  const std::string where = "field " + std::to_string(b.field + 1) + " (variable " + variable + "): ";
  const std::string shown = platform::shown_text(b.text);
  if (b.kind == NumberField::kOutOfRange)
    return where + "the number " + shown + " is out of range: its magnitude must not exceed 1.7976931348623157E308";
  return where + shown + " is not a finite number; numeric variables hold no infinities or NaNs "
         "(leave the field empty or write . for a missing value)";
}

// The first character value longer than a character variable may be, by
// line and then column: reported after every fault of the text's shape.
struct TooLong {
  int64_t line = 0;
  size_t field = 0;
};

// The first character value that holds a NUL byte, by line and then column:
// a value shown or compared would be cut there, so the load fails with it.
struct NulByte {
  int64_t line = 0;
  size_t field = 0;
  std::string text;
};

// The field that made a column text: the first one that holds no number
// (in a column that is text from its first value, that value).
struct TextCause {
  int64_t line = 0;
  std::string text;
};

template <class Place>
bool comes_first(const std::optional<Place>& t, int64_t line, size_t field) {
  return !t || line < t->line || (line == t->line && field < t->field);
}

// A character value as the column keeps it: doubled quotes undone (in
// `scratch`), no trailing blanks, an unquoted "." being the blank value.
std::string_view character_value(const FieldRef& f, std::string& scratch) {
  std::string_view t = f.raw;
  if (f.doubled_quotes) t = scratch = detail::field_text(f);
  t = trim_right(t);
  if (!f.quoted && t == ".") return {};  // "." is the missing (blank) value here too
  return t;
}

// A field read as a number (a field with doubled quotes is text).
NumberField number_of(const FieldRef& f) {
  if (f.doubled_quotes) return {};
  if (const std::optional<double> v = detail::short_decimal(f.raw)) return {NumberField::kNumber, *v};
  return detail::read_number_field(f.raw);
}

// What the second scan of a byte range found in one column. Lines are
// counted from the range's first line (0).
struct RangeColumn {
  bool numeric = true;
  size_t numeric_rows = 0;    // once it turned to text: the rows before the one that did
  TextColumn::Builder head;   // those rows as text, once the whole column is known to be text
  TextColumn::Builder texts;  // the rows from the one that turned it on
  std::optional<BadNumber> bad;
  std::optional<TextCause> cause;  // the field that turned it to text in this range
};

// A byte range of the rows. Its rows start at or after `start` and before
// `stop`; the last one may run on past it to `end`. The first scan counts
// them and checks their shape; the second reads their values into the
// data set's columns from row `first_row` on.
struct Range {
  uint64_t start = 0, stop = CsvScanner::kNoStop;
  uint64_t end = 0;
  int64_t lines = 0;  // line ends passed from start to end
  size_t rows = 0;
  bool unreadable = false;
  std::optional<detail::ScanError> error;

  size_t first_row = 0;
  int64_t first_line = 0;
  std::vector<RangeColumn> columns;
  ObservationLines observation_lines;
  std::optional<TooLong> too_long;
  std::optional<NulByte> nul;

  // The leading rows of column j held as numbers.
  size_t held_as_numbers(size_t j) const { return columns[j].numeric ? rows : columns[j].numeric_rows; }
};

// The numeric columns of the data set, sized once the rows are counted:
// every column that may hold numbers until its type is known (one whose
// first value is no number is text from the start and has none).
struct Columns {
  std::vector<bool> may_be_numeric;
  std::vector<NumberColumn> numbers;
};

// Runs task(0) ... task(n - 1) on up to `threads` threads (the caller's
// among them), each with the floating-point traps masked; the first
// exception a task throws is thrown here once all have stopped.
template <class Task>
void run_tasks(size_t n, unsigned threads, Task task) {
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&] {
    detail::QuietFloatingPoint quiet;
    for (size_t i; (i = next.fetch_add(1)) < n;) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
        next.store(n);
      }
    }
  };
  std::vector<std::thread> pool;
  const size_t helpers = std::min<size_t>(threads, n) - (n > 0 ? 1 : 0);
  for (size_t t = 0; t < helpers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {  // no more threads: the ones there share the work
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

class Loader {
 public:
  Loader(const detail::ByteSource& source, size_t width, size_t window_bytes)
      : source_(source), width_(width), window_bytes_(window_bytes) {}

  // The first row after `from` starts just after the first line end at or
  // past `from` (where `from` is not inside a quoted field): the end of the
  // text when there is none.
  uint64_t guess_row_start(uint64_t from) const {
    char buffer[1 << 12];
    for (uint64_t at = from - 1;;) {
      size_t got = 0;
      if (!source_.read_at(at, buffer, sizeof buffer, got) || got == 0) return source_.size();
      if (const void* lf = std::memchr(buffer, '\n', got))
        return at + static_cast<uint64_t>(static_cast<const char*>(lf) - buffer) + 1;
      at += got;
    }
  }

  // The first scan: the rows, where the range ends, and the first fault of
  // the text's shape.
  void count(Range& r) const {
    CsvScanner scanner(source_, r.start, window_bytes_);
    size_t fields = 0;
    detail::ScanError error;
    int64_t line = 0;
    for (;;) {
      const CsvScanner::Result got = scanner.skip(fields, r.stop, line, error);
      if (got == CsvScanner::Result::end) break;
      if (got == CsvScanner::Result::unreadable) {
        r.unreadable = true;
        break;
      }
      if (got == CsvScanner::Result::error) {
        r.error = std::move(error);
        break;
      }
      if (fields != width_) {
        r.error = detail::ScanError{line, "the row has " + std::to_string(fields) +
                                              " fields where the first line names " + std::to_string(width_) +
                                              " variables"};
        break;
      }
      ++r.rows;
    }
    r.end = scanner.position();
    r.lines = scanner.lines();
  }

  // The second scan: each field into its column, numbers while the column
  // holds numbers in this range, text from the field that holds none on.
  void read(Range& r, Columns& out) const {
    CsvScanner scanner(source_, r.start, window_bytes_);
    r.columns.resize(width_);
    for (size_t j = 0; j < width_; ++j)
      if (!out.may_be_numeric[j]) {
        r.columns[j].numeric = false;
        r.columns[j].texts = TextColumn::Builder(r.first_row);
      }
    r.observation_lines = ObservationLines::starting_at(static_cast<int64_t>(r.first_row));
    std::string scratch;
    std::vector<FieldRef> fields;
    fields.reserve(width_);
    // where each column's numbers go while it holds numbers in this range
    std::vector<double*> numbers(width_, nullptr);
    for (size_t j = 0; j < width_; ++j)
      if (r.columns[j].numeric) numbers[j] = out.numbers[j].data();
    int64_t line = 0;
    for (size_t i = 0; i < r.rows; ++i) {
      if (!next_row(scanner, r, fields, line)) return;
      const size_t row = r.first_row + i;
      for (size_t j = 0; j < width_; ++j) {
        const FieldRef& f = fields[j];
        if (numbers[j]) {
          const NumberField n = number_of(f);
          if (n.kind == NumberField::kNumber) {
            // A number read is finite or one of the host's missing values:
            // the reader turns infinities and NaNs away (kNotFinite).
            ZAV_ASSERT(std::isfinite(n.value) || missing_code(n.value).has_value());
            numbers[j][row] = n.value;
            continue;
          }
          RangeColumn& c = r.columns[j];
          if (n.kind != NumberField::kNotNumber) {
            if (!c.bad) c.bad = BadNumber{line, j, std::string(f.raw), n.kind};
            continue;
          }
          // the column holds text: its earlier fields are read again if it stays so
          numbers[j] = nullptr;
          c.numeric = false;
          c.numeric_rows = i;
          c.texts = TextColumn::Builder(row);
          c.cause = TextCause{line, std::string(f.raw)};
        } else if (row == 0 && !out.may_be_numeric[j]) {
          r.columns[j].cause = TextCause{line, std::string(f.raw)};
        }
        keep_text(r, j, f, line, r.columns[j].texts, scratch);
      }
      r.observation_lines.add(r.first_line + line);
    }
  }

  // Reads the rows of columns that are text in the whole file but were
  // held as numbers in this range again, as their text.
  void read_text_again(Range& r, const std::vector<bool>& numeric) const {
    size_t rows = 0;
    for (size_t j = 0; j < width_; ++j)
      if (!numeric[j]) {
        rows = std::max(rows, r.held_as_numbers(j));
        r.columns[j].head = TextColumn::Builder(r.first_row);
      }
    if (rows == 0) return;
    CsvScanner scanner(source_, r.start, window_bytes_);
    std::string scratch;
    std::vector<FieldRef> fields;
    int64_t line = 0;
    for (size_t i = 0; i < rows; ++i) {
      if (!next_row(scanner, r, fields, line)) return;
      for (size_t j = 0; j < width_; ++j)
        if (!numeric[j] && i < r.held_as_numbers(j)) keep_text(r, j, fields[j], line, r.columns[j].head, scratch);
    }
  }

 private:
  // A row the first scan counted; when the text no longer holds it (it
  // changed since), the range is unreadable.
  bool next_row(CsvScanner& scanner, Range& r, std::vector<FieldRef>& fields, int64_t& line) const {
    detail::ScanError error;
    if (scanner.next(fields, r.stop, line, error) == CsvScanner::Result::row && fields.size() == width_) return true;
    r.unreadable = true;
    return false;
  }

  // A value longer than a character variable may be is kept as a blank
  // one: the load fails with it.
  static void keep_text(Range& r, size_t j, const FieldRef& f, int64_t line, TextColumn::Builder& into,
                        std::string& scratch) {
    std::string_view t = character_value(f, scratch);
    if (t.find('\0') != std::string_view::npos && comes_first(r.nul, line, j)) r.nul = NulByte{line, j, std::string(t)};
    if (t.size() > static_cast<size_t>(kMaxCharacterLength)) {
      if (comes_first(r.too_long, line, j)) r.too_long = TooLong{line, j};
      t = {};
    }
    into.push_back(t);
  }

  const detail::ByteSource& source_;
  size_t width_;
  size_t window_bytes_;
};

// Whether the first line is a header separated by semicolons, as R's
// write.csv2 writes it: outside quotes it holds a semicolon and no comma.
// Only the first 64 KiB are looked at; a header longer is no such file.
bool separated_by_semicolons(const detail::ByteSource& source) {
  std::string head(size_t{1} << 16, '\0');
  size_t got = 0;
  if (!source.read_at(0, head.data(), head.size(), got)) return false;
  head.resize(got);
  bool quoted = false;
  size_t semicolons = 0;
  for (const char c : head) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ',') return false;
    if (c == ';') ++semicolons;
  }
  return semicolons > 0;
}

constexpr const char* kSemicolons =
    "the fields of the first line are separated by semicolons, as R's write.csv2 writes them; this host reads "
    "fields separated by commas: write the file with write.csv (row.names = FALSE)";

// One load of a CSV text, phase by phase in the order parse runs them;
// each phase that can fail returns the error that ends the load. Every
// problem of the names, and the first NA of each column when there are
// any, go into one error at the end: a file is mended in one pass.
class CsvLoad {
 public:
  CsvLoad(const detail::ByteSource& source, std::string csv_source, const detail::LoadOptions& options)
      : source_(source),
        csv_source_(std::move(csv_source)),
        options_(options),
        window_bytes_(options.window_bytes ? options.window_bytes : kWindowBytes),
        unreadable_{csv_source_, 0, "the file cannot be read"} {}

  DataStatus read_names();
  DataStatus count_rows();
  DataStatus read_values();
  DataStatus check_numbers();
  DataStatus read_texts_again();
  DataStatus check_texts();
  DataStatus type_columns();
  LoadResult dataset(std::string name, std::string_view meta_text, std::string meta_source);

 private:
  // e, joined to the problems of the names when there are any.
  DataError with_name_problems(DataError e) {
    if (problems_.empty()) return e;
    problems_.emplace_back(e.line, std::move(e.what));
    return detail::file_problems(csv_source_, problems_);
  }
  void mark_text_columns(CsvScanner& header, std::vector<FieldRef>& fields);
  unsigned thread_count(uint64_t rows_bytes) const;
  void split_into_ranges(uint64_t rows_bytes, unsigned threads);
  DataStatus first_unreadable();
  std::string character_cause(size_t j);
  void make_text_column(size_t j);

  const detail::ByteSource& source_;
  std::string csv_source_;
  const detail::LoadOptions& options_;
  const size_t window_bytes_;
  const DataError unreadable_;

  std::vector<Variable> vars_;
  std::vector<std::pair<int64_t, std::string>> problems_;
  size_t width_ = 0;
  uint64_t rows_begin_ = 0;
  int64_t rows_line_ = 0;
  std::optional<Loader> loader_;
  Columns columns_;
  unsigned threads_ = 1;
  std::vector<Range> ranges_;
  size_t rows_ = 0;
  std::vector<bool> numeric_;
  std::vector<TextColumn> texts_;
  std::vector<std::string> causes_;
};

// The variable names, from the first line, with their problems kept for
// the end; and which columns are text from their first value.
DataStatus CsvLoad::read_names() {
  CsvScanner header(source_, 0, window_bytes_);
  if (!header.skip_byte_order_mark()) return unreadable_;
  std::vector<FieldRef> fields;
  int64_t line = 0;
  detail::ScanError scan_error;
  const CsvScanner::Result got = header.next(fields, CsvScanner::kNoStop, line, scan_error);
  if (got == CsvScanner::Result::unreadable) return unreadable_;
  if (got == CsvScanner::Result::error) {
    if (separated_by_semicolons(source_)) return DataError{csv_source_, 1, kSemicolons};
    return DataError{csv_source_, 1 + scan_error.line, scan_error.what};
  }
  if (got != CsvScanner::Result::row)
    return DataError{csv_source_, 0, "the file is empty: its first line must hold the variable names"};
  vars_.resize(fields.size());
  for (size_t j = 0; j < vars_.size(); ++j) vars_[j].name = detail::field_text(fields[j]);
  for (std::string& p : detail::name_problems(vars_, options_.names)) problems_.emplace_back(1 + line, std::move(p));
  if (!problems_.empty() && separated_by_semicolons(source_)) return DataError{csv_source_, 1, kSemicolons};
  width_ = vars_.size();
  rows_begin_ = header.position();
  rows_line_ = 1 + header.lines();
  loader_.emplace(source_, width_, window_bytes_);
  mark_text_columns(header, fields);
  return {};
}

// A column whose first value holds no number is text whatever follows:
// it gets no numbers. (A fault in that row is left to the scans below.)
void CsvLoad::mark_text_columns(CsvScanner& header, std::vector<FieldRef>& fields) {
  columns_.may_be_numeric.assign(width_, true);
  int64_t line = 0;
  detail::ScanError scan_error;
  if (header.next(fields, CsvScanner::kNoStop, line, scan_error) == CsvScanner::Result::row && fields.size() == width_)
    for (size_t j = 0; j < width_; ++j) columns_.may_be_numeric[j] = number_of(fields[j]).kind != NumberField::kNotNumber;
}

// The threads the options ask for, or a thread for each share of the rows
// that pays for its start.
unsigned CsvLoad::thread_count(uint64_t rows_bytes) const {
  if (options_.threads != 0) return options_.threads;
  const uint64_t shares = std::max<uint64_t>(1, rows_bytes / kBytesPerThread);
  return static_cast<unsigned>(std::min<uint64_t>(shares, std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads)));
}

// The ranges of the rows, each after the first starting at a guess.
void CsvLoad::split_into_ranges(uint64_t rows_bytes, unsigned threads) {
  uint64_t range_bytes = options_.range_bytes;
  if (range_bytes == 0)
    range_bytes = threads == 1 || rows_bytes < kBytesPerThread ? rows_bytes : (rows_bytes + threads - 1) / threads;
  const uint64_t count = range_bytes == 0 ? 1 : std::max<uint64_t>(1, (rows_bytes + range_bytes - 1) / range_bytes);
  ranges_.resize(count);
  ranges_[0].start = rows_begin_;
  for (size_t k = 1; k < ranges_.size(); ++k) {
    ranges_[k].start = loader_->guess_row_start(rows_begin_ + k * range_bytes);
    ranges_[k - 1].stop = ranges_[k].start;
  }
}

// The ranges, their rows counted at once; then each range from where the
// one before really ended, counted again where its guess was wrong.
DataStatus CsvLoad::count_rows() {
  const uint64_t rows_bytes = source_.size() > rows_begin_ ? source_.size() - rows_begin_ : 0;
  threads_ = thread_count(rows_bytes);
  split_into_ranges(rows_bytes, threads_);
  run_tasks(ranges_.size(), threads_, [&](size_t k) { loader_->count(ranges_[k]); });
  uint64_t at = rows_begin_;
  int64_t at_line = rows_line_;
  for (Range& r : ranges_) {
    if (r.start != at) {
      const uint64_t stop = r.stop;
      r = Range{};
      r.start = at;
      r.stop = stop;
      loader_->count(r);
    }
    if (r.unreadable) return with_name_problems(unreadable_);
    if (r.error) return with_name_problems({csv_source_, at_line + r.error->line, r.error->what});
    r.first_row = rows_;
    r.first_line = at_line;
    at = r.end;
    at_line += r.lines;
    rows_ += r.rows;
  }
  return {};
}

// The load fails as unreadable when a range could not be read again.
DataStatus CsvLoad::first_unreadable() {
  for (const Range& r : ranges_)
    if (r.unreadable) return with_name_problems(unreadable_);
  return {};
}

// The values, each range into its rows of the columns.
DataStatus CsvLoad::read_values() {
  columns_.numbers.resize(width_);
  run_tasks(width_, rows_ < kManyRows ? 1 : threads_, [&](size_t j) {  // large columns made present by a thread each
    if (!columns_.may_be_numeric[j]) return;
    detail::make_present(detail::reserve_in_large_pages(columns_.numbers[j], rows_));
    columns_.numbers[j].resize(rows_);
  });
  run_tasks(ranges_.size(), threads_, [&](size_t k) { loader_->read(ranges_[k], columns_); });
  return first_unreadable();
}

// A column is numeric when no range turned it to text; a numeric column
// fails with its first number no double holds.
DataStatus CsvLoad::check_numbers() {
  numeric_.assign(width_, true);
  for (const Range& r : ranges_)
    for (size_t j = 0; j < width_; ++j)
      if (!r.columns[j].numeric) numeric_[j] = false;
  for (size_t j = 0; j < width_; ++j) {
    if (!numeric_[j]) continue;
    for (const Range& r : ranges_)
      if (r.columns[j].bad) {
        BadNumber b = *r.columns[j].bad;
        b.line += r.first_line;
        return with_name_problems({csv_source_, b.line, bad_number_message(b, vars_[j].name)});
      }
  }
  return {};
}

// The earlier fields of columns that turned to text, from a third scan of
// those rows.
DataStatus CsvLoad::read_texts_again() {
  texts_.resize(width_);
  if (std::find(numeric_.begin(), numeric_.end(), false) == numeric_.end()) return {};
  for (size_t j = 0; j < width_; ++j)
    if (!numeric_[j]) NumberColumn().swap(columns_.numbers[j]);
  run_tasks(ranges_.size(), threads_, [&](size_t k) { loader_->read_text_again(ranges_[k], numeric_); });
  return first_unreadable();
}

// The first character value too long, then the first holding a NUL byte.
DataStatus CsvLoad::check_texts() {
  std::optional<TooLong> too_long;
  for (const Range& r : ranges_)
    if (r.too_long && comes_first(too_long, r.first_line + r.too_long->line, r.too_long->field))
      too_long = TooLong{r.first_line + r.too_long->line, r.too_long->field};
  if (too_long)
    return with_name_problems(
        {csv_source_, too_long->line, "the value of " + vars_[too_long->field].name + " is longer than 32767 bytes"});
  std::optional<NulByte> nul;
  for (const Range& r : ranges_)
    if (r.nul && comes_first(nul, r.first_line + r.nul->line, r.nul->field))
      nul = NulByte{r.first_line + r.nul->line, r.nul->field, r.nul->text};
  if (nul)
    return with_name_problems({csv_source_, nul->line, "field " + std::to_string(nul->field + 1) + " (variable " +
                                                           vars_[nul->field].name + "): the value " +
                                                           platform::shown_text(nul->text) +
                                                           " holds a NUL byte, which a character value cannot hold"});
  return {};
}

// Why text column j is text: the field that made it so. An NA there is
// also a problem of the file, since NA is how R and others write a missing
// value and here it is text.
std::string CsvLoad::character_cause(size_t j) {
  for (const Range& r : ranges_) {
    const std::optional<TextCause>& c = r.columns[j].cause;
    if (!c) continue;
    std::string cause = csv_source_ + ", line " + std::to_string(r.first_line + c->line) + ", field " +
                        std::to_string(j + 1) + " holds " + platform::shown_text(c->text) + ", which is not a number";
    if (c->text.size() == 2 && std::toupper(static_cast<unsigned char>(c->text[0])) == 'N' &&
        std::toupper(static_cast<unsigned char>(c->text[1])) == 'A') {
      const std::string not_missing = "a missing value is an empty field or ., not " + c->text;
      cause += "; " + not_missing;
      problems_.emplace_back(r.first_line + c->line, "field " + std::to_string(j + 1) + " (variable " +
                                                         platform::shown_text(vars_[j].name) + ") holds " + c->text +
                                                         ", which is not a number; " + not_missing);
    }
    return cause;
  }
  return {};
}

// Text column j joined from its ranges' parts, in row order, and its
// variable's length the longest value's (1 at least).
void CsvLoad::make_text_column(size_t j) {
  std::vector<TextColumn::Builder> parts;
  size_t length = 1;
  for (Range& r : ranges_) {
    RangeColumn& c = r.columns[j];
    length = std::max({length, c.head.longest(), c.texts.longest()});
    parts.push_back(std::move(c.head));
    parts.push_back(std::move(c.texts));
  }
  texts_[j] = TextColumn::Builder::join(parts);
  Variable& v = vars_[j];
  v.type = VarType::Character;
  v.length = static_cast<int32_t>(length);
  v.format.kind = Format::Kind::Character;
  v.format.width = v.length;
}

// Each variable's type and length. A file whose names failed fails here
// with them, and with the NAs found (NAs alone leave the file readable,
// their columns text).
DataStatus CsvLoad::type_columns() {
  causes_.resize(width_);
  const size_t na_problems_from = problems_.size();
  for (size_t j = 0; j < width_; ++j) {
    if (numeric_[j]) {
      vars_[j].type = VarType::Numeric;
      vars_[j].length = 8;
      continue;
    }
    causes_[j] = character_cause(j);
    make_text_column(j);
  }
  if (na_problems_from > 0) return detail::file_problems(csv_source_, problems_);
  return {};
}

// The data set, with its companion text applied.
LoadResult CsvLoad::dataset(std::string name, std::string_view meta_text, std::string meta_source) {
  if (!meta_text.empty())
    if (DataStatus meta = detail::apply_meta(vars_, meta_text, meta_source); !meta) return meta.error();
  ObservationLines lines;
  for (const Range& r : ranges_) lines.append(r.observation_lines);
  auto dataset = std::make_shared<Dataset>(std::move(name), std::move(csv_source_), std::move(vars_),
                                           std::move(columns_.numbers), std::move(texts_), std::move(lines));
  dataset->set_character_causes(std::move(causes_));
  return dataset;
}

LoadResult parse(std::string name, const detail::ByteSource& source, std::string csv_source,
                 std::string_view meta_text, std::string meta_source, const detail::LoadOptions& options) {
  detail::QuietFloatingPoint quiet;  // a field such as 1e999 must not trap while it is read
  CsvLoad load(source, std::move(csv_source), options);
  DataStatus status = load.read_names();
  for (auto phase : {&CsvLoad::count_rows, &CsvLoad::read_values, &CsvLoad::check_numbers, &CsvLoad::read_texts_again,
                     &CsvLoad::check_texts, &CsvLoad::type_columns})
    if (status) status = (load.*phase)();
  if (!status) return status.error();
  return load.dataset(std::move(name), meta_text, std::move(meta_source));
}

}  // namespace

LoadResult parse_dataset(std::string name, std::string_view csv_text, std::string csv_source,
                         std::string_view meta_text, std::string meta_source) {
  return detail::parse_dataset_text(std::move(name), csv_text, std::move(csv_source), meta_text,
                                    std::move(meta_source), {});
}

namespace detail {

LoadResult parse_dataset_text(std::string name, std::string_view csv_text, std::string csv_source,
                              std::string_view meta_text, std::string meta_source, const LoadOptions& options) {
  const TextSource source(csv_text);
  return parse(std::move(name), source, std::move(csv_source), meta_text, std::move(meta_source), options);
}

LoadResult parse_dataset_file(std::string name, const std::filesystem::path& csv, std::string_view meta_text,
                              std::string meta_source, const LoadOptions& options) {
  const FileSource source(csv);
  if (!source.open()) return DataError{csv.string(), 0, "the file cannot be read"};
  return parse(std::move(name), source, csv.string(), meta_text, std::move(meta_source), options);
}

}  // namespace detail

}  // namespace platform::data
