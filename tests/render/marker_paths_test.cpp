// Markers drawn once per pixel: the picture of many markers drawn through
// a MarkerLayer against the same markers each stroked on its own, as the
// renderer drew them before, on an image surface at one unit per pixel.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/marker_paths.h"

namespace zav::render {
namespace {

struct Picture {
  cairo_surface_t* surface;
  cairo_t* cr;
  Picture() : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 150)), cr(cairo_create(surface)) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.7);
  }
  ~Picture() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  uint32_t pixel(int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
};

// The largest channel difference of two pixels.
int difference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  return worst;
}

TEST(MarkerPaths, ManyMarkersDrawTheSamePictureFromFewPaths) {
  struct Case {
    const char* what;
    int count;
    double spread;  // of the centres about (100, 75), in pixels
    double radius, line_width;
  };
  const Case cases[] = {
      {"a dense cloud of rings", 20000, 12, 3, 1.2},
      {"a sparse cloud of rings", 300, 60, 3, 1.2},
      {"a dense cloud of discs", 20000, 12, 3, 0},
      {"one place, many times", 5000, 0, 3, 1.5},
  };
  for (const Case& c : cases) {
    std::vector<double> xs, ys;
    for (int k = 0; k < c.count; ++k) {  // a fixed scatter: a spiral of golden-angle turns
      const double t = std::sqrt((k + 0.5) / c.count) * c.spread, angle = k * 2.399963229728653;
      xs.push_back(100 + t * std::cos(angle));
      ys.push_back(75 + t * std::sin(angle));
    }
    Picture each, layer;
    for (std::size_t k = 0; k < xs.size(); ++k) {
      cairo_new_path(each.cr);
      cairo_arc(each.cr, xs[k], ys[k], c.radius, 0, 2 * M_PI);
      if (c.line_width > 0) {
        cairo_set_line_width(each.cr, c.line_width);
        cairo_stroke(each.cr);
      } else {
        cairo_fill(each.cr);
      }
    }
    MarkerFilter filter(layer.cr, c.radius, c.line_width);
    int kept = 0;
    for (std::size_t k = 0; k < xs.size(); ++k) kept += filter.keep(xs[k], ys[k]);
    MarkerLayer markers(layer.cr, c.radius, c.line_width);
    for (std::size_t k = 0; k < xs.size(); ++k) markers.add(xs[k], ys[k]);
    markers.draw();
    // A pixel is inked when it is nearer the marker's colour than the
    // background's. Drawn once, the antialiased edge of markers piled up is
    // lighter than the edge that thousands of draws saturate, and one path
    // shades the edges where markers overlap by their union, and a marker
    // left out for another on its pixel is up to a pixel away: the pixels
    // that change lie beside pixels inked in both pictures, but for a few
    // (under 3% of those inked).
    const uint32_t white = 0xFFFFFF;
    auto inked = [&](Picture& p, int x, int y) {
      return x >= 0 && y >= 0 && x < 200 && y < 150 && difference(p.pixel(x, y), white) > 128;
    };
    int both = 0, off_edge = 0, before_inked = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        const bool before = inked(each, x, y), after = inked(layer, x, y);
        both += before && after;
        before_inked += before;
        if (before == after) continue;
        bool beside = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) beside = beside || (inked(each, x + dx, y + dy) && inked(layer, x + dx, y + dy));
        off_edge += !beside;
      }
    EXPECT_GT(both, 0) << c.what;
    EXPECT_LT(off_edge, 1 + before_inked * 3 / 100) << c.what;
    // At most one marker per pixel of the cloud, and far fewer where they
    // pile up.
    EXPECT_LE(kept, std::min<int>(c.count, static_cast<int>(M_PI * (c.spread + 1) * (c.spread + 1)) + 4)) << c.what;
    if (c.count >= 5000) {
      EXPECT_LT(kept, c.count / 10) << c.what;
    }
    if (c.spread == 0) {
      EXPECT_EQ(kept, 1) << c.what;
    }
  }
}

