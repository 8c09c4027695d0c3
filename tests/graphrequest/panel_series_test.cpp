// Panel series over 1 to 13 plots for every grid, with and without unpack:
// the panels sent, the plots and cell-numbered dynamics of each, labels and
// names, and the series' group closed after its last panel.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_fixture.h"
#include "graphrequest/panel_series.h"
#include "host/host_services.h"

using namespace zav;

using graph_test::text;
using zav::HostObject;
using platform::output::Attribute;
using platform::output::GraphRecord;

namespace {

// Plays the part of a plot builder and compares the recorded panels with expectations worked out
// here from the count, the layout and the unpack flag. run_series sends the plots, expected_grid
// tells how they are divided, and expected_dynamics lists what a panel must carry, in order. The
// first test sweeps the combinations through these helpers, and the later ones pin down labels,
// titles, single-plot setters and groups. A series must be begun before plots are added, and a
// panel goes out when it is full or has taken the last plot.
constexpr const char* kPanelTemplate = "Quor.Borva.Graphics.ResidualPanel";

struct Grid {
  int32_t rows, columns;
};

// The grids of the grid rule, written out: without a layout the rule's own
// examples (3 plots 2x2, 5 2x3, 7 and 8 2x2, 9 to 11 2x3), with one the
// layout unless a count of 1 or 2 decides first.
Grid expected_grid(int32_t count, int32_t layout) {
  // The order of these tests is the rule. One plot gives 1x1 even with layout 4, and two plots
  // give 1x2 even with layout 3, but layout 1 wins over any count.
  if (layout == 1 || count == 1) return {1, 1};
  if (layout == 2 || count == 2) return {1, 2};
  if (layout == 3) return {1, 3};
  if (layout == 4) return {2, 2};
  // Indexed by the count itself, with an unused entry for 0. Without a layout the count must
  // therefore stay within 0 to 13, so a longer sweep needs a longer table.
  static const Grid by_count[14] = {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 2}, {2, 3}, {2, 3}, {2, 2},
                                    {2, 2}, {2, 3}, {2, 3}, {2, 3}, {2, 3}, {2, 3}};
  return by_count[count];
}

// Text is put in quotes so that the text '1' and the number 1 cannot be taken for each other in a
// comparison.
std::string value_text(const Attribute& a) {
  if (a.value.item_type == zav::ITEM_TEXT) return "'" + a.value.text + "'";
  const uint64_t bits = std::bit_cast<uint64_t>(a.value.number);
  // The missing value is recognised by its exact bits; any other special value would fall through
  // to the number format and fail the comparison.
  if (bits == zav::MISSING_STANDARD_BITS) return "missing";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%g", a.value.number);
  return buffer;
}

// Order and duplicates are kept, so comparing two such lists also checks the sequence in which the
// dynamics were sent.
std::vector<std::string> pairs_of(const std::vector<Attribute>& pairs) {
  std::vector<std::string> out;
  for (const Attribute& a : pairs) out.push_back(a.name + "=" + value_text(a));
  return out;
}

// Runs a series of `count` plots with `layout`: each plot sets its own
// dynamic "_RESID<cell>" and is added; end_panel_series runs after the last.
step_test::StepRun run_series(int32_t count, int32_t layout, bool unpack, bool grouped,
                                bool* group_open_before_end = nullptr) {
  return graph_test::run_with_request([=](GraphRequest* request) {
    // The flag is set before the series begins, because it decides the grid: an unpacked series
    // takes one plot to a panel whatever the layout.
    if (unpack) request->methods->set_unpack_all(request);
    request->methods->set_graph_template(request, text("Graphics.ResidualPanel"));
    request->renderers->begin_panel_series(request, count, layout, text("Residuals"),
                                           grouped ? text("ResidualPanel") : 0);
    for (int32_t plot = 1; plot <= count; ++plot) {
      // Repeated for each plot, as the name takes effect only for a series of one plot or when
      // unpacked. There each graph must be called "Single"; otherwise the panel's own name must
      // win.
      request->methods->set_graph_name_if_single(request, text("Single"));
      char name[32];
      // The cell is read before the plot is added, so it names the cell this plot will fill. It
      // starts again at 1 in each panel: plot 5 of a 2x2 series sets _RESID1.
      std::snprintf(name, sizeof name, "_RESID%d", request->panel_cell);
      add_graph_dynamic(request, text(name), text("plot" + std::to_string(plot)));
      request->methods->add_plot_to_panel(request);
    }
    // The group has to be looked at here, since end_panel_series closes it in any case and the
    // difference between the modes would be lost.
    if (group_open_before_end) *group_open_before_end = request->panel_group != nullptr;
    end_panel_series(request);
    EXPECT_EQ(request->panel, nullptr);
    EXPECT_EQ(request->panel_rows, 0);
    EXPECT_EQ(request->dynamic_count, 0);
  });
}

