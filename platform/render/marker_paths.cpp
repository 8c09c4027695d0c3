// Markers of one layer drawn once per pixel and as few paths (see
// marker_paths.h).
//
// The ink of a marker at a pixel is estimated from the distance s of the
// pixel's centre outside the marker's shape (the ring's band, or the disc):
// the share 0.5 - s, clamped to [0, 1], is what box filtering gives; the
// filter takes 0.2 less, so that it does not think a pixel fuller than
// cairo draws it. A pixel whose remaining clear share is at most 1/64 is
// within 4 of 255 of the marker's colour however many more markers are
// drawn on it, so a marker all of whose pixels are that full changes next
// to nothing.
#include "render/marker_paths.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace platform::render {

namespace {

constexpr double kPixelReach = 0.71;        // a pixel's half diagonal: it may touch the shape
constexpr double kUnderestimate = 0.2;      // the ink share taken below the box filter's
constexpr float kFull = 1.0f / 64;          // a pixel this clear is within 4 of 255 of the marker's colour
constexpr double kLargestComparedSide = 8192;       // pixels; beyond, only centres are compared
constexpr double kCentreSteps = 1;          // centres compared by whole pixels
constexpr std::size_t kMarkersPerPath = 256;

int64_t centre_key(double x, double y) {
  x = std::floor(x * kCentreSteps);
  y = std::floor(y * kCentreSteps);
  return (static_cast<int64_t>(x) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(static_cast<int64_t>(y)));
}

}  // namespace

MarkerFilter::MarkerFilter(cairo_t* cr, double radius, double line_width)
    : radius_(radius), half_width_(line_width / 2), disc_(line_width <= 0) {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  if (!(x2 > x1 && y2 > y1) || x2 - x1 > kLargestComparedSide || y2 - y1 > kLargestComparedSide) return;
  x0_ = static_cast<int64_t>(std::floor(x1));
  y0_ = static_cast<int64_t>(std::floor(y1));
  width_ = static_cast<int64_t>(std::ceil(x2)) - x0_;
  height_ = static_cast<int64_t>(std::ceil(y2)) - y0_;
  clear_.assign(static_cast<std::size_t>(width_ * height_), 1.0f);
}

double MarkerFilter::outside(int64_t px, int64_t py, double x, double y) const {
  const double dx = static_cast<double>(px) + 0.5 - x, dy = static_cast<double>(py) + 0.5 - y;
  const double d = std::sqrt(dx * dx + dy * dy);
  return disc_ ? d - radius_ : std::fabs(d - radius_) - half_width_;
}

double MarkerFilter::ink(int64_t px, int64_t py, double x, double y) const {
  return std::clamp(0.5 - outside(px, py, x, y) - kUnderestimate, 0.0, 1.0);
}

bool MarkerFilter::keep(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return true;  // as drawn before: cairo decides
  if (!centres_.insert(centre_key(x, y)).second) return false;
  if (clear_.empty()) return true;
  const double reach = radius_ + half_width_ + kPixelReach;
  const int64_t left = std::max<int64_t>(x0_, static_cast<int64_t>(std::floor(x - reach)));
  const int64_t right = std::min<int64_t>(x0_ + width_ - 1, static_cast<int64_t>(std::floor(x + reach)));
  const int64_t top = std::max<int64_t>(y0_, static_cast<int64_t>(std::floor(y - reach)));
  const int64_t bottom = std::min<int64_t>(y0_ + height_ - 1, static_cast<int64_t>(std::floor(y + reach)));
  if (left > right || top > bottom) return false;  // outside the clip: nothing of it shows
  bool changes = false;
  for (int64_t py = top; py <= bottom && !changes; ++py)
    for (int64_t px = left; px <= right && !changes; ++px)
      changes = clear_[static_cast<std::size_t>((py - y0_) * width_ + px - x0_)] > kFull &&
                outside(px, py, x, y) < kPixelReach;
  if (!changes) return false;
  for (int64_t py = top; py <= bottom; ++py)
    for (int64_t px = left; px <= right; ++px)
      clear_[static_cast<std::size_t>((py - y0_) * width_ + px - x0_)] *= static_cast<float>(1 - ink(px, py, x, y));
  return true;
}

