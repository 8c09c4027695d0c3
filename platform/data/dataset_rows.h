// Data sets the host makes itself rather than reads from a file: values
// gathered column by column (the rows of an output, the rows a writer
// writes), a chosen subset or order of another data set's observations (a
// view, a sorted copy), and the two ways of choosing them: the view options
// "firstobs= obs= where=(...)" and the sort keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/by_groups.h"
#include "data/dataset.h"

namespace platform::data {

// Values of a data set being made, one column per variable.
class DatasetColumns {
 public:
  explicit DatasetColumns(std::vector<Variable> variables = {});

  const std::vector<Variable>& variables() const { return variables_; }
  int64_t rows() const { return rows_; }

  // Appends observation obs of ds, whose variables match these (same count,
  // same types).
  void append(const Dataset& ds, int64_t obs);
  // Appends one row given as a number for every numeric variable and a text
  // for every character one (in variable order; the other vector's entry of
  // each variable is ignored). Texts keep at most the variable's length.
  void append(const std::vector<double>& numbers, const std::vector<std::string>& texts);

  std::shared_ptr<const Dataset> build(std::string name, std::string source) const;

 private:
  std::vector<Variable> variables_;
  std::vector<NumberColumn> numbers_;
  std::vector<TextColumn::Builder> texts_;
  int64_t rows_ = 0;
};

// The observations `rows` (0-based, in that order) of ds as a new data set
// with ds's variables.
std::shared_ptr<const Dataset> select_rows(const Dataset& ds, const std::vector<int64_t>& rows, std::string name,
                                           std::string source);

// The observations that view options choose, in order, or the reason the
// options cannot be used. Options, separated by blanks, letter case ignored:
//   where=(NAME = VALUE)  observations whose variable NAME equals VALUE: a
//                         number or missing-value literal (".", ".A") for
//                         a numeric variable (a missing value equals only
//                         the same missing value), a quoted text for a
//                         character variable (trailing blanks ignored);
//   firstobs=N obs=M      of those, the N-th to the M-th (1-based, both
//                         included; firstobs 1 and obs the last by default).
// Observations past the end, or obs below firstobs, choose none.
Result<std::vector<int64_t>> view_rows(const Dataset& ds, std::string_view options);

// The observation order that sorts ds by the keys (compare_keys: the BY
// groups' order), stable: observations with equal keys keep their order.
std::vector<int64_t> sorted_rows(const Dataset& ds, const std::vector<ByKey>& keys);

}  // namespace platform::data
