// Graph data objects made in a test step as the module's builders make
// them: a data object with columns of numbers or texts, filled row by row
// from one host block and output inside the manager's "DS" scope; the
// reference its output gives is what graphs attach it by.
#pragma once

#include <string>
#include <vector>

#include "zav/host_records.h"

namespace step_test {

// One column: numbers, or texts (a character column as wide as the longest
// text) when `texts` is not empty; labelled when `label` is given.
struct GraphDataColumn {
  std::string name;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  std::string label{};
};

// Inside a running step: a data object `name` with the columns (as many
// rows as the longest; a shorter column is filled with the standard missing
// value or blanks), output under the manager with `template_name` when one
// is given; returns the reference graphs attach it by.
zav::HostObject* output_graph_data(zav::HostObject* manager, const std::string& name,
                                   const std::vector<GraphDataColumn>& columns, const std::string& template_name = "");

}  // namespace step_test
