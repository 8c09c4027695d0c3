// The distinct values of a column (see distinct_values.h): one pass over the
// rows with a hash table per kind of value, so that a million subjects cost
// a million lookups, not a search through every value seen before.
#include "render/distinct_values.h"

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

}  // namespace

DistinctValues distinct_values(const Input* input, const GraphInputs& in, std::size_t rows) {
  DistinctValues v;
  v.of_row.assign(rows, -1);
  const output::ColumnRecord* column = input ? in.column(*input) : nullptr;
  if (!column) return v;
  v.numeric = column->type != zav::COLUMN_CHARACTER;
  if (v.numeric) {
    const std::vector<double> numbers = in.numbers(*input);
    // -0 and 0 are one value.
    std::unordered_map<std::uint64_t, int> index;
    for (std::size_t r = 0; r < rows && r < numbers.size(); ++r) {
      if (!std::isfinite(numbers[r])) continue;
      const double x = numbers[r] == 0 ? 0.0 : numbers[r];
      const auto [it, added] = index.try_emplace(std::bit_cast<std::uint64_t>(x), static_cast<int>(v.numbers.size()));
      if (added) v.numbers.push_back(x);
      v.of_row[r] = it->second;
    }
    return v;
  }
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
