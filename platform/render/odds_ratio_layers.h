// The odds-ratio layer of the renderer: a forest-style plot of one interval
// bar per row of the graph's data (lower limit, odds ratio, upper limit),
// labelled with the row's effect, over a linear or logarithmic value axis
// with a reference line. "_ORIENT" VERTICAL and VERTICALBLOCK stack the
// rows down the plot with the values along x; HORIZONTAL sets the rows
// side by side along x with the values up the y axis. The statistics
// "_OFFSETMIN" and "_OFFSETMAX" give the space before the first row and
// after the last one as fractions of the row axis, so that every page of a
// paged plot spaces its rows alike.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace platform::render {

// The rectangle of one plot of a template's grid, in pixels.
struct OddsRatioCell {
  double x, y, w, h;
};

// A tick of the value axis: its place in axis units (the logarithm in the
// axis's base on a log axis), its value and its text.
struct OddsRatioTick {
  double at;
  double value;
  std::string text;
};

// The ticks of a value axis from lo to hi in axis units, linear or
// logarithmic in the base (e, 2 or 10).
std::vector<OddsRatioTick> odds_ratio_ticks(bool log_axis, double base, double lo, double hi);

// Where the rows of a page go on the row axis, as fractions of it from its
// start: evenly from offset_min to 1 - offset_max (one row at offset_min).
std::vector<double> odds_ratio_row_positions(std::size_t rows, double offset_min, double offset_max);

// Draws the layer (LayerKind::odds_ratio) into the cell.
void draw_odds_ratio_layer(cairo_t* cr, const OddsRatioCell& cell, const Layer& layer, const GraphInputs& in);

}  // namespace platform::render
