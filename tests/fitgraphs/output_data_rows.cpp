// Data objects output from data sets (see output_data_rows.h).
#include "fitgraphs/output_data_rows.h"

#include <vector>

#include "common/data_object.h"

using namespace zav;

using zav::HostObject;

namespace fit_test {

// Turns the data set's variables into columns, in their order, and returns what output_graph_data
// gives for them; the odds-ratio plot test passes that pointer's address as its data_reference.
void* output_dataset_rows(HostObject* manager, const platform::data::Dataset& ds, const std::string& name) {
  std::vector<step_test::GraphDataColumn> columns;
  for (std::size_t k = 0; k < ds.variable_count(); ++k) {
    const platform::data::Variable& v = ds.variable(k);
    // A variable without a label is labelled with its name.
    step_test::GraphDataColumn column{v.name, {}, {}, v.label.empty() ? v.name : v.label};
    for (int64_t obs = 0; obs < ds.observation_count(); ++obs) {
      // Only the vector matching the variable's type is filled, one entry per observation, so
      // index obs is the same row in every column.
      if (v.type == platform::data::VarType::Character)
        column.texts.emplace_back(ds.text(k, obs));
      else
        column.numbers.push_back(ds.number(k, obs));
    }
    columns.push_back(std::move(column));
  }
  return step_test::output_graph_data(manager, name, columns, "Quor.Fit.OddsRatios");
}

}  // namespace fit_test
