// Markers drawn once per pixel: the picture of many markers drawn through
// a MarkerLayer against the same markers each stroked on its own, as the
// renderer drew them before, on an image surface at one unit per pixel.
#include <gtest/gtest.h>

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/marker_paths.h"
#include "render/picture_fixture.h"

namespace platform::render {
namespace {

using pictures::difference;
using pictures::Picture;

// A fixed scatter of COUNT centres about (100, 75), SPREAD pixels across:
// a spiral of golden-angle turns.
void golden_spiral(int count, double spread, std::vector<double>& xs, std::vector<double>& ys) {
  for (int k = 0; k < count; ++k) {
    const double t = std::sqrt((k + 0.5) / count) * spread, angle = k * 2.399963229728653;
    xs.push_back(100 + t * std::cos(angle));
    ys.push_back(75 + t * std::sin(angle));
  }
}

// Each marker drawn on its own, as the renderer drew them before: a ring of
// that line width, or a disc for width 0.
void draw_each(Picture& p, const std::vector<double>& xs, const std::vector<double>& ys, double radius,
               double line_width) {
  for (std::size_t k = 0; k < xs.size(); ++k) {
    cairo_new_path(p.cr);
    cairo_arc(p.cr, xs[k], ys[k], radius, 0, 2 * M_PI);
    if (line_width > 0) {
      cairo_set_line_width(p.cr, line_width);
      cairo_stroke(p.cr);
    } else {
      cairo_fill(p.cr);
    }
  }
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
    golden_spiral(c.count, c.spread, xs, ys);
    Picture each, layer;
    draw_each(each, xs, ys, c.radius, c.line_width);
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
    golden_spiral(c.count, c.spread, xs, ys);
    Picture each, layer;
    draw_each(each, xs, ys, c.radius, c.line_width);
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

// Profiles by the thousand: translucent lines in two colours, each with a
// dot at both ends, as a paired or crossover profile plot draws them. Drawn
// through draw_as_image they give the picture of each line stroked on its
// own, within the rounding of accumulating in 8-bit channels (measured: at
// most 4 of 255, and more than 1 on under 3% of the pixels inked; 20,000
// lines at 0.7 opacity 2.5% of pixels differ, 300 lines 19%, nearly all by
// 1), keep to the clip, and an SVG
// holds them in the room of one image instead of an element per line.
struct Profiles {
  int count;
  void draw(cairo_t* cr) const {
    uint64_t state = 7;
    auto next = [&] {  // a fixed sequence in [0, 1)
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    cairo_set_line_width(cr, 1);
    for (int k = 0; k < count; ++k) {
      const double y0 = 30 + 90 * next() * next(), y1 = y0 + 40 * (next() - 0.5);
      if (k % 2 == 0) cairo_set_source_rgba(cr, 0.20, 0.42, 0.69, 0.7);
      else cairo_set_source_rgba(cr, 0.80, 0.30, 0.22, 0.7);
      cairo_move_to(cr, 40, y0);
      cairo_line_to(cr, 160, y1);
      cairo_stroke(cr);
      for (double x : {40.0, 160.0}) {
        cairo_arc(cr, x, x == 40 ? y0 : y1, 2, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    }
  }
};

cairo_status_t count_bytes(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<std::size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(MarkerPaths, ManyTranslucentLinesDrawnAsAnImageKeepThePicture) {
  for (int count : {300, 20000}) {
    const Profiles profiles{count};
    Picture each, image;
    for (Picture* p : {&each, &image}) {
      cairo_rectangle(p->cr, 10, 20, 170, 110);
      cairo_clip(p->cr);
    }
    profiles.draw(each.cr);
    ASSERT_TRUE(draw_as_image(image.cr, [&](cairo_t* cr) { profiles.draw(cr); }));
    int differ = 0, worst = 0, inked = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        const int d = difference(each.pixel(x, y), image.pixel(x, y));
        differ += d > 1;
        worst = std::max(worst, d);
        inked += difference(each.pixel(x, y), 0xFFFFFF) > 0;
        if (x < 10 || x >= 180 || y < 20 || y >= 130) {
          ASSERT_EQ(image.pixel(x, y), 0xFFFFFFu) << "outside the clip at " << x << "," << y;
        }
      }
    EXPECT_GT(inked, 5000) << count;
    EXPECT_LE(worst, 4) << count;
    EXPECT_LT(differ, inked / 20) << count;
  }
  // The SVG of 20,000 lines: one image, far smaller than the lines' paths.
  std::size_t lines_bytes = 0, image_bytes = 0;
  for (bool as_image : {false, true}) {
    std::size_t* bytes = as_image ? &image_bytes : &lines_bytes;
    cairo_surface_t* svg = cairo_svg_surface_create_for_stream(count_bytes, bytes, 200, 150);
    cairo_t* cr = cairo_create(svg);
    cairo_rectangle(cr, 10, 20, 170, 110);
    cairo_clip(cr);
    const Profiles profiles{20000};
    if (as_image) {
      ASSERT_TRUE(draw_as_image(cr, [&](cairo_t* into) { profiles.draw(into); }));
    } else {
      profiles.draw(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(svg);
    ASSERT_EQ(cairo_surface_status(svg), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(svg);
  }
  EXPECT_GT(lines_bytes, 5000000u);
  EXPECT_LT(image_bytes, 100000u);
}

TEST(MarkerPaths, AnImageIsDrawnOnlyWhereUserUnitsArePixels) {
  Picture p;
  bool called = false;
  cairo_scale(p.cr, 2, 2);
  EXPECT_FALSE(draw_as_image(p.cr, [&](cairo_t*) { called = true; }));
  cairo_identity_matrix(p.cr);
  cairo_rectangle(p.cr, 5, 5, 0, 0);
  cairo_clip(p.cr);
  EXPECT_FALSE(draw_as_image(p.cr, [&](cairo_t*) { called = true; }));  // no pixel to draw
  EXPECT_FALSE(called);
  EXPECT_EQ(p.pixel(5, 5), 0xFFFFFFu);
}

}  // namespace
}  // namespace platform::render
