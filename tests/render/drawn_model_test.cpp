// What the renderer draws where, read from the drawn model of a graph (its
// plots' marks, areas, tick texts, inset and legend boxes), not from its
// pixels: open sides of one-sided limits, the confidence level, lognormal
// statistics, the BY line, nothing covering data, texts fitting their
// room, degenerate groups, and the smaller rules (square agreement plots,
// enough ticks, percent axes, one colour per sequence).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <cmath>
#include <string>
#include <vector>

#include "common/fp_traps.h"
#include "render/cairo_renderer.h"
#include "render/drawn_fit.h"
#include "render/fit_fixtures.h"
#include "render/graph_fixtures.h"
#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace platform::render {
namespace {

using zav_test::data_object;
using zav_test::DesignFixture;
using zav_test::Dyn;
using zav_test::graph;
using zav_test::kMissing;

using zav_test::draw;
using zav_test::graph_named;
using zav_test::marks_of;

bool has_legend(const DrawnPlot& p, const std::string& text) {
  return std::any_of(p.model.legend.begin(), p.model.legend.end(),
                     [&](const LegendEntry& e) { return e.text == text; });
}

// A histogram graph of one sample: an object of these columns (the values
// in Y1), the variable named `name`.
DesignFixture one_sample_histogram(const std::vector<zav_test::FixtureColumn>& columns, const std::string& name = "y") {
  DesignFixture f;
  f.objects.push_back(data_object("GraphData1Sample", columns));
  f.graphs.push_back(graph("Histogram", "Graphics.HistDens1", {{"_Y", "Y1"}, {"_VARNAME", name}, {"_XLAB", name}},
                           {f.at(0)}));
  return f;
}

// Of a histogram's two curves, the normal (colour 1) or the kernel (colour 2).
const Mark* curve_coloured(const std::vector<const Mark*>& curves, std::size_t colour) {
  return curves[0]->colour == colour ? curves[0] : curves[1];
}

// The pixel points of the data marks of a plot, mapped here from the model
// and the drawn axes: the outline of every histogram bar, every point of a
// curve, line or scatter (and the midpoints of curve segments), the hinge
// box and whisker line of every box.
std::vector<Point> data_pixels(const DrawnPlot& p) {
  auto px = [&](double x) { return p.area.x + (x - p.x.lo) / (p.x.hi - p.x.lo) * p.area.w; };
  auto py = [&](double y) { return p.area.y + p.area.h - (y - p.y.lo) / (p.y.hi - p.y.lo) * p.area.h; };
  std::vector<Point> out;
  auto segment = [&](Point a, Point b) {
    const int steps = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / 2));
    for (int k = 0; k <= steps; ++k) out.push_back({a.x + (b.x - a.x) * k / steps, a.y + (b.y - a.y) * k / steps});
  };
  for (const Mark& m : p.model.marks) {
    switch (m.kind) {
      case Mark::bar:
        for (std::size_t k = 0; k < m.ys.size(); ++k) {
          if (m.ys[k] <= 0) continue;
          const Point tl{px(m.xs[2 * k]), py(m.ys[k])}, tr{px(m.xs[2 * k + 1]), py(m.ys[k])};
          segment(tl, tr);
          segment(tl, {tl.x, py(0)});
          segment(tr, {tr.x, py(0)});
        }
        break;
      case Mark::curve:
      case Mark::polyline:
        for (std::size_t k = 0; k < m.xs.size(); ++k) {
          out.push_back({px(m.xs[k]), py(m.ys[k])});
          if (k > 0) out.push_back({(px(m.xs[k]) + px(m.xs[k - 1])) / 2, (py(m.ys[k]) + py(m.ys[k - 1])) / 2});
        }
        break;
      case Mark::points:
        for (std::size_t k = 0; k < m.xs.size(); ++k) out.push_back({px(m.xs[k]), py(m.ys[k])});
        break;
      case Mark::box: {
        const double y = py(m.position), half = std::min(18.0, std::fabs(py(0) - py(0.3)));
        segment({px(m.stats.lower_hinge), y - half}, {px(m.stats.upper_hinge), y - half});
        segment({px(m.stats.lower_hinge), y + half}, {px(m.stats.upper_hinge), y + half});
        segment({px(m.stats.lower_whisker), y}, {px(m.stats.upper_whisker), y});
        break;
      }
      default: break;
    }
  }
  return out;
}

bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// ---------------------------------------------------------------------------
// One-sided limits and the confidence level.

// A one-sample statistics row: mean 1.58, one limit and the far point the
// module puts on the open side (mean + 1.25 times the distance to the
// finite limit: 1.58 + 1.25 * 0.713 = 2.47125, 1.58 - 1.25 * 0.713 = 0.68875).
DesignFixture one_sample_with(std::vector<Dyn> interval_dyns, double lcl, double ucl) {
  DesignFixture f;
  f.objects.push_back(data_object("GraphDataStats", {{"One", {1}}, {"Two", {2}}, {"H0", {0}},
                                                     {"CIEqBLabel", {}, {"Equivalence bounds"}},
                                                     {"CIMainMean1", {1.58}}, {"CIMainLCL1", {lcl}},
                                                     {"CIMainUCL1", {ucl}}, {"LEB", {-0.5}}, {"UEB", {3}}}));
  std::vector<Dyn> d = {{"_YVAL1", "One"}, {"_MEAN1", "CIMainMean1"}, {"_LCL1", "CIMainLCL1"},
                        {"_UCL1", "CIMainUCL1"}, {"_VARNAME", "diff"}, {"_XLAB", "diff"}};
  d.insert(d.end(), interval_dyns.begin(), interval_dyns.end());
  f.graphs.push_back(graph("Interval", "Graphics.Interval", d, {f.at(0)}));
  return f;
}

TEST(DrawnIntervals, OpenSidesHaveNoCapAndTheLevelAndMainRowAreNamed) {
  struct Case {
    const char* what;
    std::vector<Dyn> dyns;
    double lcl, ucl;
    bool cap_low, cap_high;
    const char* legend;  // the level's entry
    const char* row;     // the main row's label
  };
  const Dyn eq_row[] = {{"_LABEL2", "CIEqBLabel"}, {"_LCL2", "LEB"}, {"_UCL2", "UEB"}, {"_ISEQB2", "y"}};
  const std::vector<Case> cases = {
      {"two-sided", {{"_IS2SIDED1", "y"}, {"_CONFIDENCE", "95      "}, {"_ONESAMP", "y"}}, 0.867, 2.293, true, true,
       "95% Confidence Limits", "Mean"},
      {"SIDES=U: [L, far)", {{"_ISUPPER1", "y"}, {"_CONFIDENCE", "95      "}, {"_ONESAMP", "y"}}, 0.867, 2.47125, true,
       false, "95% Confidence Limits", "Mean"},
      {"SIDES=L: (far, U]", {{"_ISLOWER1", "y"}, {"_CONFIDENCE", "95      "}, {"_ONESAMP", "y"}}, 0.68875, 2.293,
       false, true, "95% Confidence Limits", "Mean"},
      {"SIDES=U, no far point", {{"_ISUPPER1", "y"}, {"_CONFIDENCE", "95      "}, {"_ONESAMP", "y"}}, 0.867, kMissing,
       true, false, "95% Confidence Limits", "Mean"},
      {"TOST at 90%: closed whatever the sides flag",
       {{"_ISUPPER1", "y"}, {"_CONFIDENCE", "90      "}, {"_TOST", "y"}, {"_PAIRED", "y"}, eq_row[0], eq_row[1],
        eq_row[2], eq_row[3]},
       0.867, 2.293, true, true, "90% Confidence Limits", "Mean Difference"},
      {"ALPHA=0.1 with TOST: 80%",
       {{"_IS2SIDED1", "y"}, {"_CONFIDENCE", "80      "}, {"_TOST", "y"}, {"_ONESAMP", "y"}, eq_row[0], eq_row[1],
        eq_row[2], eq_row[3]},
       0.867, 2.293, true, true, "80% Confidence Limits", "Mean"},
      {"lognormal one-sample", {{"_IS2SIDED1", "y"}, {"_CONFIDENCE", "95      "}, {"_ONESAMP", "y"}, {"_LOGNORMAL", "y"}},
       0.867, 2.293, true, true, "95% Confidence Limits", "Geometric Mean"},
      {"paired ratio of geometric means",
       {{"_IS2SIDED1", "y"}, {"_CONFIDENCE", "95      "}, {"_PAIRED", "y"}, {"_RATIO", "y"}, {"_LOGNORMAL", "y"}},
       0.867, 2.293, true, true, "95% Confidence Limits", "Geometric Mean Ratio"},
  };
  for (const Case& c : cases) {
    const DesignFixture f = one_sample_with(c.dyns, c.lcl, c.ucl);
    const DrawnGraph d = draw(f, f.graphs[0]);
    ASSERT_EQ(d.plots.size(), 1u) << c.what;
    const DrawnPlot& p = d.plots[0];
    ASSERT_FALSE(p.intervals.empty()) << c.what;
    const DrawnInterval& main = p.intervals.front();
    EXPECT_EQ(main.cap_low, c.cap_low) << c.what;
    EXPECT_EQ(main.cap_high, c.cap_high) << c.what;
    EXPECT_TRUE(has_legend(p, c.legend)) << c.what;
    EXPECT_TRUE(p.has_legend) << c.what;
    const bool row_named = std::any_of(p.y_ticks.begin(), p.y_ticks.end(), [&](const DrawnText& t) { return t.text == c.row; });
    EXPECT_TRUE(row_named) << c.what;
    // An open side without a far point runs to the frame's edge.
    if (!std::isfinite(c.ucl)) {
      EXPECT_DOUBLE_EQ(main.x1, p.area.x + p.area.w) << c.what;
    }
  }
}

TEST(DrawnIntervals, TwoSampleTestRowsOpenBelowWithSidesL) {
  const DesignFixture f = zav_test::two_sample_fixture();
  const DrawnGraph d = draw(f, graph_named(f, "Interval", 1));
  ASSERT_EQ(d.plots.size(), 1u);
  ASSERT_EQ(d.plots[0].intervals.size(), 2u);
  for (const DrawnInterval& e : d.plots[0].intervals) {
    EXPECT_FALSE(e.cap_low);
    EXPECT_TRUE(e.cap_high);
  }
  EXPECT_TRUE(has_legend(d.plots[0], "95% Confidence Limits"));
  // The per-group rows are two-sided.
  const DrawnGraph per_group = draw(f, graph_named(f, "Interval", 0));
  for (const DrawnInterval& e : per_group.plots[0].intervals) EXPECT_TRUE(e.cap_low && e.cap_high);
}

