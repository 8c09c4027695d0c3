// Polylines by the thousand (a profile per subject, each a line with a dot
// at every point) drawn by the renderer itself onto an image of the clip,
// which is then drawn into the context as draw_as_image draws its image:
// cairo took some 30 µs a line, half a minute for the profiles of 10^6
// subjects, and an SVG and a PNG each draw them.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/plot_model.h"

namespace platform::render {

// Draws marks [first, last), all polylines, as stroke_polyline draws each:
// the line through its points, then a disc of radius width + 1 at each
// point, in its colour (its tone's on the ramp, else its palette colour,
// 0.7 opaque when thinner than 2), each over what is drawn before it. The
// coverage of a pixel is that of its square by the line's band (butt ends)
// or by the disc, worked out by projecting the square onto the shape's edge,
// and the image is composited in floating point, so the picture is the one
// cairo strokes line by line to within its coverage estimate and 8-bit
// rounding. False, having drawn nothing, when user units are not device
// pixels, the clip is empty or larger than 2048 x 2048 pixels, the line
// cap is not butt or the antialiasing is off, or a point lies a million
// device units or more from the origin (or is not finite):
// then the caller draws.
bool draw_polylines_as_image(cairo_t* cr, const Frame& f, const Mark* first, const Mark* last);

// While one is alive on a thread, the images draw_polylines_as_image makes
// there are kept, and the same marks drawn again over the same pixels (the
// SVG's and the PNG's drawing of one graph, from one model) are drawn from
// the image kept. The marks must stay where they are while it lives.
class PolylineImages {
 public:
  PolylineImages();
  ~PolylineImages();
  PolylineImages(const PolylineImages&) = delete;
  PolylineImages& operator=(const PolylineImages&) = delete;

  struct Kept {
    const Mark* first;
    const Mark* last;
    Area area;  // the frame the marks were placed in
    Range x, y;
    int64_t x0, y0;
    int width, height;
    cairo_surface_t* image;
  };
  // The image kept for these marks and pixels, or null; keeps one.
  static cairo_surface_t* find(const Mark* first, const Mark* last, const Frame& f, int64_t x0, int64_t y0, int width,
                               int height);
  static void keep(const Kept& kept);

 private:
  PolylineImages* outer_;
  std::vector<Kept> kept_;
};

}  // namespace platform::render
