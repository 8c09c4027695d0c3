// The loaded data set model, names and their checks, and the in-memory
// builder used by tests.
#include "data/dataset.h"

#include <cctype>
#include <cmath>
#include <charconv>
#include <cstdlib>

#include "core/decimal.h"
#include "core/shown_text.h"
#include "data/loader_internal.h"
#include "data/values.h"
#include "zav/verify.h"

namespace platform::data {

std::string DataError::message() const {
  if (line > 0) return file + ", line " + std::to_string(line) + ": " + what;
  return file + ": " + what;
}

// The checks in the body read the members, because the parameters have already been moved from.
// The caller must hand over columns that agree with each other: a mismatch here is an assertion,
// not a DataError, which is why DatasetBuilder::build() compares the column lengths first.
Dataset::Dataset(std::string name, std::string source, std::vector<Variable> variables,
                 std::vector<NumberColumn> numbers, std::vector<TextColumn> texts, ObservationLines lines)
    : name_(std::move(name)),
      source_(std::move(source)),
      variables_(std::move(variables)),
      numbers_(std::move(numbers)),
      texts_(std::move(texts)),
      lines_(std::move(lines)) {
  // number() and text() index a variable's column by observation: each
  // variable has one column of its type, with one value per observation.
  ZAV_ASSERT(numbers_.size() == variables_.size() && texts_.size() == variables_.size());
  // The column matching the variable's type is measured; its entry of the other type is not looked
  // at.
  for (size_t i = 0; i < variables_.size(); ++i) {
    const auto observations = static_cast<size_t>(lines_.end());
    ZAV_ASSERT(variables_[i].type == VarType::Numeric ? numbers_[i].size() == observations
                                                       : texts_[i].size() == observations);
  }
}

// Goes through the variables in order and gives the first match. Leading blanks count as part of
// the name. Each call makes an upper-cased copy of every name it compares, so code that needs a
// variable repeatedly does better to keep the number.
int32_t Dataset::find(std::string_view name) const {
  std::string key = upper(trim_right(name));
  for (size_t i = 0; i < variables_.size(); ++i)
    if (upper(variables_[i].name) == key) return static_cast<int32_t>(i);
  return -1;
}

std::string Dataset::formatted(size_t var, int64_t obs) const { return formatted(var, obs, variables_[var].format.width); }

std::string Dataset::formatted(size_t var, int64_t obs, int32_t width) const {
  const Variable& v = variables_[var];
  if (v.type == VarType::Numeric) return format_number(v.format, number(var, obs), width);
  return format_text(v.format, text(var, obs), width);
}

// The casts to unsigned char matter: the character tests of the C library are undefined for a
// negative char, which a byte above 127 can be.
bool is_valid_name(std::string_view s) {
  // The empty case has to be refused before s[0] is read.
  if (s.empty() || s.size() > kMaxNameLength) return false;
  auto c0 = static_cast<unsigned char>(s[0]);
  if (!std::isalpha(c0) && c0 != '_') return false;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

// Splits at the first dot. Any further dot stays in the second part, where is_valid_name refuses
// it, so A.B passes and A.B.C does not; "A." and ".B" fail on their empty part.
bool is_valid_dataset_name(std::string_view s) {
  size_t dot = s.find('.');
  if (dot == std::string_view::npos) return is_valid_name(s);
  return is_valid_name(s.substr(0, dot)) && is_valid_name(s.substr(dot + 1));
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

namespace detail {

// Tries the cheap reading first, then trims blanks and tabs, looks for a missing value, and checks
// the whole shape by hand before converting. A bare {} is the answer for text that is no number,
// kept apart from numbers that are not finite or out of range.
NumberField read_number_field(std::string_view field) {
  if (auto v = short_decimal(field)) return {NumberField::kNumber, *v};  // most fields
  size_t b = 0, e = field.size();
  while (b < e && (field[b] == ' ' || field[b] == '\t')) ++b;
  while (e > b && (field[e - 1] == ' ' || field[e - 1] == '\t')) --e;
  std::string_view t = field.substr(b, e - b);
  // Has to come before the shape check, which refuses text without digits.
  if (auto m = parse_missing_literal(t)) return {NumberField::kNumber, *m};
  // sign? digits [. digits] | . digits, then [eE sign? digits]
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const size_t unsigned_at = i;
  // The sign is already passed, so "-inf" is compared as INF. Other words starting with these
  // letters, such as "NA" or "none", are no number.
  if (i < t.size() && (t[i] == 'i' || t[i] == 'I' || t[i] == 'n' || t[i] == 'N')) {
    const std::string word = upper(t.substr(i));
    if (word == "INF" || word == "INFINITY" || word == "NAN") return {NumberField::kNotFinite, 0};
    return {};
  }
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t int_digits = 0, frac_digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
  }
  // "5." and ".5" pass, while "." and "+" do not. Empty text ends here too, so t[0] below can be
  // read.
  if (int_digits + frac_digits == 0) return {};
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    // "1e" and "1e+" are refused here; from_chars alone would read the 1 and stop before the e.
    if (exp_digits == 0) return {};
  }
  // Anything left over, as in "12abc" or "1 2", makes the whole field no number.
  if (i != t.size()) return {};
  // The text has the shape of a decimal number: from_chars gives the nearest
  // double (it takes no '+'). Past the range of a normal double it gives no
  // value, and the reading that knows underflow from overflow decides.
  double value = 0;
  // For "+1.5" the reading starts at index 1, past the plus; for "-1.5" it starts at 0, so that
  // the minus is read with the digits.
  const char* first = t.data() + (t[0] == '+' ? unsigned_at : 0);
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
  if (ec == std::errc() && end == t.data() + t.size()) return {NumberField::kNumber, value};
  const platform::DecimalReading r = platform::read_decimal(t);
  if (!r.in_range) return {NumberField::kOutOfRange, 0};
  return {NumberField::kNumber, r.value};
}

// Folds text that is no number, not finite or out of range into one nullopt; read_number_field is
// the one to call when the difference matters.
std::optional<double> parse_number_field(std::string_view field) {
  const NumberField f = read_number_field(field);
  if (f.kind != NumberField::kNumber) return std::nullopt;
  return f.value;
}

namespace {

// A valid name made from one that is not: every byte that a name cannot
// hold becomes an underscore (sbp.change gives sbp_change), a leading digit
// gets one before it, and the name is cut to the longest a name may be.
// Empty when nothing is left to make one of.
std::string name_it_could_be(const std::string& n) {
  std::string made;
  for (const char ch : n) {
    const auto c = static_cast<unsigned char>(ch);
    // The test for ASCII keeps the locale from letting high bytes through, so a two-byte UTF-8
    // letter becomes two underscores.
    made += c < 0x80 && (std::isalnum(c) || c == '_') ? ch : '_';
  }
  if (!made.empty() && std::isdigit(static_cast<unsigned char>(made[0]))) made.insert(0, 1, '_');
  // Cut after the underscore is put in front, so a 32-character name starting with a digit loses
  // its last character and still fits.
  if (made.size() > kMaxNameLength) made.resize(kMaxNameLength);
  // Covers an empty name as well as one like "---", which has become "___".
  if (made.find_first_not_of('_') == std::string::npos) return {};
  return made;
}

}  // namespace

// Goes on after a bad name, so that one pass collects the problems of all columns. Bad names are
// not entered in `seen` and so are not compared for duplicates.
std::vector<std::string> name_problems(const std::vector<Variable>& vars, NameRule rule) {
  std::vector<std::string> problems;
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < vars.size(); ++i) {
    const std::string& n = vars[i].name;
    // A first line that starts with an empty name is what R's write.csv
    // writes above a column of row names.
    if (n.empty() && i == 0 && vars.size() > 1) {
      problems.push_back(
          "'' is not a valid variable name: the first column has no name, so it looks like a column of "
          "row names, as R's write.csv writes without row.names = FALSE; write the file with "
          "row.names = FALSE, or give the column a name");
      continue;
    }
    // Reached by a later column without a name, and by a first one that stands alone.
    if (n.empty()) {
      problems.push_back("'' is not a valid variable name: column " + std::to_string(i + 1) +
                         " of the first line has no name");
      continue;
    }
    // With kAny, "sbp.change" passes, as length and NUL are all that is tested; otherwise its dot
    // makes it a problem.
    if (rule == NameRule::kAny ? n.size() > kMaxNameLength || n.find('\0') != std::string::npos
                               : !is_valid_name(n)) {
      std::string could_be = name_it_could_be(n);
      // With columns sbp.change and SBP_CHANGE, the suggestion sbp_change would clash, so it is
      // dropped.
      for (const Variable& v : vars)
        if (!could_be.empty() && upper(v.name) == upper(could_be)) could_be.clear();  // it is taken
      problems.push_back("'" + platform::shown_text(n) + "' is not a valid variable name " +
                         (rule == NameRule::kAny ? "(at most 32 bytes, no NUL)"
                                                 : "(a letter or underscore, then letters, digits or underscores, at "
                                                   "most 32 characters)") +
                         (could_be.empty() ? std::string() : "; it could be " + could_be));
      continue;
    }
    // emplace keeps the earlier entry, so X, x, X is reported as columns 1 and 2, then 1 and 3.
    auto [it, fresh] = seen.emplace(upper(n), i);
    if (!fresh)
      problems.push_back("duplicate variable name '" + platform::shown_text(n) + "' (columns " +
                         std::to_string(it->second + 1) + " and " + std::to_string(i + 1) + ")");
  }
  return problems;
}

// A DataError has room for one line number. A single problem keeps its own; several are joined
// into one text, each with its line in front, and the error's line is 0. The list must not be
// empty.
DataError file_problems(const std::string& source, const std::vector<std::pair<int64_t, std::string>>& problems) {
  ZAV_ASSERT(!problems.empty());
  if (problems.size() == 1) return DataError{source, problems[0].first, problems[0].second};
  std::string what = std::to_string(problems.size()) + " problems stop the file from being read:";
  for (const auto& [line, text] : problems) what += "\n  " + (line > 0 ? "line " + std::to_string(line) + ": " : "") + text;
  return DataError{source, 0, what};
}

// All problems get the same line, since the names stand together; a line of 0 leaves it out of the
// message.
DataStatus check_names(const std::vector<Variable>& vars, const std::string& source, int64_t line, NameRule rule) {
  std::vector<std::pair<int64_t, std::string>> problems;
  for (std::string& p : name_problems(vars, rule)) problems.emplace_back(line, std::move(p));
  if (problems.empty()) return {};
  return file_problems(source, problems);
}

}  // namespace detail