TEST(DrawnIntervals, MissingLimitsDrawNothingAndSaySo) {
  // n = 1, or degrees of freedom past the distribution functions: the
  // limits come as missing values. The bar stops at the mean on a missing
  // side (no cap, no arrow: nothing there reads as infinite), a note says
  // which limit is not available, and the legend claims no limits that
  // are not drawn. An open side needs the finite limit it is open from.
  struct Case {
    const char* what;
    std::vector<Dyn> dyns;
    double lcl, ucl;
    bool missing_low, missing_high;
    const char* note;
    bool legend;  // "95% Confidence Limits"
  };
  const std::vector<Case> cases = {
      {"both missing", {{"_IS2SIDED1", "y"}, {"_CONFIDENCE", "95      "}}, kMissing, kMissing, true, true,
       "limits not available", false},
      {"upper missing", {{"_IS2SIDED1", "y"}, {"_CONFIDENCE", "95      "}}, 0.867, kMissing, false, true,
       "upper limit not available", true},
      {"lower missing", {{"_IS2SIDED1", "y"}, {"_CONFIDENCE", "95      "}}, kMissing, 2.293, true, false,
       "lower limit not available", true},
      {"SIDES=U with n = 1: no limit to be open from", {{"_ISUPPER1", "y"}, {"_CONFIDENCE", "95      "}}, kMissing,
       kMissing, true, true, "limits not available", false},
  };
  for (const Case& c : cases) {
    const DesignFixture f = one_sample_with(c.dyns, c.lcl, c.ucl);
    const DrawnGraph d = draw(f, f.graphs[0]);
    ASSERT_EQ(d.plots.size(), 1u) << c.what;
    const DrawnPlot& p = d.plots[0];
    ASSERT_EQ(p.intervals.size(), 1u) << c.what;
    const DrawnInterval& e = p.intervals[0];
    auto px = [&](double x) { return p.area.x + (x - p.x.lo) / (p.x.hi - p.x.lo) * p.area.w; };
    EXPECT_EQ(e.missing_low, c.missing_low) << c.what;
    EXPECT_EQ(e.missing_high, c.missing_high) << c.what;
    // The mean's side of a missing limit ends at the mean, inside the frame.
    EXPECT_NEAR(e.x0, px(c.missing_low ? 1.58 : c.lcl), 1e-9) << c.what;
    EXPECT_NEAR(e.x1, px(c.missing_high ? 1.58 : c.ucl), 1e-9) << c.what;
    EXPECT_GT(e.x0, p.area.x) << c.what;
    EXPECT_LT(e.x1, p.area.x + p.area.w) << c.what;
    EXPECT_EQ(has_legend(p, "95% Confidence Limits"), c.legend) << c.what;
    ASSERT_EQ(p.notes.size(), 1u) << c.what;
    EXPECT_EQ(p.notes[0].text, c.note) << c.what;
    const Box& b = p.notes[0].box;
    EXPECT_GE(b.x, p.area.x) << c.what;
    EXPECT_LE(b.x + b.w, p.area.x + p.area.w) << c.what;
    // Beside the bar or above it, not over its line.
    auto py = [&](double y) { return p.area.y + p.area.h - (y - p.y.lo) / (p.y.hi - p.y.lo) * p.area.h; };
    const double row = py(-1);
    EXPECT_FALSE(b.x < e.x1 && e.x0 < b.x + b.w && b.y < row && row < b.y + b.h) << c.what;
  }
}

