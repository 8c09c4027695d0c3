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
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace platform::render {

class MarkerFilter {
 public:
  // Markers are circles of `radius` about their centres, stroked with
  // `line_width` (a ring), or filled when `line_width` is 0 (a disc). The
  // pixels they may ink are those of the cairo context's clip extents.
  MarkerFilter(cairo_t* cr, double radius, double line_width);

  // Whether the marker centred at (x, y) (user units, one per pixel) is to
  // be drawn; a marker kept counts as ink for the markers after it.
  bool keep(double x, double y);

  // The pixels that all the markers at (xs[k], ys[k]) together ink so fully
  // that any marker more leaves them within 4 of 255 of the markers'
  // colour, as runs of whole pixels (left, top, width, height), which then
  // count as inked for keep(): a marker is drawn only for the pixels
  // outside them that it changes. Called before keep().
  struct Run {
    int64_t x, y, width, height;
  };
  std::vector<Run> solid_runs(const std::vector<double>& xs, const std::vector<double>& ys);

 private:
  // The share of the pixel (px, py) a marker centred at (x, y) inks, as
  // estimated (see marker_paths.cpp), and its distance outside the shape.
  double outside(int64_t px, int64_t py, double x, double y) const;
  double ink(int64_t px, int64_t py, double x, double y) const;
  double radius_, half_width_;
  bool disc_;
  // The pixels the clip holds, with each one's share of ink (the product
  // rule of drawing each marker over the others), or none: then markers are
  // only kept apart by their centres' pixels.
  int64_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  std::vector<float> clear_;  // 1 - ink, per pixel
  std::unordered_set<int64_t> centres_;
};

// The markers of one layer in one colour: collected as they are added (one
// a pixel), then drawn in the context's current colour: the pixels they ink
// in full (MarkerFilter::solid_runs) as one path of pixel rectangles, and
// the markers worth drawing beside them (a MarkerFilter's) as paths of up to
// 256, rings stroked with `line_width` or, when it is 0, filled discs. A
// dense cloud is then its filled core and the rings about its edges. A
// layer of at most 256 markers has no filled pixels.
class MarkerLayer {
 public:
  MarkerLayer(cairo_t* cr, double radius, double line_width);
  void add(double x, double y);
  void draw();

 private:
  // Strokes (or fills) the markers at (xs[k], ys[k]) as one path, and
  // empties the two.
  void stroke(std::vector<double>& xs, std::vector<double>& ys);
  cairo_t* cr_;
  double radius_, line_width_;
  MarkerFilter filter_;
  std::unordered_set<int64_t> centres_;
  std::vector<double> xs_, ys_;
};

// Needles from the baseline y0 to each ys[k] at xs[k] (device units) in the
// context's current colour and line width: of the needles whose x falls on
// one pixel column only the longest up and the longest down are drawn,
// which ink every pixel the others would.
void stroke_needles(cairo_t* cr, const std::vector<double>& xs, double y0, const std::vector<double>& ys);

// Many translucent lines drawn one over another (a profile per subject):
// whatever `draw` draws into a context is drawn instead onto an image of
// the clip extents at one device unit per pixel (transparent where nothing
// is drawn), and that image is drawn into `cr` at its place, over what is
// there. The picture at one unit per pixel is the one `draw` gives there,
// within the rounding of 8-bit channels, and an SVG holds it as one image
// however many lines it has. False, having drawn nothing, when user units
// are not device pixels or the clip is empty or larger than 8192 pixels a
// side: then the caller draws.
bool draw_as_image(cairo_t* cr, const std::function<void(cairo_t*)>& draw);

// The whole pixels of a context's clip extents, where user units are device
// pixels and the extents are not empty and at most `largest_side` pixels a
// side; else none. An image of the clip is drawn there by paint_image: each
// of its pixels over the one beneath, within the context's clip.
struct PixelArea {
  int64_t x0, y0;
  int width, height;
};
std::optional<PixelArea> pixel_clip_area(cairo_t* cr, double largest_side);
void paint_image(cairo_t* cr, cairo_surface_t* image, const PixelArea& at);

}  // namespace platform::render
