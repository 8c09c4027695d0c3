// The legends and labels of fit graphs: an entry per group however many
// groups an ANCOVA plot has, limit bars named in the colour they are drawn
// in, point labels clear of the reference lines, and the outliers of the
// RStudent-by-predicted plot named.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "render/cairo_renderer.h"
#include "render/drawn_fit.h"
#include "render/fit_fixtures.h"
#include "render/mark_drawing.h"

namespace platform::render {
namespace {

// Growth against water in six soils, parallel lines 0.8 apart.
zav_test::FitFixture six_soils() {
  static const std::string csv = [] {
    std::string text = "water,soil,growth\n";
    const char* soils[] = {"Clay", "Loam", "Sand", "Peat", "Silt", "Chalk"};
    for (int k = 0; k < 36; ++k) {
      const double water = 1 + (k * 7 % 36) / 4.0;
      const double growth = 2 + 0.9 * water + 0.8 * (k % 6) + ((k * 13 % 7) - 3) / 10.0;
      text += std::to_string(water) + "," + soils[k % 6] + "," + std::to_string(growth) + "\n";
    }
    return text;
  }();
  static const std::vector<zav_test::FitFixture> step = zav_test::recorded_fit(
      {csv.c_str(), zav_test::kGrowthMeta, "growth = water soil", {"soil"}, 'M', zav_test::request_both_limits});
  return zav_test::fit_graph_of(step, "Graphics.ANCOVAPlot");
}

TEST(FitLegends, ManyGroupsHaveAnEntryEachAndOneForTheirBands) {
  const DrawnGraph d = drawn_fit(six_soils());
  ASSERT_EQ(d.plots.size(), 1u);
  const PlotModel& m = d.plots[0].model;
  std::set<std::string> lines, bands;
  for (const LegendEntry& e : m.legend) (e.kind == Mark::area ? bands : lines).insert(e.text);
  EXPECT_EQ(lines, (std::set<std::string>{"Clay", "Loam", "Sand", "Peat", "Silt", "Chalk"}));
  // Past three groups the prediction bands are left out (the next file's
  // ManyGroupsOrLinesDrawTheirConfidenceLimitsOnly).
  EXPECT_EQ(bands, (std::set<std::string>{"95% Confidence Limits"}));
  for (const LegendEntry& e : m.legend)
    if (e.kind == Mark::area) {
      EXPECT_EQ(e.colour, 5u) << e.text << ": the bands of every group, in grey";
    }
}

TEST(FitLegends, LimitBarsAreNamedInTheirColour) {
  struct Case {
    const char* what;
    zav_test::FitFixture fixture;
    bool one_colour;
  };
  for (const Case& c : {Case{"one-way", zav_test::class_fixture(false), true},
                        Case{"two-way by sex", zav_test::class_fixture(true), false}}) {
    const DrawnGraph d = drawn_fit(c.fixture);
    ASSERT_EQ(d.plots.size(), 1u) << c.what;
    const PlotModel& m = d.plots[0].model;
    // The bars: vertical curves.
    std::set<std::size_t> bar_colours;
    for (const Mark& mk : m.marks)
      if (mk.kind == Mark::curve && mk.xs.size() == 2 && mk.xs[0] == mk.xs[1]) bar_colours.insert(mk.colour);
    ASSERT_FALSE(bar_colours.empty()) << c.what;
    EXPECT_EQ(bar_colours.size() == 1, c.one_colour) << c.what;
    for (const char* limits : {"95% Confidence Limits", "95% Prediction Limits"}) {
      const auto e = std::find_if(m.legend.begin(), m.legend.end(), [&](const LegendEntry& l) { return l.text == limits; });
      ASSERT_NE(e, m.legend.end()) << c.what << " " << limits;
      EXPECT_EQ(e->colour, c.one_colour ? *bar_colours.begin() : 5u) << c.what << " " << limits;
    }
  }
}

TEST(FitLabels, ALabelGoesWhereNoReferenceLineCrossesIt) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cairo_t* cr = cairo_create(surface);
  // 20 pixels a unit: the line at 5 is pixel row 100; a label of 12 pixels
  // above a point at 4.7 (row 106) spans rows 93 to 105, below it 110 to 122.
  const Frame f({0, 0, 200, 200}, {0, 10}, {0, 10});
  Mark labels{Mark::labels};
  labels.xs = {3, 7};
  labels.ys = {4.7, 9};
  labels.lines = {"P07", "P31"};
  Mark line{Mark::hline};
  line.a = 5;
  const std::vector<Mark> marks = {line, labels};
  const std::vector<DrawnText> placed = place_labels(cr, labels, f, &marks);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].text, "P07");
  EXPECT_DOUBLE_EQ(placed[0].box.y, 110);  // below its point, clear of the line
  EXPECT_DOUBLE_EQ(placed[1].box.y, 20 - 4 - 9);  // above its point: no line there
  // Where every place crosses a line, the label still shows.
  Mark across{Mark::vline};
  across.a = 3;
  const std::vector<Mark> blocked = {line, across, labels};
  EXPECT_EQ(place_labels(cr, labels, f, &blocked).size(), 2u);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A line through points at x = 0 .. 10 with errors of at most 0.2, and