// A one-sample summary panel with SIDES=U: the band's upper side is a far
// point sent as a number, with the view limit 5.52 (diff of the sleep
// data: minimum 0, maximum 4.6; 4.6 + 0.2 * 4.6). The far points stand
// beyond where the histogram's normal curve takes the shared axis (mean
// 1.58 -/+ 4 sd 1.23: -3.34 to 6.5), so that stretching would show.
TEST(DrawnBands, OneSidedBandRunsToTheFrameAndTheAxisStopsAtTheViewLimit) {
  DesignFixture f = zav_test::one_sample_fixture();
  const auto* obs = f.at(1);
  const auto* stats = f.at(0);
  struct Case {
    const char* what;
    std::vector<Dyn> band;
    bool open_low, open_high;
  };
  const std::vector<Case> cases = {
      {"SIDES=U", {{"_LCL", "CIBandLCL1"}, {"_UCL", 11.0}, {"_VIEWMAX", 5.52}, {"_ISUPPER", "y"}}, false, true},
      {"SIDES=L", {{"_LCL", -8.0}, {"_VIEWMIN", -0.92}, {"_UCL", "CIBandUCL1"}, {"_ISLOWER", "y"}}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<Dyn> d = {{"_Y", "Y1"}, {"_VARNAME", "diff"}, {"_XLAB", "diff"}, {"_CONFIDENCE", "95      "},
                          {"_OBSVAR", "Observation"}};
    d.insert(d.end(), c.band.begin(), c.band.end());
    f.graphs = {graph("SummaryPanel", "Graphics.Summary1", d, {obs, stats})};
    const DrawnGraph drawn = draw(f, f.graphs[0]);
    ASSERT_EQ(drawn.plots.size(), 2u) << c.what;
    const DrawnPlot& box = drawn.plots[1];
    ASSERT_EQ(box.intervals.size(), 1u) << c.what;
    const DrawnInterval& band = box.intervals[0];
    EXPECT_EQ(band.cap_low, !c.open_low) << c.what;
    EXPECT_EQ(band.cap_high, !c.open_high) << c.what;
    if (c.open_high) {
      EXPECT_DOUBLE_EQ(band.x1, box.area.x + box.area.w) << c.what;
      EXPECT_LT(box.x.hi, 11.0) << c.what;  // not stretched to the far point
      EXPECT_GE(box.x.hi, 5.52) << c.what;  // but out to the view limit
    }
    if (c.open_low) {
      EXPECT_DOUBLE_EQ(band.x0, box.area.x) << c.what;
      EXPECT_GT(box.x.lo, -8.0) << c.what;
      EXPECT_LE(box.x.lo, -0.92) << c.what;
    }
    // Without a caption sent the band states the level.
    EXPECT_TRUE(has_legend(box, "95% Confidence")) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Values at the ends of the doubles' range.

// A one-sample step on values of the data set X (one column x), as the
// module emits its graphs.
DesignFixture extreme_one_sample(const std::string& options, const std::string& x_rows) {
  return zav_test::recorded_fixture({"BORVA DATA=x " + options + "; VAR x; RUN;"}, {{"X", "x\n" + x_rows}});
}

// Drawn as the host draws: its traps masked (the step's own run keeps them).
DrawnGraph draw_masked(const DesignFixture& f, const output::GraphRecord& g) {
  zav_test::TrapsOff masked;
  return draw(f, g);
}

const DrawnText* tick_overlapping(const std::vector<DrawnText>& ticks) {
  for (std::size_t k = 1; k < ticks.size(); ++k)
    if (ticks[k].box.x < ticks[k - 1].box.x + ticks[k - 1].box.w + 6) return &ticks[k];
  return nullptr;
}

TEST(DrawnExtremes, ValuesNearTheLargestDoubleDrawWithinTheirAxes) {
  // x = 1e308, -1e308, 1e308 with TOST(-1e308, 1e308): the span of the
  // data passes the largest double. By hand (the values over 1e308 are 1,
  // -1, 1): mean 1/3, sd sqrt(4/3) = 1.1547005383792515 (R: sd(c(1, -1, 1))),
  // Tukey's hinges 0 and 1 (R: fivenum(c(1, -1, 1)) = -1 0 1 1 1); the
  // classes R's pretty(c(-1e308, 1e308), 3) gives, -1e308 to 1e308 by
  // 5e307, hold 1, 0, 0 and 2 of the 3 values; the normal curve's height
  // at the mean is 100 * 5e307 / (sqrt(4/3) 1e308 sqrt(2 pi)) = 17.2747
  // percent of a class.
  const DesignFixture f = extreme_one_sample("TOST(-1e308, 1e308)", "1e308\n-1e308\n1e308\n");
  const DrawnGraph d = draw_masked(f, graph_named(f, "SummaryPanel"));
  ASSERT_EQ(d.plots.size(), 2u);
  for (const DrawnPlot& p : d.plots) {
    EXPECT_TRUE(std::isfinite(p.x.lo) && std::isfinite(p.x.hi));
    EXPECT_LE(p.x.lo, -1e308);  // the axis holds every value
    EXPECT_GE(p.x.hi, 1e308);
    ASSERT_GE(p.x_ticks.size(), 2u);
    const DrawnText* overlapping = tick_overlapping(p.x_ticks);
    EXPECT_EQ(overlapping, nullptr) << (overlapping ? overlapping->text : "");
    for (const DrawnText& t : p.x_ticks) {
      EXPECT_GE(t.box.x, p.cell.x) << t.text;
      EXPECT_EQ(std::fmod(std::stod(t.text), 5e307), 0.0) << t.text << " is not a pretty value";
    }
  }
  const DrawnPlot& histogram = d.plots[0];
  const std::vector<const Mark*> bars = marks_of(histogram, Mark::bar);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->xs, (std::vector<double>{-1e308, -5e307, -5e307, 0, 0, 5e307, 5e307, 1e308}));
  ASSERT_EQ(bars[0]->ys.size(), 4u);
  EXPECT_NEAR(bars[0]->ys[0], 100.0 / 3, 1e-12);
  EXPECT_NEAR(bars[0]->ys[3], 200.0 / 3, 1e-12);
  double peak = 0;
  for (const Mark& m : histogram.model.marks)
    if (m.kind == Mark::curve && m.colour == 1)
      for (double y : m.ys) peak = std::max(peak, y);
  EXPECT_NEAR(peak, 100 * (0.5 / (1.1547005383792515 * std::sqrt(2 * M_PI))), 0.02);
  const Mark* inset = nullptr;
  for (const Mark& m : histogram.model.marks)
    if (m.kind == Mark::text) inset = &m;
  ASSERT_NE(inset, nullptr);
  EXPECT_EQ(inset->lines, (std::vector<std::string>{"N 3", "Mean 3.33E307", "Std Dev 1.15E308"}));
  const std::vector<const Mark*> boxes = marks_of(d.plots[1], Mark::box);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->stats.lower_hinge, 0.0);
  EXPECT_EQ(boxes[0]->stats.median, 1e308);
  EXPECT_EQ(boxes[0]->stats.upper_hinge, 1e308);
  EXPECT_EQ(boxes[0]->stats.lower_whisker, -1e308);
}

TEST(DrawnExtremes, TinySpreadsHugeEqualValuesAndOpenSidesPastTheLargestDouble) {
  struct Case {
    const char* what;
    std::string options, rows;
    double normal_peak;              // percent, by hand; NaN: no normal curve
    std::string std_dev;             // the inset's line, empty: none
    bool band_open_high = false;     // the band runs to the frame's right edge
  };
  const std::vector<Case> cases = {
      // 1e-310 to 4e-310 (below the smallest normal double): classes of
      // 1e-310 (R: pretty(c(1, 4) * 1e-310, 3)), sd 1.2909944487358056e-310
      // (R: sd(1:4)), the normal curve's peak 100 / (1.2909944 sqrt(2 pi)).
      {"subnormal", "", "1e-310\n2e-310\n3e-310\n4e-310\n", 100 / (1.2909944487358056 * std::sqrt(2 * M_PI)),
       "Std Dev 1.3E-310"},
      // 1, 2, 4, 3, 2.5 times 1e-300: squares near 1e-600. Classes of 1e-300
      // (R: pretty(c(1, 4) * 1e-300, 3)): 1 to 2 holds 1 and 2 (right-closed),
      // peak 100 / (1.118034 sqrt(2 pi)) (R: sd(c(1, 2, 4, 3, 2.5)) = 1.1180339887498949).
      {"1e-300", "", "1e-300\n2e-300\n4e-300\n3e-300\n2.5e-300\n", 100 / (1.1180339887498949 * std::sqrt(2 * M_PI)),
       "Std Dev 1.1E-300"},
      // Three equal values of 1e308: a spike, no curve.
      {"equal huge", "", "1e308\n1e308\n1e308\n", NAN, "Std Dev 0.0000"},
      // The sd of 1.7, -1.7, 1.6, -1.5 times 1e308 passes the largest double
      // (1.8786 by hand): the table shows it missing, the inset leaves it out.
      {"sd past the largest double", "", "1.7e308\n-1.7e308\n1.6e308\n-1.5e308\n", NAN, ""},
      // SIDES=U: the lower limit -1.6e308 and the far point past the
      // largest double; the band still runs from its limit to the frame.
      {"open side past the largest double", "SIDES=U H0=-1e308", "1e308\n-1e308\n1e308\n", NAN, "Std Dev 1.15E308",
       true},
  };
  for (const Case& c : cases) {
    const DesignFixture f = extreme_one_sample(c.options, c.rows);
    const DrawnGraph d = draw_masked(f, graph_named(f, "SummaryPanel"));
    ASSERT_EQ(d.plots.size(), 2u) << c.what;
    const DrawnPlot& histogram = d.plots[0];
    EXPECT_TRUE(std::isfinite(histogram.x.lo) && std::isfinite(histogram.x.hi) && histogram.x.lo < histogram.x.hi)
        << c.what;
    std::set<std::string> texts;
    for (const DrawnText& t : histogram.x_ticks) texts.insert(t.text);
    EXPECT_EQ(texts.size(), histogram.x_ticks.size()) << c.what << ": two ticks read alike";
    EXPECT_EQ(tick_overlapping(histogram.x_ticks), nullptr) << c.what;
    const std::vector<const Mark*> bars = marks_of(histogram, Mark::bar);
    ASSERT_EQ(bars.size(), 1u) << c.what;
    for (double x : bars[0]->xs) {
      EXPECT_TRUE(std::isfinite(x)) << c.what;
      EXPECT_GE(x, histogram.x.lo) << c.what;
      EXPECT_LE(x, histogram.x.hi) << c.what;
    }
    double peak = NAN;
    for (const Mark& m : histogram.model.marks)
      if (m.kind == Mark::curve && m.colour == 1) {
        peak = 0;
        for (double y : m.ys) peak = std::max(peak, y);
      }
    if (!std::isnan(c.normal_peak)) {
      EXPECT_NEAR(peak, c.normal_peak, 0.05) << c.what;
    } else if (c.std_dev == "Std Dev 0.0000") {
      EXPECT_TRUE(std::isnan(peak)) << c.what << ": a curve of no spread";
    }
    const Mark* inset = nullptr;
    for (const Mark& m : histogram.model.marks)
      if (m.kind == Mark::text) inset = &m;
    ASSERT_NE(inset, nullptr) << c.what;
    const bool has_sd = std::any_of(inset->lines.begin(), inset->lines.end(), [](const std::string& l) {
      return l.rfind("Std Dev", 0) == 0;
    });
    EXPECT_EQ(has_sd, !c.std_dev.empty()) << c.what;
    if (!c.std_dev.empty()) {
      EXPECT_NE(std::find(inset->lines.begin(), inset->lines.end(), c.std_dev), inset->lines.end()) << c.what;
    }
    if (c.band_open_high) {
      const DrawnPlot& box = d.plots[1];
      ASSERT_EQ(box.intervals.size(), 1u) << c.what;
      EXPECT_DOUBLE_EQ(box.intervals[0].x1, box.area.x + box.area.w) << c.what;
      EXPECT_LT(box.intervals[0].x0, box.area.x + box.area.w / 2) << c.what;  // from -1.6e308
    }
  }
}

// Two groups of 7 and 23 whose first level's text is 40 characters: the
// box plot's rows would need about 140 pixels at the left, the histograms
// above it 64.
TEST(DrawnPanels, LongLevelTextsStandOverTheirBoxesAndTheHistogramsKeepTheirRoom) {
  const std::string level = "Randomised to the extended-release table";
  ASSERT_EQ(level.size(), 40u);
  std::string rows = "arm,y\n";
  for (int k = 0; k < 7; ++k) rows += level + "," + std::to_string(8 + 0.7 * k) + "\n";
  for (int k = 0; k < 23; ++k) rows += "Placebo," + std::to_string(7 + 0.3 * k) + "\n";
  const DesignFixture f =
      zav_test::recorded_fixture({"BORVA DATA=arms; CLASS arm; VAR y; RUN;"}, {{"ARMS", rows}});
  const DrawnGraph d = draw(f, graph_named(f, "SummaryPanel"));
  ASSERT_EQ(d.plots.size(), 3u);
  const DrawnPlot& box = d.plots[2];
  for (const DrawnPlot& p : d.plots) {
    EXPECT_DOUBLE_EQ(p.area.x, box.area.x);  // the shared x axis stays aligned
    EXPECT_DOUBLE_EQ(p.area.w, box.area.w);
    EXPECT_EQ(p.x.lo, box.x.lo);
    EXPECT_EQ(p.x.hi, box.x.hi);
    // No blank strip: the margin is what the percent ticks and their title need.
    EXPECT_LE(p.area.x - p.cell.x, 70.0);
  }
  ASSERT_EQ(box.y_ticks.size(), 2u);
  const std::vector<Point> ink = data_pixels(box);
  bool whole = false;
  for (const DrawnText& t : box.y_ticks) {
    whole = whole || t.text == level;
    EXPECT_GE(t.box.x, box.area.x) << t.text;
    EXPECT_LE(t.box.x + t.box.w, box.area.x + box.area.w) << t.text;
    EXPECT_GE(t.box.y, box.area.y) << t.text;
    for (const Point& q : ink) EXPECT_FALSE(t.box.holds(q)) << t.text << " covers the box at " << q.x << ", " << q.y;
  }
  EXPECT_TRUE(whole) << "the level's text is cut though the area has room for it";
}

// ---------------------------------------------------------------------------
// Lognormal statistics, the BY line, cut subtitles.

TEST(DrawnLognormal, InsetAndBoxMarkerShowGeometricStatistics) {
  // Geometric mean of 1, 10, 100 is 10; the lognormal CV
  // sqrt(exp(var(log(y))) - 1) is 14.13 (R: sqrt(exp(var(log(c(1,10,100))))-1)
  // = 14.132141822474409); the arithmetic mean would be 37.
  DesignFixture f;
  f.objects.push_back(data_object("GraphDataStats", {{"One", {1}}, {"H0", {1}}}));
  f.objects.push_back(data_object("GraphData1Sample", {{"Observation", {1, 2, 3}}, {"Y1", {1, 10, 100}},
                                                       {"CIBandLCL1", {0.1, 0.1, 0.1}},
                                                       {"CIBandUCL1", {900, 900, 900}}}));
  f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary1",
                           {{"_Y", "Y1"}, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"}, {"_VARNAME", "y"},
                            {"_XLAB", "y"}, {"_CONFIDENCE", "95      "}, {"_CONFLAB", "95% Confidence"},
                            {"_LOGNORMAL", "y"}, {"_OBSVAR", "Observation"}},
                           {f.at(1), f.at(0)}));
  const DrawnGraph d = draw(f, f.graphs[0]);
  ASSERT_EQ(d.plots.size(), 2u);
  const std::vector<const Mark*> inset = marks_of(d.plots[0], Mark::text);
  ASSERT_EQ(inset.size(), 1u);
  // In the table's formats (BEST6. for N, D8.4 for the others).
  EXPECT_EQ(inset[0]->lines, (std::vector<std::string>{"N 3", "Geom Mean 10.0000", "CV 14.1321"}));
  EXPECT_TRUE(has_legend(d.plots[0], "Lognormal"));
  // The box and its geometric mean stand on the log axis: the marker at
  // log(10), the box the five numbers of the logs (R: fivenum(log(c(1, 10,
  // 100))) = 0, 1.15129254649702, 2.30258509299405, 3.45387763949107,
  // 4.60517018598809).
  const std::vector<const Mark*> points = marks_of(d.plots[1], Mark::points);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(points[0]->xs.at(0), std::log(10.0), 1e-12);
  const std::vector<const Mark*> boxes = marks_of(d.plots[1], Mark::box);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0]->stats.lower_whisker, 0, 1e-12);
  EXPECT_NEAR(boxes[0]->stats.lower_hinge, 1.15129254649702, 1e-12);
  EXPECT_NEAR(boxes[0]->stats.median, 2.30258509299405, 1e-12);
  EXPECT_NEAR(boxes[0]->stats.upper_hinge, 3.45387763949107, 1e-12);
  EXPECT_NEAR(boxes[0]->stats.upper_whisker, 4.60517018598809, 1e-12);
  // Both plots of the panel: a log axis whose ticks read in the data's
  // units. The axis follows the classes of the logs (0 to 5) and the band
  // (0.1 to 900: logs -2.30 to 6.80), padded 4%: about 4.3 decades, so
  // every power of ten, 0.1 to 1000, in the one form of the axis that R's
  // format(c(0.1, 1, 10, 100, 1000), trim = TRUE) gives; the normal curve
  // of the logs (mean and sd both log(10)) spans it, cut at its edges.
  for (const DrawnPlot& p : d.plots) {
    EXPECT_TRUE(p.model.log_x);
    std::vector<std::string> ticks;
    for (const DrawnText& t : p.x_ticks) ticks.push_back(t.text);
    EXPECT_EQ(ticks, (std::vector<std::string>{"1e-01", "1e+00", "1e+01", "1e+02", "1e+03"}));
    for (const DrawnText& t : p.x_ticks) {
      const double v = std::stod(t.text);
      const double x = p.area.x + (std::log(v) - p.x.lo) / (p.x.hi - p.x.lo) * p.area.w;
      EXPECT_NEAR(t.box.x + t.box.w / 2, x, 1.0) << t.text;  // centred under its place on the log axis
    }
  }
  // Every density of the histogram lies on the logs: none reaches below
  // log(1) by more than the normal curve's four standard deviations.
  for (const Mark* c : marks_of(d.plots[0], Mark::curve)) EXPECT_GT(c->xs.front(), -4 * 2.30258509299405 - 1e-9);
}

