// Host-made data sets: gathered columns, chosen rows, view options and the
// sort order (see dataset_rows.h).
#include "data/dataset_rows.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "data/loader_internal.h"
#include "data/values.h"

namespace platform::data {

// Each variable gets a slot in both numbers_ and texts_, so one index serves all three vectors;
// the slot of the other type simply stays empty.
DatasetColumns::DatasetColumns(std::vector<Variable> variables)
    : variables_(std::move(variables)), numbers_(variables_.size()), texts_(variables_.size()) {}

void DatasetColumns::append(const Dataset& ds, int64_t obs) {
  for (size_t v = 0; v < variables_.size(); ++v) {
    if (variables_[v].type == VarType::Numeric) {
      numbers_[v].push_back(ds.number(v, obs));
    } else {
      texts_[v].push_back(ds.text(v, obs));
    }
  }
  // Counted apart from the columns, because with no variables no column would have a length to
  // tell the row count.
  ++rows_;
}

void DatasetColumns::append(const std::vector<double>& numbers, const std::vector<std::string>& texts) {
  for (size_t v = 0; v < variables_.size(); ++v) {
    if (variables_[v].type == VarType::Numeric) {
      // A vector shorter than the variable list is filled up with missing values or empty texts,
      // so every column in use still gains exactly one entry per row.
      numbers_[v].push_back(v < numbers.size() ? numbers[v] : standard_missing());
    } else {
      std::string_view t = v < texts.size() ? std::string_view(texts[v]) : std::string_view();
      // Cut first, then trimmed: with length 4, "ab  cd" becomes "ab  " and is stored as "ab". A
      // negative length counts as 0, since the cast would turn it into a huge one.
      t = trim_right(t.substr(0, static_cast<size_t>(std::max(variables_[v].length, 0))));
      texts_[v].push_back(t);
    }
  }
  ++rows_;
}

std::shared_ptr<const Dataset> DatasetColumns::build(std::string name, std::string source) const {
  std::vector<TextColumn> texts;
  texts.reserve(texts_.size());
  // Finishes a copy of each builder, which leaves this object unchanged: rows can still be
  // appended and build called again.
  for (const TextColumn::Builder& t : texts_) texts.push_back(TextColumn::Builder(t).finish());
  return std::make_shared<const Dataset>(std::move(name), std::move(source), variables_, numbers_, std::move(texts),
                                         ObservationLines(rows_));
}

std::shared_ptr<const Dataset> select_rows(const Dataset& ds, const std::vector<int64_t>& rows, std::string name,
                                           std::string source) {
  DatasetColumns columns(ds.variables());
  // Nothing here checks the row numbers, so each must be an observation of ds; a number listed
  // twice yields two rows.
  for (int64_t obs : rows) columns.append(ds, obs);
  return columns.build(std::move(name), std::move(source));
}

namespace {

// Reads the view options left to right; the failure says what could not
// be used.
class ViewReader {
 public:
  ViewReader(const Dataset& ds, std::string_view text) : ds_(ds), text_(text) {}

  // Parses all options before looking at any observation, so their order in the text does not
  // matter. An option given twice takes its last value.
  Result<std::vector<int64_t>> read() {
    std::vector<int64_t> rows;
    // Blanks are skipped before the end is tested, so trailing blanks end the loop instead of
    // being read as an empty key.
    while (skip_blanks(), at_ < text_.size()) {
      std::string key = upper(word());
      if (!take('=')) return fail("expected = after \"" + key + "\"");
      if (key == "FIRSTOBS") {
        if (!count(first_)) return fail("firstobs= needs a whole number of at least 1");
      } else if (key == "OBS") {
        if (!count(last_)) return fail("obs= needs a whole number of at least 1");
      } else if (key == "WHERE") {
        if (!where()) return fail(error_);
      } else {
        return fail("\"" + key + "\" is no view option (firstobs=, obs=, where=)");
      }
    }
    int64_t kept = 0;
    for (int64_t obs = 0; obs < ds_.observation_count(); ++obs) {
      if (where_var_ >= 0 && !matches(obs)) continue;
      // Counts only observations that pass where=, so firstobs= and obs= number the matches. If
      // observations 2, 5, 7 and 9 match, firstobs=2 obs=3 chooses 5 and 7.
      ++kept;
      if (kept >= first_ && (!last_ || kept <= *last_)) rows.push_back(obs);
    }
    return rows;
  }

