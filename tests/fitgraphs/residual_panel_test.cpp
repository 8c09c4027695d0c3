// The residual panel: one plot per continuous-only effect, laid out on the
// panels of the panel series for 1 to 7 effects (each grid it takes) or one
// graph per plot, naming the effects' regressor columns of "PhantomObs",
// with every panel group closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fitgraphs/panel_fixture.h"
#include "fitgraphs/residual_panel.h"

using namespace zav;

using fit_panel_test::dynamic;
using fit_panel_test::PanelCase;
using fit_panel_test::PanelRun;
using fit_panel_test::run_panel;
using platform::output::GraphRecord;

namespace {

// Nine rows for at most eight design columns (the intercept and x1 to x7). The class variable a
// alternates between p and q, and LOGDOSE has seven characters, which the axis label cases compare
// with label lengths.
constexpr const char* kData =
    "y,x1,x2,x3,x4,x5,x6,x7,a,LOGDOSE\n"
    "1,1,2,3,1,5,2,7,p,1\n"
    "3,2,1,4,3,1,6,5,q,2\n"
    "2,3,5,1,2,4,4,1,p,3\n"
    "5,4,3,2,6,2,1,3,q,4\n"
    "4,5,4,6,4,3,5,2,p,5\n"
    "7,6,6,5,5,6,3,6,q,6\n"
    "6,7,7,7,7,7,7,4,p,7\n"
    "8,8,8,8,8,8,8,8,q,8\n"
    "9,9,9,9,9,9,9,9,p,9\n";

// Runs the residual panel on kData. A null options or after becomes an empty function, which is
// tested before it is called.
PanelRun run_residuals(const std::string& model, std::function<void(GraphRequest*)> options,
                       const std::string& meta = "", std::vector<std::string> classes = {},
                       std::function<void(GraphRequest*)> after = nullptr) {
  PanelCase c;
  c.csv = kData;
  c.meta = meta;
  c.model = model;
  c.classes = std::move(classes);
  c.options = std::move(options);
  c.emit = [](GraphRequest* r) { emit_residual_panel(r); };
  // Runs while the request still exists, so it can check what the panel left on it. The test's own
  // after is captured by copy and comes last.
  c.after = [after](GraphRequest* r) {
    // The series is over and its dynamics are gone.
    EXPECT_EQ(r->panel, nullptr);
    EXPECT_EQ(r->dynamic_count, 0);
    if (after) after(r);
  };
  return run_panel(c);
}

// regressors(3) gives "y = x1 x2 x3".
std::string regressors(int32_t n) {
  std::string model = "y =";
  for (int32_t k = 1; k <= n; ++k) model += " x" + std::to_string(k);
  return model;
}

// Needed because dynamic() shows just the last value of a name and hides how often it was sent.
int32_t count_of(const GraphRecord& g, const std::string& name) {
  return static_cast<int32_t>(std::count_if(g.dynamics.begin(), g.dynamics.end(),
                                            [&](const auto& a) { return a.name == name; }));
}

// Holds only for runs that plotted something, since it demands exactly one group. A failed ASSERT
// leaves this function but not the calling test, so callers check the number of graphs themselves
// before they index.
void expect_sound(const PanelRun& run) {
  const std::vector<std::string> violations = run.contract_violations();
  EXPECT_TRUE(violations.empty()) << violations.front();
  EXPECT_TRUE(run.groups_closed());
  // Must come before groups[0] is read.
  ASSERT_EQ(run.recording->groups.size(), 1u);
  EXPECT_EQ(run.recording->groups[0].name, "ResidualPlots");
  EXPECT_EQ(run.recording->groups[0].label, "Residual Plots");
  for (const GraphRecord* g : run.graphs()) {
    EXPECT_EQ(g->name, "ResidualPlots");
    EXPECT_EQ(g->path, std::vector<std::string>{"Residual Plots"});
    ASSERT_EQ(g->data.size(), 1u);
    EXPECT_NE(g->data[0].find("PhantomObs"), std::string::npos);
  }
}

TEST(ResidualPanel, OnePlotPerEffectOnPanelsOfEachGrid) {
  struct Case {
    int32_t effects;
    int32_t rows, columns;  // the grid, written out from the panel rule for layout 4
  };
  // One effect fills a single cell, two stand side by side, and from three on the grid stays 2 by
  // 2, so 5, 6 and 7 effects spill onto a second panel.
  const Case cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 2, 2}, {4, 2, 2}, {5, 2, 2}, {6, 2, 2}, {7, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effects);
    // Without this flag three or more regressors would give no plots; it is set for the smaller
    // cases too, so that they differ in the effect count alone.
    const PanelRun run = run_residuals(regressors(c.effects), [](GraphRequest* r) { r->methods->set_residual_panel_always(r, 1); });
    expect_sound(run);
    const int32_t cells = c.rows * c.columns;
    // Division rounded up: 5 effects on 4 cells give (5 + 3) / 4 = 2 panels.
    const int32_t panels = (c.effects + cells - 1) / cells;
    const auto graphs = run.graphs();
    ASSERT_EQ(static_cast<int32_t>(graphs.size()), panels);
    // The next regressor expected. It runs on across panels while the cell numbers restart at 1,
    // so with 5 effects the second panel's _XVAR1 is _X5.
    int32_t next = 1;
    for (int32_t p = 0; p < panels; ++p) {
      SCOPED_TRACE(p + 1);
      const GraphRecord& g = *graphs[p];
      EXPECT_EQ(g.template_name, c.effects == 1 ? "Quor.Fit.Graphics.Residual" : "Quor.Fit.Graphics.ResidualPanel");
      // The last panel takes what remains, min(4, 5 - 4) = 1 for 5 effects, yet it keeps the full
      // grid in _NROWS and _NCOLS.
      const int32_t plots = std::min(cells, c.effects - p * cells);
      EXPECT_EQ(dynamic(g, "_NPLOTS"), std::to_string(plots));
      EXPECT_EQ(dynamic(g, "_NROWS"), std::to_string(c.rows));
      EXPECT_EQ(dynamic(g, "_NCOLS"), std::to_string(c.columns));
      // Goes past the four cells of the largest grid here, so that unused cells up to 6 are
      // checked as well.
      for (int32_t cell = 1; cell <= 6; ++cell) {
        const std::string n = std::to_string(cell);
        if (cell <= plots) {
          const std::string x = std::to_string(next++);
          EXPECT_EQ(dynamic(g, "_XVAR" + n), "_X" + x);
          EXPECT_EQ(dynamic(g, "_SHORTXAXISLABEL" + n), "x" + x);
          EXPECT_EQ(dynamic(g, "_MAKEPLOT" + n), "1");
        } else {
          // An unused cell gets no variable at all, but its _MAKEPLOT is sent with a missing
          // value.
          EXPECT_EQ(dynamic(g, "_XVAR" + n), "(none)");
          EXPECT_EQ(dynamic(g, "_MAKEPLOT" + n), "missing");
        }
      }
      // The height is set only for the grid of one row and two columns.
      EXPECT_EQ(dynamic(g, "_HEIGHT"), c.effects == 2 ? "360" : "(none)");
      EXPECT_EQ(dynamic(g, "_SMOOTH"), "(none)");
      if (c.effects == 1) {
        EXPECT_EQ(g.label, "Plots of Residuals by x1 for y");
        EXPECT_EQ(g.second_label, "x1");
        EXPECT_EQ(dynamic(g, "_TITLE"), "Residual Plot");
      } else if (panels == 1) {
        EXPECT_EQ(g.label, "Residuals by Regressors for y: Panel");
      } else {
        // Panels are numbered only when there are several: 7 effects give "Panel 1" and "Panel 2",
        // 4 effects plain "Panel".
        EXPECT_EQ(g.label, "Residuals by Regressors for y: Panel " + std::to_string(p + 1));
      }
    }
    // One past the last effect, so each effect was plotted once and none was left out.
    EXPECT_EQ(next, c.effects + 1);
  }
}

