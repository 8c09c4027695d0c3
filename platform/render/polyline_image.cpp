// Polylines drawn onto an image by the renderer (see polyline_image.h).
//
// Coverage: a pixel is its unit square. Projected onto a direction, the
// square's points spread as the sum of two uniform variables of half-widths
// |cx|/2 and |cy|/2 (a trapezoid), so the share of the square on one side of
// a straight edge is that spread's distribution function at the centre's
// distance from the edge. A line's band is two edges across it and two (its
// butt ends) along it, their shares multiplied (exact where the line runs
// along an axis); a disc's edge is taken as the straight edge at the
// nearest point of its circle. The stroke of a polyline inks each pixel
// once, by the largest coverage of its segments (cairo fills the union of
// the segments' bands), and each disc is drawn over it on its own.
#include "render/polyline_image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "render/colour_ramp.h"
#include "render/marker_paths.h"

namespace platform::render {

namespace {

constexpr int kLargestImageSide = 2048;  // pixels: the image is four floats a pixel
constexpr double kReach = 0.7072;   // half the diagonal of a pixel, and a hair
constexpr double kFarthest = 1e6;   // device units from the origin

// The pixel number of a coordinate within a few pixels of kFarthest: its
// floor, without the library's call (the build targets processors that
// have no rounding instruction, and a line visits hundreds of pixels).
int64_t pixel_of(double v) {
  const auto t = static_cast<int64_t>(v);
  return t - (v < static_cast<double>(t));
}

// The length of (x, y): coordinates stay within kFarthest of the origin, so
// their squares cannot overflow, and the square root is one instruction
// where the library's hypot, which guards against that, is a call.
double length_of(double x, double y) { return std::sqrt(x * x + y * y); }

// The spread of the unit square projected onto the unit direction (cx, cy).
struct Spread {
  // From the two half-widths a >= b: the flat part's half-width d = a - b,
  // and the factors of the two parts' shares.
  Spread(double a, double b)
      : d(a - std::max(b, 1e-9)), b2(2 * std::max(b, 1e-9)), flat(1 / (2 * a)), slope(1 / (8 * a * std::max(b, 1e-9))) {}
  double d, b2, flat, slope;
  // The share of the square whose coordinate along the direction, taken
  // from the square's centre, lies below x: the flat part's share up to d,
  // then the sloping part's (no branch: the pixels of a line are many).
  double below(double x) const {
    const double y = std::fabs(x);
    const double z = std::clamp(y - d, 0.0, b2);
    const double h = std::min(y, d) * flat + z * (2 * b2 - z) * slope;
    return 0.5 + std::copysign(h, x);
  }
};

Spread spread_along(double cx, double cy) {
  const double p = std::fabs(cx) / 2, q = std::fabs(cy) / 2;
  return p >= q ? Spread{p, q} : Spread{q, p};
}

// The image being drawn: premultiplied red, green, blue and opacity per
// pixel, and the coverage of the stroke being drawn.
struct Canvas {
  Canvas(int w, int h)
      : width(w), height(h), rgba(4 * static_cast<std::size_t>(w) * h, 0.0f), cover(static_cast<std::size_t>(w) * h, 0.0f) {}
  int width, height;
  std::vector<float> rgba;
  std::vector<float> cover;
};

// The rows [top, bottom) of a canvas, drawn by one thread: every mark in
// order, each over what the marks before it left in these rows.
class Strip {
 public:
  Strip(Canvas& canvas, int top, int bottom) : c_(canvas), top_(top), bottom_(bottom) {}
  int64_t top() const { return top_; }
  int64_t bottom() const { return bottom_; }
  int64_t width() const { return c_.width; }

  // The stroke's coverage of pixel (px, py): the largest given for it.
  void cover(int64_t px, int64_t py, double share) {
    if (px < 0 || py < top_ || px >= c_.width || py >= bottom_ || !(share > 0)) return;
    const std::size_t i = index(px, py);
    if (c_.cover[i] == 0) touched_.push_back(static_cast<uint32_t>(i));
    c_.cover[i] = std::max(c_.cover[i], static_cast<float>(std::min(share, 1.0)));
  }

