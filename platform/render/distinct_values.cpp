// The distinct values of a column (see distinct_values.h): one pass over the
// rows as they are kept, whole numbers close together (subjects) looked up
// in a table from the least and other values in a hash table per kind of
// value, so that a million subjects cost a million lookups, not a search
// through every value seen before.
#include "render/distinct_values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace platform::render {

namespace {

// The shortest text that reads back as the value.
std::string exact_text(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// A text as the rows show it: its trailing blanks (and NULs) removed.
std::string_view trimmed_view(std::string_view s) {
  const std::size_t end = s.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// Whole numbers within a span of at most this many a row (subjects and
// observations numbered from 1) are told apart by their place in a table
// from the least, not by a hash table of a million entries.
constexpr std::size_t kPlacesPerRow = 2;

// The numbering of the rows' values, -0 and 0 one value.
void number_values(const ColumnNumbers& numbers, std::size_t rows, DistinctValues& v) {
  rows = std::min(rows, numbers.size());
  auto key = [](double x) { return x == 0 ? 0.0 : x; };
  bool whole = true;
  double least = 0, most = 0;
  bool any = false;
  for (std::size_t r = 0; r < rows && whole; ++r) {
    const double x = numbers[r];
    if (!std::isfinite(x)) continue;
    whole = std::fabs(x) < 9007199254740992.0 && std::trunc(x) == x;  // below 2^53: exact in an int64
    least = any ? std::min(least, x) : x;
    most = any ? std::max(most, x) : x;
    any = true;
  }
  if (whole && any && most - least < static_cast<double>(kPlacesPerRow * rows + 1)) {
    std::vector<int> index(static_cast<std::size_t>(most - least) + 1, -1);
    for (std::size_t r = 0; r < rows; ++r) {
      const double x = numbers[r];
      if (!std::isfinite(x)) continue;
      int& at = index[static_cast<std::size_t>(static_cast<int64_t>(x) - static_cast<int64_t>(least))];
      if (at < 0) {
        at = static_cast<int>(v.numbers.size());
        v.numbers.push_back(key(x));
      }
      v.of_row[r] = at;
    }
    return;
  }
  std::unordered_map<std::uint64_t, int> index;
  for (std::size_t r = 0; r < rows; ++r) {
    const double x = numbers[r];
    if (!std::isfinite(x)) continue;
    const auto [it, added] = index.try_emplace(std::bit_cast<std::uint64_t>(key(x)), static_cast<int>(v.numbers.size()));
    if (added) v.numbers.push_back(key(x));
    v.of_row[r] = it->second;
  }
}

}  // namespace

DistinctValues distinct_values(const Input* input, const GraphInputs& in, std::size_t rows) {
  DistinctValues v;
  v.of_row.assign(rows, -1);
  const output::ColumnRecord* column = input ? in.column(*input) : nullptr;
  if (!column) return v;
  v.numeric = column->type != zav::COLUMN_CHARACTER;
  if (v.numeric) {
    number_values(in.number_column(*input), rows, v);
    return v;
  }
  // Texts read where the rows keep them; only each value's own is copied.
  std::size_t k = 0;
  const output::CellRows* kept = in.rows_of(*input, &k);
  if (kept->numeric_column(k)) {
    const std::vector<std::string> texts = in.texts(*input);
    std::unordered_map<std::string_view, int> index;
    for (std::size_t r = 0; r < rows && r < texts.size(); ++r) {
      if (texts[r].empty()) continue;
      const auto [it, added] = index.try_emplace(std::string_view(texts[r]), static_cast<int>(v.texts.size()));
      if (added) v.texts.push_back(texts[r]);
      v.of_row[r] = it->second;
    }
    return v;
  }
  std::unordered_map<std::string_view, int> index;
  for (std::size_t r = 0; r < rows && r < kept->size(); ++r) {
    const std::string_view text = trimmed_view(kept->text(r, k));
    if (text.empty()) continue;
    const auto [it, added] = index.try_emplace(text, static_cast<int>(v.texts.size()));
    if (added) v.texts.emplace_back(text);
    v.of_row[r] = it->second;
  }
  return v;
}

std::vector<std::string> value_texts(const DistinctValues& values) {
  if (!values.numeric) return values.texts;
  std::vector<std::string> texts;
  texts.reserve(values.numbers.size());
  std::unordered_map<std::string, int> read_alike;
  for (double x : values.numbers) ++read_alike[texts.emplace_back(number_text(x))];
  for (std::size_t k = 0; k < texts.size(); ++k)
    if (read_alike[texts[k]] > 1) texts[k] = exact_text(values.numbers[k]);
  return texts;
}

}  // namespace platform::render