// three points far off it: 7 and 23 above and below, 31 far along x.
const std::vector<zav_test::FitFixture>& outlier_step() {
  static const std::string csv = [] {
    std::string text = "x,y\n";
    for (int k = 1; k <= 40; ++k) {
      double x = (k * 17 % 40) / 4.0, e = ((k * 7 % 11) - 5) / 25.0;
      if (k == 7) e = 3.2;
      if (k == 23) e = -2.8;
      if (k == 31) x = 25, e = 1.5;
      text += std::to_string(x) + "," + std::to_string(1 + 0.5 * x + e) + "\n";
    }
    return text;
  }();
  static const std::vector<zav_test::FitFixture> step =
      zav_test::recorded_fit({csv.c_str(), "", "y = x", {}, 'M', [](GraphRequest* r) {
                                r->methods->set_unpack_all(r);
                                r->methods->set_label_outliers(r);
                              }});
  return step;
}

// The labels a plot draws, each with its point's y.
std::map<std::string, double> labels_of(const DrawnPlot& p) {
  std::map<std::string, double> out;
  for (const Mark& mk : p.model.marks)
    if (mk.kind == Mark::labels)
      for (std::size_t k = 0; k < mk.lines.size(); ++k) out[mk.lines[k]] = mk.ys[k];
  return out;
}

TEST(FitLabels, RStudentByPredictedNamesItsOutliersAsTheLeveragePlotDoes) {
  const DrawnGraph by_predicted = drawn_fit(zav_test::fit_graph_of(outlier_step(), "Graphics.RStudentByPredicted"));
  const DrawnGraph by_leverage = drawn_fit(zav_test::fit_graph_of(outlier_step(), "Graphics.RStudentByLeverage"));
  ASSERT_EQ(by_predicted.plots.size(), 1u);
  ASSERT_EQ(by_leverage.plots.size(), 1u);
  const std::map<std::string, double> named = labels_of(by_predicted.plots[0]);
  // Observations 7 and 23 lie far beyond the lines at -2 and 2.
  EXPECT_TRUE(named.count("7"));
  EXPECT_TRUE(named.count("23"));
  std::map<std::string, double> outliers;
  for (const auto& [text, y] : labels_of(by_leverage.plots[0]))
    if (std::fabs(y) > 2) outliers[text] = y;
  EXPECT_EQ(named, outliers);
}

TEST(FitLabels, ManyFitLinesAreNamedAtTheirEndsAndTheirLimitsLighter) {
  // y = x1 x2: a line for each of the x2 values the fit builders send, on
  // the ramp by x2.
  const DrawnGraph d = drawn_fit(zav_test::conditional_fixture());
  ASSERT_EQ(d.plots.size(), 1u);
  const PlotModel& m = d.plots[0].model;
  std::vector<const Mark*> lines, limits;
  const Mark* ends = nullptr;
  for (const Mark& mk : m.marks) {
    if (mk.kind == Mark::curve && usable(mk.tone) && mk.width == 2) lines.push_back(&mk);
    if (mk.kind == Mark::curve && usable(mk.tone) && (mk.dashed || mk.dotted)) limits.push_back(&mk);
    if (mk.kind == Mark::labels) ends = &mk;
  }
  ASSERT_GT(lines.size(), 3u);
  ASSERT_NE(ends, nullptr);
  ASSERT_EQ(ends->lines.size(), lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(ends->xs[k], lines[k]->xs.back()) << k;  // at the line's right-hand end
    EXPECT_EQ(ends->ys[k], lines[k]->ys.back()) << k;
    EXPECT_FALSE(ends->lines[k].empty()) << k;
  }
  EXPECT_FALSE(limits.empty());
  for (const Mark* mk : limits) EXPECT_LT(mk->alpha, 1);
  for (const Mark* mk : lines) EXPECT_EQ(mk->alpha, 1);
  // The labels drawn do not overprint.
  const std::vector<DrawnText>& drawn = d.plots[0].labels;
  EXPECT_GE(drawn.size(), 2u);
  for (std::size_t a = 0; a < drawn.size(); ++a)
    for (std::size_t b = a + 1; b < drawn.size(); ++b) {
      const Box &p = drawn[a].box, &q = drawn[b].box;
      EXPECT_FALSE(p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h) << a << " " << b;
    }
}

}  // namespace
}  // namespace platform::render

