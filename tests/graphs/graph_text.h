// Graphs of a step written as text for the graph tests: each emitted graph
// as one line (name, template, data objects, dynamics), so that a table of
// cases can state a graph exactly and a failure shows the difference.
#pragma once

#include <string>

#include "output/output_system.h"

namespace graph_test {

// The data objects a graph attaches, by name ("GraphDataStats#1" is
// "GraphDataStats"; an empty entry "-"), joined by ",".
std::string data_names(const platform::output::GraphRecord& graph);

// The dynamics as "name=value" joined by "; ", in the order sent; a number
// is written "#" and its shortest exact form ("#." for a missing value).
// `_TITLE`, which the request itself adds, is left out.
std::string dynamics_text(const platform::output::GraphRecord& graph);

// "name [template short name] data: ...", the line the case tables state.
std::string graph_head(const platform::output::GraphRecord& graph);

}  // namespace graph_test