  // Draws the stroke covered so far in colour c at opacity alpha, and
  // starts the next.
  void draw_stroke(Colour c, double alpha) {
    for (uint32_t i : touched_) {
      over(i, c, alpha * c_.cover[i]);
      c_.cover[i] = 0;
    }
    touched_.clear();
  }

  // Draws share `share` of pixel (px, py) in colour c at opacity alpha.
  void paint(int64_t px, int64_t py, Colour c, double alpha, double share) {
    if (px < 0 || py < top_ || px >= c_.width || py >= bottom_ || !(share > 0)) return;
    over(index(px, py), c, alpha * std::min(share, 1.0));
  }

  // These rows as cairo's premultiplied 32-bit pixels.
  void store(unsigned char* data, int stride) const {
    for (int64_t y = top_; y < bottom_; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < c_.width; ++x) {
        const float* p = &c_.rgba[4 * index(x, y)];
        // Rounded to the nearest of 255 steps (half up; no library call).
        auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
        // A premultiplied channel is never above the opacity.
        const uint32_t a = byte(p[3]);
        row[x] = a << 24 | std::min(byte(p[0]), a) << 16 | std::min(byte(p[1]), a) << 8 | std::min(byte(p[2]), a);
      }
    }
  }

 private:
  std::size_t index(int64_t px, int64_t py) const {
    return static_cast<std::size_t>(py) * static_cast<std::size_t>(c_.width) + static_cast<std::size_t>(px);
  }
  void over(std::size_t i, Colour c, double a) {
    float* p = &c_.rgba[4 * i];
    const float keep = static_cast<float>(1 - a);
    p[0] = p[0] * keep + static_cast<float>(c.r * a);
    p[1] = p[1] * keep + static_cast<float>(c.g * a);
    p[2] = p[2] * keep + static_cast<float>(c.b * a);
    p[3] = p[3] * keep + static_cast<float>(a);
  }

