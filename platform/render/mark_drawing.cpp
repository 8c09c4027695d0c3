// The drawing of each kind of mark (see mark_drawing.h): its strokes, its
// ink and its legend swatch side by side, kind after kind.
#include "render/mark_drawing.h"

#include <algorithm>
#include <cmath>

#include "render/colour_ramp.h"
#include "render/effect_layers.h"
#include "render/line_density.h"
#include "render/marker_paths.h"
#include "render/plot_text.h"
#include "render/polyline_image.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

constexpr double kLabelAscent = 9, kLabelHeight = 12;

// More polylines than this one after another (a profile per subject, each a
// line and a dot at each point, some 750 bytes of SVG) are drawn as the
// image of their pixels (draw_as_image), which a file holds in the room of
// the picture, not of its lines; fewer are drawn as they are. Their ink
// counts each pixel once.
constexpr std::size_t kPolylinesDrawn = 4096;

// The steps of the ink along a line: a point every 3 pixels or less.
int line_steps(double x0, double y0, double x1, double y1) {
  return std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / 3)));
}

// Ink matters where an inset or a legend may go, in the plot area (or, for
// one larger than the area, about it): what lies further out than the
// area's own size is not inked, so that a mark reaching far past the area
// (a box on an axis that holds values near the largest double) costs no
// more than one within it.
Area ink_reach(const Frame& f) {
  const Area& a = f.area();
  return {a.x - a.w, a.y - a.h, 3 * a.w, 3 * a.h};
}

bool within(const Area& r, double x, double y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

// The part t0..t1 of the line from (x0, y0) to (x1, y1) within r (Liang and
// Barsky's clipping); false where none is.
bool clipped(const Area& r, double x0, double y0, double x1, double y1, double* t0, double* t1) {
  *t0 = 0;
  *t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[] = {-dx, dx, -dy, dy}, q[] = {x0 - r.x, r.x + r.w - x0, y0 - r.y, r.y + r.h - y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0) *t0 = std::max(*t0, t);
    else *t1 = std::min(*t1, t);
  }
  return *t0 <= *t1;
}

// The line from (x0, y0) to (x1, y1) as far as it is inked: the part
// within the ink's reach; false where no part is, or an end is not finite.
bool inked_part(const Frame& f, double& x0, double& y0, double& x1, double& y1) {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return false;
  const Area reach = ink_reach(f);
  if (within(reach, x0, y0) && within(reach, x1, y1)) return true;
  double t0, t1;
  if (!clipped(reach, x0, y0, x1, y1, &t0, &t1)) return false;
  const double dx = x1 - x0, dy = y1 - y0;
  x1 = x0 + dx * t1;
  y1 = y0 + dy * t1;
  x0 += dx * t0;
  y0 += dy * t0;
  return true;
}

// Ink along a line, the points of its steps; of a line reaching past the
// ink's reach, the part within it, stepped alike.
void ink_line(const Frame& f, Ink ink, double x0, double y0, double x1, double y1) {
  if (!inked_part(f, x0, y0, x1, y1)) return;
  const int steps = line_steps(x0, y0, x1, y1);
  for (int k = 0; k <= steps; ++k) ink.push_back({x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps});
}

// Ink over a rectangle, a point every 4 pixels; of one reaching past the
// ink's reach, the part within it.
void ink_fill(const Frame& f, Ink ink, double x0, double y0, double x1, double y1) {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  const Area reach = ink_reach(f);
  double left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1), bottom = std::max(y0, y1);
  if (!within(reach, left, top) || !within(reach, right, bottom)) {
    left = std::max(left, reach.x);
    right = std::min(right, reach.x + reach.w);
    top = std::max(top, reach.y);
    bottom = std::min(bottom, reach.y + reach.h);
  }
  for (double x = left; x <= right; x += 4)
    for (double y = top; y <= bottom; y += 4) ink.push_back({x, y});
}

// The path through a mark's points xs, ys.
// A path through the points, each segment cut to the ink's reach: a curve
// far above the frame (a spike cut at the top) or past its sides is clipped
// there, and cairo never meets coordinates far outside the image.
void path_through(cairo_t* cr, const Frame& f, const Mark& mk) {
  ZAV_ASSERT(mk.ys.size() >= mk.xs.size() && "a y for every x");
  if (mk.xs.size() == 1) cairo_move_to(cr, f.px(mk.xs[0]), f.py(mk.ys[0]));
  bool joined = false;  // the path stands at the end of the last segment
  for (std::size_t k = 1; k < mk.xs.size(); ++k) {
    double x0 = f.px(mk.xs[k - 1]), y0 = f.py(mk.ys[k - 1]), x1 = f.px(mk.xs[k]), y1 = f.py(mk.ys[k]);
    const double end_x = x1, end_y = y1;
    if (!inked_part(f, x0, y0, x1, y1)) {
      joined = false;
      continue;
    }
    if (!joined || x0 != f.px(mk.xs[k - 1]) || y0 != f.py(mk.ys[k - 1])) cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    joined = x1 == end_x && y1 == end_y;
  }
}

void no_stroke(cairo_t*, const Frame&, const Mark&, const PlotModel&) {}
void no_ink(const Frame&, const Mark&, Ink) {}

// Swatches: a filled patch (lighter for the wider of two bands), a marker
// (a diamond for means, a ring), a line (dashed or dotted as its curve).
void filled_swatch(cairo_t* cr, const LegendEntry& e, double x, double ly) {
  set_colour(cr, palette(e.colour), e.dashed ? 0.15 : 0.35);
  cairo_rectangle(cr, x + 6, ly - 9, 22, 10);
  cairo_fill(cr);
}