TEST(DrawnLognormal, BoxOfALognormalAnalysisFlagsOutliersOnTheLogScale) {
  // auc = 12.1 35.5 8.3 60.2 22.8 15 44.1 9.7 250 28.4 18.2 5.6: on the
  // linear scale 250 is an outlier (R: boxplot.stats(auc)$out = 250), on
  // the log scale the analysis uses it is not (boxplot.stats(log(auc))$out
  // is empty; the whiskers end at 1.7227665977411 and 5.52146091786225).
  const std::vector<double> auc = {12.1, 35.5, 8.3, 60.2, 22.8, 15.0, 44.1, 9.7, 250, 28.4, 18.2, 5.6};
  DesignFixture f;
  f.objects.push_back(data_object("GraphData1Sample", {{"Observation", zav_test::iota(12)}, {"Y1", auc}}));
  f.objects.push_back(data_object("GraphDataStats", {{"One", {1}}}));
  f.graphs.push_back(graph("BoxPlot", "Graphics.Box1",
                           {{"_Y", "Y1"}, {"_VARNAME", "auc"}, {"_XLAB", "auc"}, {"_LOGNORMAL", "y"},
                            {"_OBSVAR", "Observation"}},
                           {f.at(0), f.at(1)}));
  const DrawnGraph d = draw(f, f.graphs[0]);
  ASSERT_EQ(d.plots.size(), 1u);
  const std::vector<const Mark*> boxes = marks_of(d.plots[0], Mark::box);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0]->stats.outliers.empty());
  EXPECT_NEAR(boxes[0]->stats.lower_whisker, 1.7227665977411, 1e-12);
  EXPECT_NEAR(boxes[0]->stats.upper_whisker, 5.52146091786225, 1e-12);
}

TEST(DrawnLognormal, PairedMeansAreNamedGeometricMeans) {
  const DesignFixture f = zav_test::recorded_fixture(
      {"BORVA DATA=crossover DIST=LOGNORMAL PLOTS=(PROFILES AGREEMENT); PAIRED p2*p1; RUN;"});
  for (const char* name : {"ProfilesPlot", "AgreementPlot"}) {
    const DrawnGraph d = draw(f, graph_named(f, name));
    ASSERT_EQ(d.plots.size(), 1u) << name;
    EXPECT_TRUE(has_legend(d.plots[0], "Geometric Mean")) << name;
    EXPECT_FALSE(has_legend(d.plots[0], "Mean")) << name;
  }
}

TEST(DrawnHead, ByLineUnderTheTitleAndCutTextsEndWithAnEllipsis) {
  DesignFixture f = zav_test::one_sample_fixture();
  output::GraphRecord g = graph_named(f, "Histogram");
  const DrawnGraph plain = draw(f, g);
  EXPECT_EQ(plain.by_line, "");
  data::ByValue site;
  site.name = "site";
  site.numeric = false;
  site.text = "North";
  site.formatted = "North";
  data::ByValue dose;
  dose.name = "dose";
  dose.number = 0.5;
  dose.formatted = "0.5";
  g.by = {site, dose};
  const DrawnGraph by = draw(f, g);
  EXPECT_EQ(by.by_line, "site=North dose=0.5");
  EXPECT_EQ(by.title, plain.title);
  ASSERT_EQ(by.plots.size(), 1u);
  // The line takes room of its own: the plot starts lower, the graph is taller.
  EXPECT_GT(by.plots[0].cell.y, plain.plots[0].cell.y);
  EXPECT_GT(by.size.height, plain.size.height);

  for (auto& d : g.dynamics)
    if (d.name == "_VARNAME") d.value.text = std::string(300, 'v') + " of " + std::string(100, 'w');
  const DrawnGraph cut = draw(f, g);
  ASSERT_GE(cut.subtitle.size(), 3u);
  EXPECT_EQ(cut.subtitle.substr(cut.subtitle.size() - 3), "\xE2\x80\xA6");
  EXPECT_LT(cut.subtitle.size(), 300u);
}

// ---------------------------------------------------------------------------
// Nothing covers data; texts fit.

TEST(DrawnPlacement, InsetAndLegendCoverNoDataPoint) {
  // Peaks under the usual corners: a right-skewed (lognormal-like) sample
  // with its peak at the left, and its mirror with the peak at the right.
  std::vector<double> skewed = {1.0, 1.1, 1.1, 1.2, 1.2, 1.2, 1.3, 1.3, 1.4, 1.6, 2.0, 2.6, 3.5, 5.0, 8.0};
  std::vector<double> mirrored;
  for (double v : skewed) mirrored.push_back(10 - v);
  auto sample = [](const std::vector<double>& y) {
    return one_sample_histogram({{"Observation", zav_test::iota(static_cast<int>(y.size()))}, {"Y1", y}});
  };
  struct Case {
    const char* what;
    DesignFixture f;
    std::string graph;
  };
  std::vector<Case> cases = {
      {"one-sample summary panel", zav_test::one_sample_fixture(), "SummaryPanel"},
      {"two-sample summary panel", zav_test::two_sample_fixture(), "SummaryPanel"},
      {"two-sample histograms", zav_test::two_sample_fixture(), "Histogram"},
      {"crossover histograms", zav_test::crossover_fixture(), "Histogram"},
      {"paired agreement", zav_test::paired_fixture(), "AgreementPlot"},
      {"peak at the left", sample(skewed), "Histogram"},
      {"peak at the right", sample(mirrored), "Histogram"},
  };
  for (const Case& c : cases) {
    const DrawnGraph d = draw(c.f, graph_named(c.f, c.graph));
    ASSERT_FALSE(d.plots.empty()) << c.what;
    for (std::size_t k = 0; k < d.plots.size(); ++k) {
      const DrawnPlot& p = d.plots[k];
      const std::vector<Point> data = data_pixels(p);
      ASSERT_FALSE(data.empty()) << c.what << " plot " << k;
      for (const Point& q : data) {
        if (p.has_inset) {
          EXPECT_FALSE(p.inset.holds(q)) << c.what << " plot " << k << " inset over " << q.x << "," << q.y;
        }
        if (p.has_legend) {
          EXPECT_FALSE(p.legend.holds(q)) << c.what << " plot " << k << " legend over " << q.x << "," << q.y;
        }
      }
      if (p.has_inset && p.has_legend) {
        EXPECT_FALSE(overlap(p.inset, p.legend)) << c.what << " plot " << k;
      }
      // Both stay on the canvas.
      for (const Box* b : {p.has_inset ? &p.inset : nullptr, p.has_legend ? &p.legend : nullptr})
        if (b) {
          EXPECT_GE(b->x, 0) << c.what;
          EXPECT_LE(b->x + b->w, d.size.width) << c.what;
        }
    }
  }
}

TEST(DrawnPlacement, PanelAreasStayAlignedWhenALegendMovesBeside) {
  // Equivalence bounds near both ends of the data: their lines run through
  // every corner of the box plot, so its legend goes beside it.
  DesignFixture f = zav_test::one_sample_fixture();
  // (The histogram's normal curve, to mean -/+ 4 sd, widens the shared
  // axis to about -3.7 to 6.9: the bounds stand near its ends.)
  f.objects[0] = data_object("GraphDataStats", {{"One", {1}}, {"LEB", {-3.0}}, {"UEB", {6.2}}, {"H0", {2.3}}});
  f.graphs = {graph("SummaryPanel", "Graphics.Summary1",
                    {{"_Y", "Y1"}, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"}, {"_H0", "H0"}, {"_LEQB", "LEB"},
                     {"_UEQB", "UEB"}, {"_VARNAME", "diff"}, {"_XLAB", "diff"}, {"_CONFIDENCE", "90      "},
                     {"_CONFLAB", "90% Confidence"}, {"_TOST", "y"}, {"_OBSVAR", "Observation"}},
                    {f.at(1), f.at(0)})};
  const DrawnGraph d = draw(f, f.graphs[0]);
  ASSERT_EQ(d.plots.size(), 2u);
  const DrawnPlot& box = d.plots[1];
  ASSERT_TRUE(box.has_legend);
  EXPECT_GE(box.legend.x, box.area.x + box.area.w);  // beside the area
  EXPECT_DOUBLE_EQ(d.plots[0].area.x, box.area.x);
  EXPECT_DOUBLE_EQ(d.plots[0].area.w, box.area.w);
  EXPECT_EQ(d.plots[0].x.lo, box.x.lo);
  EXPECT_EQ(d.plots[0].x.hi, box.x.hi);
}

TEST(DrawnText, TickTextsFitTheirMargin) {
  // Values near 1.01e9: tick texts such as "1.005e+09" on both axes.
  std::vector<double> big;
  for (int k = 0; k < 24; ++k) big.push_back(1.01e9 + (k % 7 - 3) * 2.5e6 + k * 1e5);
  DesignFixture f;
  f.objects.push_back(data_object("GraphDataStats", {{"One", {1}}, {"H0", {1.01e9}}}));
  f.objects.push_back(data_object("GraphData1Sample", {{"Observation", zav_test::iota(24)},
                                                       {"ObservationNoMiss", zav_test::iota(24)},
                                                       {"Y1", big}}));
  const std::vector<Dyn> names = {{"_VARNAME", "big"}, {"_XLAB", "big"}, {"_YLAB", "big"}};
  f.graphs.push_back(graph("Histogram", "Graphics.HistDens1",
                           {{"_Y", "Y1"}, names[0], names[1]}, {f.at(1)}));
  f.graphs.push_back(graph("QQPlot", "Graphics.QQ1",
                           {{"_Y", "Y1"}, names[0], names[2], {"_OBSVAR", "ObservationNoMiss"}}, {f.at(1)}));
  for (const auto& g : f.graphs) {
    const DrawnGraph d = draw(f, g);
    ASSERT_EQ(d.plots.size(), 1u) << g.name;
    const DrawnPlot& p = d.plots[0];
    ASSERT_FALSE(p.y_ticks.empty()) << g.name;
    ASSERT_TRUE(p.has_y_title) << g.name;
    for (const DrawnText& t : p.y_ticks) {
      EXPECT_GE(t.box.x, p.cell.x) << g.name << " " << t.text;
      EXPECT_GE(t.box.x, p.y_title.x + p.y_title.w) << g.name << " " << t.text << " runs under the axis title";
      EXPECT_LE(t.box.x + t.box.w, p.area.x) << g.name << " " << t.text;
    }
    for (const DrawnText& t : p.x_ticks) {
      EXPECT_GE(t.box.x, 0) << g.name << " " << t.text;
      EXPECT_LE(t.box.x + t.box.w, d.size.width) << g.name << " " << t.text << " runs off the canvas";
    }
    const bool long_texts = std::any_of(p.y_ticks.begin(), p.y_ticks.end(), [](const DrawnText& t) {
      return t.text.find("e+09") != std::string::npos;
    }) || std::any_of(p.x_ticks.begin(), p.x_ticks.end(), [](const DrawnText& t) {
      return t.text.find("e+09") != std::string::npos;
    });
    EXPECT_TRUE(long_texts) << g.name;  // the case is the one with long texts
  }
}

