// Reading a data set from CSV text: fields (quoted or not) with the line
// each row starts on, the variable names of the first line, the type and
// length of each variable from its values, and the values themselves.
// The text is scanned twice: once to check its shape and find each
// column's type, once to store the values in typed columns, so that no
// per-field copies are kept.
#include <algorithm>

#include "core/shown_text.h"
#include "data/dataset.h"
#include "data/loader_internal.h"
#include "data/missing.h"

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

// Splits CSV text into rows of fields. Fields are separated by commas and
// rows by line ends (LF or CRLF); a field in double quotes may hold commas,
// line ends and doubled quotes. Unquoted fields lose surrounding blanks;
// quoted ones keep their text exactly. Empty lines are skipped.
class Scanner {
 public:
  Scanner(std::string_view text, const std::string& source) : s_(text), source_(source) {}

  // The next row into `fields` and the line it starts on; false at the end
  // of the text or on an error (then `error` is set).
  bool next(std::vector<FieldRef>& fields, int64_t& row_line, std::optional<DataError>& error) {
    const size_t n = s_.size();
    fields.clear();
    while (i_ < n) {  // an empty line (LF or CRLF alone) holds no row
      if (s_[i_] == '\n') { ++line_; ++i_; continue; }
      if (s_[i_] == '\r' && i_ + 1 < n && s_[i_ + 1] == '\n') { ++line_; i_ += 2; continue; }
      break;
    }
    if (i_ >= n) return false;
    row_line = line_;
    for (;;) {
      FieldRef f;
      while (i_ < n && is_blank(s_[i_])) ++i_;
      if (i_ < n && s_[i_] == '"') {
        int64_t open_line = line_;
        f.quoted = true;
        size_t b = ++i_;
        for (;;) {
          if (i_ >= n) {
            error = DataError{source_, open_line, "unterminated quoted field (the quote opened here is never closed)"};
            return false;
          }
          char c = s_[i_];
          if (c == '"') {
            if (i_ + 1 < n && s_[i_ + 1] == '"') { f.doubled_quotes = true; i_ += 2; continue; }
            break;
          }
          if (c == '\n') ++line_;
          ++i_;
        }
        f.raw = s_.substr(b, i_ - b);
        ++i_;  // the closing quote
        while (i_ < n && is_blank(s_[i_])) ++i_;
        if (i_ < n && !at_separator()) {
          error = DataError{source_, line_, "unexpected text after a closing quote"};
          return false;
        }
      } else {
        size_t b = i_;
        while (i_ < n && !at_separator()) ++i_;
        size_t e = i_;
        while (e > b && is_blank(s_[e - 1])) --e;
        f.raw = s_.substr(b, e - b);
      }
      fields.push_back(f);
      if (i_ < n && s_[i_] == ',') { ++i_; continue; }
      if (i_ < n && s_[i_] == '\r') ++i_;
      if (i_ < n && s_[i_] == '\n') { ++i_; ++line_; }
      return true;
    }
  }

 private:
  bool at_separator() const {
    char c = s_[i_];
    return c == ',' || c == '\n' || (c == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n');
  }

  std::string_view s_;
  const std::string& source_;
  size_t i_ = 0;
  int64_t line_ = 1;
};

// The number a field holds, when it holds one (doubled quotes never do).
std::optional<double> field_number(const FieldRef& f) {
  if (f.doubled_quotes) return std::nullopt;
  return detail::parse_number_field(f.raw);
}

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

}  // namespace

LoadResult parse_dataset(std::string name, std::string_view csv_text, std::string csv_source,
                         std::string_view meta_text, std::string meta_source) {
  auto fail = [](DataError e) { return LoadResult{nullptr, std::move(e)}; };
  if (csv_text.size() >= 3 && csv_text.substr(0, 3) == "\xEF\xBB\xBF") csv_text.remove_prefix(3);
  detail::QuietFloatingPoint quiet;  // a field such as 1e999 must not trap while it is read

  // first pass: names, the shape of every row, the type and length of every column
  Scanner scan(csv_text, csv_source);
  std::vector<FieldRef> fields;
  int64_t line = 0;
  std::optional<DataError> error;
  if (!scan.next(fields, line, error))
    return fail(error ? *error : DataError{csv_source, 0, "the file is empty: its first line must hold the variable names"});
  std::vector<Variable> vars(fields.size());
  for (size_t j = 0; j < vars.size(); ++j) vars[j].name = field_text(fields[j]);
  if (auto e = detail::check_names(vars, csv_source, line)) return fail(*e);
  const size_t width = vars.size();
  std::vector<bool> numeric(width, true);
  std::vector<size_t> longest(width, 1);
  std::vector<BadNumber> bad(width);
  size_t obs = 0;
  while (scan.next(fields, line, error)) {
    if (fields.size() != width)
      return fail({csv_source, line,
                   "the row has " + std::to_string(fields.size()) + " fields where the first line names " +
                       std::to_string(width) + " variables"});
    for (size_t j = 0; j < width; ++j) {
      if (numeric[j]) {
        const detail::NumberField f =
            fields[j].doubled_quotes ? detail::NumberField{} : detail::read_number_field(fields[j].raw);
        if (f.kind == detail::NumberField::kNotNumber) {
          numeric[j] = false;
        } else if (f.kind != detail::NumberField::kNumber && bad[j].line == 0) {
          bad[j] = {line, j, std::string(fields[j].raw), f.kind};
        }
      }
      longest[j] = std::max(longest[j], fields[j].raw.size());
    }
    ++obs;
  }
  if (error) return fail(*error);
  for (size_t j = 0; j < width; ++j)
    if (numeric[j] && bad[j].line != 0) return fail({csv_source, bad[j].line, bad_number_message(bad[j], vars[j].name)});

  // second pass: the values, in typed columns
  std::vector<std::vector<double>> numbers(width);
  std::vector<std::vector<std::string>> texts(width);
  for (size_t j = 0; j < width; ++j) (numeric[j] ? numbers[j].reserve(obs) : texts[j].reserve(obs));
  std::vector<int64_t> lines;
  lines.reserve(obs);
  std::vector<size_t> value_length(width, 1);
  Scanner again(csv_text, csv_source);
  again.next(fields, line, error);  // the names
  while (again.next(fields, line, error)) {
    lines.push_back(line);
    for (size_t j = 0; j < width; ++j) {
      if (numeric[j]) {
        numbers[j].push_back(*field_number(fields[j]));
        continue;
      }
      std::string t = field_text(fields[j]);
      t.resize(trim_right(t).size());
      if (!fields[j].quoted && t == ".") t.clear();  // "." is the missing (blank) value here too
      if (t.size() > static_cast<size_t>(kMaxCharacterLength))
        return fail({csv_source, line, "the value of " + vars[j].name + " is longer than 32767 bytes"});
      value_length[j] = std::max(value_length[j], t.size());
      texts[j].push_back(std::move(t));
    }
  }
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
                                          std::move(numbers), std::move(texts), std::move(lines)),
          std::nullopt};
}

}  // namespace zav::data
