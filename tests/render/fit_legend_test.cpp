// The legends of fit graphs: an entry per group however many groups an
// ANCOVA plot has, and limit bars named in the colour they are drawn in.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "render/cairo_renderer.h"
#include "render/fit_fixtures.h"

namespace platform::render {
namespace {

// Runs recorded fits through the real templates and checks the plot model that comes back, its
// marks and legend entries, rather than pixels. Each test hands a fixture to drawn_fit, which
// pairs the graph with its data objects, finds the template by name and returns the drawn graph.
// The tests then require exactly one plot before they read its model.
DrawnGraph drawn_fit(const zav_test::FitFixture& f) {
  std::vector<output::OutputEntry> outputs;
  for (const auto& o : f.objects) outputs.emplace_back(o);
  std::vector<const output::DataObjectRecord*> found = attached_objects(f.graph, outputs);
  // Matches by reference and repoints at the fixture's own objects, because outputs is local and
  // ends with this call; null entries stay null.
  for (auto& p : found)
    for (const auto& o : f.objects)
      if (p && p->reference == o.reference) p = &o;
  const Template* t = find_template(f.graph.template_name);
  // EXPECT does not stop the function, so the return below keeps a null template from being
  // dereferenced; the empty graph then fails the caller's check for one plot.
  EXPECT_NE(t, nullptr) << f.graph.template_name;
  if (!t) return {};
  return drawn_graph(*t, GraphInputs(f.graph, found));
}

// Growth against water in six soils, parallel lines 0.8 apart.
zav_test::FitFixture six_soils() {
  static const std::string csv = [] {
    std::string text = "water,soil,growth\n";
    const char* soils[] = {"Clay", "Loam", "Sand", "Peat", "Silt", "Chalk"};
    for (int k = 0; k < 36; ++k) {
      // 7 and 36 share no factor, so the waters are 1 to 9.75 in steps of 0.25, each once. For k =
      // 1: water 2.75, Loam, growth 2 + 2.475 + 0.8 + 0.3 = 5.575.
      const double water = 1 + (k * 7 % 36) / 4.0;
      const double growth = 2 + 0.9 * water + 0.8 * (k % 6) + ((k * 13 % 7) - 3) / 10.0;
      text += std::to_string(water) + "," + soils[k % 6] + "," + std::to_string(growth) + "\n";
    }
    return text;
  }();
  // Static, so the fit is recorded once however often a test asks for it.
  static const std::vector<zav_test::FitFixture> step = zav_test::recorded_fit(
      {csv.c_str(), zav_test::kGrowthMeta, "growth = water soil", {"soil"}, 'M', zav_test::request_both_limits});
  return zav_test::fit_graph_of(step, "Graphics.ANCOVAPlot");
}

TEST(FitLegends, ManyGroupsHaveAnEntryEachAndOneForEachKindOfBand) {
  const DrawnGraph d = drawn_fit(six_soils());
  ASSERT_EQ(d.plots.size(), 1u);
  const PlotModel& m = d.plots[0].model;
  std::set<std::string> lines, bands;
  // Sets compare which texts appear, whatever their order or repeats.
  for (const LegendEntry& e : m.legend) (e.kind == Mark::area ? bands : lines).insert(e.text);
  EXPECT_EQ(lines, (std::set<std::string>{"Clay", "Loam", "Sand", "Peat", "Silt", "Chalk"}));
  EXPECT_EQ(bands, (std::set<std::string>{"95% Confidence Limits", "95% Prediction Limits"}));
  for (const LegendEntry& e : m.legend)
    if (e.kind == Mark::area) {
      EXPECT_EQ(e.colour, 5u) << e.text << ": the bands of every group, in grey";
    }
  // The bands overlap: light, with their edges drawn.
  for (const Mark& mk : m.marks)
    if (mk.kind == Mark::area) {
      EXPECT_TRUE(mk.edged);
      EXPECT_LE(mk.alpha, 0.25);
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
    // Two points at the same x make a bar; a curve joining means at different x values is passed
    // over.
    for (const Mark& mk : m.marks)
      if (mk.kind == Mark::curve && mk.xs.size() == 2 && mk.xs[0] == mk.xs[1]) bar_colours.insert(mk.colour);
    // Must stop here when empty, since the first colour is dereferenced below.
    ASSERT_FALSE(bar_colours.empty()) << c.what;
    EXPECT_EQ(bar_colours.size() == 1, c.one_colour) << c.what;
    for (const char* limits : {"95% Confidence Limits", "95% Prediction Limits"}) {
      const auto e = std::find_if(m.legend.begin(), m.legend.end(), [&](const LegendEntry& l) { return l.text == limits; });
      ASSERT_NE(e, m.legend.end()) << c.what << " " << limits;
      // With one bar colour the entry takes it; with several, no single colour fits, so colour 5
      // is expected, as for the bands above.
      EXPECT_EQ(e->colour, c.one_colour ? *bar_colours.begin() : 5u) << c.what << " " << limits;
    }
  }
}

}  // namespace
}  // namespace platform::render