// ---------------------------------------------------------------------------
// Degenerate groups and what the density curves cover.

TEST(DrawnDensities, KernelRunsThreeBandwidthsPastItsDataAndTheAxisFollowsTheClasses) {
  // diff of the sleep data: minimum 0, maximum 4.6; Silverman's bandwidth
  // 0.27545525859769637 (R: bw.nrd0(c(1.2,2.4,1.3,1.3,0,1,1.8,0.8,4.6,1.4))).
  // R's hist gives the classes 0 1 2 3 4 5; the axis is theirs, padded 4%
  // either side (-0.2 to 5.2), as hist() + lines(density()) keeps it: the
  // kernel (-0.83 to 5.43) is cut at the frame, and the normal curve runs
  // from edge to edge.
  const double bw = 0.27545525859769637;
  const DesignFixture f = zav_test::one_sample_fixture();
  const DrawnGraph d = draw(f, graph_named(f, "Histogram"));
  ASSERT_EQ(d.plots.size(), 1u);
  const DrawnPlot& p = d.plots[0];
  EXPECT_NEAR(p.x.lo, -0.2, 1e-12);
  EXPECT_NEAR(p.x.hi, 5.2, 1e-12);
  const std::vector<const Mark*> curves = marks_of(p, Mark::curve);
  ASSERT_EQ(curves.size(), 2u);  // normal and kernel
  const Mark* normal = curve_coloured(curves, 1);
  const Mark* kernel = curve_coloured(curves, 2);
  EXPECT_NEAR(kernel->xs.front(), 0 - 3 * bw, 1e-12);
  EXPECT_NEAR(kernel->xs.back(), 4.6 + 3 * bw, 1e-12);
  EXPECT_EQ(normal->xs.front(), p.x.lo);
  EXPECT_EQ(normal->xs.back(), p.x.hi);
}

TEST(DrawnDensities, DegenerateGroupsDrawOnlyWhatExists) {
  // One value, or values all equal, have no classes: a spike of 100
  // percent at the value, centred on an axis as wide as one class of the
  // value's pretty breaks (R: pretty(c(5, 5), 1, min.n = 1) is 0 5,
  // pretty(c(7, 7), 1, min.n = 1) is 5 10: 5 wide either way). A spread
  // that one value does not give is left out of the inset, not shown ".".
  struct Case {
    const char* what;
    std::vector<double> y;
    std::vector<std::string> inset;
  };
  const std::vector<Case> cases = {
      {"one value", {5}, {"N 1", "Mean 5.0000"}},
      {"values all equal", {7, 7, 7, 7, 7, 7}, {"N 6", "Mean 7.0000", "Std Dev 0.0000"}},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.y.size();
    DesignFixture f;
    f.objects.push_back(data_object("GraphDataStats", {{"One", {1}}, {"H0", {0}}}));
    // The limits of a mean without spread are the mean itself.
    f.objects.push_back(data_object("GraphData1Sample", {{"Observation", zav_test::iota(static_cast<int>(n))},
                                                         {"Y1", c.y},
                                                         {"CIBandLCL1", std::vector<double>(n, c.y[0])},
                                                         {"CIBandUCL1", std::vector<double>(n, c.y[0])}}));
    f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary1",
                             {{"_Y", "Y1"}, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"}, {"_VARNAME", "y"},
                              {"_XLAB", "y"}, {"_CONFIDENCE", "95      "}, {"_CONFLAB", "95% Confidence"},
                              {"_OBSVAR", "Observation"}},
                             {f.at(1), f.at(0)}));
    const DrawnGraph d = draw(f, f.graphs[0]);
    ASSERT_EQ(d.plots.size(), 2u) << c.what;
    const DrawnPlot& hist = d.plots[0];
    EXPECT_TRUE(marks_of(hist, Mark::curve).empty()) << c.what;
    EXPECT_TRUE(hist.model.legend.empty()) << c.what;
    const std::vector<const Mark*> inset = marks_of(hist, Mark::text);
    ASSERT_EQ(inset.size(), 1u) << c.what;
    EXPECT_EQ(inset[0]->lines, c.inset) << c.what;
    const std::vector<const Mark*> bars = marks_of(hist, Mark::bar);
    ASSERT_EQ(bars.size(), 1u) << c.what;
    ASSERT_EQ(bars[0]->xs.size(), 2u) << c.what;
    ASSERT_EQ(bars[0]->ys.size(), 1u) << c.what;
    EXPECT_DOUBLE_EQ(bars[0]->ys[0], 100) << c.what;
    const double value = c.y[0], x0 = bars[0]->xs[0], x1 = bars[0]->xs[1];
    EXPECT_NEAR((x0 + x1) / 2, value, 1e-12) << c.what;
    EXPECT_LE(x1 - x0, (hist.x.hi - hist.x.lo) / 20) << c.what;  // a spike, not a class
    EXPECT_LE(hist.x.lo, value - 2.5) << c.what;
    EXPECT_GE(hist.x.hi, value + 2.5) << c.what;
    EXPECT_LT(hist.x.hi - hist.x.lo, 6) << c.what;  // about one class, padded
    EXPECT_TRUE(marks_of(d.plots[1], Mark::band).empty()) << c.what;
    EXPECT_FALSE(has_legend(d.plots[1], "95% Confidence")) << c.what;
    // One bar of 100 percent: the axis goes no further than room needs.
    EXPECT_LE(hist.y.hi, 105) << c.what;
  }
}

TEST(DrawnDensities, CurvesAreSampledFinelyEnoughToDrawEveryPeak) {
  // 30 values near 10 and one typed 100 or 1000 times too large. The exact
  // kernel density (Gaussian, bandwidth bw.nrd0 = 0.2534700413611923 for
  // both samples) peaks at 0.6770935089109184 near x = 10.1378 and is
  // 1 / (31 bw sqrt(2 pi)) = 0.05077170363128914 at the outlier (worked
  // by the direct sum on a 1e-4 grid); as percent of a class of R's hist
  // breaks (0 to 1000 by 200; 0 to 10000 by 2000) the curve's highest
  // points must come within 1% of those. The axis stays on the classes,
  // the percent axis within twice the highest bar: the spikes are cut.
  const std::vector<double> cluster = {9.2, 9.4, 9.5, 9.6, 9.7, 9.8, 9.9, 10.0, 10.0, 10.1, 10.1, 10.2, 10.2, 10.3, 10.3,
                                       10.4, 10.5, 10.6, 10.7, 10.8, 9.0, 9.1, 9.3, 9.6, 9.9, 10.0, 10.2, 10.4, 10.6, 11.0};
  struct Case {
    double outlier, width;
  };
  for (const Case c : {Case{1000, 200}, Case{10000, 2000}}) {
    std::vector<double> y = cluster;
    y.push_back(c.outlier);
    const DesignFixture f = one_sample_histogram({{"Observation", zav_test::iota(31)}, {"Y1", y}}, "x");
    const DrawnGraph d = draw(f, f.graphs[0]);
    ASSERT_EQ(d.plots.size(), 1u);
    const std::vector<const Mark*> curves = marks_of(d.plots[0], Mark::curve);
    ASSERT_EQ(curves.size(), 2u);
    const Mark* kernel = curve_coloured(curves, 2);
    double cluster_top = 0, outlier_top = 0;
    for (std::size_t k = 0; k < kernel->xs.size(); ++k)
      (kernel->xs[k] < 100 ? cluster_top : outlier_top) = std::max(kernel->xs[k] < 100 ? cluster_top : outlier_top,
                                                                   kernel->ys[k]);
    EXPECT_NEAR(cluster_top, 0.6770935089109184 * 100 * c.width, 0.01 * 0.6770935089109184 * 100 * c.width)
        << c.outlier;
    EXPECT_NEAR(outlier_top, 0.05077170363128914 * 100 * c.width, 0.01 * 0.05077170363128914 * 100 * c.width)
        << c.outlier;
    EXPECT_NEAR(d.plots[0].x.lo, -0.04 * 5 * c.width, 1e-9) << c.outlier;
    EXPECT_NEAR(d.plots[0].x.hi, 1.04 * 5 * c.width, 1e-9) << c.outlier;
    EXPECT_LE(d.plots[0].y.hi, 2 * 100 * 30.0 / 31 * 1.05 + 1e-9) << c.outlier;
  }
  // The normal curve of x = 1, 2, 3 (frequency 1) and 10 (frequency 3e9):
  // mean 10, sd sqrt(194 / (3e9 + 2)) = 2.5429e-4, classes 0.2 wide
  // (Sturges' 33 classes for 3e9 + 3 values; R: pretty(c(1, 10), 33) runs
  // by 0.2): its peak, 100 * 0.2 / (sd sqrt(2 pi)) = 31376%, next to a bar
  // of 100%, is drawn within 1%, and cut at the frame.
  const DesignFixture f = one_sample_histogram(
      {{"Observation", {1, 2, 3, 4}}, {"Y1", {1, 2, 3, 10}}, {"Frequency", {1, 1, 1, 3e9}}}, "x");
  const DrawnGraph d = draw(f, f.graphs[0]);
  ASSERT_EQ(d.plots.size(), 1u);
  const std::vector<const Mark*> curves = marks_of(d.plots[0], Mark::curve);
  ASSERT_EQ(curves.size(), 2u);
  const Mark* normal = curve_coloured(curves, 1);
  const double sd = std::sqrt(194 / (3e9 + 2)), peak = 100 * 0.2 / (sd * std::sqrt(2 * M_PI));
  EXPECT_NEAR(*std::max_element(normal->ys.begin(), normal->ys.end()), peak, 0.01 * peak);
  EXPECT_LE(d.plots[0].y.hi, 2 * 100 * 1.05);
}

// Two groups of a two-sample step, 1.0 1.2 1.3 1.5 1.9 and 0 2 4 6 8 9.5,
// as their objects: each group's values (Y11, Y21) and both stacked with
// their class (Y1, Class).
DesignFixture two_groups_far_apart() {
  const std::vector<double> g1 = {1.0, 1.2, 1.3, 1.5, 1.9}, g2 = {0, 2, 4, 6, 8, 9.5};
  std::vector<double> all = g1, cls(g1.size(), 1);
  all.insert(all.end(), g2.begin(), g2.end());
  cls.insert(cls.end(), g2.size(), 2);
  DesignFixture f;
  f.objects.push_back(data_object("GraphData2SampleClass1", {{"Y11", g1}}));
  f.objects.push_back(data_object("GraphData2SampleClass2", {{"Y21", g2}}));
  f.objects.push_back(data_object("GraphData2SampleStacked", {{"Y1", all}, {"Class", cls}}));
  return f;
}

