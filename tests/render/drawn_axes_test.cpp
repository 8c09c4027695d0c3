// The value axes of drawn graphs, read from the drawn model (tick texts and
// their places, the axes' ranges, the marks on them), not from pixels:
// log-axis tick texts below 1, the log axes of lognormal profiles and
// agreement plots and of ratios, equivalence bounds far from the data,
// and ticks that 7 digits do not tell apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "render/cairo_renderer.h"
#include "render/graph_fixtures.h"
#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace platform::render::drawn_axes_test {
namespace {

using zav_test::DesignFixture;

using zav_test::draw;
using zav_test::graph_named;
using zav_test::marks_of;

// The graph with one flag dynamic dropped (drawn as the graph would be without it).
output::GraphRecord without(output::GraphRecord g, const std::string& flag) {
  std::erase_if(g.dynamics, [&](const auto& d) { return d.name == flag; });
  return g;
}

double px(const DrawnPlot& p, double x) { return p.area.x + (x - p.x.lo) / (p.x.hi - p.x.lo) * p.area.w; }
double py(const DrawnPlot& p, double y) { return p.area.y + p.area.h - (y - p.y.lo) / (p.y.hi - p.y.lo) * p.area.h; }

// Every tick text of an axis reads as a value of its own, stands where
// that value goes (its log on a log axis), within a pixel and a half of its
// centre, and (on a log axis) reads as above 0.
void expect_ticks_read_their_places(const DrawnPlot& p, bool x_axis, bool log_axis, const std::string& what) {
  const std::vector<DrawnText>& ticks = x_axis ? p.x_ticks : p.y_ticks;
  ASSERT_GE(ticks.size(), 2u) << what;
  std::set<std::string> texts;
  for (const DrawnText& t : ticks) {
    texts.insert(t.text);
    const double v = std::stod(t.text);
    if (log_axis) {
      EXPECT_GT(v, 0) << what << ": " << t.text;
    }
    const double at = log_axis ? std::log(v) : v;
    // x ticks are centred under their place (kept inside the cell); y ticks stand with their baseline 4 pixels under it.
    if (x_axis) {
      const double centre = std::clamp(px(p, at), p.cell.x + 2 + t.box.w / 2, p.cell.x + p.cell.w - 2 - t.box.w / 2);
      EXPECT_NEAR(t.box.x + t.box.w / 2, centre, 1.5) << what << ": " << t.text;
    } else {
      EXPECT_NEAR(t.box.y + 7, py(p, at), 1.5) << what << ": " << t.text;
    }
  }
  EXPECT_EQ(texts.size(), ticks.size()) << what << ": two ticks read alike";
}

std::vector<std::string> texts_of(const std::vector<DrawnText>& ticks) {
  std::vector<std::string> out;
  for (const DrawnText& t : ticks) out.push_back(t.text);
  return out;
}

// ---------------------------------------------------------------------------
// Log-axis tick texts below 1.

TEST(DrawnAxes, LogTicksBelowOneReadAsTheirValues) {
  // Lognormal values from 1e-3 to 1e5: the normal curve of their logs
  // spans some 16 decades, and the ticks below 1 (1e-08, 1e-04) once read
  // "0e+00" beside 1e+12, taken for 0 as a hair from it.
  const DesignFixture f = zav_test::recorded_fixture(
      {"BORVA DATA=skewed DIST=LOGNORMAL PLOTS=ALL; VAR x; RUN;"},
      {{"SKEWED", "x\n0.001\n0.004\n0.02\n0.09\n0.5\n3\n12\n40\n150\n700\n2500\n9000\n30000\n100000\n"}});
  const DrawnGraph panel = draw(f, graph_named(f, "SummaryPanel"));
  ASSERT_EQ(panel.plots.size(), 2u);
  for (const DrawnPlot& p : panel.plots) {
    ASSERT_TRUE(p.model.log_x);
    expect_ticks_read_their_places(p, true, true, "summary panel");
    // Ticks below 1 read as R's format() of the tick vector gives them.
    const std::vector<std::string> texts = texts_of(p.x_ticks);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return std::stod(t) < 1e-2; }))
        << "no tick below 0.01: the case no longer shows the fault";
  }
  for (const char* name : {"Histogram", "BoxPlot"}) {
    const DrawnGraph d = draw(f, graph_named(f, name));
    ASSERT_EQ(d.plots.size(), 1u);
    expect_ticks_read_their_places(d.plots[0], true, true, name);
  }
}

