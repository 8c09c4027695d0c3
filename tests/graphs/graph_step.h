// Running BORVA steps for the graph tests: program text and in-memory data
// sets in, the step's result and recording out, and each emitted graph
// written as one line of text (name, template, data objects, dynamics) so
// that a table of cases can state a graph exactly and a failure shows the
// difference.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host_api.h"
#include "output/output_system.h"

namespace graph_test {

struct GraphStep {
  platform::StepResult result;
  const zav::output::StepRecording* recording = nullptr;

  std::vector<const zav::output::GraphRecord*> graphs() const;
  bool logged(int32_t catalog, int32_t number) const;
  std::string log_text() const;
};

// Runs the program's one step against the data sets (name -> CSV text; a
// key NAME.META holds the companion text of NAME); the fail_allocation-th
// allocation of the step is refused when it is above 0.
GraphStep run_graph_step(const std::string& program, const std::map<std::string, std::string>& datasets,
                         int64_t fail_allocation = 0);

// The data objects a graph attaches, by name ("GraphDataStats#1" is
// "GraphDataStats"; an empty entry "-"), joined by ",".
std::string data_names(const zav::output::GraphRecord& graph);

// The dynamics as "name=value" joined by "; ", in the order sent; a number
// is written "#" and its shortest exact form ("#." for a missing value).
// `_TITLE`, which the request itself adds, is left out.
std::string dynamics_text(const zav::output::GraphRecord& graph);

// "name [template short name] data: ...", the line the case tables state.
std::string graph_head(const zav::output::GraphRecord& graph);

}  // namespace graph_test
