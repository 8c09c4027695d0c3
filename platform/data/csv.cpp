// Reading a data set from CSV text: fields (quoted or not) with the line
// each row starts on, the variable names of the first line, the type and
// length of each variable from its values, and the values themselves.
// The text is read in pieces (a file is never held whole) and scanned once:
// each field goes straight into its column, a number parsed once. A column
// is numeric until a field that holds no number turns it to text; only then
// are its earlier fields read again, from a second scan of the rows before
// that one, as their text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/shown_text.h"
#include "data/dataset.h"
#include "data/loader_internal.h"
#include "data/values.h"

namespace zav::data {
namespace {

// One field as it stands in the text: its characters (inside the quotes
// for a quoted field, doubled quotes not yet undone) and how it was written.
struct FieldRef {
  std::string_view raw;
  bool quoted = false;
  bool doubled_quotes = false;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of a field: doubled quotes undone; an unquoted field without
// its surrounding blanks (they were dropped when it was scanned).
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

// Where the bytes come from: a file read in pieces, or text in memory.
class Source {
 public:
  virtual ~Source() = default;
  // Up to n bytes into dst; 0 at the end. False when the read failed.
  virtual bool read(char* dst, size_t n, size_t& got) = 0;
  // Back to the first byte.
  virtual bool rewind() = 0;
  virtual uint64_t size() const = 0;
};

class TextSource : public Source {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  bool read(char* dst, size_t n, size_t& got) override {
    got = std::min(n, text_.size() - at_);
    std::memcpy(dst, text_.data() + at_, got);
    at_ += got;
    return true;
  }
  bool rewind() override { at_ = 0; return true; }
  uint64_t size() const override { return text_.size(); }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

class FileSource : public Source {
 public:
  explicit FileSource(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
      std::fseek(file_, 0, SEEK_SET);
    }
  }
  ~FileSource() override {
    if (file_) std::fclose(file_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  bool open() const { return file_ != nullptr; }
  bool read(char* dst, size_t n, size_t& got) override {
    got = std::fread(dst, 1, n, file_);
    return !std::ferror(file_);
  }
  bool rewind() override { return std::fseek(file_, 0, SEEK_SET) == 0; }
  uint64_t size() const override { return size_; }

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
};

// Splits CSV text into rows of fields. Fields are separated by commas and
// rows by line ends (LF or CRLF); a field in double quotes may hold commas,
// line ends and doubled quotes. Unquoted fields lose surrounding blanks;
// quoted ones keep their text exactly. Empty lines are skipped. A leading
// UTF-8 byte order mark is skipped.
//
// The text is held one window at a time: a row that runs past the end of
// the window is scanned again once the window holds the rest of it, so the
// fields of a row are views into the window until the next row is asked for.
class Scanner {
 public:
  Scanner(Source& source, const std::string& name) : source_(source), name_(name) {}

  enum class Result { row, end, error, unreadable };

  // The next row into `fields` and the line it starts on; on an error
  // `error` is set.
  Result next(std::vector<FieldRef>& fields, int64_t& row_line, std::optional<DataError>& error) {
    if (!started_) {
      started_ = true;
      if (!fill()) return Result::unreadable;
      if (std::string_view(window_.data(), end_).substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    }
    for (;;) {
      const size_t start = i_;
      const int64_t start_line = line_;
      try {
        return scan(fields, row_line, error);
      } catch (const NeedMore&) {
        i_ = start;
        line_ = start_line;
        if (!fill()) return Result::unreadable;
      }
    }
  }

  // Bytes of the text consumed so far.
  uint64_t consumed() const { return before_ + i_; }

 private:
  struct NeedMore {};
  static constexpr size_t kWindow = size_t{1} << 22;

  // Keeps the bytes from i_ on, then reads more behind them (the window
  // grows when one row fills it).
  bool fill() {
    if (eof_) return true;
    if (window_.size() < kWindow) window_.resize(kWindow);
    before_ += i_;
    std::memmove(window_.data(), window_.data() + i_, end_ - i_);
    end_ -= i_;
    i_ = 0;
    if (end_ * 2 > window_.size()) window_.resize(window_.size() * 2);
    size_t got = 0;
    if (!source_.read(window_.data() + end_, window_.size() - end_, got)) return false;
    end_ += got;
    if (got == 0) eof_ = true;
    return true;
  }

  // True when position k holds a byte; throws for more when the window ends
  // before the text does.
  bool has(size_t k) const {
    if (k < end_) return true;
    if (!eof_) throw NeedMore{};
    return false;
  }

  bool at_separator() const {
    const char c = window_[i_];
    return c == ',' || c == '\n' || (c == '\r' && has(i_ + 1) && window_[i_ + 1] == '\n');
  }

  Result scan(std::vector<FieldRef>& fields, int64_t& row_line, std::optional<DataError>& error) {
    const char* s = window_.data();
    fields.clear();
    while (has(i_)) {  // an empty line (LF or CRLF alone) holds no row
      if (s[i_] == '\n') { ++line_; ++i_; continue; }
      if (s[i_] == '\r' && has(i_ + 1) && s[i_ + 1] == '\n') { ++line_; i_ += 2; continue; }
      break;
    }
    if (!has(i_)) return Result::end;
    row_line = line_;
    for (;;) {
      FieldRef f;
      while (has(i_) && is_blank(s[i_])) ++i_;
      if (has(i_) && s[i_] == '"') {
        const int64_t open_line = line_;
        f.quoted = true;
        const size_t b = ++i_;
        for (;;) {
          if (!has(i_)) {
            error = DataError{name_, open_line, "unterminated quoted field (the quote opened here is never closed)"};
            return Result::error;
          }
          const char c = s[i_];
          if (c == '"') {
            if (has(i_ + 1) && s[i_ + 1] == '"') { f.doubled_quotes = true; i_ += 2; continue; }
            break;
          }
          if (c == '\n') ++line_;
          ++i_;
        }
        f.raw = std::string_view(s + b, i_ - b);
        ++i_;  // the closing quote
        while (has(i_) && is_blank(s[i_])) ++i_;
        if (has(i_) && !at_separator()) {
          error = DataError{name_, line_, "unexpected text after a closing quote"};
          return Result::error;
        }
      } else {
        const size_t b = i_;
        while (has(i_) && !at_separator()) ++i_;
        size_t e = i_;
        while (e > b && is_blank(s[e - 1])) --e;
        f.raw = std::string_view(s + b, e - b);
      }
      fields.push_back(f);
      if (has(i_) && s[i_] == ',') { ++i_; continue; }
      if (has(i_) && s[i_] == '\r') ++i_;  // at_separator saw the LF behind it
      if (has(i_) && s[i_] == '\n') { ++i_; ++line_; }
      return Result::row;
    }
  }

  Source& source_;
  const std::string& name_;
  std::vector<char> window_;
  size_t i_ = 0, end_ = 0;
  uint64_t before_ = 0;  // bytes dropped from the front of the window
  bool eof_ = false, started_ = false;
  int64_t line_ = 1;
};

// A field of a column that would be numeric but holds a number no double
// can hold: the first one of the column, reported when the column is
// otherwise numeric (in a character column it is text like any other).
struct BadNumber {
  int64_t line = 0;
  size_t field = 0;
  std::string text;
  detail::NumberField::Kind kind = detail::NumberField::kNotNumber;
};

std::string bad_number_message(const BadNumber& b, const std::string& variable) {
  const std::string where = "field " + std::to_string(b.field + 1) + " (variable " + variable + "): ";
  const std::string shown = platform::shown_text(b.text);
  if (b.kind == detail::NumberField::kOutOfRange)
    return where + "the number " + shown + " is out of range: its magnitude must not exceed 1.7976931348623157E308";
  return where + shown + " is not a finite number; numeric variables hold no infinities or NaNs "
         "(leave the field empty or write . for a missing value)";
}

// The first character value longer than a character variable may be, by
// line and then column: reported after every fault of the text's shape.
struct TooLong {
  int64_t line = 0;
  size_t field = 0;
  bool before(int64_t l, size_t f) const { return line == 0 || l < line || (l == line && f < field); }
};

// A character value as the column keeps it: doubled quotes undone, no
// trailing blanks, an unquoted "." being the blank value.
std::string character_value(const FieldRef& f) {
  std::string t = field_text(f);
  t.resize(trim_right(t).size());
  if (!f.quoted && t == ".") t.clear();  // "." is the missing (blank) value here too
  return t;
}

LoadResult parse(std::string name, Source& source, std::string csv_source, std::string_view meta_text,
                 std::string meta_source) {
  auto fail = [](DataError e) { return LoadResult{nullptr, std::move(e)}; };
  detail::QuietFloatingPoint quiet;  // a field such as 1e999 must not trap while it is read
  const DataError unreadable{csv_source, 0, "the file cannot be read"};

  Scanner scan(source, csv_source);
  std::vector<FieldRef> fields;
  int64_t line = 0;
  std::optional<DataError> error;
  Scanner::Result got = scan.next(fields, line, error);
  if (got == Scanner::Result::unreadable) return fail(unreadable);
  if (got != Scanner::Result::row)
    return fail(error ? *error : DataError{csv_source, 0, "the file is empty: its first line must hold the variable names"});
  std::vector<Variable> vars(fields.size());
  for (size_t j = 0; j < vars.size(); ++j) vars[j].name = field_text(fields[j]);
  if (auto e = detail::check_names(vars, csv_source, line)) return fail(*e);
  const uint64_t header_bytes = scan.consumed();
  const size_t width = vars.size();

  std::vector<bool> numeric(width, true);
  std::vector<size_t> text_from(width, 0);  // character columns: the first row held in texts
  std::vector<BadNumber> bad(width);
  std::vector<std::vector<double>> numbers(width);
  std::vector<std::vector<std::string>> texts(width);
  std::vector<size_t> value_length(width, 1);
  std::vector<ObservationRecord> records;
  TooLong too_long;
  auto keep_text = [&](size_t j, const FieldRef& f, int64_t at) {
    std::string t = character_value(f);
    if (t.size() > static_cast<size_t>(kMaxCharacterLength) && too_long.before(at, j)) too_long = {at, j};
    value_length[j] = std::max(value_length[j], t.size());
    texts[j].push_back(std::move(t));
  };
  constexpr size_t kSampleRows = 256;  // rows read before the columns are sized to the text
  size_t obs = 0;
  while ((got = scan.next(fields, line, error)) == Scanner::Result::row) {
    if (fields.size() != width)
      return fail({csv_source, line,
                   "the row has " + std::to_string(fields.size()) + " fields where the first line names " +
                       std::to_string(width) + " variables"});
    if (obs == kSampleRows) {  // room for the rows the rest of the text holds at this density, and a little more
      const uint64_t seen = std::max<uint64_t>(scan.consumed() - header_bytes, 1);
      const auto expect = static_cast<size_t>(static_cast<double>(source.size() - header_bytes) / seen * obs * 1.02) + 16;
      records.reserve(expect);
      for (size_t j = 0; j < width; ++j)
        if (numeric[j]) numbers[j].reserve(expect);
    }
    for (size_t j = 0; j < width; ++j) {
      const FieldRef& f = fields[j];
      if (numeric[j]) {
        const detail::NumberField n = f.doubled_quotes ? detail::NumberField{} : detail::read_number_field(f.raw);
        if (n.kind == detail::NumberField::kNumber) {
          numbers[j].push_back(n.value);
          continue;
        }
        if (n.kind != detail::NumberField::kNotNumber) {
          if (bad[j].line == 0) bad[j] = {line, j, std::string(f.raw), n.kind};
          numbers[j].push_back(0);
          continue;
        }
        // the column holds text: its earlier fields are read again below
        numeric[j] = false;
        text_from[j] = obs;
        std::vector<double>().swap(numbers[j]);
      }
      keep_text(j, f, line);
    }
    records.push_back({static_cast<int64_t>(obs) + 1, line});
    ++obs;
  }
  if (got == Scanner::Result::unreadable) return fail(unreadable);
  if (error) return fail(*error);
  for (size_t j = 0; j < width; ++j)
    if (numeric[j] && bad[j].line != 0) return fail({csv_source, bad[j].line, bad_number_message(bad[j], vars[j].name)});

  // the earlier fields of columns that turned to text, from a second scan of those rows
  const size_t again_rows = *std::max_element(text_from.begin(), text_from.end());
  if (again_rows > 0) {
    std::vector<std::vector<std::string>> tails(width);
    for (size_t j = 0; j < width; ++j)
      if (text_from[j] > 0) {
        tails[j] = std::move(texts[j]);
        texts[j].clear();
        texts[j].reserve(obs);
      }
    if (!source.rewind()) return fail(unreadable);
    Scanner rescan(source, csv_source);
    rescan.next(fields, line, error);  // the names
    for (size_t r = 0; r < again_rows; ++r) {
      if (rescan.next(fields, line, error) != Scanner::Result::row) return fail(unreadable);
      for (size_t j = 0; j < width; ++j)
        if (r < text_from[j]) keep_text(j, fields[j], line);
    }
    for (size_t j = 0; j < width; ++j)
      if (text_from[j] > 0) std::move(tails[j].begin(), tails[j].end(), std::back_inserter(texts[j]));
  }
  if (too_long.line != 0)
    return fail({csv_source, too_long.line, "the value of " + vars[too_long.field].name + " is longer than 32767 bytes"});

  for (size_t j = 0; j < width; ++j) {
    Variable& v = vars[j];
    if (numeric[j]) {
      v.type = VarType::Numeric;
      v.length = 8;
    } else {
      v.type = VarType::Character;
      v.length = static_cast<int32_t>(value_length[j]);
      v.format.kind = Format::Kind::Character;
      v.format.width = v.length;
    }
  }
  if (!meta_text.empty())
    if (auto e = detail::apply_meta(vars, meta_text, meta_source)) return fail(*e);
  return {std::make_shared<const Dataset>(std::move(name), std::move(csv_source), std::move(vars),
                                          std::move(numbers), std::move(texts), std::move(records)),
          std::nullopt};
}

}  // namespace

LoadResult parse_dataset(std::string name, std::string_view csv_text, std::string csv_source,
                         std::string_view meta_text, std::string meta_source) {
  TextSource source(csv_text);
  return parse(std::move(name), source, std::move(csv_source), meta_text, std::move(meta_source));
}

namespace detail {

LoadResult parse_dataset_file(std::string name, const std::filesystem::path& csv, std::string_view meta_text,
                              std::string meta_source) {
  FileSource source(csv);
  if (!source.open()) return {nullptr, DataError{csv.string(), 0, "the file cannot be read"}};
  return parse(std::move(name), source, csv.string(), meta_text, std::move(meta_source));
}

}  // namespace detail

}  // namespace zav::data
