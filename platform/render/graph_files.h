// Where the graphs of a run go: with graphics on and an output folder
// given (--out), every graph is drawn as it is emitted into one SVG and one
// PNG file in that folder, named for its step, its place in the step and
// its name; the graph's record keeps the two paths (the --json "files").
#pragma once

#include <string>
#include <vector>

#include "output/output_record.h"

namespace zav::render {

// The file stem of the k-th graph (1-based) of a step: "s1-g03-Histogram".
// Only letters, digits, '-' and '_' of the graph name are kept, so that no
// name can reach outside the folder.
std::string graph_file_stem(int step, int k, const std::string& name);

// Draws one graph of the running step from its template into the step's
// output folder; the paths written, or none when graphs are not drawn
// (graphics off, no folder, no template of its name, a file that cannot be
// written: the last two logged as a host warning).
std::vector<std::string> draw_step_graph(const output::GraphRecord& graph);

}  // namespace zav::render