void marker_swatch(cairo_t* cr, const LegendEntry& e, double x, double ly) {
  set_colour(cr, palette(e.colour));
  if (e.dashed) {
    cairo_move_to(cr, x + 17, ly - 10);
    cairo_line_to(cr, x + 23, ly - 4);
    cairo_line_to(cr, x + 17, ly + 2);
    cairo_line_to(cr, x + 11, ly - 4);
    cairo_fill(cr);
  } else {
    cairo_arc(cr, x + 17, ly - 4, 3, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
}

void line_swatch(cairo_t* cr, const LegendEntry& e, double x, double ly) {
  set_colour(cr, palette(e.colour));
  if (e.dashed) {
    const double dash[] = {4, 3};
    cairo_set_dash(cr, dash, 2, 0);
  }
  if (e.dotted) {
    const double dots[] = {1.5, 2.5};
    cairo_set_dash(cr, dots, 2, 0);
  }
  cairo_move_to(cr, x + 6, ly - 4);
  cairo_line_to(cr, x + 28, ly - 4);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// A polyline's swatch: its line, as wide and as light as the line, with a
// dot at the middle as at each of its points.
void polyline_swatch(cairo_t* cr, const LegendEntry& e, double x, double ly) {
  if (e.width <= 0) return line_swatch(cr, e, x, ly);
  set_colour(cr, palette(e.colour), e.width < 2 ? 0.7 : 1);
  cairo_set_line_width(cr, e.width);
  cairo_move_to(cr, x + 6, ly - 4);
  cairo_line_to(cr, x + 28, ly - 4);
  cairo_stroke(cr);
  cairo_arc(cr, x + 17, ly - 4, e.width + 1, 0, 2 * M_PI);
  cairo_fill(cr);
}

// A density's swatch: its colour from one line's opacity to the most's.
void density_swatch(cairo_t* cr, const LegendEntry& e, double x, double ly) {
  const Colour c = palette(e.colour);
  cairo_pattern_t* shade = cairo_pattern_create_linear(x + 6, 0, x + 28, 0);
  cairo_pattern_add_color_stop_rgba(shade, 0, c.r, c.g, c.b, density_opacity(1, 2));
  cairo_pattern_add_color_stop_rgba(shade, 1, c.r, c.g, c.b, 1);
  cairo_set_source(cr, shade);
  cairo_rectangle(cr, x + 6, ly - 9, 22, 10);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
}

// bar: percent bars, x0 and x1 per bar in xs, heights in ys.
void stroke_bar(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  ZAV_ASSERT(mk.xs.size() == 2 * mk.ys.size() && "x0 and x1 per bar");
  const Colour c = palette(mk.colour);
  for (std::size_t k = 0; k < mk.ys.size(); ++k) {
    const double x0 = f.px(mk.xs[2 * k]), x1 = f.px(mk.xs[2 * k + 1]), y = f.py(mk.ys[k]), y0 = f.py(0);
    set_colour(cr, c, 0.45);
    cairo_rectangle(cr, x0, y, x1 - x0, y0 - y);
    cairo_fill_preserve(cr);
    set_colour(cr, c);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

void ink_bar(const Frame& f, const Mark& mk, Ink ink) {
  ZAV_ASSERT(mk.xs.size() == 2 * mk.ys.size() && "x0 and x1 per bar");
  for (std::size_t k = 0; k < mk.ys.size(); ++k)
    ink_fill(f, ink, f.px(mk.xs[2 * k]), f.py(mk.ys[k]), f.px(mk.xs[2 * k + 1]), f.py(0));
}

// curve: a line through xs, ys, solid, dashed or dotted, in its colour or a
// tone of the ramp.
void stroke_curve(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  const Colour c = usable(mk.tone) ? ramp_colour(mk.tone) : palette(mk.colour);
  set_colour(cr, c, mk.alpha);
  if (mk.dashed) {
    const double dash[] = {5, 3};
    cairo_set_dash(cr, dash, 2, 0);
  }
  if (mk.dotted) {
    const double dots[] = {1.5, 2.5};
    cairo_set_dash(cr, dots, 2, 0);
  }
  path_through(cr, f, mk);
  cairo_stroke(cr);
}

// Curves and polylines ink their segments.
void ink_path(const Frame& f, const Mark& mk, Ink ink) {
  for (std::size_t k = 1; k < mk.xs.size(); ++k)
    ink_line(f, ink, f.px(mk.xs[k - 1]), f.py(mk.ys[k - 1]), f.px(mk.xs[k]), f.py(mk.ys[k]));
  if (mk.xs.size() == 1) ink.push_back({f.px(mk.xs[0]), f.py(mk.ys[0])});
}

// Polylines ink their dots too.
void ink_polyline(const Frame& f, const Mark& mk, Ink ink) {
  ink_path(f, mk, ink);
  const double r = mk.width + 1;
  for (std::size_t k = 0; k < mk.xs.size() && k < mk.ys.size(); ++k) {
    const double px = f.px(mk.xs[k]), py = f.py(mk.ys[k]);
    for (double dx : {-r, 0.0, r})
      for (double dy : {-r, 0.0, r}) ink.push_back({px + dx, py + dy});
  }
}

void stroke_density(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  stroke_line_densities(cr, f, &mk, &mk + 1);
}

// polyline: a line through xs, ys with a dot at each point; thin lines
// lighter; an edged line (a mean) on a white edge, so that it stands out
// over the lines beneath it.
void stroke_polyline(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  if (mk.edged) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_save(cr);
    cairo_set_line_width(cr, mk.width + 3);
    path_through(cr, f, mk);
    cairo_stroke(cr);
    cairo_restore(cr);
    for (std::size_t k = 0; k < mk.xs.size(); ++k) {
      cairo_arc(cr, f.px(mk.xs[k]), f.py(mk.ys[k]), mk.width + 2.5, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  if (usable(mk.tone))
    set_colour(cr, ramp_colour(mk.tone));
  else
    set_colour(cr, palette(mk.colour), mk.width < 2 ? 0.7 : 1);
  path_through(cr, f, mk);
  cairo_stroke(cr);
  for (std::size_t k = 0; k < mk.xs.size(); ++k) {
    cairo_arc(cr, f.px(mk.xs[k]), f.py(mk.ys[k]), mk.width + 1, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// points: rings of one colour, filled diamonds (means, `dashed`), or discs
// coloured by zs on a ramp.
void stroke_points(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m) {
  ZAV_ASSERT(mk.ys.size() == mk.xs.size());
  set_colour(cr, palette(mk.colour));
  if (mk.zs.empty() && !mk.dashed) {  // rings of one colour: once per pixel, one path
    MarkerLayer rings(cr, mk.width, 1.2);
    for (std::size_t k = 0; k < mk.xs.size(); ++k) rings.add(f.px(mk.xs[k]), f.py(mk.ys[k]));
    rings.draw();
    return;
  }
  for (std::size_t k = 0; k < mk.xs.size(); ++k) {
    const double x = f.px(mk.xs[k]), y = f.py(mk.ys[k]), r = mk.width;
    if (k < mk.zs.size()) {  // filled with its value's colour on the ramp
      cairo_new_path(cr);
      cairo_arc(cr, x, y, r + 1, 0, 2 * M_PI);
      set_colour(cr, ramp_colour(ramp_place(mk.second_ramp ? m.ramp2 : m.ramp, mk.zs[k]), mk.second_ramp));
      if (mk.outline) {
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
      } else {
        cairo_fill(cr);
      }
    } else if (mk.dashed) {  // a filled diamond marks a mean
      cairo_move_to(cr, x, y - r - 1);
      cairo_line_to(cr, x + r + 1, y);
      cairo_line_to(cr, x, y + r + 1);
      cairo_line_to(cr, x - r - 1, y);
      cairo_close_path(cr);
      cairo_fill(cr);
    } else {
      cairo_set_line_width(cr, 1.2);
      cairo_new_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
  }
}

void ink_points(const Frame& f, const Mark& mk, Ink ink) {
  ZAV_ASSERT(mk.ys.size() == mk.xs.size());
  for (std::size_t k = 0; k < mk.xs.size(); ++k) {
    const double px = f.px(mk.xs[k]), py = f.py(mk.ys[k]);
    ink_fill(f, ink, px - 3, py - 3, px + 3, py + 3);
  }
}

// box: a box plot lying along x at row `position`, from its statistics.
double box_half_height(const Frame& f) { return std::min(18.0, std::fabs(f.py(0) - f.py(0.3))); }

// The statistics of a box are of usable values, so its quartiles are in order.
[[maybe_unused]] bool ordered_box(const BoxStatistics& s) { return s.lower_hinge <= s.median && s.median <= s.upper_hinge; }

void stroke_box(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  const Colour c = palette(mk.colour);
  const BoxStatistics& s = mk.stats;
  ZAV_ASSERT(ordered_box(s));
  const double y = f.py(mk.position), half = box_half_height(f);
  set_colour(cr, c, 0.25);
  cairo_rectangle(cr, f.px(s.lower_hinge), y - half, f.px(s.upper_hinge) - f.px(s.lower_hinge), 2 * half);
  cairo_fill_preserve(cr);
  set_colour(cr, c);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_move_to(cr, f.px(s.median), y - half);
  cairo_line_to(cr, f.px(s.median), y + half);
  cairo_move_to(cr, f.px(s.lower_whisker), y);
  cairo_line_to(cr, f.px(s.lower_hinge), y);
  cairo_move_to(cr, f.px(s.upper_hinge), y);
  cairo_line_to(cr, f.px(s.upper_whisker), y);
  for (double w : {s.lower_whisker, s.upper_whisker}) {
    cairo_move_to(cr, f.px(w), y - half / 2);
    cairo_line_to(cr, f.px(w), y + half / 2);
  }
  cairo_stroke(cr);
  MarkerLayer outliers(cr, 3, 1.5);
  for (double o : s.outliers) outliers.add(f.px(o), y);
  outliers.draw();
}

void ink_box(const Frame& f, const Mark& mk, Ink ink) {
  ZAV_ASSERT(ordered_box(mk.stats));
  const BoxStatistics& st = mk.stats;
  const double y = f.py(mk.position), half = box_half_height(f);
  ink_fill(f, ink, f.px(st.lower_hinge), y - half, f.px(st.upper_hinge), y + half);
  ink_line(f, ink, f.px(st.lower_whisker), y, f.px(st.upper_whisker), y);
  for (double o : st.outliers) ink.push_back({f.px(o), y});
}

// Which side of the frame x lies past: -1 left, 1 right, 0 on it.
int off_side(const Frame& f, double x) {
  if (!usable(x)) return 0;
  const double px = f.px(x), left = f.area().x, right = left + f.area().w;
  return px < left - 0.5 ? -1 : px > right + 0.5 ? 1 : 0;
}

// Where an equivalence line past the frame's edge is marked: an arrow
// pointing out from the edge near the top of the frame.
constexpr double kOffScaleTop = 12;

// A filled arrow head with its tip at (x, y), pointing left (-1) or right (1).
void arrow_head(cairo_t* cr, double x, double y, int side) {
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x - side * 9, y - 5);
  cairo_line_to(cr, x - side * 9, y + 5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The texts of off_scale_texts, drawn in the current colour.
void show_off_scale(cairo_t* cr, const Mark& mk, const Frame& f, const PlotModel& m) {
  font(cr, 10);
  for (const DrawnText& t : off_scale_texts(cr, mk, f, m.log_x)) show_text(cr, t.text, t.box.x, t.box.y + t.box.h - 3);
}

// vline: a dashed vertical line at a, across the area; an equivalence
// bound past the frame's edge an arrow there with its value.
void stroke_vline(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m) {
  const Area& a = f.area();
  set_colour(cr, palette(mk.colour));
  if (const int side = off_side(f, mk.a); side != 0 && mk.equivalence) {
    arrow_head(cr, side < 0 ? a.x + 2 : a.x + a.w - 2, a.y + kOffScaleTop, side);
    show_off_scale(cr, mk, f, m);
    return;
  }
  const double dash[] = {6, 4};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, f.px(mk.a), a.y);
  cairo_line_to(cr, f.px(mk.a), a.y + a.h);
  cairo_stroke(cr);
}

void ink_vline(const Frame& f, const Mark& mk, Ink ink) {
  const Area& a = f.area();
  if (const int side = off_side(f, mk.a); side != 0 && mk.equivalence) {
    // The arrow and, beside it, its value (some 40 pixels of text).
    const double edge = side < 0 ? a.x + 2 : a.x + a.w - 2;
    ink_line(f, ink, edge, a.y + kOffScaleTop, edge - side * 54, a.y + kOffScaleTop);
    return;
  }
  ink_line(f, ink, f.px(mk.a), a.y, f.px(mk.a), a.y + a.h);
}

// band: a light band over the area's height from a to b (an open side to
// the area's edge).
void stroke_band(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  const Area& a = f.area();
  const DrawnInterval ends = interval_ends(mk, f);
  set_colour(cr, palette(mk.colour), 0.18);
  cairo_rectangle(cr, ends.x0, a.y, ends.x1 - ends.x0, a.h);
  cairo_fill(cr);
}

// interval: a bar from a to c at row `position`, capped at a closed end,
// an arrow at an open one, with a dot at the centre b. A missing limit's
// side has no bar (it ends at the centre) and its note stands beside the
// dot.
void stroke_interval(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m) {
  const double y = f.py(mk.position);
  const DrawnInterval ends = interval_ends(mk, f);
  set_colour(cr, palette(mk.colour));
  cairo_set_line_width(cr, 2.5);
  if (ends.x1 > ends.x0) {
    cairo_move_to(cr, ends.x0, y);
    cairo_line_to(cr, ends.x1, y);
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, 2);
  if (!ends.missing_low) {
    if (ends.cap_low) {
      cairo_move_to(cr, ends.x0, y - 8);
      cairo_line_to(cr, ends.x0, y + 8);
    } else {
      cairo_move_to(cr, ends.x0 + 10, y - 6);
      cairo_line_to(cr, ends.x0, y);
      cairo_line_to(cr, ends.x0 + 10, y + 6);
    }
  }
  if (!ends.missing_high) {
    if (ends.cap_high) {
      cairo_move_to(cr, ends.x1, y - 8);
      cairo_line_to(cr, ends.x1, y + 8);
    } else {
      cairo_move_to(cr, ends.x1 - 10, y - 6);
      cairo_line_to(cr, ends.x1, y);
      cairo_line_to(cr, ends.x1 - 10, y + 6);
    }
  }
  cairo_stroke(cr);
  if (usable(mk.b)) {
    cairo_arc(cr, f.px(mk.b), y, 5, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  if (ends.off_low || ends.off_high) show_off_scale(cr, mk, f, m);
  if (!mk.lines.empty()) {
    const Box note = interval_note_box(cr, mk, f);
    font(cr, 10);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    show_text(cr, mk.lines.front(), note.x, note.y + note.h - 3);
  }
}

void ink_interval(const Frame& f, const Mark& mk, Ink ink) {
  const double y = f.py(mk.position);
  const DrawnInterval ends = interval_ends(mk, f);
  ink_line(f, ink, ends.x0, y, ends.x1, y);
  // The value of a limit past the edge, above the bar there.
  if (ends.off_low) ink_line(f, ink, ends.x0 + 4, y - 12, ends.x0 + 58, y - 12);
  if (ends.off_high) ink_line(f, ink, ends.x1 - 58, y - 12, ends.x1 - 4, y - 12);
}

// diagonal: the dashed line y = x where both axes reach.
void stroke_diagonal(cairo_t* cr, const Frame& f, const Mark&, const PlotModel&) {
  const double lo = std::max(f.x().lo, f.y().lo), hi = std::min(f.x().hi, f.y().hi);
  set_colour(cr, palette(5));
  const double dash[] = {6, 4};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, f.px(lo), f.py(lo));
  cairo_line_to(cr, f.px(hi), f.py(hi));
  cairo_stroke(cr);
}

void ink_diagonal(const Frame& f, const Mark&, Ink ink) {
  const double lo = std::max(f.x().lo, f.y().lo), hi = std::min(f.x().hi, f.y().hi);
  ink_line(f, ink, f.px(lo), f.py(lo), f.px(hi), f.py(hi));
}

// area: filled between ys below and ys2 above, its edges stroked thin when `edged`.
void stroke_area(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  ZAV_ASSERT(mk.ys.size() == mk.xs.size() && mk.ys2.size() == mk.xs.size() && "a lower and an upper y for every x");
  if (mk.xs.empty()) return;
  const Colour c = palette(mk.colour);
  set_colour(cr, c, mk.alpha);
  cairo_move_to(cr, f.px(mk.xs[0]), f.py(mk.ys[0]));
  for (std::size_t k = 1; k < mk.xs.size(); ++k) cairo_line_to(cr, f.px(mk.xs[k]), f.py(mk.ys[k]));
  for (std::size_t k = mk.xs.size(); k-- > 0;) cairo_line_to(cr, f.px(mk.xs[k]), f.py(mk.ys2[k]));
  cairo_close_path(cr);
  cairo_fill(cr);
  if (!mk.edged) return;
  set_colour(cr, c, 0.8);
  cairo_set_line_width(cr, 0.8);
  for (const std::vector<double>* edge : {&mk.ys, &mk.ys2}) {
    for (std::size_t k = 0; k < mk.xs.size(); ++k) {
      if (k == 0) cairo_move_to(cr, f.px(mk.xs[k]), f.py((*edge)[k]));
      else cairo_line_to(cr, f.px(mk.xs[k]), f.py((*edge)[k]));
    }
    cairo_stroke(cr);
  }
}

// hline: a horizontal line at a across the area, dashed or solid.
void stroke_hline(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  const Area& a = f.area();
  set_colour(cr, palette(mk.colour));
  const double dash[] = {6, 4};
  if (mk.dashed) cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, a.x, f.py(mk.a));
  cairo_line_to(cr, a.x + a.w, f.py(mk.a));
  cairo_stroke(cr);
}

// needles: lines from 0 to each of ys at xs.
void stroke_needle_mark(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel&) {
  ZAV_ASSERT(mk.ys.size() == mk.xs.size());
  set_colour(cr, palette(mk.colour));
  cairo_set_line_width(cr, 1.2);
  std::vector<double> xs, ys;
  for (std::size_t k = 0; k < mk.xs.size(); ++k) {
    xs.push_back(f.px(mk.xs[k]));
    ys.push_back(f.py(mk.ys[k]));
  }
  stroke_needles(cr, xs, f.py(0), ys);
}

// cells: the filled grid of a surface, cells a wide and b high about xs,
// ys, coloured by zs on the plot's ramp.
void stroke_cells(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m) {
  ZAV_ASSERT(mk.ys.size() == mk.xs.size() && mk.zs.size() == mk.xs.size() && "a centre and a value per cell");
  for (std::size_t k = 0; k < mk.xs.size(); ++k) {
    set_colour(cr, ramp_colour(ramp_place(m.ramp, mk.zs[k])));
    const double x0 = f.px(mk.xs[k] - mk.a / 2), x1 = f.px(mk.xs[k] + mk.a / 2);
    const double y0 = f.py(mk.ys[k] + mk.b / 2), y1 = f.py(mk.ys[k] - mk.b / 2);
    // A hair wider than the cell, so that no seam shows between cells.
    cairo_rectangle(cr, x0 - 0.3, y0 - 0.3, x1 - x0 + 0.6, y1 - y0 + 0.6);
    cairo_fill(cr);
  }
}

// labels: the texts beside their points, those that find room.
void stroke_labels(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m) {
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  for (const DrawnText& t : place_labels(cr, mk, f, &m.marks)) show_text(cr, t.text, t.box.x, t.box.y + kLabelAscent);
}

}  // namespace

const MarkDrawing& drawing_of(Mark::Kind kind) {
  // text (the statistics inset) and table stand in boxes of their own,
  // placed and drawn with the plot (text_boxes.h).
  static constexpr MarkDrawing bar{stroke_bar, ink_bar, line_swatch}, curve{stroke_curve, ink_path, line_swatch},
      polyline{stroke_polyline, ink_polyline, polyline_swatch}, density{stroke_density, ink_line_density, density_swatch}, points{stroke_points, ink_points, marker_swatch},
      box{stroke_box, ink_box, line_swatch}, vline{stroke_vline, ink_vline, line_swatch},
      band{stroke_band, no_ink, filled_swatch}, interval{stroke_interval, ink_interval, line_swatch},
      diagonal{stroke_diagonal, ink_diagonal, line_swatch}, text{no_stroke, no_ink, line_swatch},
      area{stroke_area, no_ink, filled_swatch}, hline{stroke_hline, no_ink, line_swatch},
      needles{stroke_needle_mark, no_ink, line_swatch}, cells{stroke_cells, no_ink, line_swatch},
      labels{stroke_labels, no_ink, line_swatch}, table{no_stroke, no_ink, line_swatch},
      error_bar{stroke_error_bar, no_ink, line_swatch}, ribbon{stroke_ribbon, no_ink, line_swatch},
      column{stroke_column, no_ink, line_swatch}, vertical_box{stroke_vertical_box, no_ink, line_swatch};
  switch (kind) {
    case Mark::bar: return bar;
    case Mark::curve: return curve;
    case Mark::polyline: return polyline;
    case Mark::points: return points;
    case Mark::box: return box;
    case Mark::vline: return vline;
    case Mark::band: return band;
    case Mark::interval: return interval;
    case Mark::diagonal: return diagonal;
    case Mark::text: return text;
    case Mark::area: return area;
    case Mark::hline: return hline;
    case Mark::needles: return needles;
    case Mark::cells: return cells;
    case Mark::labels: return labels;
    case Mark::table: return table;
    case Mark::error_bar: return error_bar;
    case Mark::ribbon: return ribbon;
    case Mark::column: return column;
    case Mark::vertical_box: return vertical_box;
    case Mark::density: return density;
  }
  ZAV_ASSERT(!"a mark kind");
  return text;
}

namespace {

void stroke_mark(cairo_t* cr, const Frame& f, const Mark& mk, const PlotModel& m) {
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, mk.width);
  drawing_of(mk.kind).stroke(cr, f, mk, m);
}

}  // namespace

void stroke_marks(cairo_t* cr, const Frame& f, const PlotModel& m, int facet) {
  for (std::size_t k = 0; k < m.marks.size(); ++k) {
    const Mark& mk = m.marks[k];
    // Every mark stands in one of the plot's side-by-side parts (one when it has none).
    ZAV_ASSERT(mk.facet >= 0 && static_cast<std::size_t>(mk.facet) < std::max<std::size_t>(1, m.facets.size()));
    if (mk.facet != facet || mk.kind == Mark::labels) continue;  // labels over every other mark, below
    std::size_t end = k + 1;
    if (mk.kind == Mark::density) {  // the densities of several groups: one image
      while (end < m.marks.size() && m.marks[end].kind == Mark::density && m.marks[end].facet == facet) ++end;
      stroke_line_densities(cr, f, &m.marks[k], &m.marks[k] + (end - k));
      k = end - 1;
      continue;
    }
    if (mk.kind == Mark::polyline)
      while (end < m.marks.size() && m.marks[end].kind == Mark::polyline && m.marks[end].facet == facet) ++end;
    auto stroke_run = [&](cairo_t* into) {
      for (std::size_t j = k; j < end; ++j) stroke_mark(into, f, m.marks[j], m);
    };
    const bool many = end - k > kPolylinesDrawn;
    if (!many || !(draw_polylines_as_image(cr, f, &m.marks[k], &m.marks[k] + (end - k)) || draw_as_image(cr, stroke_run)))
      stroke_run(cr);
    k = end - 1;
  }
  for (const Mark& mk : m.marks)
    if (mk.facet == facet && mk.kind == Mark::labels) stroke_mark(cr, f, mk, m);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void plot_ink(const Frame& f, const std::vector<Mark>& marks, Ink ink) {
  for (std::size_t k = 0; k < marks.size(); ++k) {
    std::size_t end = k + 1;
    if (marks[k].kind == Mark::polyline)
      while (end < marks.size() && marks[end].kind == Mark::polyline && marks[end].facet == marks[k].facet) ++end;
    const Area& a = f.area();
    if (end - k <= kPolylinesDrawn || !(a.w > 0 && a.h > 0) || a.w * a.h > 1e8) {
      for (std::size_t j = k; j < end; ++j) drawing_of(marks[j].kind).ink(f, marks[j], ink);
    } else {
      // Lines by the thousand ink the area's pixels many times over: each
      // pixel of the area counts once (the first point on it), and what
      // lies outside the area, where nothing is placed, not at all.
      // The points are those ink_path gives, made here as they are used.
      const int64_t w = static_cast<int64_t>(std::ceil(a.w)), h = static_cast<int64_t>(std::ceil(a.h));
      std::vector<unsigned char> seen(static_cast<std::size_t>(w * h), 0);
      auto add = [&](double x, double y) {
        // Within the area the offsets are not negative, and their whole
        // parts are their pixels (no library call to round them down).
        const double dx = x - a.x, dy = y - a.y;
        if (!(dx >= 0 && dy >= 0 && dx < static_cast<double>(w) && dy < static_cast<double>(h))) return;
        const std::size_t at = static_cast<std::size_t>(static_cast<int64_t>(dy) * w + static_cast<int64_t>(dx));
        if (seen[at]) return;
        seen[at] = 1;
        ink.push_back({x, y});
      };
      for (std::size_t j = k; j < end; ++j) {
        const Mark& mk = marks[j];
        for (std::size_t q = 1; q < mk.xs.size(); ++q) {
          double x0 = f.px(mk.xs[q - 1]), y0 = f.py(mk.ys[q - 1]), x1 = f.px(mk.xs[q]), y1 = f.py(mk.ys[q]);
          if (!inked_part(f, x0, y0, x1, y1)) continue;
          const int steps = line_steps(x0, y0, x1, y1);
          for (int s = 0; s <= steps; ++s) add(x0 + (x1 - x0) * s / steps, y0 + (y1 - y0) * s / steps);
        }
        if (mk.xs.size() == 1) add(f.px(mk.xs[0]), f.py(mk.ys[0]));
      }
    }
    k = end - 1;
  }
}

void draw_swatch(cairo_t* cr, const LegendEntry& e, double x, double ly) {
  cairo_new_path(cr);  // the text before leaves a current point an arc would join
  cairo_set_line_width(cr, 2);
  drawing_of(e.kind).swatch(cr, e, x, ly);
}

DrawnInterval interval_ends(const Mark& mk, const Frame& f) {
  ZAV_ASSERT((mk.kind == Mark::interval || mk.kind == Mark::band) && "the ends of an interval or a band");
  const Area& a = f.area();
  DrawnInterval e;
  const bool band = mk.kind == Mark::band;
  const double lo = mk.a, hi = band ? mk.b : mk.c;
  e.x0 = usable(lo) && !(band && mk.open_low) ? f.px(lo) : a.x;
  e.x1 = usable(hi) && !(band && mk.open_high) ? f.px(hi) : a.x + a.w;
  // A bar's missing limit (not an open side): the bar stops at its centre.
  if (!band) {
    const double centre = usable(mk.b) ? f.px(mk.b) : a.x + a.w / 2;
    e.missing_low = !usable(lo) && !mk.open_low;
    e.missing_high = !usable(hi) && !mk.open_high;
    if (e.missing_low) e.x0 = e.missing_high || !usable(hi) ? centre : std::min(centre, f.px(hi));
    if (e.missing_high) e.x1 = e.missing_low || !usable(lo) ? centre : std::max(centre, f.px(lo));
  }
  e.x0 = std::clamp(e.x0, a.x, a.x + a.w);
  e.x1 = std::clamp(e.x1, a.x, a.x + a.w);
  // A closed limit past the frame's edge (a far equivalence bound) is no
  // cap at the edge, which would claim a limit there: an arrow, and its
  // value marked (off_scale_texts).
  if (!band) {
    e.off_low = !mk.open_low && !e.missing_low && off_side(f, lo) < 0;
    e.off_high = !mk.open_high && !e.missing_high && off_side(f, hi) > 0;
  }
  e.cap_low = !mk.open_low && !e.off_low;
  e.cap_high = !mk.open_high && !e.off_high;
  return e;
}

std::vector<DrawnText> off_scale_texts(cairo_t* cr, const Mark& mk, const Frame& f, bool log_x) {
  std::vector<DrawnText> texts;
  const Area& a = f.area();
  font(cr, 10);
  auto value_text = [&](double x) { return log_x ? log_tick_texts({std::exp(x)}).front() : tick_text(x); };
  const double h = 13;
  if (mk.kind == Mark::vline && mk.equivalence) {
    if (const int side = off_side(f, mk.a); side != 0) {
      const std::string text = value_text(mk.a);
      const double w = text_width(cr, text);
      const double x = side < 0 ? a.x + 14 : a.x + a.w - 14 - w;
      texts.push_back({text, {x, a.y + kOffScaleTop - h / 2 - 1, w, h}});
    }
  }
  if (mk.kind == Mark::interval) {
    const DrawnInterval ends = interval_ends(mk, f);
    const double y = f.py(mk.position);
    for (const bool low : {true, false}) {
      if (!(low ? ends.off_low : ends.off_high)) continue;
      const std::string text = value_text(low ? mk.a : mk.c);
      const double w = text_width(cr, text);
      texts.push_back({text, {low ? a.x + 4 : a.x + a.w - 4 - w, y - 10 - h, w, h}});
    }
  }
  return texts;
}

Box interval_note_box(cairo_t* cr, const Mark& mk, const Frame& f) {
  const Area& a = f.area();
  font(cr, 10);
  const std::string text = mk.lines.empty() ? std::string() : mk.lines.front();
  const double w = text_width(cr, text), h = 13;
  const DrawnInterval ends = interval_ends(mk, f);
  const double y = f.py(mk.position);
  // Where the missing limit's bar would be: right of the bar for an upper
  // limit (or both), else left; on the other side where the area ends first.
  const bool right = ends.missing_high;
  const double right_x = ends.x1 + 10, left_x = ends.x0 - 10 - w;
  const bool right_fits = right_x + w <= a.x + a.w - 4, left_fits = left_x >= a.x + 4;
  if (right ? right_fits : !left_fits && right_fits) return {right_x, y - h / 2, w, h};
  if (left_fits) return {left_x, y - h / 2, w, h};
  // The bar spans the frame: above it, at the missing end.
  const double at = right ? ends.x1 - w : ends.x0;
  return {std::clamp(at, a.x + 4, a.x + a.w - 4 - w), y - 12 - h, w, h};
}

namespace {

// The data markers of a facet, bucketed by 16-pixel squares of the area,
// for the test of a label's box against them. A marker is a circle of
// kMarkerClearance about its point.
constexpr double kMarkerClearance = 4.5, kBucket = 16;

class MarkerBuckets {
 public:
  MarkerBuckets(const Frame& f, const std::vector<Mark>* marks, int facet) : area_(f.area()) {
    columns_ = std::max(1, static_cast<int>(std::ceil(area_.w / kBucket)));
    rows_ = std::max(1, static_cast<int>(std::ceil(area_.h / kBucket)));
    if (!marks) return;
    for (const Mark& mk : *marks) {
      if (mk.kind != Mark::points || mk.facet != facet) continue;
      for (std::size_t k = 0; k < mk.xs.size() && k < mk.ys.size(); ++k) {
        if (!usable(mk.xs[k]) || !usable(mk.ys[k])) continue;
        const double x = f.px(mk.xs[k]), y = f.py(mk.ys[k]);
        const int c = column_of(x), r = row_of(y);
        if (c < 0 || r < 0) continue;
        if (buckets_.empty()) buckets_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
        buckets_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)]
            .push_back({x, y});
      }
    }
  }

  // Whether a marker other than the one at `own` reaches into the box.
  bool covers(const Box& b, const Point& own) const {
    if (buckets_.empty()) return false;
    const int c0 = std::max(0, column_of(b.x - kMarkerClearance, true)),
              c1 = std::min(columns_ - 1, column_of(b.x + b.w + kMarkerClearance, true));
    const int r0 = std::max(0, row_of(b.y - kMarkerClearance, true)),
              r1 = std::min(rows_ - 1, row_of(b.y + b.h + kMarkerClearance, true));
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        for (const Point& p : buckets_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                                       static_cast<std::size_t>(c)]) {
          if (std::fabs(p.x - own.x) < 0.5 && std::fabs(p.y - own.y) < 0.5) continue;
          const double dx = p.x - std::clamp(p.x, b.x, b.x + b.w), dy = p.y - std::clamp(p.y, b.y, b.y + b.h);
          if (dx * dx + dy * dy < kMarkerClearance * kMarkerClearance) return true;
        }
    return false;
  }

 private:
  // The bucket of a pixel; -1 outside the area unless clamped.
  int column_of(double x, bool clamped = false) const {
    const int c = static_cast<int>(std::floor((x - area_.x) / kBucket));
    if (clamped) return std::clamp(c, -1, columns_);
    return c >= 0 && c < columns_ ? c : -1;
  }
  int row_of(double y, bool clamped = false) const {
    const int r = static_cast<int>(std::floor((y - area_.y) / kBucket));
    if (clamped) return std::clamp(r, -1, rows_);
    return r >= 0 && r < rows_ ? r : -1;
  }

  Area area_;
  int columns_ = 1, rows_ = 1;
  std::vector<std::vector<Point>> buckets_;
};

}  // namespace

std::vector<DrawnText> place_labels(cairo_t* cr, const Mark& labels, const Frame& f, const std::vector<Mark>* marks) {
  ZAV_ASSERT(labels.kind == Mark::labels && labels.ys.size() == labels.xs.size());
  const Area& a = f.area();
  font(cr, 9);
  // The reference lines across the area, which a label is not drawn over
  // where a place beside its point clears them.
  std::vector<double> rows, columns;
  if (marks)
    for (const Mark& mk : *marks) {
      if (mk.facet != labels.facet || !usable(mk.a)) continue;
      if (mk.kind == Mark::hline) rows.push_back(f.py(mk.a));
      if (mk.kind == Mark::vline) columns.push_back(f.px(mk.a));
    }
  // A label closer than kLineClearance to a line reads as standing on it.
  constexpr double kLineClearance = 3;
  auto crosses_line = [&](const Box& b) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](double y) { return b.y - kLineClearance < y && y < b.y + b.h + kLineClearance; }) ||
           std::any_of(columns.begin(), columns.end(),
                       [&](double x) { return b.x - kLineClearance < x && x < b.x + b.w + kLineClearance; });
  };
  const MarkerBuckets markers(f, marks, labels.facet);
  std::vector<DrawnText> placed;
  for (std::size_t k = 0; k < labels.xs.size() && k < labels.lines.size(); ++k) {
    if (labels.lines[k].empty()) continue;
    const double x = f.px(labels.xs[k]), y = f.py(labels.ys[k]), w = text_width(cr, labels.lines[k]);
    // Nearer the right edge, the left side first, so that labels stay inside.
    const bool left_first = x > a.x + a.w * 0.75;
    const double near_x = left_first ? x - 5 - w : x + 5, far_x = left_first ? x + 5 : x - 5 - w;
    const double above = y - 4 - kLabelAscent, below = y + 4, level = y - kLabelHeight / 2;
    // Beside the point above and below it; level with it; a row further up
    // and down.
    const Box sides[] = {{near_x, above, w, kLabelHeight},
                         {far_x, above, w, kLabelHeight},
                         {near_x, below, w, kLabelHeight},
                         {far_x, below, w, kLabelHeight},
                         {near_x, level, w, kLabelHeight},
                         {far_x, level, w, kLabelHeight},
                         {near_x, above - kLabelHeight, w, kLabelHeight},
                         {far_x, above - kLabelHeight, w, kLabelHeight},
                         {near_x, below + kLabelHeight, w, kLabelHeight},
                         {far_x, below + kLabelHeight, w, kLabelHeight}};
    // The first place clear of the lines and the markers, else the first
    // clear of the lines, else the first clear of the labels.
    const Box* chosen = nullptr;
    for (int strict : {2, 1, 0}) {
      for (const Box& b : sides) {
        const bool inside = b.x >= a.x && b.x + b.w <= a.x + a.w && b.y >= a.y && b.y + b.h <= a.y + a.h;
        const bool clear = std::none_of(placed.begin(), placed.end(), [&](const DrawnText& t) {
          return b.x < t.box.x + t.box.w && t.box.x < b.x + b.w && b.y < t.box.y + t.box.h && t.box.y < b.y + b.h;
        });
        if (!inside || !clear) continue;
        if (strict >= 1 && crosses_line(b)) continue;
        if (strict >= 2 && markers.covers(b, {x, y})) continue;
        chosen = &b;
        break;
      }
      if (chosen) break;
    }
    if (chosen) placed.push_back({labels.lines[k], *chosen});
  }
  return placed;
}

}  // namespace platform::render