TEST(ResidualPanel, UnpackedEveryPlotIsItsOwnGraph) {
  for (int32_t effects : {1, 2, 5}) {
    SCOPED_TRACE(effects);
    // The after check expects unpack to be 0 once the panel is done, although the residuals were
    // unpacked while it ran.
    const PanelRun run = run_residuals(
        regressors(effects),
        [](GraphRequest* r) {
          r->methods->set_residual_panel_always(r, 1);
          r->methods->set_unpack_residuals(r);
        },
        "", {}, [](GraphRequest* r) { EXPECT_EQ(r->unpack, 0); });  // the request's own unpack again
    expect_sound(run);
    const auto graphs = run.graphs();
    ASSERT_EQ(static_cast<int32_t>(graphs.size()), effects);
    for (int32_t k = 0; k < effects; ++k) {
      const GraphRecord& g = *graphs[k];
      const std::string x = "x" + std::to_string(k + 1);
      EXPECT_EQ(g.template_name, "Quor.Fit.Graphics.Residual");
      // Each graph has a single cell, so the third graph still uses _XVAR1, with _X3 as its value.
      EXPECT_EQ(dynamic(g, "_XVAR1"), "_X" + std::to_string(k + 1));
      EXPECT_EQ(dynamic(g, "_NPLOTS"), "1");
      EXPECT_EQ(dynamic(g, "_HEIGHT"), "(none)");
      EXPECT_EQ(dynamic(g, "_PANELLABEL"), "(none)");
      EXPECT_EQ(g.label, "Plots of Residuals by " + x + " for y");
      EXPECT_EQ(g.second_label, x);
      EXPECT_EQ(dynamic(g, "_TITLE"), "Residual Plot");
    }
  }

  // With the request's unpack set but not the residuals' the plots share
  // panels, and the request keeps its unpack.
  const PanelRun packed = run_residuals(
      regressors(3),
      [](GraphRequest* r) {
        r->methods->set_residual_panel_always(r, 1);
        // Set directly on the request, apart from set_unpack_residuals, to show that this flag
        // alone does not split the residual plots.
        r->unpack = 1;
      }, "", {}, [](GraphRequest* r) { EXPECT_EQ(r->unpack, 1); });
  expect_sound(packed);
  ASSERT_EQ(packed.graphs().size(), 1u);
  EXPECT_EQ(dynamic(*packed.graphs()[0], "_NPLOTS"), "3");
}