std::vector<MarkerFilter::Run> MarkerFilter::solid_runs(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<Run> runs;
  if (clear_.empty()) return runs;
  // The ink of every marker, on a map of its own: keep() then starts from
  // the solid pixels alone.
  std::vector<float> clear(clear_.size(), 1.0f);
  const double reach = radius_ + half_width_ + kPixelReach;
  for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) {
    const double x = xs[k], y = ys[k];
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const int64_t left = std::max<int64_t>(x0_, static_cast<int64_t>(std::floor(x - reach)));
    const int64_t right = std::min<int64_t>(x0_ + width_ - 1, static_cast<int64_t>(std::floor(x + reach)));
    const int64_t top = std::max<int64_t>(y0_, static_cast<int64_t>(std::floor(y - reach)));
    const int64_t bottom = std::min<int64_t>(y0_ + height_ - 1, static_cast<int64_t>(std::floor(y + reach)));
    // Where the markers before have inked every pixel within its reach
    // solid already, one more changes nothing of which pixels are solid.
    bool open = false;
    for (int64_t py = top; py <= bottom && !open; ++py)
      for (int64_t px = left; px <= right && !open; ++px)
        open = clear[static_cast<std::size_t>((py - y0_) * width_ + px - x0_)] > kFull;
    if (!open) continue;
    for (int64_t py = top; py <= bottom; ++py)
      for (int64_t px = left; px <= right; ++px)
        clear[static_cast<std::size_t>((py - y0_) * width_ + px - x0_)] *= static_cast<float>(1 - ink(px, py, x, y));
  }
  // Runs of solid pixels along each row; a run that continues the one above
  // it (the same columns) makes that one taller.
  std::unordered_map<int64_t, std::size_t> open;  // a run's left and width -> its index, for the row above
  std::unordered_map<int64_t, std::size_t> next;
  for (int64_t py = 0; py < height_; ++py) {
    next.clear();
    for (int64_t px = 0; px < width_;) {
      if (clear[static_cast<std::size_t>(py * width_ + px)] > kFull) {
        ++px;
        continue;
      }
      int64_t end = px;
      while (end < width_ && clear[static_cast<std::size_t>(py * width_ + end)] <= kFull) {
        clear_[static_cast<std::size_t>(py * width_ + end)] = 0;
        ++end;
      }
      const int64_t key = (px << 32) | (end - px);
      auto above = open.find(key);
      if (above != open.end()) {
        ++runs[above->second].height;
        next[key] = above->second;
      } else {
        next[key] = runs.size();
        runs.push_back({x0_ + px, y0_ + py, end - px, 1});
      }
      px = end;
    }
    open.swap(next);
  }
  return runs;
}

MarkerLayer::MarkerLayer(cairo_t* cr, double radius, double line_width)
    : cr_(cr), radius_(radius), line_width_(line_width), filter_(cr, radius, line_width) {}

void MarkerLayer::add(double x, double y) {
  // A marker on the pixel of an earlier one's centre is left out (as the
  // filter does), so that the layer holds at most one a pixel.
  if (std::isfinite(x) && std::isfinite(y) && !centres_.insert(centre_key(x, y)).second) return;
  xs_.push_back(x);
  ys_.push_back(y);
}

void MarkerLayer::draw() {
  // A layer of one path's markers or fewer is drawn as it is: filling the
  // few pixels where its markers cross saves nothing.
  const std::vector<MarkerFilter::Run> runs =
      xs_.size() > kMarkersPerPath ? filter_.solid_runs(xs_, ys_) : std::vector<MarkerFilter::Run>{};
  if (!runs.empty()) {
    cairo_new_path(cr_);
    for (const MarkerFilter::Run& r : runs)
      cairo_rectangle(cr_, static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
                      static_cast<double>(r.height));
    cairo_fill(cr_);
  }
  // A path of thousands of overlapping circles costs cairo far more to
  // stroke than the same circles in paths of a few hundred.
  std::vector<double> xs, ys;
  for (std::size_t k = 0; k < xs_.size(); ++k) {
    if (!filter_.keep(xs_[k], ys_[k])) continue;
    xs.push_back(xs_[k]);
    ys.push_back(ys_[k]);
    if (xs.size() == kMarkersPerPath) stroke(xs, ys);
  }
  stroke(xs, ys);
  xs_.clear();
  ys_.clear();
  centres_.clear();
}

void MarkerLayer::stroke(std::vector<double>& xs, std::vector<double>& ys) {
  if (xs.empty()) return;
  cairo_new_path(cr_);
  for (std::size_t k = 0; k < xs.size(); ++k) {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, xs[k], ys[k], radius_, 0, 2 * M_PI);
  }
  if (line_width_ > 0) {
    cairo_set_line_width(cr_, line_width_);
    cairo_stroke(cr_);
  } else {
    // Discs that overlap stay filled where they overlap.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
  xs.clear();
  ys.clear();
}