  Canvas& c_;
  int64_t top_, bottom_;
  std::vector<uint32_t> touched_;
};

// Inks the band of width w about the segment (x0, y0)-(x1, y1), butt
// ended: ink(px, py, share) for each pixel of the strip's rows it reaches,
// visiting a few pixels across it at each step along its longer extent.
template <class Ink>
void ink_band(const Strip& strip, double x0, double y0, double x1, double y1, double w, Ink ink) {
  const double dx = x1 - x0, dy = y1 - y0, length = length_of(dx, dy);
  if (!(length > 0)) return;  // a butt-ended stroke of no length inks nothing
  const double ux = dx / length, uy = dy / length;
  const Spread across = spread_along(-uy, ux), along = spread_along(ux, uy);
  const double half = w / 2;
  // The pixel's share at distance s across the line's centre and t along
  // it from (x0, y0).
  auto share_at = [&](double s, double t) {
    double share = across.below(half - s) - across.below(-half - s);
    if (t < kReach || t > length - kReach) share *= along.below(length - t) - along.below(-t);
    return share;
  };
  auto inside = [&](double s, double t) { return std::fabs(s) < half + kReach && t > -kReach && t < length + kReach; };
  const bool by_columns = std::fabs(ux) >= std::fabs(uy);
  // Along the longer extent, the centre line's place across at each pixel
  // centre, and how far the band reaches across from it.
  const double a0 = by_columns ? x0 : y0, a1 = by_columns ? x1 : y1;
  const double b0 = by_columns ? y0 : x0, slope = by_columns ? dy / dx : dx / dy;
  const double reach = (half + kReach) / (by_columns ? std::fabs(ux) : std::fabs(uy)) + 0.5;
  int64_t first = pixel_of(std::min(a0, a1) - half - kReach);
  int64_t last = pixel_of(std::max(a0, a1) + half + kReach);
  const int64_t top = strip.top(), bottom = strip.bottom();
  if (by_columns) {
    // The columns whose band meets the strip's rows.
    const double lo = static_cast<double>(top) - reach - 1, hi = static_cast<double>(bottom) + reach + 1;
    if (std::fabs(slope) < 1e-12) {
      if (b0 < lo || b0 > hi) return;
    } else {
      // (Kept within the band's own columns before they are made pixels.)
      const double p1 = a0 - 0.5 + (lo - b0) / slope, p2 = a0 - 0.5 + (hi - b0) / slope;
      const double from = static_cast<double>(first), to = static_cast<double>(last);
      first = std::max(first, pixel_of(std::clamp(std::min(p1, p2), from, to)));
      last = std::min(last, pixel_of(std::clamp(std::max(p1, p2), from, to)) + 1);
    }
    // Only the image's columns.
    first = std::max<int64_t>(first, -1);
    last = std::min<int64_t>(last, strip.width());
  } else {
    first = std::max(first, top);
    last = std::min(last, bottom - 1);
  }
  for (int64_t p = first; p <= last; ++p) {
    const double centre = b0 + (p + 0.5 - a0) * slope;
    int64_t from = pixel_of(centre - reach);
    int64_t to = pixel_of(centre + reach);
    if (by_columns) {
      from = std::max(from, top);
      to = std::min(to, bottom - 1);
    }
    // Across the pixels of this step, s and t change by a fixed amount.
    const double pa = p + 0.5 - a0, qb = from + 0.5 - b0;
    double s = by_columns ? qb * ux - pa * uy : pa * ux - qb * uy;
    double t = by_columns ? pa * ux + qb * uy : qb * ux + pa * uy;
    const double ds = by_columns ? ux : -uy, dt = by_columns ? uy : ux;
    for (int64_t q = from; q <= to; ++q, s += ds, t += dt) {
      if (!inside(s, t)) continue;
      by_columns ? ink(p, q, share_at(s, t)) : ink(q, p, share_at(s, t));
    }
  }
}

// Covers the join at (vx, vy) of a segment coming in along (ax, ay) and one
// going on along (bx, by) (unit directions), in a band of width w: the
// wedge between the two bands' outer corners, up to the tip where their
// outer edges meet (a miter) or cut off there (a bevel) where the tip lies
// beyond cairo's miter limit, 10 widths. A few pixels at most: their share
// is counted on a grid of 16 x 16 points.
void cover_join(Strip& canvas, double vx, double vy, double ax, double ay, double bx, double by, double w) {
  const double turn = ax * by - ay * bx, dot = ax * bx + ay * by;
  if (std::fabs(turn) < 1e-12) return;  // straight on, or straight back (a bevel of no width)
  // The outer side is the one the path turns away from.
  const double side = turn > 0 ? -1 : 1, half = w / 2;
  const double pax = vx - ay * half * side, pay = vy + ax * half * side;  // incoming band's outer corner
  const double pbx = vx - by * half * side, pby = vy + bx * half * side;  // outgoing band's outer corner
  double corners[4][2] = {{vx, vy}, {pax, pay}, {pbx, pby}, {pbx, pby}};
  int count = 3;
  // cairo's limit: the miter's length over the width at most 10, that is
  // 1 / sin(theta / 2) <= 10 for the angle theta between the segments.
  if ((1 + dot) / 2 >= 0.01) {
    // The outer edges meet where the incoming one, carried on, reaches the
    // outgoing one's line.
    const double t = ((pbx - pax) * by - (pby - pay) * bx) / turn;
    corners[2][0] = pax + ax * t;
    corners[2][1] = pay + ay * t;
    corners[3][0] = pbx;
    corners[3][1] = pby;
    count = 4;
  }
  double left = corners[0][0], right = left, top = corners[0][1], bottom = top;
  for (int k = 1; k < count; ++k) {
    left = std::min(left, corners[k][0]);
    right = std::max(right, corners[k][0]);
    top = std::min(top, corners[k][1]);
    bottom = std::max(bottom, corners[k][1]);
  }
  // Inside the convex polygon: on one side of every edge.
  auto inside = [&](double x, double y) {
    bool below = false, above = false;
    for (int k = 0; k < count; ++k) {
      const double* p = corners[k];
      const double* q = corners[(k + 1) % count];
      const double cross = (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
      below |= cross < 0;
      above |= cross > 0;
    }
    return !(below && above);
  };
  constexpr int kGrid = 16;
  const int64_t row_from = std::max(canvas.top(), pixel_of(top));
  const int64_t row_to = std::min(canvas.bottom() - 1, pixel_of(bottom));
  for (int64_t py = row_from; py <= row_to; ++py)
    for (int64_t px = pixel_of(left); px <= pixel_of(right); ++px) {
      int in = 0;
      for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) in += inside(px + (i + 0.5) / kGrid, py + (j + 0.5) / kGrid);
      canvas.cover(px, py, static_cast<double>(in) / (kGrid * kGrid));
    }
}

// Draws the disc of radius r about (cx, cy).
void draw_disc(Strip& canvas, double cx, double cy, double r, Colour c, double alpha) {
  const int64_t x_from = pixel_of(cx - r - kReach);
  const int64_t x_to = pixel_of(cx + r + kReach);
  const int64_t y_from = std::max(canvas.top(), pixel_of(cy - r - kReach));
  const int64_t y_to = std::min(canvas.bottom() - 1, pixel_of(cy + r + kReach));
  for (int64_t py = y_from; py <= y_to; ++py)
    for (int64_t px = x_from; px <= x_to; ++px) {
      const double qx = px + 0.5 - cx, qy = py + 0.5 - cy, d2 = qx * qx + qy * qy;
      if (d2 >= (r + kReach) * (r + kReach)) continue;
      const double d = std::sqrt(d2);
      const double share = d > 1e-9 ? spread_along(qx / d, qy / d).below(r - d) : (r >= kReach ? 1.0 : r / kReach);
      canvas.paint(px, py, c, alpha, share);
    }
}

// Draws the marks into the strip's rows.
void draw_strip(Strip& strip, const Frame& f, const Mark* first, const Mark* last, double ox, double oy) {
  for (const Mark* mk = first; mk != last; ++mk) {
    // The colour and opacity stroke_polyline gives the line and its dots.
    const bool toned = usable(mk->tone);
    const Colour colour = toned ? ramp_colour(mk->tone) : palette(mk->colour);
    const double alpha = toned ? 1 : (mk->width < 2 ? 0.7 : 1);
    const std::size_t n = mk->xs.size();
    auto x_at = [&](std::size_t k) { return f.px(mk->xs[k]) - ox; };
    auto y_at = [&](std::size_t k) { return f.py(mk->ys[k]) - oy; };
    // A mark whose dots and line reach none of the strip's rows: the next.
    double low = INFINITY, high = -INFINITY;
    for (std::size_t k = 0; k < n; ++k) {
      low = std::min(low, y_at(k));
      high = std::max(high, y_at(k));
    }
    const double margin = mk->width + 1 + 2 * kReach;  // the dots' radius, beyond the line's half width
    if (high + margin < static_cast<double>(strip.top()) || low - margin > static_cast<double>(strip.bottom())) continue;
    if (n == 2) {
      // One segment: its band is the stroke, drawn as it is inked.
      ink_band(strip, x_at(0), y_at(0), x_at(1), y_at(1), mk->width,
               [&](int64_t px, int64_t py, double share) { strip.paint(px, py, colour, alpha, share); });
    } else {
      auto cover = [&](int64_t px, int64_t py, double share) { strip.cover(px, py, share); };
      for (std::size_t k = 1; k < n; ++k) ink_band(strip, x_at(k - 1), y_at(k - 1), x_at(k), y_at(k), mk->width, cover);
      for (std::size_t k = 1; k + 1 < n; ++k) {
        const double ax = x_at(k) - x_at(k - 1), ay = y_at(k) - y_at(k - 1), a = length_of(ax, ay);
        const double bx = x_at(k + 1) - x_at(k), by = y_at(k + 1) - y_at(k), b = length_of(bx, by);
        if (a > 0 && b > 0) cover_join(strip, x_at(k), y_at(k), ax / a, ay / a, bx / b, by / b, mk->width);
      }
      strip.draw_stroke(colour, alpha);
    }
    for (std::size_t k = 0; k < n; ++k) draw_disc(strip, x_at(k), y_at(k), mk->width + 1, colour, alpha);
  }
}

// Draws the marks onto the image, whose pixel (0, 0) is the device's (x0,
// y0): in strips of rows, taken in turn by threads on the machine's
// processors (the lines crowd some rows more than others), each strip every
// mark in order, so that the picture is the same however many strips or
// threads there are.
void draw_marks(cairo_surface_t* image, const Frame& f, const Mark* first, const Mark* last, int64_t x0, int64_t y0,
                int width, int height) {
  Canvas canvas(width, height);
  const int threads_used = static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  const int strips = std::max(1, std::min(4 * threads_used, height / 8));
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  std::atomic<int> next{0};
  auto work = [&] {
    for (int k; (k = next.fetch_add(1)) < strips;) {
      Strip strip(canvas, height * k / strips, height * (k + 1) / strips);
      draw_strip(strip, f, first, last, static_cast<double>(x0), static_cast<double>(y0));
      strip.store(data, stride);
    }
  };
  std::vector<std::thread> threads;
  try {
    for (int k = 1; k < std::min(threads_used, strips); ++k) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // No thread more to be had (a limit on the processes of the user): the
    // threads made, and this one, draw every strip between them.
  }
  work();
  for (std::thread& t : threads) t.join();
  cairo_surface_mark_dirty(image);
}

thread_local PolylineImages* active_images = nullptr;

}  // namespace

