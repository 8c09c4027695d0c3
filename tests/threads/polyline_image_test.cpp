// Polylines drawn onto an image by the renderer against the same marks
// stroked by cairo one by one (as the renderer draws a few of them), on an
// image surface at one unit per pixel. The image is drawn in strips by
// several threads: here, with the other tests that start threads, so that
// the thread sanitizer build runs them.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/mark_drawing.h"
#include "render/picture_fixture.h"
#include "render/polyline_image.h"

namespace platform::render {
namespace {

using pictures::difference;
using pictures::Picture;

// COUNT profiles on a frame of [0, 1] x [0, 1] over the area (10, 20, 170,
// 110): lines from x 0.1 to x 0.9 (with `turns`, every third one on through
// a third point back at x 0.5, a sharp turn), in two colours, every fifth one
// thicker (opaque) and every seventh coloured on the ramp, from a fixed
// sequence.
std::vector<Mark> profiles(int count, bool turns) {
  uint64_t state = 11;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<Mark> marks;
  for (int k = 0; k < count; ++k) {
    Mark line{Mark::polyline};
    const double y0 = 0.1 + 0.8 * next() * next();
    line.xs = {0.1, 0.9};
    line.ys = {y0, y0 + 0.4 * (next() - 0.5)};
    if (turns && k % 3 == 0) {
      line.xs.push_back(0.5);
      line.ys.push_back(next());
    }
    line.colour = static_cast<std::size_t>(k % 2);
    line.width = k % 5 == 0 ? 3 : 1;
    if (k % 7 == 0) line.tone = next();
    marks.push_back(line);
  }
  return marks;
}

const Frame kFrame{{10, 20, 170, 110}, {0, 1}, {0, 1}};

void clip_to_area(Picture& p) {
  cairo_rectangle(p.cr, 10, 20, 170, 110);
  cairo_clip(p.cr);
}

void stroke_each(cairo_t* cr, const std::vector<Mark>& marks) {
  for (const Mark& mk : marks) {
    cairo_set_line_width(cr, mk.width);
    drawing_of(Mark::polyline).stroke(cr, kFrame, mk, PlotModel{});
  }
}

bool draw_as_image(cairo_t* cr, const std::vector<Mark>& marks) {
  return draw_polylines_as_image(cr, kFrame, marks.data(), marks.data() + marks.size());
}

struct Comparison {
  int worst = 0, above_8 = 0, inked = 0, outside_clip = 0;
};

Comparison compare(Picture& by_cairo, Picture& as_image) {
  Comparison c;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      const int d = difference(by_cairo.pixel(x, y), as_image.pixel(x, y));
      c.worst = std::max(c.worst, d);
      c.above_8 += d > 8;
      c.inked += difference(by_cairo.pixel(x, y), 0xFFFFFF) > 0;
      if ((x < 10 || x >= 180 || y < 20 || y >= 130) && as_image.pixel(x, y) != 0xFFFFFFu) ++c.outside_clip;
    }
  return c;
}

// Straight profiles (a line and its two dots, as every paired and crossover
// profile is) keep cairo's picture to within 24 of 255 (measured here: at
// most 14 for 40 lines, 18 for 2,000), the difference of working out each
// pixel's coverage where cairo counts it on a grid; more than 8 on under
// one pixel inked in twenty (measured: 4% for 40 lines, whose pixels are
// mostly edges, 1.3% for 2,000). A third point with a sharp turn brings cairo's
// miter join, whose tip is counted on a grid of 16 x 16 points here: within
// 56 of 255 there (measured: 42), on few pixels. Nothing is drawn outside
// the clip.
TEST(PolylineImage, ProfilesKeepThePictureCairoStrokesLineByLine) {
  struct Case {
    int count;
    bool turns;
    int worst;
  };
  for (const Case& c : {Case{40, false, 24}, Case{2000, false, 24}, Case{40, true, 56}, Case{2000, true, 56}}) {
    const std::vector<Mark> marks = profiles(c.count, c.turns);
    Picture each, image;
    clip_to_area(each);
    clip_to_area(image);
    stroke_each(each.cr, marks);
    ASSERT_TRUE(draw_as_image(image.cr, marks));
    const Comparison d = compare(each, image);
    EXPECT_GT(d.inked, 5000) << c.count;
    EXPECT_LE(d.worst, c.worst) << c.count << (c.turns ? " with turns" : "");
    EXPECT_LT(d.above_8, d.inked / 20) << c.count << (c.turns ? " with turns" : "");
    EXPECT_EQ(d.outside_clip, 0) << c.count;
  }
}

// While images are kept, the same marks drawn again in the same frame come
// from the image kept, and in another frame (the SVG's and the PNG's
// layouts can place the plot area a pixel apart) are drawn anew: each as
// the marks drawn with nothing kept.
TEST(PolylineImage, AKeptImageServesOnlyItsOwnFrame) {
  const std::vector<Mark> marks = profiles(3000, true);
  const Frame moved{{17, 20, 163, 110}, {0, 1}, {0, 1}};
  Picture fresh, fresh_moved, kept_again, kept_moved;
  for (Picture* p : {&fresh, &fresh_moved, &kept_again, &kept_moved}) clip_to_area(*p);
  ASSERT_TRUE(draw_as_image(fresh.cr, marks));
  ASSERT_TRUE(draw_polylines_as_image(fresh_moved.cr, moved, marks.data(), marks.data() + marks.size()));
  {
    const PolylineImages images;
    Picture first;
    clip_to_area(first);
    ASSERT_TRUE(draw_as_image(first.cr, marks));
    ASSERT_TRUE(draw_as_image(kept_again.cr, marks));
    ASSERT_TRUE(draw_polylines_as_image(kept_moved.cr, moved, marks.data(), marks.data() + marks.size()));
  }
  int moved_apart = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(fresh.pixel(x, y), kept_again.pixel(x, y)) << x << "," << y;
      ASSERT_EQ(fresh_moved.pixel(x, y), kept_moved.pixel(x, y)) << x << "," << y;
      moved_apart += fresh.pixel(x, y) != fresh_moved.pixel(x, y);
    }
  EXPECT_GT(moved_apart, 1000);  // the two frames do give two pictures
}