 private:
  static Failure fail(std::string why) { return Failure{std::move(why)}; }

  void skip_blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Consumes c if it comes next after blanks, which is what allows blanks around = and the
  // parentheses. On a mismatch the blanks stay consumed but nothing else is.
  bool take(char c) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::string word() {
    size_t b = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    return std::string(text_.substr(b, at_ - b));
  }
  // Characters up to the next blank, ')' or end.
  std::string token() {
    skip_blanks();
    size_t b = at_;
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) && text_[at_] != ')') ++at_;
    return std::string(text_.substr(b, at_ - b));
  }
  // Goes through an optional so that a refused count leaves the target as it was.
  bool count(int64_t& into) {
    std::optional<int64_t> v;
    if (!count(v)) return false;
    into = *v;
    return true;
  }
  bool count(std::optional<int64_t>& into) {
    std::string t = token();
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so stoll cannot throw. Signs
    // are refused here as non-digits, and 0 by the test after the conversion.
    if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    int64_t v = std::stoll(t);
    if (v < 1) return false;
    into = v;
    return true;
  }

  // (NAME = VALUE)
  bool where() {
    if (!take('(')) return error("where= needs (NAME = VALUE)");
    skip_blanks();
    std::string name = word();
    // A negative index means no such variable; read() also takes it to mean that no where= was
    // given.
    where_var_ = name.empty() ? -1 : ds_.find(name);
    if (where_var_ < 0) return error("where= names no variable of " + ds_.name() + (name.empty() ? "" : ": " + name));
    if (!take('=')) return error("where= supports only NAME = VALUE");
    skip_blanks();
    const Variable& v = ds_.variable(static_cast<size_t>(where_var_));
    if (v.type == VarType::Numeric) {
      std::string t = token();
      std::optional<double> x = detail::parse_number_field(t);
      if (t.empty() || !x) return error("where= compares numeric " + v.name + " with \"" + t + "\", which is no number");
      where_number_ = *x;
    } else {
      const char quote = at_ < text_.size() ? text_[at_] : '\0';
      // The text runs to the next quote of the same kind, so the other kind may stand inside it,
      // as in "it's".
      size_t end = quote == '\'' || quote == '"' ? text_.find(quote, at_ + 1) : std::string_view::npos;
      if (end == std::string_view::npos) return error("where= compares character " + v.name + " with a quoted text");
      // Trimmed as matches() trims the stored value, so both sides compare without trailing
      // blanks.
      where_text_ = std::string(trim_right(text_.substr(at_ + 1, end - at_ - 1)));
      at_ = end + 1;
    }
    if (!take(')')) return error("where= is not closed with )");
    return true;
  }
  // Keeps the reason and returns false, so that where() can fail in one statement; read() then
  // turns error_ into the Failure.
  bool error(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool matches(int64_t obs) const {
    auto v = static_cast<size_t>(where_var_);
    if (ds_.variable(v).type == VarType::Character) return trim_right(ds_.text(v, obs)) == where_text_;
    return same_numeric(ds_.number(v, obs), where_number_);
  }

  const Dataset& ds_;
  // A view, not a copy: the option text must outlive the reader.
  std::string_view text_;
  size_t at_ = 0;
  int64_t first_ = 1;
  std::optional<int64_t> last_;
  int32_t where_var_ = -1;
  double where_number_ = 0;
  std::string where_text_;
  std::string error_;
};

}  // namespace

Result<std::vector<int64_t>> view_rows(const Dataset& ds, std::string_view options) {
  return ViewReader(ds, options).read();
}

std::vector<int64_t> sorted_rows(const Dataset& ds, const std::vector<ByKey>& keys) {
  std::vector<int64_t> order(static_cast<size_t>(ds.observation_count()));
  std::iota(order.begin(), order.end(), int64_t{0});
  // Rows are sorted by number only and ds is left alone; the result can go to select_rows to make
  // the sorted copy.
  std::stable_sort(order.begin(), order.end(),
                   [&](int64_t a, int64_t b) { return compare_keys(ds, keys, a, b) < 0; });
  return order;
}

}  // namespace platform::data