// The dynamics a full panel must carry, in order.
std::vector<std::string> expected_dynamics(int32_t count, Grid grid, bool unpack, int32_t first_plot,
                                           int32_t plots, int32_t panel_number, int32_t panels, bool grouped) {
  const int32_t cells = grid.rows * grid.columns;
  std::vector<std::string> d;
  // Cells are numbered within the panel but plots through the whole series: with first_plot 5,
  // cell 2 gives _RESID2='plot6'.
  for (int32_t cell = 1; cell <= plots; ++cell) {
    d.push_back("_RESID" + std::to_string(cell) + "='plot" + std::to_string(first_plot + cell - 1) + "'");
    d.push_back("_MAKEPLOT" + std::to_string(cell) + "=1");
  }
  d.push_back("_NROWS=" + std::to_string(grid.rows));
  d.push_back("_NCOLS=" + std::to_string(grid.columns));
  if (cells > 2) d.push_back("_SHRINKFONTS='True'");
  d.push_back("_GROUP=0");
  d.push_back("_LEGENDTITLE=''");
  // A panel with empty cells gives 0 and a full one gives its number of columns: 4 plots in 2x2
  // give 4 - 4 + 2 = 2, and 3 plots there give 0.
  d.push_back("_NAXISCOMP=" + std::to_string(plots < cells ? 0 : plots - cells + grid.columns));
  std::string title = !unpack && count > 1 ? "Residuals" : "";
  if (!unpack && count > 1) {
    // A lone panel is labelled "Panel" beneath a group, or with the series title when there is
    // none; several panels are numbered from 1.
    std::string label = panels == 1 ? (grouped ? "Panel" : "Residuals") : "Panel " + std::to_string(panel_number);
    d.push_back("_PANELLABEL='" + label + "'");
  }
  d.push_back("_NPLOTS=" + std::to_string(plots));
  // The flags run to 6, the cells of the largest grid, even when this grid is smaller. Four plots
  // in a 2x2 panel still send _MAKEPLOT5 and _MAKEPLOT6 as missing.
  for (int32_t cell = plots + 1; cell <= 6; ++cell) d.push_back("_MAKEPLOT" + std::to_string(cell) + "=missing");
  d.push_back("_TITLE='" + title + "'");
  return d;
}

TEST(PanelSeries, EveryCountAndGridSendsItsPanelsAndClosesItsGroup) {
  for (bool unpack : {false, true}) {
    for (int32_t layout : {0, 1, 2, 3, 4}) {
      for (int32_t count = 1; count <= 13; ++count) {
        SCOPED_TRACE("unpack " + std::to_string(unpack) + " layout " + std::to_string(layout) + " count " +
                     std::to_string(count));
        const Grid grid = unpack ? Grid{1, 1} : expected_grid(count, layout);
        const int32_t cells = grid.rows * grid.columns;
        // Division rounded up: 7 plots in panels of 4 cells make (7 + 3) / 4 = 2 panels.
        const int32_t panels = (count + cells - 1) / cells;
        bool open_before_end = false;
        auto run = run_series(count, layout, unpack, true, &open_before_end);
        EXPECT_TRUE(run.clean());
        EXPECT_TRUE(run.recording->violations.empty());
        const auto graphs = run.graphs();
        // Fatal, because the loop below indexes the graphs by panel number.
        ASSERT_EQ(graphs.size(), static_cast<size_t>(panels));
        for (int32_t p = 0; p < panels; ++p) {
          SCOPED_TRACE("panel " + std::to_string(p + 1));
          const GraphRecord& g = *graphs[static_cast<size_t>(p)];
          // The last panel takes what is left over: for 7 plots in fours, min(4, 7 - 4) = 3.
          const int32_t plots = std::min(cells, count - p * cells);
          EXPECT_EQ(pairs_of(g.dynamics),
                    expected_dynamics(count, grid, unpack, p * cells + 1, plots, p + 1, panels, true));
          EXPECT_EQ(g.template_name, kPanelTemplate);
          EXPECT_EQ(g.path, std::vector<std::string>{"Residuals"});
          if (unpack || count == 1) {
            EXPECT_EQ(g.name, "Single");
          } else {
            EXPECT_EQ(g.name, "ResidualPanel");
            EXPECT_EQ(g.label, panels == 1 ? "Residuals: Panel" : "Residuals: Panel " + std::to_string(p + 1));
          }
        }
        // The group: closed right after the last panel, or with unpack only
        // by end_panel_series.
        ASSERT_EQ(run.recording->groups.size(), 1u);
        EXPECT_EQ(run.recording->groups[0].name, "ResidualPanel");
        // closed_at is compared with the number of graphs sent by then, so a group closed before
        // the last panel would show a smaller number.
        EXPECT_EQ(run.recording->groups[0].closed_at, panels);
        EXPECT_EQ(open_before_end, unpack);
      }
    }
  }
}

