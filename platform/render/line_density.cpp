// Lines counted into pixels and drawn as their density (see line_density.h).
#include "render/line_density.h"

#include <algorithm>
#include <cmath>

#include "zav/verify.h"

namespace platform::render {

namespace {

// Segments of many lines share their ends' pixels (10^6 profiles between
// two positions have at most one segment for each pair of pixel rows), so
// each segment is keyed by its ends' pixels, the keys sorted, and each
// distinct segment rasterised once with the count of its copies. A key
// holds four 15-bit coordinates offset by kOffset, and whether the
// segment's first pixel is left to the segment before it on its line.
constexpr int64_t kOffset = 16384, kSpan = 2 * kOffset;

uint64_t key_of(int64_t ax, int64_t ay, int64_t bx, int64_t by, bool skip_first) {
  auto part = [](int64_t v) { return static_cast<uint64_t>(v + kOffset); };
  return part(ax) << 46 | part(ay) << 31 | part(bx) << 16 | part(by) << 1 | (skip_first ? 1 : 0);
}

bool keyable(int64_t v) { return v >= -kOffset && v < kSpan - kOffset; }

// Adds `weight` to each pixel of the segment from pixel (ax, ay) to (bx, by)
// that lies in the grid: a pixel for every step along the longer direction.
void rasterise(LineDensity& d, int64_t ax, int64_t ay, int64_t bx, int64_t by, bool skip_first, uint32_t weight) {
  const int64_t dx = bx - ax, dy = by - ay, steps = std::max(std::llabs(dx), std::llabs(dy));
  for (int64_t s = skip_first ? 1 : 0; s <= steps; ++s) {
    const int64_t x = steps == 0 ? ax : ax + std::llround(static_cast<double>(dx) * static_cast<double>(s) / static_cast<double>(steps));
    const int64_t y = steps == 0 ? ay : ay + std::llround(static_cast<double>(dy) * static_cast<double>(s) / static_cast<double>(steps));
    if (x < 0 || y < 0 || x >= d.width || y >= d.height) continue;
    d.counts[static_cast<std::size_t>(y * d.width + x)] += weight;
  }
}

}  // namespace

LineDensity line_density(const Frame& f, const Mark& mk) {
  ZAV_ASSERT(mk.kind == Mark::density && mk.xs.size() == mk.ys.size() && "a y for every x");
  const Area& a = f.area();
  LineDensity d;
  if (!(a.w > 0 && a.h > 0 && a.w < kOffset && a.h < kOffset)) return d;
  d.x0 = static_cast<int64_t>(std::floor(a.x));
  d.y0 = static_cast<int64_t>(std::floor(a.y));
  d.width = static_cast<int>(static_cast<int64_t>(std::ceil(a.x + a.w)) - d.x0);
  d.height = static_cast<int>(static_cast<int64_t>(std::ceil(a.y + a.h)) - d.y0);
  d.counts.assign(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height), 0);
  // The pixel of a point, relative to the grid; false for one far off.
  auto pixel = [&](std::size_t k, int64_t& x, int64_t& y) {
    const double px = f.px(mk.xs[k]) - static_cast<double>(d.x0), py = f.py(mk.ys[k]) - static_cast<double>(d.y0);
    if (!(std::fabs(px) < 1e9 && std::fabs(py) < 1e9)) return false;
    x = static_cast<int64_t>(std::floor(px));
    y = static_cast<int64_t>(std::floor(py));
    return true;
  };
  std::vector<uint64_t> keys;
  keys.reserve(mk.xs.size());
  for (std::size_t k = 0; k < mk.xs.size(); ++k) {
    int64_t ax, ay;
    if (!std::isfinite(mk.xs[k]) || !pixel(k, ax, ay)) continue;
    const bool line_goes_on = k + 1 < mk.xs.size() && std::isfinite(mk.xs[k + 1]);
    const bool first = k == 0 || !std::isfinite(mk.xs[k - 1]);
    if (first && !line_goes_on) {  // a line of one point
      rasterise(d, ax, ay, ax, ay, false, 1);
      continue;
    }
    if (!line_goes_on) continue;
    int64_t bx, by;
    if (!pixel(k + 1, bx, by)) continue;
    if (keyable(ax) && keyable(ay) && keyable(bx) && keyable(by)) keys.push_back(key_of(ax, ay, bx, by, !first));
    else rasterise(d, ax, ay, bx, by, !first, 1);
  }
  std::sort(keys.begin(), keys.end());
  auto part = [](uint64_t key, int shift) { return static_cast<int64_t>(key >> shift & 0x7FFF) - kOffset; };
  for (std::size_t k = 0; k < keys.size();) {
    std::size_t end = k + 1;
    while (end < keys.size() && keys[end] == keys[k]) ++end;
    const uint64_t key = keys[k];
    rasterise(d, part(key, 46), part(key, 31), part(key, 16), part(key, 1), (key & 1) != 0,
              static_cast<uint32_t>(end - k));
    k = end;
  }
  for (uint32_t c : d.counts) d.most = std::max(d.most, c);
  return d;
}

double density_opacity(uint32_t count, uint32_t most) {
  if (count == 0 || most == 0) return 0;
  if (most == 1) return 1;
  return 0.15 + 0.85 * std::log1p(static_cast<double>(count - 1)) / std::log1p(static_cast<double>(most - 1));
}

void stroke_line_densities(cairo_t* cr, const Frame& f, const Mark* first, const Mark* last) {
  std::vector<LineDensity> densities;
  std::vector<Colour> colours;
  for (const Mark* mk = first; mk != last; ++mk) {
    densities.push_back(line_density(f, *mk));
    colours.push_back(palette(mk->colour));
  }
  if (densities.empty()) return;
  const LineDensity& grid = densities.front();  // all are of the one frame
  if (grid.width <= 0 || grid.height <= 0) return;
  std::vector<uint32_t> total(grid.counts.size(), 0);
  uint32_t most = 0;
  for (std::size_t p = 0; p < total.size(); ++p) {
    for (const LineDensity& d : densities) total[p] += d.counts[p];
    most = std::max(most, total[p]);
  }
  if (most == 0) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, grid.width, grid.height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Premultiplied, as cairo's ARGB32 is: each channel times the opacity.
  for (int j = 0; j < grid.height; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
    for (int i = 0; i < grid.width; ++i) {
      const std::size_t p = static_cast<std::size_t>(j) * static_cast<std::size_t>(grid.width) + i;
      const uint32_t count = total[p];
      const double alpha = density_opacity(count, most);
      double r = 0, g = 0, b = 0;
      for (std::size_t k = 0; k < densities.size() && count > 0; ++k) {
        const double share = static_cast<double>(densities[k].counts[p]) / count;
        r += share * colours[k].r;
        g += share * colours[k].g;
        b += share * colours[k].b;
      }
      auto channel = [&](double v) { return static_cast<uint32_t>(std::lround(v * alpha * 255)); };
      row[i] = channel(1) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_set_source_surface(cr, image, static_cast<double>(grid.x0), static_cast<double>(grid.y0));
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

void ink_line_density(const Frame& f, const Mark& mk, Ink ink) {
  const LineDensity d = line_density(f, mk);
  for (int j = 0; j < d.height; ++j)
    for (int i = 0; i < d.width; ++i)
      if (d.at(i, j) > 0) ink.push_back({static_cast<double>(d.x0 + i) + 0.5, static_cast<double>(d.y0 + j) + 0.5});
}

}  // namespace platform::render
