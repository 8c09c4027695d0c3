// The output manager's graph messages: MSG_EMIT_GRAPH and
// MSG_EMIT_BOX_GRAPH record every graph the module emits, in output order
// inside the open groups, so that the listing, the JSON document and tests
// see each one before any drawing exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_record.h"
#include "zav/host_records.h"

namespace platform::output {

// Adds the graph messages to the output manager's class (called once by the
// output system when it defines its classes).
void install_graph_capture(zav::ObjectClass* manager_class);

// Draws a graph as it is recorded and returns the files it wrote (none
// when graphs are not drawn); the host's renderer sets it (platform/render).
using GraphDrawer = std::vector<std::string> (*)(const GraphRecord& graph);
void set_graph_drawer(GraphDrawer drawer);

// Every graph of step `step_number` still recorded, in output order (all of
// them while recordings are kept).
std::vector<const GraphRecord*> step_graphs(int32_t step_number);

}  // namespace platform::output