TEST(DrawnDensities, EachLevelsCurvesOnItsOwnRangeAndCutAtTwiceTheBars) {
  // Group 1 = 1.0 1.2 1.3 1.5 1.9, group 2 = 0 2 4 6 8 9.5, classes of the
  // pooled sample 0 2 4 6 8 10 (R: hist(c(g1, g2))$breaks). Each level's
  // kernel runs over its own values +/- 3 bandwidths (R: bw.nrd0(g1) =
  // 0.14603769342759537, bw.nrd0(g2) = 2.2713225218623703; density()'s
  // range for g1 is 0.5619 to 2.3381), not over the pooled classes. Group
  // 1's normal curve (sd 0.34205262752974136) peaks at 100 * 2 / (sd
  // sqrt(2 pi)) = 233.26%, its kernel higher still: both are cut at twice
  // the highest bar (100%), the same cap for both, so the shared percent
  // axis ends at 210 (5% above 200) and group 2's bars of 17-33% are not
  // squeezed further by a cap that grew from one curve to the next.
  DesignFixture f = two_groups_far_apart();
  f.graphs.push_back(graph("Histogram", "Graphics.HistDens2",
                           {{"_Y1", "Y11"}, {"_Y2", "Y21"}, {"_CLASS1", "1"}, {"_CLASS2", "2"}, {"_VARNAME", "y"},
                            {"_XLAB", "y"}, {"_CLASSNAME", "group"}},
                           {f.at(0), f.at(1)}));
  const DrawnGraph d = draw(f, f.graphs[0]);
  ASSERT_EQ(d.plots.size(), 2u);
  struct Level {
    double lo, hi;
  };
  const Level levels[] = {{1.0 - 3 * 0.14603769342759537, 1.9 + 3 * 0.14603769342759537},
                          {0 - 3 * 2.2713225218623703, 9.5 + 3 * 2.2713225218623703}};
  for (int k = 0; k < 2; ++k) {
    const DrawnPlot& p = d.plots[k];
    const std::vector<const Mark*> curves = marks_of(p, Mark::curve);
    ASSERT_EQ(curves.size(), 2u) << k;
    const Mark* kernel = curve_coloured(curves, 2);
    EXPECT_NEAR(kernel->xs.front(), levels[k].lo, 1e-12) << k;
    EXPECT_NEAR(kernel->xs.back(), levels[k].hi, 1e-12) << k;
    EXPECT_NEAR(p.x.lo, -0.4, 1e-12) << k;  // the classes 0 to 10, padded 4%
    EXPECT_NEAR(p.x.hi, 10.4, 1e-12) << k;
    EXPECT_NEAR(p.y.hi, 210, 1e-9) << k;
  }
  const std::vector<const Mark*> first = marks_of(d.plots[0], Mark::curve);
  const Mark* normal = curve_coloured(first, 1);
  EXPECT_NEAR(*std::max_element(normal->ys.begin(), normal->ys.end()), 233.2636841778067, 0.01 * 233.26);
}

TEST(DrawnInset, StatisticsInTheFormatsOfTheStatisticsTable) {
  // N in BEST6., the mean and standard deviation in D8.4: four decimals
  // whatever the size, as the table prints them. -7.867 -/+ 7.9 / sqrt(2)
  // has mean -7.867 and sd 7.9 (R: sd(c(-7.867 - 7.9/sqrt(2), -7.867 +
  // 7.9/sqrt(2))) = 7.9000000000); 99.0314, 100.0314, 101.0314 mean
  // 100.0314, sd 1.
  struct Case {
    std::vector<double> y;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{-7.867 - 7.9 / std::sqrt(2.0), -7.867 + 7.9 / std::sqrt(2.0)}, {"N 2", "Mean -7.8670", "Std Dev 7.9000"}},
      {{99.0314, 100.0314, 101.0314}, {"N 3", "Mean 100.0314", "Std Dev 1.0000"}},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.y.size();
    const DesignFixture f = one_sample_histogram({{"Observation", zav_test::iota(static_cast<int>(n))}, {"Y1", c.y}});
    const DrawnGraph d = draw(f, f.graphs[0]);
    ASSERT_EQ(d.plots.size(), 1u);
    const std::vector<const Mark*> inset = marks_of(d.plots[0], Mark::text);
    ASSERT_EQ(inset.size(), 1u);
    EXPECT_EQ(inset[0]->lines, c.lines);
  }
}

TEST(DrawnFrequencies, RowsThatCarryFrequenciesCountInFull) {
  // x = 1, 2, 3 with frequency 1 and x = 10 with 3e9, each row once with
  // its frequency: the inset says what the table says (N 3E9 in BEST6.;
  // mean (6 + 3e10) / (3e9 + 3) = 10.0000; sd sqrt(194 / (3e9 + 2)) about
  // 2.54e-4 = 0.0003), the class of 10 holds 3e9 / (3e9 + 3) of the
  // sample, and the box is that of the repeated sample: every quartile 10,
  // 1, 2 and 3 outliers. A Q-Q plot cannot be drawn from frequencies.
  DesignFixture f;
  f.objects.push_back(data_object("GraphData1Sample", {{"Observation", {1, 2, 3, 4}},
                                                       {"Y1", {1, 2, 3, 10}},
                                                       {"Frequency", {1, 1, 1, 3e9}}}));
  f.objects.push_back(data_object("GraphDataStats", {{"One", {1}}}));
  f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary1",
                           {{"_Y", "Y1"}, {"_VARNAME", "x"}, {"_XLAB", "x"}, {"_OBSVAR", "Observation"}},
                           {f.at(0), f.at(1)}));
  f.graphs.push_back(graph("QQPlot", "Graphics.QQ1", {{"_Y", "Y1"}, {"_VARNAME", "x"}}, {f.at(0)}));
  const DrawnGraph d = draw(f, f.graphs[0]);
  ASSERT_EQ(d.plots.size(), 2u);
  const std::vector<const Mark*> inset = marks_of(d.plots[0], Mark::text);
  ASSERT_EQ(inset.size(), 1u);
  EXPECT_EQ(inset[0]->lines, (std::vector<std::string>{"N 3E9", "Mean 10.0000", "Std Dev 0.0003"}));
  const std::vector<const Mark*> bars = marks_of(d.plots[0], Mark::bar);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_NEAR(bars[0]->ys.back(), 100 * 3e9 / (3e9 + 3), 1e-9);
  EXPECT_NEAR(bars[0]->xs.back(), 10, 1e-12);
  const std::vector<const Mark*> boxes = marks_of(d.plots[1], Mark::box);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->stats.lower_hinge, 10);
  EXPECT_EQ(boxes[0]->stats.median, 10);
  EXPECT_EQ(boxes[0]->stats.upper_hinge, 10);
  std::vector<double> outliers = boxes[0]->stats.outliers;
  std::sort(outliers.begin(), outliers.end());
  EXPECT_EQ(outliers, (std::vector<double>{1, 2, 3}));
  // The percent axis keeps to the classes: the kernel's spike over 10 is cut.
  EXPECT_LE(d.plots[0].y.hi, 2 * 100 * 1.05);
  const DrawnGraph qq = draw(f, f.graphs[1]);
  ASSERT_EQ(qq.plots.size(), 1u);
  EXPECT_TRUE(marks_of(qq.plots[0], Mark::points).empty());
}

TEST(DrawnWeights, StatisticsAreTheTablesWeightedOnesAndTheObservationsSaySo) {
  // x = 1..10 with weight 9 and 21..30 with weight 1 (WEIGHT wt): the
  // Statistics table says N 20, Mean 7.5000, Std Dev 15.2609 (R:
  // weighted.mean(x, w) = 7.5; sqrt(sum(w * (x - 7.5)^2) / 19) =
  // 15.260889123576819), the interval 4.3059 to 10.6941. The unweighted
  // values would give 15.5 and 10.6746. Every statistic the graphs state
  // is the table's: the inset, the normal curve's centre, the mean's
  // diamond, the Q-Q line through 7.5 at z = 0 with slope 15.26; the bars,
  // boxes and Q-Q points are the observations', and say so.
  std::vector<double> x, wt;
  for (int k = 1; k <= 10; ++k) x.push_back(k), wt.push_back(9);
  for (int k = 21; k <= 30; ++k) x.push_back(k), wt.push_back(1);
  const std::vector<double> obs = zav_test::iota(20);
  DesignFixture f;
  f.objects.push_back(data_object("GraphData1Sample", {{"Observation", obs}, {"ObservationNoMiss", obs}, {"Y1", x},
                                                       {"CIBandLCL1", std::vector<double>(20, 4.305859197269559)},
                                                       {"CIBandUCL1", std::vector<double>(20, 10.694140802730441)}}));
  f.objects.push_back(data_object("GraphDataStats", {{"One", {1}}, {"H0", {0}}, {"CIMainMean1", {7.5}}}));
  f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary1",
                           {{"_Y", "Y1"}, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"}, {"_VARNAME", "x"},
                            {"_XLAB", "x"}, {"_CONFIDENCE", "95      "}, {"_CONFLAB", "95% Confidence"},
                            {"_OBSVAR", "Observation"}},
                           {f.at(0), f.at(1)}));
  f.graphs.push_back(graph("QQPlot", "Graphics.QQ1", {{"_Y", "Y1"}, {"_VARNAME", "x"}, {"_OBSVAR", "ObservationNoMiss"}},
                           {f.at(0)}));
  ObservationWeights weights{"wt", [wt](double o) { return o >= 1 && o <= 20 ? wt[static_cast<std::size_t>(o) - 1] : NAN; }};
  const auto drawn = [&](const output::GraphRecord& g) {
    GraphInputs in(g, zav_test::objects_of(f, g));
    in.set_weights(weights);
    return drawn_graph(*find_template(g.template_name), in);
  };
  const DrawnGraph panel = drawn(f.graphs[0]);
  ASSERT_EQ(panel.plots.size(), 2u);
  const std::vector<const Mark*> inset = marks_of(panel.plots[0], Mark::text);
  ASSERT_EQ(inset.size(), 1u);
  EXPECT_EQ(inset[0]->lines, (std::vector<std::string>{"N 20", "Mean 7.5000", "Std Dev 15.2609",
                                                       "Bars, kernel: unweighted observations"}));
  for (const Mark* c : marks_of(panel.plots[0], Mark::curve)) {
    if (c->colour != 1) continue;  // the normal curve peaks at the weighted mean
    const std::size_t top = static_cast<std::size_t>(std::max_element(c->ys.begin(), c->ys.end()) - c->ys.begin());
    EXPECT_NEAR(c->xs[top], 7.5, 15.2609 / 16);
  }
  const std::vector<const Mark*> diamonds = marks_of(panel.plots[1], Mark::points);
  ASSERT_EQ(diamonds.size(), 1u);
  EXPECT_NEAR(diamonds[0]->xs.at(0), 7.5, 1e-12);
  const std::vector<const Mark*> box_note = marks_of(panel.plots[1], Mark::text);
  ASSERT_EQ(box_note.size(), 1u);
  EXPECT_EQ(box_note[0]->lines, (std::vector<std::string>{"Box: unweighted observations"}));
  const DrawnGraph qq = drawn(f.graphs[1]);
  ASSERT_EQ(qq.plots.size(), 1u);
  const std::vector<const Mark*> line = marks_of(qq.plots[0], Mark::curve);
  ASSERT_EQ(line.size(), 1u);
  const double slope = (line[0]->ys[1] - line[0]->ys[0]) / (line[0]->xs[1] - line[0]->xs[0]);
  EXPECT_NEAR(slope, 15.260889123576819, 1e-9);
  EXPECT_NEAR(line[0]->ys[0] - slope * line[0]->xs[0], 7.5, 1e-9);
  const std::vector<const Mark*> qq_note = marks_of(qq.plots[0], Mark::text);
  ASSERT_EQ(qq_note.size(), 1u);
  EXPECT_EQ(qq_note[0]->lines, (std::vector<std::string>{"Points: unweighted observations"}));
  // Without a WEIGHT nothing is said, and the inset is the observations'.
  const DrawnGraph plain = draw(f, f.graphs[0]);
  EXPECT_EQ(marks_of(plain.plots[0], Mark::text).at(0)->lines,
            (std::vector<std::string>{"N 20", "Mean 15.5000", "Std Dev 10.6746"}));
  EXPECT_TRUE(marks_of(plain.plots[1], Mark::text).empty());
}