// Where the renderer's estimate does not hold, it draws nothing and leaves
// the marks to cairo: user units that are not pixels, round line ends, no
// antialiasing, an empty clip, a point that is not finite or lies a million
// pixels away. A line from far off the image is drawn where it crosses it.
TEST(PolylineImage, LeavesToCairoWhatItDoesNotDraw) {
  std::vector<Mark> marks = profiles(10, false);
  {
    Picture p;
    cairo_scale(p.cr, 2, 2);
    EXPECT_FALSE(draw_as_image(p.cr, marks));
  }
  {
    Picture p;
    cairo_set_line_cap(p.cr, CAIRO_LINE_CAP_ROUND);
    EXPECT_FALSE(draw_as_image(p.cr, marks));
  }
  {
    Picture p;
    cairo_set_antialias(p.cr, CAIRO_ANTIALIAS_NONE);
    EXPECT_FALSE(draw_as_image(p.cr, marks));
  }
  {
    Picture p;
    cairo_rectangle(p.cr, 5, 5, 0, 0);
    cairo_clip(p.cr);
    EXPECT_FALSE(draw_as_image(p.cr, marks));
  }
  {
    Picture p;
    std::vector<Mark> far = marks;
    far[3].ys[1] = 1e9;
    EXPECT_FALSE(draw_as_image(p.cr, far));
  }
  {
    // A flat line from 50,000 pixels left of the image to its middle.
    Picture each, image;
    std::vector<Mark> long_line(5000, marks[1]);
    for (Mark& mk : long_line) {
      mk.xs = {-300, 0.5};
      mk.ys = {0.5, 0.5};
    }
    stroke_each(each.cr, {long_line[0]});
    ASSERT_TRUE(draw_as_image(image.cr, {long_line[0]}));
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) ASSERT_LE(difference(each.pixel(x, y), image.pixel(x, y)), 24) << x << "," << y;
  }
  {
    Picture p;
    marks[3].ys[1] = NAN;
    EXPECT_FALSE(draw_as_image(p.cr, marks));
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) ASSERT_EQ(p.pixel(x, y), 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace platform::render