// The pixels a dense cloud inks in full are drawn as rectangles of whole
// pixels: each one is one the markers, each stroked on its own, ink to
// within 4 of 255 of their colour; the runs do not overlap, keep to the
// clip, and show the colour itself.
TEST(MarkerPaths, TheSolidCoreOfACloudIsFilledOnce) {
  const uint32_t colour = 0x3366B3;  // (0.2, 0.4, 0.7), the pictures' colour, as cairo rounds it
  struct Case {
    const char* what;
    int count;
    double spread, radius, line_width;
    bool solid;
  };
  const Case cases[] = {
      {"a dense cloud of rings", 20000, 30, 3, 1.2, true},
      {"a dense cloud of discs", 20000, 30, 3, 0, true},
      {"a sparse cloud of rings", 300, 60, 3, 1.2, false},
  };
  for (const Case& c : cases) {
    std::vector<double> xs, ys;
    for (int k = 0; k < c.count; ++k) {
      const double t = std::sqrt((k + 0.5) / c.count) * c.spread, angle = k * 2.399963229728653;
      xs.push_back(100 + t * std::cos(angle));
      ys.push_back(75 + t * std::sin(angle));
    }
    Picture each, layer;
    for (std::size_t k = 0; k < xs.size(); ++k) {
      cairo_new_path(each.cr);
      cairo_arc(each.cr, xs[k], ys[k], c.radius, 0, 2 * M_PI);
      if (c.line_width > 0) {
        cairo_set_line_width(each.cr, c.line_width);
        cairo_stroke(each.cr);
      } else {
        cairo_fill(each.cr);
      }
    }
    cairo_rectangle(layer.cr, 10, 10.5, 170, 120);
    cairo_clip(layer.cr);
    MarkerFilter filter(layer.cr, c.radius, c.line_width);
    const std::vector<MarkerFilter::Run> runs = filter.solid_runs(xs, ys);
    if (c.solid) {
      EXPECT_FALSE(runs.empty()) << c.what;
    }
    std::vector<int> covered(200 * 150, 0);
    for (const MarkerFilter::Run& r : runs) {
      ASSERT_GE(r.x, 10) << c.what;
      ASSERT_GE(r.y, 10) << c.what;
      ASSERT_LE(r.x + r.width, 180) << c.what;
      ASSERT_LE(r.y + r.height, 131) << c.what;
      for (int64_t y = r.y; y < r.y + r.height; ++y)
        for (int64_t x = r.x; x < r.x + r.width; ++x) {
          ++covered[y * 200 + x];
          EXPECT_LE(difference(each.pixel(static_cast<int>(x), static_cast<int>(y)), colour), 4)
              << c.what << " at " << x << "," << y;
        }
    }
    for (int v : covered) ASSERT_LE(v, 1) << c.what;
    MarkerLayer markers(layer.cr, c.radius, c.line_width);
    for (std::size_t k = 0; k < xs.size(); ++k) markers.add(xs[k], ys[k]);
    markers.draw();
    if (c.solid) {
      EXPECT_EQ(layer.pixel(100, 75), colour) << c.what;
    }
  }
}

TEST(MarkerPaths, MarkersOutsideTheClipAreLeftOut) {
  Picture p;
  cairo_rectangle(p.cr, 50, 50, 20, 20);
  cairo_clip(p.cr);
  MarkerFilter filter(p.cr, 3, 1.2);
  EXPECT_TRUE(filter.keep(60, 60));
  EXPECT_TRUE(filter.keep(48, 60));   // its ring reaches into the clip
  EXPECT_FALSE(filter.keep(10, 10));  // wholly outside
  EXPECT_FALSE(filter.keep(60.4, 60.3));  // the pixel of a marker already kept
  EXPECT_TRUE(filter.keep(NAN, 60));  // left to cairo, as before
}

}  // namespace
}  // namespace zav::render
