// Drawing of the effect plots' layers and of factoid insets: the fit of an
// effect plot in each of its styles (lines, points, error bars, bands,
// stacked or side-by-side bars, boxes), and the inset of facts that any
// graph shows when it carries a factoid.
#pragma once

#include <cairo.h>

#include "output/output_record.h"
#include "render/plot_model.h"

namespace platform::render {

// First pass of an effect_fit layer: its marks, legend and axis extent.
void add_effect_fit(PlotModel& m, const Layer& layer, const GraphInputs& in);
// Second pass of the marks only effect plots make (the strokes of their
// MarkDrawing rows, mark_drawing.h): an error bar with its caps, a ribbon
// between lower and upper limits, columns from base to top, a box upright.
void stroke_error_bar(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m);
void stroke_ribbon(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m);
void stroke_column(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m);
void stroke_vertical_box(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m);
// The facts of every factoid the graph carries, as a boxed table of label
// and value at the top left of the area.
void draw_factoids(cairo_t* cr, const output::GraphRecord& graph, const Area& area);

}  // namespace platform::render