// ---------------------------------------------------------------------------
// Lognormal profiles and agreement plots, ratios.

// Ten pairs of lognormal responses from 1e-3 to 3e5.
const char* const kLognormalPairs =
    "a,b\n"
    "0.001,0.004\n0.02,0.01\n0.3,0.9\n2,1.5\n15,40\n120,60\n800,2500\n6000,3000\n40000,90000\n300000,150000\n";

TEST(DrawnAxes, LognormalProfilesAndAgreementStandOnLogAxes) {
  const DesignFixture f = zav_test::recorded_fixture(
      {"BORVA DATA=pairs DIST=LOGNORMAL PLOTS=(PROFILES AGREEMENT); PAIRED b*a; RUN;"}, {{"PAIRS", kLognormalPairs}});
  // R: the geometric means exp(mean(log(b))) and exp(mean(log(a))), on the
  // log axis at the mean of the logs.
  const std::vector<double> a = {0.001, 0.02, 0.3, 2, 15, 120, 800, 6000, 40000, 300000};
  const std::vector<double> b = {0.004, 0.01, 0.9, 1.5, 40, 60, 2500, 3000, 90000, 150000};
  auto mean_log = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += std::log(x);
    return s / static_cast<double>(v.size());
  };
  {
    const output::GraphRecord& g = graph_named(f, "ProfilesPlot");
    const DrawnGraph d = draw(f, g);
    ASSERT_EQ(d.plots.size(), 1u);
    const DrawnPlot& p = d.plots[0];
    EXPECT_TRUE(p.model.log_y);
    EXPECT_FALSE(p.model.log_x);  // the positions of the two responses
    expect_ticks_read_their_places(p, false, true, "profiles");
    // Each subject's line at the logs of its responses; the geometric mean
    // profile (the thick line) at the means of the logs.
    const std::vector<const Mark*> lines = marks_of(p, Mark::polyline);
    ASSERT_EQ(lines.size(), 11u);
    std::multiset<double> firsts;
    const Mark* mean = nullptr;
    for (const Mark* line : lines) {
      ASSERT_EQ(line->ys.size(), 2u);
      if (line->width > 1) mean = line;
      else firsts.insert(line->ys[0]);
    }
    ASSERT_NE(mean, nullptr);
    EXPECT_NEAR(mean->ys[0], mean_log(b), 1e-9);
    EXPECT_NEAR(mean->ys[1], mean_log(a), 1e-9);
    for (double v : b) EXPECT_EQ(firsts.count(std::log(v)), 1u) << v;
    // The bottom 1% of a linear axis to 300000 held 6 of the 10 subjects
    // at their first response; on the log axis they spread over it.
    int bottom = 0;
    for (double y : firsts) bottom += py(p, y) > p.area.y + p.area.h * 0.99;
    EXPECT_LE(bottom, 1);
  }
  {
    const DrawnGraph d = draw(f, graph_named(f, "AgreementPlot"));
    ASSERT_EQ(d.plots.size(), 1u);
    const DrawnPlot& p = d.plots[0];
    EXPECT_TRUE(p.model.log_x);
    EXPECT_TRUE(p.model.log_y);
    EXPECT_TRUE(p.model.square);
    expect_ticks_read_their_places(p, true, true, "agreement x");
    expect_ticks_read_their_places(p, false, true, "agreement y");
    EXPECT_EQ(texts_of(p.x_ticks), texts_of(p.y_ticks));  // one range for both
    const std::vector<const Mark*> points = marks_of(p, Mark::points);
    ASSERT_EQ(points.size(), 2u);  // the observations, the geometric means
    ASSERT_EQ(points[0]->xs.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
      EXPECT_NEAR(points[0]->xs[k], std::log(b[k]), 1e-12);
      EXPECT_NEAR(points[0]->ys[k], std::log(a[k]), 1e-12);
    }
    ASSERT_EQ(points[1]->xs.size(), 1u);
    EXPECT_NEAR(points[1]->xs[0], mean_log(b), 1e-9);
    EXPECT_NEAR(points[1]->ys[0], mean_log(a), 1e-9);
  }
}