PolylineImages::PolylineImages() : outer_(active_images) { active_images = this; }

PolylineImages::~PolylineImages() {
  active_images = outer_;
  for (const Kept& k : kept_) cairo_surface_destroy(k.image);
}

cairo_surface_t* PolylineImages::find(const Mark* first, const Mark* last, const Frame& f, int64_t x0, int64_t y0,
                                      int width, int height) {
  if (!active_images) return nullptr;
  const Area& a = f.area();
  for (const Kept& k : active_images->kept_)
    if (k.first == first && k.last == last && k.area.x == a.x && k.area.y == a.y && k.area.w == a.w &&
        k.area.h == a.h && k.x.lo == f.x().lo && k.x.hi == f.x().hi && k.y.lo == f.y().lo && k.y.hi == f.y().hi &&
        k.x0 == x0 && k.y0 == y0 && k.width == width && k.height == height)
      return k.image;
  return nullptr;
}

void PolylineImages::keep(const Kept& kept) {
  if (!active_images) return;
  active_images->kept_.push_back(kept);
  cairo_surface_reference(kept.image);
}

bool draw_polylines_as_image(cairo_t* cr, const Frame& f, const Mark* first, const Mark* last) {
  if (cairo_get_line_cap(cr) != CAIRO_LINE_CAP_BUTT || cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE) return false;
  const std::optional<PixelArea> area = pixel_clip_area(cr, kLargestImageSide);
  if (!area) return false;
  for (const Mark* mk = first; mk != last; ++mk) {
    if (mk->kind != Mark::polyline || mk->ys.size() < mk->xs.size() || !std::isfinite(mk->width)) return false;
    // Points within a million pixels of the image, so that every pixel
    // number is an exact integer (cairo takes the rest).
    auto near = [](double v) { return std::isfinite(v) && std::fabs(v) <= kFarthest; };  // no compare with a NaN
    for (std::size_t k = 0; k < mk->xs.size(); ++k)
      if (!near(f.px(mk->xs[k])) || !near(f.py(mk->ys[k]))) return false;
  }
  const int64_t x0 = area->x0, y0 = area->y0;
  const int width = area->width, height = area->height;
  cairo_surface_t* image = PolylineImages::find(first, last, f, x0, y0, width, height);
  if (image) {
    cairo_surface_reference(image);
  } else {
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(image);
      return false;
    }
    draw_marks(image, f, first, last, x0, y0, width, height);
    PolylineImages::keep({first, last, f.area(), f.x(), f.y(), x0, y0, width, height, image});
  }
  paint_image(cr, image, *area);
  cairo_surface_destroy(image);
  return true;
}

}  // namespace platform::render
