// The second pass of a plot: each kind of mark drawn in pixels. Every kind
// has one drawing (MarkDrawing): how it is stroked into the plot area, the
// points it puts ink on (what the inset and the legend are placed to leave
// visible), and its swatch in a legend. The kinds are told apart in one
// place, drawing_of.
#pragma once

#include <cairo.h>

#include <vector>

#include "render/cairo_renderer.h"
#include "render/legend_place.h"
#include "render/plot_model.h"

namespace platform::render {

struct MarkDrawing {
  // Strokes the mark into the frame's area; the plot gives the colour ramps.
  void (*stroke)(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m);
  // Adds the points in the area the mark puts ink on: lines sampled every
  // few pixels, filled parts on a grid; marks that shade whole spans (bands,
  // areas) or stand beside the data (texts, tables) add none.
  void (*ink)(const Frame& f, const Mark& mk, Ink ink);
  // The legend swatch of an entry of the kind, 28 pixels wide from x,
  // around baseline ly: a filled patch, a marker, or a line.
  void (*swatch)(cairo_t* cr, const LegendEntry& e, double x, double ly);
};
const MarkDrawing& drawing_of(Mark::Kind kind);

// The marks of one facet of a plot, in their order.
void stroke_marks(cairo_t* cr, const Frame& f, const PlotModel& m, int facet);
// The points the marks put ink on, in the frame's pixels.
void plot_ink(const Frame& f, const std::vector<Mark>& marks, Ink ink);
// The swatch of a legend entry (its kind's).
void draw_swatch(cairo_t* cr, const LegendEntry& e, double x, double ly);

// Where the ends of an interval bar or band are drawn, in pixels, and
// which are closed. An open side runs to its far point with an arrow (to
// the frame's edge where there is none); a band's open side always runs to
// the frame's edge. Ends stay inside the frame.
DrawnInterval interval_ends(const Mark& mk, const Frame& f);
// The values of what a mark puts past the frame's edge, marked there: a
// closed limit of an interval bar past it (its bar ends in an arrow at the
// edge, the value above the bar there), an equivalence bound's line past
// it (an arrow at the edge near the top of the frame, the value beside
// it). Values on a log axis (natural logs) are shown in the data's units.
std::vector<DrawnText> off_scale_texts(cairo_t* cr, const Mark& mk, const Frame& f, bool log_x);
// Where an interval bar's note (a limit not available) is drawn: beside
// the bar on the missing limit's side, inside the frame.
Box interval_note_box(cairo_t* cr, const Mark& mk, const Frame& f);

// Where the labels of points go: beside each point (above right, above
// left, below right, below left, level right and left, then a row further
// above and below, in that order; the left side first in the area's right
// quarter), inside the plot area and clear of the labels placed before;
// of those, the first clear of the reference lines and the other points'
// markers among `marks` (of the labels' facet), else the first clear of
// the lines; a label with no place clear of the labels is left out rather
// than drawn over another. Labels are drawn over every other mark.
std::vector<DrawnText> place_labels(cairo_t* cr, const Mark& labels, const Frame& f,
                                    const std::vector<Mark>* marks = nullptr);

}  // namespace platform::render