const char* const kRatioGroups = "grp,y\nA,14.2\nA,3.1\nA,22.5\nA,9.8\nA,1.2\nA,17.0\nB,2.1\nB,8.7\nB,0.9\nB,5.5\nB,3.3\nB,1.4\n";

// The interval plot of TEST=RATIO on kRatioGroups (with the step's further
// options), drawn as sent (its log axis) and with the _RATIO flag dropped
// (the linear axis the same rows once stood on).
struct RatioIntervals {
  DrawnGraph log_axis, linear;
};
RatioIntervals ratio_intervals(const std::string& options) {
  const DesignFixture f = zav_test::recorded_fixture(
      {"BORVA DATA=groups TEST=RATIO " + options + "PLOTS=INTERVAL; CLASS grp; VAR y; RUN;"}, {{"GROUPS", kRatioGroups}});
  const output::GraphRecord& g = graph_named(f, "Interval");
  return {draw(f, g), draw(f, without(g, "_RATIO"))};
}

TEST(DrawnAxes, RatioIntervalsStandOnALogAxis) {
  // TEST=RATIO on two groups: the ratio of means with wide limits (the
  // lower one once sat at the 0 end of a linear axis).
  const auto [log_axis, linear] = ratio_intervals("");
  ASSERT_EQ(log_axis.plots.size(), 1u);
  ASSERT_EQ(linear.plots.size(), 1u);
  const DrawnPlot& p = log_axis.plots[0];
  EXPECT_TRUE(p.model.log_x);
  EXPECT_FALSE(linear.plots[0].model.log_x);
  expect_ticks_read_their_places(p, true, true, "ratio interval");
  // Each row's ratio and limits at their logs.
  const std::vector<const Mark*> rows = marks_of(p, Mark::interval), plain = marks_of(linear.plots[0], Mark::interval);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(plain.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_GT(plain[k]->a, 0);
    EXPECT_NEAR(rows[k]->a, std::log(plain[k]->a), 1e-12);
    EXPECT_NEAR(rows[k]->b, std::log(plain[k]->b), 1e-12);
    EXPECT_NEAR(rows[k]->c, std::log(plain[k]->c), 1e-12);
  }
}

TEST(DrawnAxes, AnOpenSideOfARatioRunsOutOnTheLogAxis) {
  // SIDES=L: the open lower side's far point (the estimate less 1.25 times
  // the way to the upper limit) is below 0 on the linear axis; on the log
  // axis it stands as far past the estimate in logs, an arrow in the frame.
  const auto [d, linear] = ratio_intervals("SIDES=L ");
  ASSERT_EQ(d.plots.size(), 1u);
  ASSERT_EQ(linear.plots.size(), 1u);
  const DrawnPlot& p = d.plots[0];
  EXPECT_TRUE(p.model.log_x);
  const std::vector<const Mark*> rows = marks_of(p, Mark::interval), plain = marks_of(linear.plots[0], Mark::interval);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(p.intervals.size(), 2u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_TRUE(rows[k]->open_low);
    ASSERT_LT(plain[k]->a, 0) << "the far point is above 0: the case no longer shows the fault";
    const double b = std::log(plain[k]->b), c = std::log(plain[k]->c);
    EXPECT_NEAR(rows[k]->a, b - 1.25 * (c - b), 1e-12);
    EXPECT_FALSE(p.intervals[k].cap_low);
    EXPECT_TRUE(p.intervals[k].cap_high);
    EXPECT_GT(p.intervals[k].x0, p.area.x);  // the arrow within the frame, not at its edge
  }
}

// ---------------------------------------------------------------------------
// Equivalence bounds far from the data.

const char* const kNearData = "x\n-1\n0.4\n1.8\n2.2\n3\n3.1\n3.9\n4.4\n5\n5.2\n6.3\n7\n8\n";

