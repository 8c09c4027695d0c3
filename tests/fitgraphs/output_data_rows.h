// Steps for the builders that plot what a fitting procedure has output
// (odds ratios): a step with the output manager made as a procedure makes
// it, and the rows of a data set output as a graph data object under it.
// Shared by the fit graph tests and the fit harness program.
#pragma once

#include <functional>
#include <string>

#include "data/dataset.h"
#include "host_api.h"
#include "output/output_record.h"

namespace fit_test {

// Runs body(manager) as one step (strict: what it leaves behind is
// reported). With out_dir, graphs are drawn into it as the host program
// draws them.
platform::StepResult run_with_output(const std::function<void(zav::HostObject* manager)>& body,
                                     const std::string& out_dir = "");

// Outputs every observation of ds as the rows of a data object named
// `name` (one column per variable: numbers, or texts of the variable's
// length, labelled with the variable's label), inside the output scope
// "DS"; returns the reference its output gives.
void* output_dataset_rows(zav::HostObject* manager, const zav::data::Dataset& ds, const std::string& name);

}  // namespace fit_test
