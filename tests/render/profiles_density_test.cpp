// Profiles of many subjects drawn as a raster of line density (the count
// of lines through each pixel) with the mean on top, and the legend of the
// profiles plot: swatches like their lines, placed clear of every dot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/cairo_renderer.h"
#include "render/graph_fixtures.h"
#include "render/line_density.h"
#include "render/mark_drawing.h"

namespace platform::render {
namespace {

// A 10 x 10 area at (0, 0) over data 0..10 both ways: data (x, y) is
// pixel (floor(x), floor(10 - y)).
const Frame kDensityFrame({0, 0, 10, 10}, {0, 10}, {0, 10});

Mark density_mark(const std::vector<std::vector<std::pair<double, double>>>& lines) {
  Mark mk{Mark::density};
  for (const auto& line : lines) {
    if (!mk.xs.empty()) {
      mk.xs.push_back(NAN);
      mk.ys.push_back(NAN);
    }
    for (auto [x, y] : line) {
      mk.xs.push_back(x);
      mk.ys.push_back(y);
    }
  }
  return mk;
}

struct CountCase {
  const char* what;
  std::vector<std::vector<std::pair<double, double>>> lines;
  std::vector<std::pair<std::pair<int, int>, uint32_t>> pixels;  // (i, j) and its count, worked by hand
  uint32_t most;
};

TEST(LineDensity, EachPixelCountsTheLinesThroughIt) {
  const std::vector<CountCase> cases = {
      // Row 9.5 is pixel row 0; columns 0.5 .. 9.5 are pixels 0 .. 9.
      {"one horizontal line", {{{0.5, 9.5}, {9.5, 9.5}}}, {{{0, 0}, 1}, {{9, 0}, 1}, {{5, 1}, 0}}, 1},
      {"the same line three times", {{{0.5, 9.5}, {9.5, 9.5}}, {{0.5, 9.5}, {9.5, 9.5}}, {{0.5, 9.5}, {9.5, 9.5}}},
       {{{4, 0}, 3}, {{4, 1}, 0}}, 3},
      // The diagonal from pixel (0, 9) to (9, 0) crosses the horizontal
      // row 5 (y 4.5) at pixel (4, 5): one step per pixel along the longer way.
      {"a diagonal across a row", {{{0.5, 0.5}, {9.5, 9.5}}, {{0.5, 4.5}, {9.5, 4.5}}},
       {{{0, 9}, 1}, {{9, 0}, 1}, {{4, 5}, 2}, {{3, 5}, 1}, {{3, 6}, 1}}, 2},
      // A V of two segments counts its middle point once.
      {"a line bent at a point", {{{0.5, 9.5}, {4.5, 5.5}, {8.5, 9.5}}}, {{{4, 4}, 1}, {{0, 0}, 1}, {{8, 0}, 1}}, 1},
      // A line that leaves the area counts only inside it.
      {"a line beyond the area", {{{5.5, 5.5}, {15.5, 5.5}}}, {{{5, 4}, 1}, {{9, 4}, 1}}, 1},
      {"a line of one point", {{{2.5, 2.5}}}, {{{2, 7}, 1}, {{2, 6}, 0}}, 1},
  };
  for (const CountCase& c : cases) {
    const LineDensity d = line_density(kDensityFrame, density_mark(c.lines));
    ASSERT_EQ(d.width, 10) << c.what;
    ASSERT_EQ(d.height, 10) << c.what;
    for (const auto& [at, count] : c.pixels) EXPECT_EQ(d.at(at.first, at.second), count) << c.what << " at " << at.first << "," << at.second;
    EXPECT_EQ(d.most, c.most) << c.what;
  }
  // Lines counted from copies or one by one give the same raster.
  Mark many = density_mark({});
  for (int k = 0; k < 300; ++k) {
    if (!many.xs.empty()) {
      many.xs.push_back(NAN);
      many.ys.push_back(NAN);
    }
    many.xs.insert(many.xs.end(), {0.5, 9.5});
    many.ys.insert(many.ys.end(), {0.5 + k % 10, 9.5 - k % 7});
  }
  const LineDensity all = line_density(kDensityFrame, many);
  std::vector<uint32_t> summed(100, 0);
  for (std::size_t k = 0; k < many.xs.size(); k += 3) {
    Mark one{Mark::density};
    one.xs = {many.xs[k], many.xs[k + 1]};
    one.ys = {many.ys[k], many.ys[k + 1]};
    const LineDensity d = line_density(kDensityFrame, one);
    for (std::size_t p = 0; p < summed.size(); ++p) summed[p] += d.counts[p];
  }
  EXPECT_EQ(all.counts, summed);
}

TEST(LineDensity, OpacityGrowsWithTheCountOnALogScale) {
  EXPECT_EQ(density_opacity(0, 100), 0);
  EXPECT_DOUBLE_EQ(density_opacity(1, 100), 0.15);
  EXPECT_DOUBLE_EQ(density_opacity(100, 100), 1);
  // 0.15 + 0.85 log(10) / log(100) = 0.575.
  EXPECT_NEAR(density_opacity(10, 100), 0.575, 1e-12);
  EXPECT_EQ(density_opacity(1, 1), 1);
}

TEST(PolylineInk, ReachesTheEdgeOfEveryDot) {
  // Dots of radius width + 1 at each point: a legend placed by the ink
  // must not cut them in half.
  for (double width : {1.0, 3.0}) {
    Mark line{Mark::polyline};
    line.xs = {2, 8};
    line.ys = {5, 5};
    line.width = width;
    std::vector<Point> ink;
    drawing_of(Mark::polyline).ink(kDensityFrame, line, ink);
    for (double x : {kDensityFrame.px(2), kDensityFrame.px(8)}) {
      const double y = kDensityFrame.py(5), r = width + 1;
      for (Point edge : {Point{x + r, y}, Point{x - r, y}, Point{x, y - r}, Point{x, y + r}})
        EXPECT_TRUE(std::any_of(ink.begin(), ink.end(), [&](const Point& p) {
          return std::fabs(p.x - edge.x) < 1e-9 && std::fabs(p.y - edge.y) < 1e-9;
        })) << "width " << width << " at " << edge.x << "," << edge.y;
    }
  }
}

// The profiles plot of a paired analysis of `pairs` pairs.
DrawnPlot paired_profiles(int pairs) {
  std::string csv = "id,a,b\n";
  for (int k = 0; k < pairs; ++k) {
    // Spread over a few values, with a trend the mean follows.
    const double a = 10 + (k * 7919 % 1000) / 100.0, b = a + 1 + (k * 104729 % 300) / 100.0;
    csv += std::to_string(k + 1) + "," + std::to_string(a) + "," + std::to_string(b) + "\n";
  }
  const step_test::StepRun run = step_test::run_step("BORVA DATA=pairs; PAIRED a*b; RUN;", {{"PAIRS", csv}});
  EXPECT_EQ(run.result.return_code, 0) << run.log_text();
  zav_test::DesignFixture f;
  if (!run.recording) return {};
  for (const output::OutputEntry& entry : run.recording->outputs) {
    if (const auto* object = std::get_if<output::DataObjectRecord>(&entry)) f.objects.push_back(*object);
    if (const auto* g = std::get_if<output::GraphRecord>(&entry)) f.graphs.push_back(*g);
  }
  for (const output::GraphRecord& g : f.graphs) {
    if (g.name != "ProfilesPlot") continue;
    const Template* t = find_template(g.template_name);
    EXPECT_NE(t, nullptr);
    if (!t) return {};
    const DrawnGraph d = drawn_graph(*t, GraphInputs(g, zav_test::objects_of(f, g)));
    EXPECT_EQ(d.plots.size(), 1u);
    if (d.plots.size() == 1) return d.plots[0];
  }
  ADD_FAILURE() << "no profiles plot";
  return {};
}

bool boxes_meet(const Box& a, const Box& b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

TEST(DrawnProfiles, ManySubjectsAreOneDensityUnderTheMeanAndTheLegendSaysSo) {
  struct Case {
    int pairs;
    bool density;
  };
  for (const Case c : {Case{40, false}, Case{kLinesAsDensity + 1, true}}) {
    const DrawnPlot p = paired_profiles(static_cast<int>(c.pairs));
    ASSERT_FALSE(p.model.marks.empty()) << c.pairs;
    std::size_t densities = 0, thin = 0;
    for (const Mark& m : p.model.marks) {
      densities += m.kind == Mark::density;
      thin += m.kind == Mark::polyline && m.width < 2;
    }
    EXPECT_EQ(densities, c.density ? 1u : 0u) << c.pairs;
    EXPECT_EQ(thin, c.density ? 0u : static_cast<std::size_t>(c.pairs)) << c.pairs;
    if (c.density) {
      const Mark& d = *std::find_if(p.model.marks.begin(), p.model.marks.end(),
                                    [](const Mark& m) { return m.kind == Mark::density; });
      EXPECT_EQ(d.xs.size(), 3 * static_cast<std::size_t>(c.pairs) - 1);  // two points a line, a NaN between
    }
    // The mean: drawn last, thick, on a white edge, in a colour the
    // subjects do not have.
    const Mark& mean = p.model.marks.back();
    ASSERT_EQ(mean.kind, Mark::polyline);
    EXPECT_EQ(mean.width, 3);
    EXPECT_TRUE(mean.edged);
    for (const Mark& m : p.model.marks)
      if (&m != &mean) {
        EXPECT_NE(m.colour, mean.colour) << c.pairs;
      }
    // The legend's swatches are like their marks.
    ASSERT_EQ(p.model.legend.size(), 2u);
    EXPECT_EQ(p.model.legend[0].text, "Subjects");
    EXPECT_EQ(p.model.legend[0].kind, c.density ? Mark::density : Mark::polyline);
    EXPECT_EQ(p.model.legend[1].text, "Mean");
    EXPECT_EQ(p.model.legend[1].kind, Mark::polyline);
    EXPECT_EQ(p.model.legend[1].width, 3);
    EXPECT_EQ(p.model.legend[1].colour, mean.colour);
    // And it covers no dot of any line.
    ASSERT_TRUE(p.has_legend);
    auto px = [&](double x) { return p.area.x + (x - p.x.lo) / (p.x.hi - p.x.lo) * p.area.w; };
    auto py = [&](double y) { return p.area.y + p.area.h - (y - p.y.lo) / (p.y.hi - p.y.lo) * p.area.h; };
    for (const Mark& m : p.model.marks) {
      if (m.kind != Mark::polyline) continue;
      for (std::size_t k = 0; k < m.xs.size(); ++k) {
        const double r = m.width + 1;
        EXPECT_FALSE(boxes_meet(p.legend, {px(m.xs[k]) - r, py(m.ys[k]) - r, 2 * r, 2 * r}))
            << c.pairs << " pairs: a dot at " << m.xs[k] << "," << m.ys[k];
      }
    }
    for (const Point& q : p.data) EXPECT_FALSE(p.legend.holds(q)) << c.pairs << " pairs: ink at " << q.x << "," << q.y;
  }
}

}  // namespace
}  // namespace platform::render
