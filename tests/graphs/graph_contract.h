// The contract between the graphs a step emits and what they draw from,
// checked over a step's recording against the host's template table: every
// emitted template name is one the host holds, every column the template
// reads (named by a dynamic or by the template itself) and every required
// input is there (the host's check_graph), every attached data object was
// output, and every other dynamic that names a column resolves to a column
// of an attached object. One helper for every graph test (the t-test graphs
// and the fit graphs).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_record.h"
#include "render/template_table.h"

namespace graph_test {

// Looks a full template name up; null when there is no such template. The
// host's table by default; a test may hand in a row of its own.
using TemplateLookup = std::function<const platform::render::Template*(std::string_view template_name)>;

// Every breach of the contract in the recorded outputs, one line each
// naming the graph, the dynamic or column and what is missing; empty when
// the contract holds.
std::vector<std::string> contract_violations(const std::vector<platform::output::OutputEntry>& outputs,
                                             const TemplateLookup& templates = platform::render::find_template);

}  // namespace graph_test