namespace platform::render {
namespace {

TEST(FitLabels, ALabelStandsClearOfTheOtherMarkersAndOffTheLines) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
  cairo_t* cr = cairo_create(surface);
  // 20 pixels a unit: a labelled point at (3, 5) is pixel (60, 100); its
  // label's places are 12 pixels high, above (rows 87 to 99) or below (104
  // to 116) it, right of it from column 65 or left of it.
  const Frame f({0, 0, 200, 200}, {0, 10}, {0, 10});
  Mark labels{Mark::labels};
  labels.xs = {3};
  labels.ys = {5};
  labels.lines = {"15"};
  struct Case {
    const char* what;
    std::vector<double> xs, ys;  // other points' markers
    double line;                 // a reference line's value, NaN for none
  };
  const std::vector<Case> cases = {
      // Markers above right and above left of the point: below it.
      {"markers over both upper places", {3.5, 2.5}, {5.4, 5.4}, NAN},
      // A line 2 pixels under the place above (row 101) reads as the label
      // standing on it; a marker below right: below left.
      {"a line under the upper places", {3.6}, {4.55}, 4.95},
      // The points of a dense cluster all round: a place further out.
      {"a cluster", {3.4, 2.6, 3.4, 2.6, 3.6, 2.4}, {5.35, 5.35, 4.6, 4.6, 5, 5}, NAN},
  };
  for (const Case& c : cases) {
    Mark points{Mark::points};
    points.xs = c.xs;
    points.ys = c.ys;
    std::vector<Mark> marks = {points, labels};
    if (!std::isnan(c.line)) {
      Mark line{Mark::hline};
      line.a = c.line;
      marks.insert(marks.begin(), line);
    }
    const std::vector<DrawnText> placed = place_labels(cr, labels, f, &marks);
    ASSERT_EQ(placed.size(), 1u) << c.what;
    const Box& b = placed[0].box;
    for (std::size_t k = 0; k < c.xs.size(); ++k) {
      // The nearest point of the box to each marker's centre is farther
      // than the marker's radius (4 pixels and a half of clearance).
      const double px = f.px(c.xs[k]), py = f.py(c.ys[k]);
      const double dx = px - std::clamp(px, b.x, b.x + b.w), dy = py - std::clamp(py, b.y, b.y + b.h);
      EXPECT_GE(std::hypot(dx, dy), 4.5) << c.what << ": marker " << k;
    }
    if (!std::isnan(c.line)) {
      const double row = f.py(c.line);
      EXPECT_TRUE(row <= b.y - 3 || row >= b.y + b.h + 3) << c.what << ": box rows " << b.y << " to " << b.y + b.h;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(DrawnFitGraphs, ManyGroupsOrLinesDrawTheirConfidenceLimitsOnly) {
  // Six groups' bands: the confidence bands only, light, with their
  // edges; the groups of the three-group fixture keep both.
  struct Case {
    const char* what;
    zav_test::FitFixture fixture;
    std::size_t bands;
    bool light;
  };
  const std::vector<Case> cases = {{"six groups", six_soils(), 6, true},
                                   {"three groups", zav_test::ancova_fixture(), 6, false}};
  for (const Case& c : cases) {
    const DrawnGraph d = drawn_fit(c.fixture);
    ASSERT_EQ(d.plots.size(), 1u) << c.what;
    const PlotModel& m = d.plots[0].model;
    std::size_t bands = 0;
    for (const Mark& mk : m.marks)
      if (mk.kind == Mark::area) {
        ++bands;
        EXPECT_EQ(mk.edged, c.light) << c.what;
        if (c.light) {
          EXPECT_LE(mk.alpha, 0.05) << c.what;
        }
      }
    EXPECT_EQ(bands, c.bands) << c.what;
    const bool prediction = std::any_of(m.legend.begin(), m.legend.end(), [](const LegendEntry& e) {
      return e.text.find("Prediction") != std::string::npos;
    });
    EXPECT_EQ(prediction, !c.light) << c.what;
  }
}

TEST(DrawnFitGraphs, EveryLineOfManyIsLabelledAndItsPredictionLimitsLeftOut) {
  // y = x1 x2 with both limits: lines over x1 at slices of x2, each named
  // by its x2 at its end; past three lines no dotted prediction limit.
  static const std::string csv = [] {
    std::string text = "x1,x2,y\n";
    for (int k = 0; k < 40; ++k) {
      const double a = (k * 7 % 40) / 4.0, b = (k * 11 % 20) / 4.0, e = ((k * 13 % 9) - 4) / 4.0;
      text += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(1 + 0.5 * a + 1.2 * b + e) + "\n";
    }
    return text;
  }();
  const std::vector<zav_test::FitFixture> step =
      zav_test::recorded_fit({csv.c_str(), "", "y = x1 x2", {}, 'M', zav_test::request_both_limits});
  ASSERT_FALSE(step.empty());
  const DrawnGraph d = drawn_fit(step.front());
  ASSERT_EQ(d.plots.size(), 1u);
  const DrawnPlot& p = d.plots[0];
  std::size_t lines = 0, dotted = 0, ends = 0;
  for (const Mark& mk : p.model.marks) {
    if (mk.kind == Mark::curve && mk.width == 2) ++lines;
    if (mk.kind == Mark::curve && mk.dotted) ++dotted;
    if (mk.kind == Mark::labels) ends += mk.lines.size();
  }
  ASSERT_GT(lines, 3u);
  EXPECT_EQ(dotted, 0u);
  EXPECT_EQ(ends, lines);
  EXPECT_EQ(p.labels.size(), lines);  // every one found room
}

}  // namespace
}  // namespace platform::render