void stroke_needles(cairo_t* cr, const std::vector<double>& xs, double y0, const std::vector<double>& ys) {
  struct Column {
    double up_x, up_y, down_x, down_y;  // the longest needle each way (y grows downwards)
    int needles;
  };
  std::unordered_map<int64_t, Column> columns;
  std::vector<int64_t> order;  // the columns in the order first met
  for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) {
    if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) continue;
    const int64_t key = static_cast<int64_t>(std::floor(xs[k]));
    auto [it, fresh] = columns.try_emplace(key, Column{xs[k], y0, xs[k], y0, 0});
    if (fresh) order.push_back(key);
    Column& c = it->second;
    ++c.needles;
    if (ys[k] < c.up_y) {
      c.up_x = xs[k];
      c.up_y = ys[k];
    }
    if (ys[k] > c.down_y) {
      c.down_x = xs[k];
      c.down_y = ys[k];
    }
  }
  // A column of one needle is drawn as it was; a column of several at its
  // middle, which their lines (each at least a pixel wide) ink in full.
  cairo_new_path(cr);
  for (int64_t key : order) {
    const Column& c = columns[key];
    const bool one = c.needles == 1;
    const double middle = static_cast<double>(key) + 0.5;
    if (c.up_y < y0) {
      cairo_move_to(cr, one ? c.up_x : middle, y0);
      cairo_line_to(cr, one ? c.up_x : middle, c.up_y);
    }
    if (c.down_y > y0) {
      cairo_move_to(cr, one ? c.down_x : middle, y0);
      cairo_line_to(cr, one ? c.down_x : middle, c.down_y);
    }
  }
  cairo_stroke(cr);
}

std::optional<PixelArea> pixel_clip_area(cairo_t* cr, double largest_side) {
  // Pixels are device units only where user units are.
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0 || matrix.x0 != 0 || matrix.y0 != 0)
    return std::nullopt;
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  if (!(x2 > x1 && y2 > y1) || x2 - x1 > largest_side || y2 - y1 > largest_side) return std::nullopt;
  const int64_t x0 = static_cast<int64_t>(std::floor(x1)), y0 = static_cast<int64_t>(std::floor(y1));
  return PixelArea{x0, y0, static_cast<int>(static_cast<int64_t>(std::ceil(x2)) - x0),
                   static_cast<int>(static_cast<int64_t>(std::ceil(y2)) - y0)};
}

void paint_image(cairo_t* cr, cairo_surface_t* image, const PixelArea& at) {
  cairo_save(cr);
  cairo_set_source_surface(cr, image, static_cast<double>(at.x0), static_cast<double>(at.y0));
  cairo_rectangle(cr, static_cast<double>(at.x0), static_cast<double>(at.y0), at.width, at.height);
  cairo_fill(cr);
  cairo_restore(cr);
}

bool draw_as_image(cairo_t* cr, const std::function<void(cairo_t*)>& draw) {
  const std::optional<PixelArea> area = pixel_clip_area(cr, kLargestComparedSide);
  if (!area) return false;
  const int64_t x0 = area->x0, y0 = area->y0;
  const int width = area->width, height = area->height;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  {
    cairo_t* off = cairo_create(image);
    cairo_translate(off, -static_cast<double>(x0), -static_cast<double>(y0));
    // The same clip as the context's, where it is a list of rectangles.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    if (clip->status == CAIRO_STATUS_SUCCESS) {
      for (int k = 0; k < clip->num_rectangles; ++k) {
        const cairo_rectangle_t& r = clip->rectangles[k];
        cairo_rectangle(off, r.x, r.y, r.width, r.height);
      }
      cairo_clip(off);
    }
    cairo_rectangle_list_destroy(clip);
    cairo_set_line_cap(off, cairo_get_line_cap(cr));
    cairo_set_line_join(off, cairo_get_line_join(cr));
    cairo_set_antialias(off, cairo_get_antialias(cr));
    cairo_set_tolerance(off, cairo_get_tolerance(cr));
    draw(off);
    cairo_destroy(off);
  }
  // Drawn at its place in device pixels: each pixel of the image over the
  // one beneath, as each of its lines would have been.
  cairo_surface_mark_dirty(image);
  paint_image(cr, image, *area);
  cairo_surface_destroy(image);
  return true;
}

}  // namespace platform::render