TEST(ResidualPanel, EffectsAreNumberedAndChosenByTheirMembers) {
  {
    SCOPED_TRACE("single regressors: x1*x1 takes a number and no plot");
    // Numbers follow the columns of "PhantomObs", where x1*x1 is _X2. Leaving it out moves x2 to
    // the second cell but keeps its column _X3.
    const PanelRun run = run_residuals("y = x1 x1*x1 x2", [](GraphRequest* r) { r->methods->set_single_regressors_only(r, 1); });
    expect_sound(run);
    ASSERT_EQ(run.graphs().size(), 1u);
    const GraphRecord& g = *run.graphs()[0];
    EXPECT_EQ(dynamic(g, "_XVAR1"), "_X1");
    EXPECT_EQ(dynamic(g, "_XVAR2"), "_X3");
    EXPECT_EQ(dynamic(g, "_NPLOTS"), "2");
    EXPECT_EQ(dynamic(g, "_HEIGHT"), "360");
  }
  {
    SCOPED_TRACE("without single regressors x1*x1 is plotted against x1");
    // Three effects but just two continuous variables, so the panel appears without being asked
    // for: the limit of three counts variables, not effects.
    const PanelRun run = run_residuals("y = x1 x1*x1 x2", nullptr);
    expect_sound(run);
    ASSERT_EQ(run.graphs().size(), 1u);
    EXPECT_EQ(dynamic(*run.graphs()[0], "_XVAR2"), "_X2");
    // The short axis label comes from the effect's first member, not from its full name.
    EXPECT_EQ(dynamic(*run.graphs()[0], "_SHORTXAXISLABEL2"), "x1");
    EXPECT_EQ(dynamic(*run.graphs()[0], "_NPLOTS"), "3");
  }
  {
    SCOPED_TRACE("a crossed effect with a class member has no number");
    const PanelRun run = run_residuals("y = a x1 a*x1 x2", nullptr, "", {"a"});
    expect_sound(run);
    ASSERT_EQ(run.graphs().size(), 1u);
    const GraphRecord& g = *run.graphs()[0];
    EXPECT_EQ(dynamic(g, "_XVAR1"), "_X1");
    // The second cell is x2 and not a*x1, because numbering a*x1 would have made x2 _X3.
    EXPECT_EQ(dynamic(g, "_XVAR2"), "_X2");
    EXPECT_EQ(dynamic(g, "_SHORTXAXISLABEL2"), "x2");
    EXPECT_EQ(dynamic(g, "_NPLOTS"), "2");
    // The dependent texts go with every effect, plotted or not: the
    // intercept, a, x1, a*x1 and x2.
    EXPECT_EQ(count_of(g, "_DEPLABEL"), 5);
    EXPECT_EQ(count_of(g, "_DEPNAME"), 5);
  }
  {
    SCOPED_TRACE("an effect of several members is labelled with its name");
    const PanelRun run = run_residuals("y = x1*x2", nullptr);
    expect_sound(run);
    ASSERT_EQ(run.graphs().size(), 1u);
    const GraphRecord& g = *run.graphs()[0];
    EXPECT_EQ(dynamic(g, "_XVAR1"), "_X1");
    // The axis label is the first member alone, while the second label and the graph label carry
    // the whole effect name.
    EXPECT_EQ(dynamic(g, "_SHORTXAXISLABEL1"), "x1");
    EXPECT_EQ(g.second_label, "x1*x2");
    EXPECT_EQ(g.label, "Plots of Residuals by x1*x2 for y");
  }
}

