// The one renderer of the host's graph templates: draws any row of the
// template table (template_table.h) from a graph's inputs with cairo, onto
// an SVG and a PNG surface. Panels are grids of plots; each plot is its
// layers drawn over shared axes.
#pragma once

#include <string>

#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace zav::render {

// The pixel size a template is drawn at (both files), for a graph's inputs
// (which of its plots are shown, its layout numbers).
struct GraphSize {
  int width;
  int height;
};
GraphSize graph_size(const Template& t, const GraphInputs& in);

// Draws the graph into svg_path and png_path; false, with the reason in
// *why, when a file cannot be written.
bool write_graph_files(const Template& t, const GraphInputs& inputs, const std::string& svg_path,
                       const std::string& png_path, std::string* why);

}  // namespace zav::render
