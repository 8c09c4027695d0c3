// The --json document of a run, the one writer quor and the tests use:
// every step with its return code, its log (catalogue and number of every
// message) and its outputs, each table instance with all its columns and
// rows. Numbers read back to the same double, missing values are null, text
// cells lose their trailing blanks. A new kind of output is one more case
// of outputs_to_json.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "host_api.h"

#include "output/output_record.h"

namespace zav::output {

nlohmann::json table_to_json(const TableInstance& table);
nlohmann::json outputs_to_json(const std::vector<OutputEntry>& outputs);
nlohmann::json step_to_json(const StepOutput& step);
// {"steps": [...]}
nlohmann::json run_to_json(const std::vector<StepOutput>& steps);

// A finished step as the document shows it: its procedure keyword, return
// code and log from result, its outputs from the step's recording.
StepOutput step_output(const std::string& procedure, const platform::StepResult& result);
// Writes the document of the run's steps as quor's --json file holds it.
void write_run_json(const std::vector<StepOutput>& steps, std::ostream& out);

}  // namespace zav::output
