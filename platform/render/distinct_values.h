// The distinct values of a column as its rows hold them, the one key by
// which the layers tell groups, lines and subjects apart: a number by its
// exact value, never by a text of a few digits (subjects 1,000,001 and
// 1,000,002 share the "%g" text "1e+06"), a text as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace platform::render {

struct DistinctValues {
  // Each row's value, numbered as the values first come; -1 where the row
  // has none (a missing number, a blank text, no such row).
  std::vector<int> of_row;
  bool numeric = false;  // the column holds numbers
  std::vector<double> numbers;     // per value of a numeric column
  std::vector<std::string> texts;  // per value of a text column
  std::size_t count() const { return numeric ? numbers.size() : texts.size(); }
};

// The distinct values of `input`'s column over its first `rows` rows; none
// (every row -1) when the input names no column.
DistinctValues distinct_values(const Input* input, const GraphInputs& in, std::size_t rows);

// Each value's text, to be shown: a text as it stands, a number as "%g"
// writes it or, where two numbers would read alike that way, with as many
// digits as tell them apart.
std::vector<std::string> value_texts(const DistinctValues& values);

}  // namespace platform::render
