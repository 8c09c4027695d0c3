// The colour ramps (see colour_ramp.h).
#include "render/colour_ramp.h"

#include <algorithm>
#include <cmath>

#include "render/plot_text.h"

namespace platform::render {

// Turns a value into a colour in two steps: ramp_place scales it to the range, unclamped, and
// ramp_colour clamps that place and blends between three fixed colours. draw_ramp paints the same
// blend as a bar with its scale, so it needs the range and the second flag the data were coloured
// with.
Colour ramp_colour(double t, bool second) {
  const Colour low = second ? Colour{0.10, 0.55, 0.25} : Colour{0.17, 0.35, 0.72};
  const Colour middle = second ? Colour{0.96, 0.96, 0.96} : Colour{0.97, 0.95, 0.78};
  const Colour high = second ? Colour{0.50, 0.15, 0.55} : Colour{0.78, 0.18, 0.15};
  t = std::clamp(usable(t) ? t : 0.5, 0.0, 1.0);
  const Colour& from = t < 0.5 ? low : middle;
  const Colour& to = t < 0.5 ? middle : high;
  // Each half of the ramp is stretched to 0..1: t = 0.75 gives u = 0.5, halfway from middle to
  // high.
  const double u = t < 0.5 ? t * 2 : (t - 0.5) * 2;
  return {from.r + (to.r - from.r) * u, from.g + (to.g - from.g) * u, from.b + (to.b - from.b) * u};
}

double ramp_place(const Range& ramp, double z) { return ramp.hi > ramp.lo ? (z - ramp.lo) / (ramp.hi - ramp.lo) : 0.5; }

void draw_ramp(cairo_t* cr, const Range& ramp, const std::string& title, bool second, double x, double y, double h) {
  const double bar_w = 12;
  for (int k = 0; k < 64; ++k) {
    set_colour(cr, ramp_colour((k + 0.5) / 64, second));
    // Strips stack upwards from the low end; the extra 0.5 overlaps the strip below, so no seam
    // shows between them.
    cairo_rectangle(cr, x, y + h - (k + 1) * h / 64, bar_w, h / 64 + 0.5);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 0.8);
  cairo_rectangle(cr, x, y, bar_w, h);
  cairo_stroke(cr);
  font(cr, 9);
  // An empty range is widened to keep the division below off zero: 5..5 becomes 4..6, with 5 at
  // mid-bar, matching ramp_place's 0.5.
  const Range r = ramp.hi > ramp.lo ? ramp : Range{ramp.lo - 1, ramp.lo + 1};
  const std::vector<double> ticks = value_ticks(r);
  const std::vector<std::string> texts = tick_texts(ticks);
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    const double ty = y + h - (ticks[k] - r.lo) / (r.hi - r.lo) * h;
    show_text(cr, texts[k], x + bar_w + 3, ty + 3);
  }
  if (!title.empty()) {
    font(cr, 10);
    cairo_save(cr);
    cairo_translate(cr, x + bar_w + 44, y + h / 2);
    cairo_rotate(cr, -M_PI / 2);
    // The turned title runs along the bar, so its room is h, not a width.
    show_text(cr, fitting(cr, title, "", h), 0, 0, 0.5);
    cairo_restore(cr);
  }
}


}  // namespace platform::render