DatasetBuilder& DatasetBuilder::numeric(std::string name, std::vector<double> values) {
  columns_.push_back({std::move(name), VarType::Numeric, std::move(values), {}});
  return *this;
}

DatasetBuilder& DatasetBuilder::character(std::string name, std::vector<std::string> values) {
  columns_.push_back({std::move(name), VarType::Character, {}, std::move(values)});
  return *this;
}

// Leaves the builder's columns as they are, so it can be called again. The first fault in a column
// ends the build, before the names are checked together.
LoadResult DatasetBuilder::build() const {
  std::string source = "(in-memory data set " + name_ + ")";
  if (!is_valid_dataset_name(name_)) return DataError{source, 0, "'" + name_ + "' is not a valid data set name"};
  std::vector<Variable> vars;
  std::vector<NumberColumn> numbers;
  std::vector<TextColumn> texts;
  // The first column sets the number of observations that the others must match; without columns
  // it is 0.
  size_t rows = columns_.empty() ? 0 : (columns_[0].type == VarType::Numeric ? columns_[0].numbers.size()
                                                                             : columns_[0].texts.size());
  for (const Column& c : columns_) {
    Variable v;
    v.name = c.name;
    v.type = c.type;
    size_t n = c.type == VarType::Numeric ? c.numbers.size() : c.texts.size();
    if (n != rows)
      return DataError{source, 0, "column " + c.name + " has " + std::to_string(n) + " values, not " +
                                              std::to_string(rows)};
    if (c.type == VarType::Character) {
      TextColumn::Builder col;
      for (const std::string& t : c.texts) {
        // Measured without trailing blanks, which are not stored and do not count towards the
        // length.
        if (trim_right(t).size() > static_cast<size_t>(kMaxCharacterLength))
          return DataError{source, 0, "values of " + c.name + " are longer than 32767 bytes"};
        col.push_back(trim_right(t));
      }
      // Values "ab" and "abcd  " give length 4; a column of empty values still gets 1. The longest
      // value is asked for before finish() consumes the builder.
      v.length = static_cast<int32_t>(std::max<size_t>(col.longest(), 1));
      v.format.kind = Format::Kind::Character;
      v.format.width = v.length;
      // An empty entry keeps both lists in step with the variables, so one index serves all three.
      numbers.emplace_back();
      texts.push_back(std::move(col).finish());
    } else {
      numbers.emplace_back(c.numbers.begin(), c.numbers.end());
      texts.emplace_back();
    }
    vars.push_back(std::move(v));
  }
  if (DataStatus names = detail::check_names(vars, source, 0); !names) return names.error();
  if (!meta_.empty())
    if (DataStatus meta = detail::apply_meta(vars, meta_, "(companion text of " + name_ + ")"); !meta)
      return meta.error();
  return std::make_shared<const Dataset>(name_, source, std::move(vars), std::move(numbers), std::move(texts),
                                         ObservationLines(static_cast<int64_t>(rows)));
}

}  // namespace platform::data