TEST(DrawnAxes, FarEquivalenceBoundsAreMarkedAtTheEdgeAndTheDataKeepTheirScale) {
  const DesignFixture f = zav_test::recorded_fixture({"BORVA DATA=near TOST(-1000, 1000) PLOTS=ALL; VAR x; RUN;"},
                                                     {{"NEAR", kNearData}});
  // The box plot and the panel: the axis holds the data (-1 .. 8), not
  // the bounds; each bound is an arrow at its edge with its value.
  for (const char* name : {"BoxPlot", "SummaryPanel"}) {
    const DrawnGraph d = draw(f, graph_named(f, name));
    const DrawnPlot& box = d.plots.back();
    EXPECT_GT(box.x.lo, -10) << name;
    EXPECT_LT(box.x.hi, 20) << name;
    ASSERT_EQ(box.off_scale.size(), 2u) << name;
    EXPECT_EQ(box.off_scale[0].text, "-1000") << name;
    EXPECT_EQ(box.off_scale[1].text, "1000") << name;
    // Inside the frame, at its left and right edges, clear of the legend.
    EXPECT_LT(box.off_scale[0].box.x, box.area.x + 20) << name;
    EXPECT_GT(box.off_scale[1].box.x + box.off_scale[1].box.w, box.area.x + box.area.w - 20) << name;
    for (const DrawnText& t : box.off_scale) {
      EXPECT_GE(t.box.x, box.area.x) << name;
      EXPECT_LE(t.box.x + t.box.w, box.area.x + box.area.w) << name;
      if (box.has_legend) {
        const Box& l = box.legend;
        EXPECT_FALSE(t.box.x < l.x + l.w && l.x < t.box.x + t.box.w && t.box.y < l.y + l.h && l.y < t.box.y + t.box.h)
            << name << ": the legend covers " << t.text;
      }
    }
    expect_ticks_read_their_places(box, true, false, name);
  }
  // The interval plot: the 90% interval keeps its width (once a dot with a
  // cap); the bounds' row ends in arrows at both edges, each with its value.
  const DrawnGraph d = draw(f, graph_named(f, "Interval"));
  ASSERT_EQ(d.plots.size(), 1u);
  const DrawnPlot& p = d.plots[0];
  ASSERT_EQ(p.intervals.size(), 2u);
  const DrawnInterval& interval = p.intervals[0];
  const DrawnInterval& bounds = p.intervals[1];
  EXPECT_GT(interval.x1 - interval.x0, p.area.w / 2);
  EXPECT_TRUE(interval.cap_low && interval.cap_high);
  EXPECT_TRUE(bounds.off_low && bounds.off_high);
  EXPECT_FALSE(bounds.cap_low || bounds.cap_high);
  EXPECT_DOUBLE_EQ(bounds.x0, p.area.x);
  EXPECT_DOUBLE_EQ(bounds.x1, p.area.x + p.area.w);
  EXPECT_EQ(texts_of(p.off_scale), (std::vector<std::string>{"-1000", "1000"}));
}

TEST(DrawnAxes, NearEquivalenceBoundsStayOnTheAxis) {
  // TOST(-0.5, 3) beside paired differences of -0.1 .. 4.6 (the sleep
  // data): both bounds on the axis, drawn as lines and capped limits.
  const DesignFixture f = zav_test::paired_fixture();
  for (const char* name : {"BoxPlot", "Interval"}) {
    const DrawnGraph d = draw(f, graph_named(f, name));
    const DrawnPlot& p = d.plots.back();
    EXPECT_TRUE(p.off_scale.empty()) << name;
    EXPECT_LE(p.x.lo, -0.5) << name;
    EXPECT_GE(p.x.hi, 3) << name;
    for (const DrawnInterval& e : p.intervals) EXPECT_FALSE(e.off_low || e.off_high) << name;
  }
}

// ---------------------------------------------------------------------------
// Ticks 7 digits do not tell apart.

TEST(DrawnAxes, TicksOfValuesNear1e12DifferInTheirTexts) {
  // Values 1e12 +- 5e3: 7 digits read every tick "1e+12".
  const DesignFixture f = zav_test::recorded_fixture(
      {"BORVA DATA=big PLOTS=ALL; VAR x; RUN;"},
      {{"BIG", "x\n999999995200\n999999997100\n999999998800\n999999999900\n1000000000400\n1000000001300\n"
               "1000000002600\n1000000003900\n1000000004700\n"}});
  for (const char* name : {"SummaryPanel", "Histogram", "BoxPlot", "Interval"}) {
    const DrawnGraph d = draw(f, graph_named(f, name));
    for (const DrawnPlot& p : d.plots) expect_ticks_read_their_places(p, true, false, name);
  }
  const DrawnGraph qq = draw(f, graph_named(f, "QQPlot"));
  ASSERT_EQ(qq.plots.size(), 1u);
  expect_ticks_read_their_places(qq.plots[0], false, false, "QQ plot");
}

}  // namespace
}  // namespace platform::render::drawn_axes_test
