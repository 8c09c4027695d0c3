// Where the graphs of a run go: with graphics on and an output folder
// given (--out), every graph is drawn as it is emitted into one SVG and one
// PNG file in that folder, named for its step, its place in the step, its
// name and its BY group; the graph's record keeps the two paths (the --json
// "files").
//
// Each file is written whole or not at all: drawn into a new temporary file
// of the folder (output/run_temporaries.h), then renamed into place, so that no torn file is left and
// a link planted under the file's name is replaced, never written through.
// A file that cannot be written is an ERROR naming it and the system's
// reason, and the step ends with RC_FILE_ERROR at least.
#pragma once

#include <string>
#include <vector>

#include "output/output_record.h"

namespace platform::render {

// The file stem of the k-th graph (1-based) of a step: "s1-g03-Histogram",
// and for a graph of a BY group its values after the name:
// "s1-g03-Histogram-dose_0.5-sex_F". Only letters, digits, '-', '_' and '.'
// are kept (the name loses the others; in values each run of others becomes
// one '_'), so that no name or value can reach outside the folder.
std::string graph_file_stem(int step, int k, const std::string& name, const output::ByGroup& by = {});

// Draws one graph of the running step from its template into the step's
// output folder; the paths written, or none when graphs are not drawn
// (graphics off, no folder, no template of its name: a warning; a file that
// cannot be written: an error).
std::vector<std::string> draw_step_graph(const output::GraphRecord& graph);

// The graph with every text it shows made valid UTF-8 (each invalid byte as
// U+FFFD), and the same for the character cells, labels and names of its
// data objects: *objects is pointed at replaced copies, kept in *copies,
// where one holds invalid bytes.
output::GraphRecord graph_with_valid_texts(const output::GraphRecord& graph,
                                           std::vector<const output::DataObjectRecord*>* objects,
                                           std::vector<output::DataObjectRecord>* copies);

}  // namespace platform::render
