// The one renderer of the host's graph templates: draws any row of the
// template table (template_table.h) from a graph's inputs with cairo, onto
// an SVG and a PNG surface. Panels are grids of plots; each plot is its
// layers drawn over shared axes.
#pragma once

#include <string>

#include <vector>

#include "core/result.h"
#include "render/graph_inputs.h"
#include "render/legend_place.h"
#include "render/plot_model.h"
#include "render/template_table.h"

namespace platform::render {

// The pixel size a template is drawn at (both files), for a graph's inputs
// (which of its plots are shown, its layout numbers).
struct GraphSize {
  int width;
  int height;
};
GraphSize graph_size(const Template& t, const GraphInputs& in);

// Where a drawing put what, in pixels: for checking that nothing covers
// data, that texts fit their room and that open sides read as open.
struct DrawnText {
  std::string text;
  Box box;
};
// The ends of an interval bar or band: pixel x of each end and whether it
// is closed with a cap, or open (an arrow, or a run to the frame's edge).
struct DrawnInterval {
  double x0 = 0, x1 = 0;
  bool cap_low = true, cap_high = true;
  bool missing_low = false, missing_high = false;  // a limit not available: no bar on that side
  bool off_low = false, off_high = false;  // a closed limit past the frame's edge: an arrow there, and its value
};
struct DrawnPlot {
  PlotModel model;
  Box cell{}, area{};
  Range x, y;                        // the axes as drawn
  bool has_legend = false, has_inset = false;
  Box legend{}, inset{};
  std::vector<Point> data;           // pixels the data marks put ink on
  std::vector<DrawnText> y_ticks;    // value or category texts left of the area
  std::vector<DrawnText> x_ticks;
  bool has_y_title = false;
  Box y_title{};                     // the y axis text (upright box of the turned text)
  std::vector<DrawnInterval> intervals;
  std::vector<DrawnText> labels;     // point labels drawn (those that found room)
  std::vector<DrawnText> notes;      // notes beside interval bars (a limit not available)
  std::vector<DrawnText> off_scale;  // the values of bounds and limits past the frame's edges, where marked
  std::vector<DrawnText> titles;     // the title's lines over the area
};
struct DrawnGraph {
  GraphSize size{};
  std::string title, subtitle, by_line;
  std::vector<DrawnPlot> plots;
};
// The graph drawn onto a recording surface, with where each part went.
DrawnGraph drawn_graph(const Template& t, const GraphInputs& inputs);

// Draws the graph into svg_path and png_path; else the reason (cairo's
// words) when a file cannot be written.
Status write_graph_files(const Template& t, const GraphInputs& inputs, const std::string& svg_path,
                         const std::string& png_path);

}  // namespace platform::render