// ---------------------------------------------------------------------------
// The panels of one histogram graph compare: one set of classes, one axis.

TEST(DrawnPanels, HistogramsOfAPanelShareThePooledBreaksAndOnePercentAxis) {
  // Group 1 = 1.0 1.2 1.3 1.5 1.9, group 2 = 0 2 4 6 8 9.5. R on the pooled
  // sample: hist(c(g1, g2))$breaks = 0 2 4 6 8 10; hist(g1, breaks = b)
  // counts 5 0 0 0 0, hist(g2, breaks = b) counts 2 1 1 1 1.
  DesignFixture f = two_groups_far_apart();
  f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary2",
                           {{"_Y1", "Y11"}, {"_Y2", "Y21"}, {"_Y", "Y1"}, {"_CLASS1", "1"}, {"_CLASS2", "2"},
                            {"_VARNAME", "y"}, {"_XLAB", "y"}, {"_CLASSNAME", "group"}},
                           {f.at(0), f.at(1), f.at(2)}));
  const DrawnGraph d = draw(f, f.graphs[0]);
  ASSERT_EQ(d.plots.size(), 3u);
  const std::vector<double> breaks = {0, 2, 4, 6, 8, 10};
  const std::vector<std::vector<double>> percents = {{100, 0, 0, 0, 0},
                                                     {100.0 * 2 / 6, 100.0 / 6, 100.0 / 6, 100.0 / 6, 100.0 / 6}};
  for (int k = 0; k < 2; ++k) {
    const std::vector<const Mark*> bars = marks_of(d.plots[k], Mark::bar);
    ASSERT_EQ(bars.size(), 1u) << k;
    ASSERT_EQ(bars[0]->ys.size(), 5u) << k;
    for (std::size_t b = 0; b < 5; ++b) {
      EXPECT_DOUBLE_EQ(bars[0]->xs[2 * b], breaks[b]) << k;
      EXPECT_DOUBLE_EQ(bars[0]->xs[2 * b + 1], breaks[b + 1]) << k;
      EXPECT_NEAR(bars[0]->ys[b], percents[k][b], 1e-12) << k;
    }
  }
  EXPECT_EQ(d.plots[0].y.lo, d.plots[1].y.lo);
  EXPECT_EQ(d.plots[0].y.hi, d.plots[1].y.hi);
  EXPECT_GE(d.plots[1].y.hi, 100);  // group 1's bar of 100 percent fits group 2's axis too
}

TEST(DrawnPanels, CrossoverCellsShareThePooledBreaks) {
  // The 24 responses of the bundled crossover (p1 and p2 of twelve
  // subjects), lognormal, so on the log scale: R hist(log(c(p1,
  // p2)))$breaks = 0.0, 0.2, ..., 1.0.
  const DesignFixture f = zav_test::crossover_fixture();
  const DrawnGraph d = draw(f, graph_named(f, "Histogram"));
  ASSERT_EQ(d.plots.size(), 4u);
  for (const DrawnPlot& p : d.plots) {
    const std::vector<const Mark*> bars = marks_of(p, Mark::bar);
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_EQ(bars[0]->xs.size(), 10u);
    for (std::size_t b = 0; b < 5; ++b) EXPECT_NEAR(bars[0]->xs[2 * b], 0.2 * static_cast<double>(b), 1e-12);
    EXPECT_NEAR(bars[0]->xs.back(), 1.0, 1e-12);
    EXPECT_EQ(p.y.hi, d.plots[0].y.hi);
    EXPECT_EQ(p.x.lo, d.plots[0].x.lo);
  }
}

// ---------------------------------------------------------------------------
// Smaller rules.

TEST(DrawnAxes, AgreementIsSquareAndValueAxesHaveFourTicksOrMore) {
  const DesignFixture paired = zav_test::paired_fixture();
  const DrawnGraph agreement = draw(paired, graph_named(paired, "AgreementPlot"));
  ASSERT_EQ(agreement.plots.size(), 1u);
  const DrawnPlot& a = agreement.plots[0];
  EXPECT_DOUBLE_EQ(a.area.w, a.area.h);
  EXPECT_EQ(a.x.lo, a.y.lo);
  EXPECT_EQ(a.x.hi, a.y.hi);

  // Intervals over spans where five pretty classes leave three ticks inside.
  for (const auto& [lcl, ucl] : std::vector<std::pair<double, double>>{{0.867, 2.293}, {1.1, 2.9}, {0.3, 1.45},
                                                                       {-0.2, 0.95}, {10.2, 29.8}}) {
    const DesignFixture f = one_sample_with({{"_IS2SIDED1", "y"}, {"_ONESAMP", "y"}}, lcl, ucl);
    const DrawnGraph d = draw(f, f.graphs[0]);
    ASSERT_EQ(d.plots.size(), 1u);
    EXPECT_GE(d.plots[0].x_ticks.size(), 4u) << lcl << " to " << ucl;
  }
}

TEST(DrawnCrossover, PanelsAndLegendsNameTheSequencesAsTheTablesDo) {
  // The tables number the sequences: 1 is the one whose first period has
  // treatment A (subjects 1 to 6 of the data, t1 = A), 2 the other. Each
  // histogram and Q-Q cell holds one sequence's responses in one period;
  // its title names the sequence and the treatment, and the histograms'
  // x axes the response.
  const DesignFixture f = zav_test::crossover_fixture();
  struct Case {
    const char* graph;
    std::vector<std::string> titles;
    std::vector<std::string> x_labels;
  };
  const std::vector<Case> cases = {
      {"Histogram",
       {"Sequence 1, A, p1", "Sequence 2, B, p1", "Sequence 2, A, p2", "Sequence 1, B, p2"},
       {"p1", "p1", "p2", "p2"}},
      {"QQPlot",
       {"Sequence 1, A", "Sequence 2, B", "Sequence 2, A", "Sequence 1, B"},
       {"Normal Quantile", "Normal Quantile", "Normal Quantile", "Normal Quantile"}},
  };
  for (const Case& c : cases) {
    const DrawnGraph d = draw(f, graph_named(f, c.graph));
    ASSERT_EQ(d.plots.size(), 4u) << c.graph;
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(d.plots[k].model.title, c.titles[k]) << c.graph << " " << k;
      EXPECT_EQ(d.plots[k].model.x_label, c.x_labels[k]) << c.graph << " " << k;
    }
  }
  for (const char* name : {"ProfilesOverTrt", "AgreementOfTreatments"}) {
    const DrawnGraph d = draw(f, graph_named(f, name));
    ASSERT_EQ(d.plots.size(), 1u) << name;
    EXPECT_TRUE(has_legend(d.plots[0], "A-B (Sequence 1)")) << name;
    EXPECT_TRUE(has_legend(d.plots[0], "B-A (Sequence 2)")) << name;
    EXPECT_TRUE(has_legend(d.plots[0], "Geometric Mean: A-B")) << name;
  }
}

TEST(DrawnColours, ACrossoverSequenceHasOneColourInEveryGraph) {
  const DesignFixture f = zav_test::crossover_fixture();
  std::map<std::string, std::set<std::size_t>> colours;  // sequence label -> colours used for it
  for (const char* name : {"ProfilesOverTrt", "ProfilesOverPrd", "AgreementOfTreatments", "AgreementOfPeriods"}) {
    const DrawnGraph d = draw(f, graph_named(f, name));
    ASSERT_EQ(d.plots.size(), 1u) << name;
    for (const LegendEntry& e : d.plots[0].model.legend) {
      // "A-B (Sequence 1)" for the subjects, "Geometric Mean: A-B" for the means.
      std::string sequence = e.text;
      if (const std::size_t colon = sequence.find(": "); colon != std::string::npos) sequence = sequence.substr(colon + 2);
      if (const std::size_t number = sequence.find(" (Sequence "); number != std::string::npos) sequence.resize(number);
      if (sequence == "A-B" || sequence == "B-A") colours[sequence].insert(e.colour);
    }
  }
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours["A-B"].size(), 1u);
  EXPECT_EQ(colours["B-A"].size(), 1u);
  EXPECT_NE(*colours["A-B"].begin(), *colours["B-A"].begin());
}

// A profile per subject, told apart by its number's value: numbers of
// seven digits or more share their six-digit text ("1e+06"), and the
// subjects 1,000,001 to 1,000,010 are ten lines, not one of twenty points.
TEST(DrawnProfiles, SubjectsOfSevenDigitNumbersAreLinesOfTheirOwn) {
  DesignFixture f = zav_test::paired_fixture();
  const output::GraphRecord& g = graph_named(f, "ProfilesPlot");
  std::string by_column;
  for (const auto& d : g.dynamics)
    if (d.name == "_OBSVAR") by_column = d.value.text;
  ASSERT_FALSE(by_column.empty());
  const std::vector<const output::DataObjectRecord*> found = zav_test::objects_of(f, g);
  ASSERT_FALSE(found.empty());
  output::DataObjectRecord* object = nullptr;
  for (auto& o : f.objects)
    if (&o == found[0]) object = &o;
  ASSERT_NE(object, nullptr);
  std::size_t k = 0;
  while (k < object->columns.size() && object->columns[k].name != by_column) ++k;
  ASSERT_LT(k, object->columns.size()) << by_column;
  output::CellRows renumbered(object->columns);
  // Each pair stands in two rows (before and after) of one number.
  std::set<double> subjects;
  for (const auto row : object->rows) {
    std::vector<output::Cell> cells;
    for (const output::Cell& c : row) cells.push_back(c);
    if (std::isfinite(cells[k].number)) subjects.insert(cells[k].number += 1000000);
    renumbered.push_back(cells);
  }
  object->rows = std::move(renumbered);
  ASSERT_EQ(subjects.size(), 10u);  // the sleep data's ten patients
  const DrawnGraph d = draw(f, g);
  ASSERT_EQ(d.plots.size(), 1u);
  std::size_t lines = 0;
  for (const Mark* m : marks_of(d.plots[0], Mark::polyline)) lines += m->width < 2 && m->xs.size() == 2;
  EXPECT_EQ(lines, 10u);
}