TEST(ResidualPanel, ThreeRegressorsNeedToBeAskedFor) {
  // Three continuous variables and no option set, so neither a graph nor a group may appear.
  const PanelRun none = run_residuals(regressors(3), nullptr);
  EXPECT_TRUE(none.graphs().empty());
  EXPECT_TRUE(none.recording->groups.empty());
  EXPECT_TRUE(none.recording->violations.empty());

  // Asking for single regressors also lifts the limit, and as x1, x2 and x3 each have one member,
  // all three are plotted.
  const PanelRun single = run_residuals(regressors(3), [](GraphRequest* r) { r->methods->set_single_regressors_only(r, 1); });
  expect_sound(single);
  ASSERT_EQ(single.graphs().size(), 1u);
  EXPECT_EQ(dynamic(*single.graphs()[0], "_NPLOTS"), "3");
}

TEST(ResidualPanel, NothingToPlotLeavesNoEmptyGroup) {
  // A class effect alone passes the limit on continuous variables but has nothing to plot, so no
  // group may remain in the recording. expect_sound does not fit here, as it requires one group.
  const PanelRun run = run_residuals("y = a", nullptr, "", {"a"}, [](GraphRequest* r) { EXPECT_EQ(r->unpack, 0); });
  EXPECT_TRUE(run.graphs().empty());
  EXPECT_TRUE(run.recording->groups.empty());
  EXPECT_TRUE(run.recording->violations.empty());
}

TEST(ResidualPanel, SmootherAndAxisLabels) {
  {
    SCOPED_TRACE("one plot with a smoother");
    const PanelRun run = run_residuals("y = x1", [](GraphRequest* r) { r->methods->set_residual_smooth(r, 1); });
    expect_sound(run);
    ASSERT_EQ(run.graphs().size(), 1u);
    const GraphRecord& g = *run.graphs()[0];
    EXPECT_EQ(g.template_name, "Quor.Fit.Graphics.Residual");
    // _SMOOTH carries a text rather than a 1, and it is absent when no smoother is asked for.
    EXPECT_EQ(dynamic(g, "_SMOOTH"), "Residual");
    EXPECT_EQ(dynamic(g, "_SMOOTHTITLE"), "Smoother");
    EXPECT_EQ(g.label, "Plots of Residuals by x1 with a Smoother for y");
  }
  {
    SCOPED_TRACE("a panel with smoothers");
    const PanelRun run = run_residuals("y = x1 x2", [](GraphRequest* r) { r->methods->set_residual_smooth(r, 1); });
    expect_sound(run);
    ASSERT_EQ(run.graphs().size(), 1u);
    // The title is plural on a panel and singular on a lone plot.
    EXPECT_EQ(dynamic(*run.graphs()[0], "_SMOOTHTITLE"), "Smoothers");
    EXPECT_EQ(run.graphs()[0]->label, "Residuals by Regressors with Smoothers for y: Panel");
  }
  struct Label {
    const char* meta;
    const char* short_label;
  };
  // A label serves as the short axis label only if it is shorter than the name: "Log" (3
  // characters against 7) is taken, while "Logarithm of dose" (17) and "Logdose" (7) give way to
  // LOGDOSE.
  const Label labels[] = {
      {"label LOGDOSE \"Log\"\nlabel y \"Response\"\n", "Log"},
      {"label LOGDOSE \"Logarithm of dose\"\n", "LOGDOSE"},
      {"label LOGDOSE \"Logdose\"\n", "LOGDOSE"},  // as long as the name
      {"", "LOGDOSE"},
  };
  for (const Label& l : labels) {
    SCOPED_TRACE(l.meta);
    const PanelRun run = run_residuals("y = LOGDOSE", nullptr, l.meta);
    ASSERT_EQ(run.graphs().size(), 1u);
    const GraphRecord& g = *run.graphs()[0];
    EXPECT_EQ(dynamic(g, "_SHORTXAXISLABEL1"), l.short_label);
    EXPECT_EQ(g.second_label, "LOGDOSE");  // the name, whatever the label
    // Names the response as y even in the first case, where y is labelled "Response".
    EXPECT_EQ(g.label, "Plots of Residuals by LOGDOSE for y");
  }
  {
    SCOPED_TRACE("dependent label of the response");
    const PanelRun run = run_residuals("y = x1", nullptr, "label y \"Response\"\n");
    ASSERT_EQ(run.graphs().size(), 1u);
    // The response's label goes into _DEPLABEL, and _DEPNAME keeps the variable name beside it.
    EXPECT_EQ(dynamic(*run.graphs()[0], "_DEPLABEL"), "Response");
    EXPECT_EQ(dynamic(*run.graphs()[0], "_DEPNAME"), "y");
  }
}

}  // namespace