TEST(PanelSeries, SevenPlotsTakeTwoPanelsOfFourAndThree) {
  auto run = run_series(7, 0, false, true);
  const auto graphs = run.graphs();
  ASSERT_EQ(graphs.size(), 2u);
  // A name that is not found counts as a failure but gives back an empty value, so the remaining
  // checks still run.
  auto value = [](const GraphRecord& g, const std::string& name) {
    for (const Attribute& a : g.dynamics)
      if (a.name == name) return a.value;
    ADD_FAILURE() << name;
    return platform::output::AttributeValue{};
  };
  EXPECT_EQ(value(*graphs[0], "_NAXISCOMP").number, 2.0);
  EXPECT_EQ(value(*graphs[1], "_NAXISCOMP").number, 0.0);
  EXPECT_EQ(value(*graphs[1], "_NPLOTS").number, 3.0);
  for (int32_t cell = 1; cell <= 3; ++cell) EXPECT_EQ(value(*graphs[1], "_MAKEPLOT" + std::to_string(cell)).number, 1.0);
  for (int32_t cell = 4; cell <= 6; ++cell) {
    auto v = value(*graphs[1], "_MAKEPLOT" + std::to_string(cell));
    EXPECT_EQ(v.item_type, zav::ITEM_DOUBLE);
    EXPECT_EQ(std::bit_cast<uint64_t>(v.number), zav::MISSING_STANDARD_BITS);
  }
  // The second label is the panel's own part; the full label puts the group's or the title's text
  // before it.
  EXPECT_EQ(graphs[1]->second_label, "Panel 2");
  EXPECT_EQ(run.recording->groups[0].closed_at, 2);
}

TEST(PanelSeries, WithoutAGroupTheLabelComesFromTheTitle) {
  // Several panels: "<lead-in> <title>: Panel n"; one panel: the title alone.
  auto several = run_series(8, 4, false, false);
  ASSERT_EQ(several.graphs().size(), 2u);
  EXPECT_EQ(several.graphs()[1]->label, "Plots of Residuals: Panel 2");
  // The second panel of two: it starts at plot 5, holds 4 plots and has no group, yet is still
  // numbered "Panel 2".
  EXPECT_EQ(pairs_of(several.graphs()[1]->dynamics), expected_dynamics(8, {2, 2}, false, 5, 4, 2, 2, false));
  EXPECT_TRUE(several.recording->groups.empty());

  auto one = run_series(3, 0, false, false);
  // Three plots take a 2x2 grid with one cell left empty, so there is a single panel.
  ASSERT_EQ(one.graphs().size(), 1u);
  EXPECT_EQ(one.graphs()[0]->label, "Residuals");
  EXPECT_EQ(one.graphs()[0]->second_label, "Residuals");
}

TEST(PanelSeries, ATitleSetBeforeTheSeriesStays) {
  auto run = graph_test::run_with_request([](GraphRequest* request) {
    request->methods->set_graph_title(request, text("Own title"));
    request->methods->set_graph_template_path(request, text(kPanelTemplate));
    request->renderers->begin_panel_series(request, 2, 0, text("Residuals"), 0);
    request->methods->add_plot_to_panel(request);
    request->methods->add_plot_to_panel(request);
    end_panel_series(request);
  });
  ASSERT_EQ(run.graphs().size(), 1u);
  // The title is the last dynamic sent. A series of two plots would otherwise send the series
  // title "Residuals" here.
  EXPECT_EQ(pairs_of(run.graphs()[0]->dynamics).back(), "_TITLE='Own title'");
}

