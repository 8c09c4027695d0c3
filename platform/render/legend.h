// A plot's legend: its entries once each, its size, and its drawing in a
// box (where legend_place.h and the plot's layout put it) or in rows under
// the plot (the fit graphs'). Each entry's swatch is its mark kind's
// (mark_drawing.h).
#pragma once

#include <cairo.h>

#include <string>
#include <utility>
#include <vector>

#include "render/legend_place.h"
#include "render/plot_model.h"

namespace platform::render {

// Legend entries once each (layers of one group name it once), in their order.
std::vector<LegendEntry> legend_entries_once(const std::vector<LegendEntry>& legend);

// The width and height of a legend box of these entries.
std::pair<double, double> legend_size(cairo_t* cr, const std::vector<LegendEntry>& legend);

// The entries in a box at `place`, one a line.
void draw_legend(cairo_t* cr, const Box& place, const std::vector<LegendEntry>& legend);

// The legend in rows under a plot from (x, y): after its title, its lines
// and points, then the bands, left to right and wrapped at width w; drawn
// only when `draw`. Returns the height the rows take (0 for no entries).
double legend_rows(cairo_t* cr, const std::vector<LegendEntry>& all, const std::string& title, double x, double y,
                   double w, bool draw);

}  // namespace platform::render
