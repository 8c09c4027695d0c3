// The rows of a data set output as a graph data object under a step's
// output manager, for the builders that plot what a fitting procedure has
// output (odds ratios). Shared by the fit graph tests and the fit harness
// program, which run it in step_test::run_with_manager.
#pragma once

#include <string>

#include "data/dataset.h"
#include "host_api.h"

namespace fit_test {

// Outputs every observation of ds as the rows of a data object named
// `name` (one column per variable: numbers, or texts as wide as the
// longest, labelled with the variable's label or else its name), as graph
// data (step_test::output_graph_data); returns the reference its output gives.
void* output_dataset_rows(zav::HostObject* manager, const platform::data::Dataset& ds, const std::string& name);

}  // namespace fit_test
