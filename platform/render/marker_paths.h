// Markers drawn by the thousand: a plot of many observations puts most of
// its markers where others already are. MarkerFilter picks, from the
// markers of one layer in their drawing order, those that change the
// picture at one device unit per pixel (the PNG's resolution): a marker
// whose centre lies on a pixel where an earlier marker of the layer has its
// centre is left out, and so is one whose every pixel is already fully
// inked by the layer's earlier markers. The markers kept are then drawn as
// paths of up to 256 markers (MarkerLayer), so that an SVG of 10^6 points holds
// a few thousand circles in a few elements instead of 10^6 elements.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace zav::render {

class MarkerFilter {
 public:
  // Markers are circles of `radius` about their centres, stroked with
  // `line_width` (a ring), or filled when `line_width` is 0 (a disc). The
  // pixels they may ink are those of the cairo context's clip extents.
  MarkerFilter(cairo_t* cr, double radius, double line_width);

  // Whether the marker centred at (x, y) (user units, one per pixel) is to
  // be drawn; a marker kept counts as ink for the markers after it.
  bool keep(double x, double y);

 private:
  double radius_, half_width_;
  bool disc_;
  // The pixels the clip holds, with each one's share of ink (the product
  // rule of drawing each marker over the others), or none: then markers are
  // only kept apart by their centres' pixels.
  int64_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  std::vector<float> clear_;  // 1 - ink, per pixel
  std::unordered_set<int64_t> centres_;
};

// The markers of one layer in one colour: those worth drawing (a
// MarkerFilter's) collected as they are added, then drawn as paths of up to 256 in
// the context's current colour, as rings stroked with `line_width` or, when
// it is 0, as filled discs.
class MarkerLayer {
 public:
  MarkerLayer(cairo_t* cr, double radius, double line_width);
  void add(double x, double y);
  void draw();

 private:
  // Strokes the markers collected so far as one path.
  void flush();
  cairo_t* cr_;
  double radius_, line_width_;
  MarkerFilter filter_;
  std::vector<double> xs_, ys_;
};

// Needles from the baseline y0 to each ys[k] at xs[k] (device units) in the
// context's current colour and line width: of the needles whose x falls on
// one pixel column only the longest up and the longest down are drawn,
// which ink every pixel the others would.
void stroke_needles(cairo_t* cr, const std::vector<double>& xs, double y0, const std::vector<double>& ys);

}  // namespace zav::render
