// The contract between the graphs a step emits and what they draw from,
// checked over a step's recording: every dynamic variable that names a
// column resolves to a column of a data object the graph attached, every
// column a graph's template reads exists in those objects, and every
// emitted template name is one the host holds. One helper for every graph
// test (the t-test graphs now, the fit graphs later).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/output_record.h"

namespace graph_test {

// What the host's template table says of one template: the columns it
// reads without a dynamic naming them (such as "Class" or "Position").
struct TemplateColumns {
  std::vector<std::string> columns;
};

// Looks a full template name up in the host's table; nullopt when the host
// holds no such template. Without a lookup only the dynamics are checked.
using TemplateLookup = std::function<std::optional<TemplateColumns>(const std::string& template_name)>;

// True for a dynamic variable whose text value is a text to show (a name,
// label, level, treatment, confidence or title) rather than a column name.
bool dynamic_is_display_text(const std::string& dynamic);

// Every breach of the contract in the recorded outputs, one line each
// naming the graph, the dynamic or column and what is missing; empty when
// the contract holds.
std::vector<std::string> contract_violations(const std::vector<zav::output::OutputEntry>& outputs,
                                             const TemplateLookup& templates = nullptr);

}  // namespace graph_test