// ---------------------------------------------------------------------------
// Fit graphs.

TEST(DrawnFitGraphs, PointLabelsNeverOverprintAndStayInside) {
  // Observations in a tight cluster, each labelled with a long name: most
  // labels cannot have room, and none may be drawn over another.
  zav_test::FitFixture f = zav_test::diagnostics_fixture("Graphics.RStudentByLeverage", true, 2);
  auto& obs = f.objects[0];
  const platform::output::ColumnRecord* leverage = obs.column("Leverage");
  ASSERT_NE(leverage, nullptr);
  std::vector<double> lev, rs;
  std::vector<std::string> names;
  const std::size_t rows = obs.rows.size();
  for (std::size_t r = 0; r < rows; ++r) {
    lev.push_back(0.2 + 0.001 * static_cast<double>(r % 3));
    rs.push_back(1.0 + 0.01 * static_cast<double>(r % 4));
    names.push_back("Observation number " + std::to_string(r + 1));
  }
  // The same object with the labelled columns replaced.
  std::vector<zav_test::FixtureColumn> columns;
  for (std::size_t c = 0; c < obs.columns.size(); ++c) {
    const std::string& name = obs.columns[c].name;
    if (name == "Leverage" || name == "RStudent" || name == "_OutLevLabel" || name == "_RsByLevGroup") continue;
    std::vector<double> v;
    std::vector<std::string> t;
    for (std::size_t r = 0; r < rows; ++r) {
      const platform::output::Cell cell = obs.rows[r][c];
      if (cell.is_text) t.push_back(cell.text);
      else v.push_back(cell.number);
    }
    columns.push_back({name, v, t});
  }
  columns.push_back({"Leverage", lev});
  columns.push_back({"RStudent", rs});
  columns.push_back({"_OutLevLabel", {}, names});
  const std::string reference = obs.reference;
  obs = data_object(obs.name, columns);
  obs.reference = reference;
  const DrawnGraph d = drawn_fit(f);
  ASSERT_EQ(d.plots.size(), 1u);
  const DrawnPlot& p = d.plots[0];
  ASSERT_FALSE(p.labels.empty());
  EXPECT_LT(p.labels.size(), rows);  // some were left out for want of room
  for (std::size_t i = 0; i < p.labels.size(); ++i) {
    const Box& b = p.labels[i].box;
    EXPECT_GE(b.x, p.area.x);
    EXPECT_LE(b.x + b.w, p.area.x + p.area.w);
    for (std::size_t j = i + 1; j < p.labels.size(); ++j)
      EXPECT_FALSE(overlap(b, p.labels[j].box)) << p.labels[i].text << " over " << p.labels[j].text;
  }
}

TEST(DrawnFitGraphs, LimitsAreDrawnAndCaptioned) {
  struct Case {
    const char* what;
    zav_test::FitFixture fixture;
    bool prediction;  // prediction limits drawn: not past three lines
  };
  std::vector<Case> cases = {{"interaction plot", zav_test::class_fixture(true), true},
                             {"one-way class fit", zav_test::class_fixture(false), true},
                             {"conditional fit", zav_test::conditional_fixture(), false}};
  for (const Case& c : cases) {
    const DrawnGraph d = drawn_fit(c.fixture);
    ASSERT_EQ(d.plots.size(), 1u) << c.what;
    const DrawnPlot& p = d.plots[0];
    std::size_t dotted = 0, solid_or_dashed = 0;
    for (const Mark& mk : p.model.marks)
      if (mk.kind == Mark::curve) ++(mk.dotted ? dotted : solid_or_dashed);
    EXPECT_GT(solid_or_dashed, 0u) << c.what;
    EXPECT_TRUE(has_legend(p, "95% Confidence Limits")) << c.what;
    EXPECT_EQ(has_legend(p, "95% Prediction Limits"), c.prediction) << c.what;
    if (!c.prediction) {
      EXPECT_EQ(dotted, 0u) << c.what;
      continue;
    }
    EXPECT_GT(dotted, 0u) << c.what << ": prediction limits drawn";
    const auto prediction = std::find_if(p.model.legend.begin(), p.model.legend.end(),
                                         [](const LegendEntry& e) { return e.text == "95% Prediction Limits"; });
    ASSERT_NE(prediction, p.model.legend.end()) << c.what;
    EXPECT_TRUE(prediction->dotted) << c.what;  // the legend's symbol is the mark's
  }
}

TEST(DrawnFitGraphs, AncovaBandsAreNamedInTheirGroupsColours) {
  const zav_test::FitFixture f = zav_test::ancova_fixture();
  const DrawnGraph d = drawn_fit(f);
  ASSERT_EQ(d.plots.size(), 1u);
  const DrawnPlot& p = d.plots[0];
  // The colour of each group's line, and of its bands' legend entries.
  std::map<std::string, std::size_t> line_colour;
  for (const LegendEntry& e : p.model.legend)
    if (e.kind == Mark::curve) line_colour[e.text] = e.colour;
  ASSERT_EQ(line_colour.size(), zav_test::kGroups.size());
  for (const std::string& g : zav_test::kGroups)
    for (const char* band : {"95% Prediction Limits, ", "95% Confidence Limits, "}) {
      const auto e = std::find_if(p.model.legend.begin(), p.model.legend.end(),
                                  [&](const LegendEntry& l) { return l.text == band + g; });
      ASSERT_NE(e, p.model.legend.end()) << band << g;
      EXPECT_EQ(e->kind, Mark::area);
      EXPECT_EQ(e->colour, line_colour.at(g)) << band << g;
    }
  // Three groups: plain fills.
  for (const Mark& mk : p.model.marks) {
    if (mk.kind == Mark::area) {
      EXPECT_FALSE(mk.edged);
    }
  }
}

// Rewrites the cells of every column named by one of the graph's dynamics
// `names`, in every data object of the fixture.
template <typename Rewrite>
void rewrite_cells(zav_test::FitFixture& f, std::initializer_list<const char*> names, Rewrite rewrite) {
  std::set<std::string> columns;
  for (const auto& d : f.graph.dynamics)
    for (const char* name : names)
      if (d.name == name) columns.insert(d.value.text);
  ASSERT_EQ(columns.size(), names.size());
  for (auto& object : f.objects) {
    std::vector<std::size_t> ks;
    for (std::size_t k = 0; k < object.columns.size(); ++k)
      if (columns.count(object.columns[k].name)) ks.push_back(k);
    output::CellRows rewritten(object.columns);
    for (const auto row : object.rows) {
      std::vector<output::Cell> cells;
      for (const output::Cell& c : row) cells.push_back(c);
      for (std::size_t k : ks) rewrite(cells[k]);
      rewritten.push_back(cells);
    }
    object.rows = std::move(rewritten);
  }
}

// What a layer draws for each line and group of an ANCOVA plot, as its
// legend names them.
std::vector<std::pair<std::string, std::size_t>> legend_of(const DrawnGraph& d) {
  std::vector<std::pair<std::string, std::size_t>> legend;
  for (const LegendEntry& e : d.plots.at(0).model.legend) legend.emplace_back(e.text, e.colour);
  return legend;
}

// Groups and lines are told apart by their values' exact numbers: codes
// of seven digits, which all read "1e+06" in six, draw the plot the codes
// 1, 2, 3 draw; without their level names, each group is named by all the
// digits that tell it from the others.
TEST(DrawnFitGraphs, GroupsAndLinesOfSevenDigitCodesStayApart) {
  const zav_test::FitFixture plain = zav_test::ancova_fixture();
  const DrawnGraph expected = drawn_fit(plain);
  ASSERT_EQ(expected.plots.size(), 1u);
  const auto curves = [](const DrawnGraph& d) {
    return std::count_if(d.plots[0].model.marks.begin(), d.plots[0].model.marks.end(),
                         [](const Mark& m) { return m.kind == Mark::curve; });
  };
  ASSERT_GE(curves(expected), 3);

  zav_test::FitFixture coded = plain;
  rewrite_cells(coded, {"_INDEX", "_INDEX_OBS"}, [](output::Cell& c) {
    if (std::isfinite(c.number)) c.number += 1000000;
  });
  const DrawnGraph d = drawn_fit(coded);
  ASSERT_EQ(d.plots.size(), 1u);
  EXPECT_EQ(curves(d), curves(expected));
  EXPECT_EQ(legend_of(d), legend_of(expected));

  // The level names gone, the codes name the groups.
  rewrite_cells(coded, {"_GROUP", "_GROUP_OBS"}, [](output::Cell& c) { c.text = ""; });
  const DrawnGraph unnamed = drawn_fit(coded);
  std::set<std::string> names;
  for (const LegendEntry& e : unnamed.plots.at(0).model.legend)
    if (e.kind == Mark::curve) names.insert(e.text);
  EXPECT_EQ(names, (std::set<std::string>{"1000001", "1000002", "1000003"}));
}

TEST(DrawnFitGraphs, AStandardisedRegressorIsLabelledAsSuch) {
  struct Case {
    const char* what;
    const char* column_label;  // of the grid's regressor column; null: none
    const char* axis;
  };
  const Case cases[] = {
      {"no column label: the text sent", nullptr, "Nitrogen applied"},
      {"the same text", "Nitrogen applied", "Nitrogen applied"},
      {"standardised", "Standardized Nitrogen applied", "Standardized Nitrogen applied"},
  };
  for (const Case& c : cases) {
    zav_test::FitFixture f = zav_test::fit_plot_fixture();
    for (auto& column : f.objects[1].columns.edit())
      if (column.name == "_XCONT1" && c.column_label) {
        column.label = c.column_label;
        column.has_label = true;
      }
    const DrawnGraph d = drawn_fit(f);
    ASSERT_EQ(d.plots.size(), 1u) << c.what;
    EXPECT_EQ(d.plots[0].model.x_label, c.axis) << c.what;
    if (std::string(c.axis) != "Nitrogen applied") {
      EXPECT_EQ(d.plots[0].model.x_short_label, "") << c.what;  // never shortened to the bare name
    }
  }
}

}  // namespace
}  // namespace platform::render