TEST(PanelSeries, SingleSettersActOnlyOnASeriesOfOnePlotOrWhenUnpacked) {
  graph_test::run_with_request([](GraphRequest* request) {
    request->methods->set_graph_name_if_single(request, text("no series"));
    EXPECT_EQ(request->graph_name, 0u);
    request->renderers->begin_panel_series(request, 2, 0, text("L"), 0);
    request->methods->set_graph_label_if_single(request, text("two plots"));
    EXPECT_EQ(request->graph_label, 0u);
    // Begun without ending the series of two, so the setters must now go by the new count of 1.
    request->renderers->begin_panel_series(request, 1, 0, text("L"), 0);
    request->methods->set_graph_label_if_single(request, text("one plot"));
    request->methods->set_graph_second_label_if_single(request, text("second"));
    request->methods->set_graph_title_if_single(request, text("title"));
    EXPECT_EQ(graph_test::text_of(request->graph_label), "one plot");
    EXPECT_EQ(graph_test::text_of(request->graph_second_label), "second");
    EXPECT_EQ(graph_test::text_of(request->graph_title), "title");
    end_panel_series(request);
    request->methods->set_unpack_all(request);
    // The series has ended, so the unpack flag alone lets the name through.
    request->methods->set_graph_name_if_single(request, text("unpacked"));
    EXPECT_EQ(graph_test::text_of(request->graph_name), "unpacked");
  });
}

TEST(PanelSeries, PanelSettersAndAddingWithoutASeries) {
  auto run = graph_test::run_with_request([](GraphRequest* request) {
    request->methods->set_panel_group_name(request, text("ignored"));
    request->methods->set_panel_label(request, text("ignored"));
    request->methods->add_plot_to_panel(request);  // no series: nothing happens
    EXPECT_EQ(request->dynamic_count, 0);
    request->renderers->begin_panel_series(request, 2, 2, text("L"), text("G"));
    // Both changes come before the first plot, so they are in place when the panel is sent and
    // replace the "G" and "L" given at the start.
    request->methods->set_panel_group_name(request, text("Renamed"));
    request->methods->set_panel_label(request, text("Relabelled"));
    request->methods->set_graph_template_path(request, text(kPanelTemplate));
    request->methods->add_plot_to_panel(request);
    // The second plot fills the 1x2 grid and sends the panel without a call to end_panel_series.
    request->methods->add_plot_to_panel(request);
  });
  EXPECT_TRUE(run.clean());
  ASSERT_EQ(run.graphs().size(), 1u);
  EXPECT_EQ(run.graphs()[0]->name, "Renamed");
  EXPECT_EQ(run.graphs()[0]->label, "Relabelled: Panel");
}

}  // namespace

namespace {

TEST(PanelSeries, DestroyClosesTheGroupOfASeriesLeftOpen) {
  auto run = graph_test::run_with_request([](GraphRequest* request) {
    request->methods->set_graph_template_path(request, text(kPanelTemplate));
    // Three plots are announced and one is added, so the panel is neither full nor finished and
    // must not be sent.
    request->renderers->begin_panel_series(request, 3, 0, text("L"), text("Open"));
    request->methods->add_plot_to_panel(request);
    // A second series on the same request reuses the record and closes the
    // first series' group before opening its own.
    PanelState* first = request->panel;
    request->renderers->begin_panel_series(request, 3, 0, text("L2"), text("Second"));
    EXPECT_EQ(request->panel, first);
    request->methods->add_plot_to_panel(request);
  });
  EXPECT_TRUE(run.clean());
  EXPECT_TRUE(run.graphs().empty());
  ASSERT_EQ(run.recording->groups.size(), 2u);
  // Zero means that the group was closed before any graph went out: the first by the second
  // series, the second by the destroy after the body.
  EXPECT_EQ(run.recording->groups[0].closed_at, 0);
  EXPECT_EQ(run.recording->groups[1].closed_at, 0);
}

}  // namespace
