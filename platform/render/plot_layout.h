// The layout of a plot in its cell: the axis ranges its marks need, the
// margins its tick texts, table and ramps need, the plot area, and where its
// statistics inset and legend go so that they cover no data.
#pragma once

#include <cairo.h>

#include <utility>
#include <vector>

#include "render/legend_place.h"
#include "render/plot_model.h"

namespace platform::render {

// Where a plot's statistics inset and legend go (boxes in pixels).
struct Placed {
  bool has_inset = false, has_legend = false;
  Box inset{}, legend{};
};

// A plot's margins left and right of its area.
struct Margins {
  double left = 0, right = 0;
};

struct PlotLayout {
  Area area{};
  Range y;
  Placed boxes;
  Margins margins;
  double legend_h = 0;
  bool rows_inside = false;  // category rows' texts inside the area, over their rows
  std::vector<std::string> title_lines;  // the plot's title in the lines its cell holds
};

// The plot's title in the lines of its cell (at most two, the second
// ended with an ellipsis where text remains), in the title's font.
inline constexpr double kTitleLine = 15;
std::vector<std::string> title_lines(cairo_t* cr, const Area& cell, const std::string& title);

// The axis ranges a plot's marks need, padded.
std::pair<Range, Range> axis_ranges(const PlotModel& m);

// The plot area in a cell, and where the inset and the legend go; with
// `forced` margins (the plots of a panel sharing an axis) in place of the
// plot's own. Neither goes over a box of `texts` (texts drawn inside the
// area) while a corner clear of them is left.
PlotLayout layout_plot(cairo_t* cr, const Area& cell, const PlotModel& m, Range x, Range y, const Margins* forced,
                       const std::vector<Box>& texts = {});

// The plot's statistics inset (its text mark) and its table of statistics, or null.
const Mark* inset_of(const PlotModel& m);
const Mark* table_of(const PlotModel& m);

}  // namespace platform::render
