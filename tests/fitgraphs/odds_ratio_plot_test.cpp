// The odds-ratio plot over an output of eleven odds ratios in four groups
// (column "Block"): which rows fall on which page, by rows and by group,
// sorted and not, with the page labels and the effect-axis offsets worked
// by hand; the dynamics of each axis and orientation; the fallbacks to the
// one whole-data graph; and the contract between the graphs, their data and
// the host's template.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "fitgraphs/odds_ratio_plot.h"
#include "data/values.h"
#include "fitgraphs/output_data_rows.h"
#include "graphs/graph_contract.h"
#include "host/object_messages.h"
#include "output/output_system.h"
#include "render/graph_inputs.h"
#include "render/odds_ratio_layers.h"
#include "render/template_table.h"

using namespace zav;

namespace {

using platform::output::GraphRecord;
using platform::output::OutputEntry;

// Rows 1 to 11 (effects e1 .. e11); group 3 has one row.
constexpr const char* kOddsRatios =
    "Block,_ODDSRATIO,_LOWER,_UPPER,_EFFECT,Stats\n"
    "0,1.5,1.1,2.0,e1,1.50\n"
    "0,0.7,0.5,0.9,e2,0.70\n"
    "1,2.0,1.2,3.3,e3,2.00\n"
    "0,3.1,2.0,4.8,e4,3.10\n"
    "1,2.4,1.5,3.9,e5,2.40\n"
    "2,0.3,0.1,0.9,e6,0.30\n"
    "1,9.0,3.0,27,e7,9.00\n"
    "2,0.4,0.2,0.8,e8,0.40\n"
    "0,1.2,0.9,1.6,e9,1.20\n"
    "3,5.0,2.5,10,e10,5.00\n"
    "1,0.1,0.02,0.5,e11,0.10\n";

zav::TextHandle text(const std::string& s) { return platform::make_text(s); }

struct PlotRun {
  platform::StepResult result;
  std::vector<OutputEntry> outputs;
  std::vector<const GraphRecord*> graphs;
  int32_t rows_per_page_after = 0;
};

// Outputs the odds ratios and emits the plot of a descriptor filled with
// the defaults below and then by `fill`; `before` runs first in the step
// (to inject host failures).
PlotRun run_plot(const std::function<void(OddsRatioPlotDescriptor*)>& fill,
                 const std::function<void()>& before = nullptr, const std::string& out_dir = "") {
  static const auto data = platform::data::parse_dataset("ORS", kOddsRatios, "odds ratios");
  PlotRun run;
  run.result = step_test::run_with_manager([&](zav::HostObject* manager) {
    void* reference = fit_test::output_dataset_rows(manager, *data.value(), "OddsRatios");
    if (before) before();
    OddsRatioPlotDescriptor* plot = create_odds_ratio_plot();
    ASSERT_NE(plot, nullptr);
    plot->product_path = text("Quor.Fit");
    plot->output_object = manager;
    plot->data_reference = &reference;
    plot->row_count = 11;
    plot->title = text("Odds ratios");
    plot->second_label = text("Odds ratios by page");
    plot->lower_column = text("_LOWER");
    plot->upper_column = text("_UPPER");
    plot->or_column = text("_ODDSRATIO");
    plot->effect_column = text("_EFFECT");
    plot->group_column = text("Block");
    fill(plot);
    emit_odds_ratio_plot(plot);
    run.rows_per_page_after = plot->rows_per_page;
    destroy_odds_ratio_plot(plot);
  }, {.graphics = !out_dir.empty(), .out_dir = out_dir}).result;
  run.outputs = platform::output::step_recording(run.result.step_number).outputs;
  for (const OutputEntry& e : run.outputs)
    if (const auto* g = std::get_if<GraphRecord>(&e)) run.graphs.push_back(g);
  return run;
}

// The effects a graph draws, in its data's order.
std::vector<std::string> effects_of(const GraphRecord& g, const std::vector<OutputEntry>& outputs) {
  const platform::render::GraphInputs in(g, platform::render::attached_objects(g, outputs));
  return in.texts({"", platform::render::Read::column, "_EFFECT", 0, true});
}

double statistic(const GraphRecord& g, const std::string& name) {
  for (const auto& s : g.statistics)
    if (s.name == name) return s.value.number;
  return NAN;
}

// Every breach of the graph contract and of the template's reads.
std::vector<std::string> contract_problems(const PlotRun& run) {
  std::vector<std::string> problems = graph_test::contract_violations(run.outputs);
  for (const GraphRecord* g : run.graphs)
    for (const std::string& p : platform::render::check_graph(*g, platform::render::attached_objects(*g, run.outputs)))
      problems.push_back(p);
  return problems;
}

void expect_clean(const PlotRun& run) {
  EXPECT_TRUE(run.result.leftovers.empty());
  EXPECT_TRUE(run.result.leftover_objects.empty()) << run.result.leftover_objects.front();
  for (const platform::LogEntry& e : run.result.log)
    EXPECT_NE(e.severity, platform::Severity::Error) << e.text;
}

// One graph as a page table row: its page label ("" for the graph over the
// whole data), the effects on it and its two offsets.
struct Page {
  std::string label;
  std::vector<std::string> effects;
  double offset_min, offset_max;
};

struct PagingCase {
  const char* name;
  int32_t group_count, rows_per_page, balance_pages, sort_mode;
  std::vector<Page> pages;
  int32_t rows_per_page_after;
};

const std::vector<std::string> kAll = {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9", "e10", "e11"};
const std::vector<std::string> kAscending = {"e11", "e6", "e8", "e2", "e9", "e1", "e3", "e5", "e4", "e10", "e7"};

// Offsets by hand: a page of e rows gets 1/(2e) at each end; a short last
// row page keeps the spacing of a full page of a rows, its far offset
// ((start + a - end) * 2 + 1) / (2a); a group page of r rows 1/(2r).
const PagingCase kPaging[] = {
    {"RowsOf5",
     0, 5, 0, 0,
     {{"Panel 1", {"e1", "e2", "e3", "e4", "e5"}, 0.1, 0.1},
      {"Panel 2", {"e6", "e7", "e8", "e9", "e10"}, 0.1, 0.1},
      {"Panel 3", {"e11"}, 0.1, 0.9}},
     5},
    {"RowsOf5Balanced",  // 4, 4 and 3 rows; the last: ((8 + 4 - 11) * 2 + 1) / 8
     0, 5, 1, 0,
     {{"Panel 1", {"e1", "e2", "e3", "e4"}, 0.125, 0.125},
      {"Panel 2", {"e5", "e6", "e7", "e8"}, 0.125, 0.125},
      {"Panel 3", {"e9", "e10", "e11"}, 0.125, 0.375}},
     5},
    {"RowsOf5Sorted",
     0, 5, 0, 1,
     {{"Panel 1", {"e11", "e6", "e8", "e2", "e9"}, 0.1, 0.1},
      {"Panel 2", {"e1", "e3", "e5", "e4", "e10"}, 0.1, 0.1},
      {"Panel 3", {"e7"}, 0.1, 0.9}},
     5},
    {"RowsOf5SortedDescending",
     0, 5, 0, -1,
     {{"Panel 1", {"e7", "e10", "e4", "e5", "e3"}, 0.1, 0.1},
      {"Panel 2", {"e1", "e9", "e2", "e8", "e6"}, 0.1, 0.1},
      {"Panel 3", {"e11"}, 0.1, 0.9}},
     5},
    {"AllRows", 0, 0, 0, 0, {{"", kAll, 1.0 / 22, 1.0 / 22}}, 11},
    {"MoreRowsPerPageThanRows", 0, 20, 0, 0, {{"", kAll, 1.0 / 22, 1.0 / 22}}, 11},
    {"NegativeRowsPerPageIsAllRows", 0, -3, 0, 0, {{"", kAll, 1.0 / 22, 1.0 / 22}}, 11},
    {"AllRowsSorted", 0, 0, 0, 1, {{"", kAscending, 1.0 / 22, 1.0 / 22}}, 11},
    {"Groups",
     4, 0, 0, 0,
     {{"Panel 1", {"e1", "e2", "e4", "e9"}, 0.125, 0.125},
      {"Panel 2", {"e3", "e5", "e7", "e11"}, 0.125, 0.125},
      {"Panel 3", {"e6", "e8"}, 0.25, 0.25},
      {"Panel 4", {"e10"}, 0.5, 0.5}},
     1},
    {"GroupsSorted",
     4, 0, 0, 1,
     {{"Panel 1", {"e2", "e9", "e1", "e4"}, 0.125, 0.125},
      {"Panel 2", {"e11", "e3", "e5", "e7"}, 0.125, 0.125},
      {"Panel 3", {"e6", "e8"}, 0.25, 0.25},
      {"Panel 4", {"e10"}, 0.5, 0.5}},
     1},
    {"GroupsSortedDescending",
     4, 7, 0, -1,
     {{"Panel 1", {"e4", "e1", "e9", "e2"}, 0.125, 0.125},
      {"Panel 2", {"e7", "e5", "e3", "e11"}, 0.125, 0.125},
      {"Panel 3", {"e8", "e6"}, 0.25, 0.25},
      {"Panel 4", {"e10"}, 0.5, 0.5}},
     1},
    // Group 4 has no rows. Sorted, it gets no page (nothing to draw, and
    // half of no row as offsets); in data order its empty view ends the
    // paging with the graph over the whole data, outside the page group.
    {"EmptyGroupSorted",
     5, 0, 0, 1,
     {{"Panel 1", {"e2", "e9", "e1", "e4"}, 0.125, 0.125},
      {"Panel 2", {"e11", "e3", "e5", "e7"}, 0.125, 0.125},
      {"Panel 3", {"e6", "e8"}, 0.25, 0.25},
      {"Panel 4", {"e10"}, 0.5, 0.5}},
     1},
    {"EmptyGroupInDataOrder",
     5, 0, 0, 0,
     {{"Panel 1", {"e1", "e2", "e4", "e9"}, 0.125, 0.125},
      {"Panel 2", {"e3", "e5", "e7", "e11"}, 0.125, 0.125},
      {"Panel 3", {"e6", "e8"}, 0.25, 0.25},
      {"Panel 4", {"e10"}, 0.5, 0.5},
      {"", kAll, 1.0 / 22, 1.0 / 22}},
     1},
};

class OddsRatioPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(OddsRatioPaging, RowsLabelsAndOffsetsOfEachPage) {
  const PagingCase& c = GetParam();
  const PlotRun run = run_plot([&](OddsRatioPlotDescriptor* plot) {
    plot->group_count = c.group_count;
    plot->rows_per_page = c.rows_per_page;
    plot->balance_pages = c.balance_pages;
    plot->sort_mode = c.sort_mode;
  });
  expect_clean(run);
  EXPECT_EQ(run.rows_per_page_after, c.rows_per_page_after);
  ASSERT_EQ(run.graphs.size(), c.pages.size());
  for (std::size_t k = 0; k < c.pages.size(); ++k) {
    const GraphRecord& g = *run.graphs[k];
    const Page& page = c.pages[k];
    SCOPED_TRACE("graph " + std::to_string(k + 1));
    EXPECT_EQ(g.name, "ORPlot");
    EXPECT_EQ(g.template_name, "Quor.Fit.Graphics.ORPlot");
    EXPECT_EQ(effects_of(g, run.outputs), page.effects);
    EXPECT_DOUBLE_EQ(statistic(g, "_OFFSETMIN"), page.offset_min);
    EXPECT_DOUBLE_EQ(statistic(g, "_OFFSETMAX"), page.offset_max);
    if (page.label.empty()) {
      // All rows on one graph: the sorted copy, or else the data object
      // attached by its reference.
      EXPECT_EQ(g.has_data_set, c.sort_mode != 0);
      EXPECT_EQ(g.data.size(), c.sort_mode != 0 ? 0u : 1u);
      EXPECT_EQ(g.label, "Plots of Odds ratios");
      EXPECT_EQ(g.second_label, "Odds ratios by page");
      EXPECT_TRUE(g.path.empty());
    } else {
      // A page: drawn from its own data set inside the page group.
      EXPECT_TRUE(g.has_data_set);
      EXPECT_EQ(g.label, "Plots of Odds ratios: " + page.label);
      EXPECT_EQ(g.second_label, page.label);
      EXPECT_EQ(g.path, std::vector<std::string>{"Odds ratios by page"});
    }
  }
  const std::vector<std::string> problems = contract_problems(run);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Pages, OddsRatioPaging, ::testing::ValuesIn(kPaging),
                         [](const auto& info) { return std::string(info.param.name); });

// The dynamics of the one graph, as "NAME=VALUE" in the order sent.
std::vector<std::string> dynamics_of(const GraphRecord& g) {
  std::vector<std::string> out;
  for (const auto& d : g.dynamics) {
    if (d.value.item_type == zav::ITEM_TEXT) {
      out.push_back(d.name + "=" + d.value.text);
    } else {
      char number[32];
      std::snprintf(number, sizeof number, "%g", d.value.number);
      out.push_back(d.name + "=" + number);
    }
  }
  return out;
}

struct DynamicsCase {
  const char* name;
  std::function<void(OddsRatioPlotDescriptor*)> fill;
  std::vector<std::string> dynamics;
};

const std::vector<std::string> kColumns = {"_LOWER=_LOWER", "_ODDSRATIO=_ODDSRATIO", "_UPPER=_UPPER",
                                           "_EFFECT=_EFFECT"};

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const double kMissing = platform::data::standard_missing();

TEST(OddsRatioDynamics, AxisOrientationGridAndTexts) {
  const DynamicsCase cases[] = {
      {"defaults: horizontal linear axis, reference line 1",
       [](OddsRatioPlotDescriptor*) {},
       join({{"_ORIENT=HORIZONTAL", "_TYPE=LINEAR", "_REFLINE=1"},
             kColumns,
             {"_ORLABEL=Odds Ratio", "_YGRIDDISPLAY=auto_on", "_XGRIDDISPLAY=auto_on", "_TITLE=Odds ratios"}})},
      {"vertical log 10 axis with a range, grid and every text",
       [](OddsRatioPlotDescriptor* p) {
         p->orientation = 1;
         p->log_base = 10;
         p->or_min = 0.05;
         p->or_max = 20;
         p->grid = 1;
         p->display_missing = 1;
         p->title2 = text("Model 1");
         p->title2_bold = 1;
         p->effect_axis_label = text("Effect");
         p->or_label = text("OR");
         p->stats = text("Stats");
         p->effect_columns[0] = text("Block");
         p->effect_label_columns[0] = text("_EFFECT");
       },
       join({{"_ORIENT=VERTICAL", "_BASE=10", "_TYPE=LOG", "_ORMIN=0.05", "_ORMAX=20", "_REFLINE=1"},
             kColumns,
             {"_EFFECT1=Block", "_EFFECTAXISLABEL=Effect", "_EFFECTLABEL1=_EFFECT", "_TITLE2=Model 1",
              "_TITLE2BOLD=1", "_STATS=Stats", "_ORLABEL=OR", "_GRIDPATTERN=dot",
              "_GRIDCOLOR=GraphReference:ContrastColor", "_YGRIDDISPLAY=auto_off", "_XGRIDDISPLAY=auto_on",
              "_DISPLAYMISSING=1", "_TITLE=Odds ratios"}})},
      {"log 3 has no base; only the finite minimum; no reference line",
       [](OddsRatioPlotDescriptor* p) {
         p->orientation = 2;
         p->log_base = 3;
         p->or_min = 0.5;
         p->ref_line = kMissing;
       },
       join({{"_ORIENT=VERTICALBLOCK", "_TYPE=LOG", "_ORMIN=0.5"},
             kColumns,
             {"_ORLABEL=Odds Ratio", "_YGRIDDISPLAY=auto_on", "_XGRIDDISPLAY=auto_off", "_TITLE=Odds ratios"}})},
      {"base e; a minimum above the maximum sends neither; block grid",
       [](OddsRatioPlotDescriptor* p) {
         p->orientation = 2;
         p->log_base = 1;
         p->or_min = 5;
         p->or_max = 2;
         p->grid = 1;
       },
       join({{"_ORIENT=VERTICALBLOCK", "_BASE=E", "_TYPE=LOG", "_REFLINE=1"},
             kColumns,
             {"_ORLABEL=Odds Ratio", "_GRIDPATTERN=dot", "_GRIDCOLOR=GraphReference:ContrastColor",
              "_YGRIDDISPLAY=auto_off", "_XGRIDDISPLAY=auto_on", "_TITLE=Odds ratios"}})},
      {"base 2, only the finite maximum, horizontal grid",
       [](OddsRatioPlotDescriptor* p) {
         p->orientation = 7;
         p->log_base = 2;
         p->or_max = 4;
         p->grid = 1;
       },
       join({{"_ORIENT=HORIZONTAL", "_BASE=2", "_TYPE=LOG", "_ORMAX=4", "_REFLINE=1"},
             kColumns,
             {"_ORLABEL=Odds Ratio", "_GRIDPATTERN=dot", "_GRIDCOLOR=GraphReference:ContrastColor",
              "_YGRIDDISPLAY=auto_on", "_XGRIDDISPLAY=auto_off", "_TITLE=Odds ratios"}})},
  };
  for (const DynamicsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotRun run = run_plot(c.fill);
    expect_clean(run);
    ASSERT_EQ(run.graphs.size(), 1u);
    EXPECT_EQ(dynamics_of(*run.graphs[0]), c.dynamics);
    const std::vector<std::string> problems = contract_problems(run);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

TEST(OddsRatioPlot, CreatedDescriptorAndGraphName) {
  const PlotRun run = run_plot([](OddsRatioPlotDescriptor* p) {
    EXPECT_EQ(std::bit_cast<uint64_t>(p->or_min), std::bit_cast<uint64_t>(kMissing));
    EXPECT_EQ(std::bit_cast<uint64_t>(p->or_max), std::bit_cast<uint64_t>(kMissing));
    EXPECT_EQ(p->ref_line, 1.0);
    p->graph_name = text("ForestOfRatios");
    p->group_name = text("Forest");
    p->rows_per_page = 6;
  });
  expect_clean(run);
  ASSERT_EQ(run.graphs.size(), 2u);
  for (const GraphRecord* g : run.graphs) {
    EXPECT_EQ(g->name, "ForestOfRatios");
    EXPECT_EQ(g->template_name, "Quor.Fit.Graphics.ForestOfRatios");
  }
}

TEST(OddsRatioPlot, NoRowsNoPlot) {
  for (const int32_t rows : {0, -4}) {
    const PlotRun run = run_plot([&](OddsRatioPlotDescriptor* p) { p->row_count = rows; });
    expect_clean(run);
    EXPECT_TRUE(run.graphs.empty());
  }
}

// A data set the host will not give stands the whole-data graph in for the
// pages not yet emitted, with the offsets of the range reached.
TEST(OddsRatioPlot, RefusedDataFallsBackToTheWholeData) {
  struct Case {
    const char* name;
    int32_t sort_mode, nth_refused;
    std::vector<std::string> labels;  // of the graphs emitted
    std::vector<std::vector<std::string>> paths;
    double last_offset;
  };
  const Case cases[] = {
      {"sorted: the data cannot be opened", 1, 1, {"Plots of Odds ratios"}, {{}}, 0.1},
      {"first view refused: the graph lands in the open page group",
       0, 1, {"Plots of Odds ratios"}, {{"Odds ratios by page"}}, 0.1},
      {"second view refused: the group is closed first",
       0, 2, {"Plots of Odds ratios: Panel 1", "Plots of Odds ratios"}, {{"Odds ratios by page"}, {}}, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlotRun run = run_plot(
        [&](OddsRatioPlotDescriptor* p) {
          p->rows_per_page = 5;
          p->sort_mode = c.sort_mode;
        },
        [&] { platform::inject_message_status(zav::MSG_OPEN_REFERENCE, c.nth_refused, -1); });
    expect_clean(run);
    ASSERT_EQ(run.graphs.size(), c.labels.size());
    for (std::size_t k = 0; k < c.labels.size(); ++k) {
      EXPECT_EQ(run.graphs[k]->label, c.labels[k]);
      EXPECT_EQ(run.graphs[k]->path, c.paths[k]);
    }
    const GraphRecord& last = *run.graphs.back();
    EXPECT_EQ(effects_of(last, run.outputs), kAll);
    EXPECT_DOUBLE_EQ(statistic(last, "_OFFSETMIN"), c.last_offset);
    EXPECT_DOUBLE_EQ(statistic(last, "_OFFSETMAX"), c.last_offset);
  }
}

// Every page drawn by the host's renderer, in each orientation and axis.
TEST(OddsRatioLayer, PagesAreDrawn) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zav-oddsratio-" + std::to_string(::getpid()));
  for (const int32_t orientation : {0, 1, 2})
    for (const int32_t log_base : {0, 2, 10}) {
      std::filesystem::remove_all(dir);
      const PlotRun run = run_plot(
          [&](OddsRatioPlotDescriptor* p) {
            p->orientation = orientation;
            p->log_base = log_base;
            p->rows_per_page = 4;
            p->grid = orientation == 1;
          },
          nullptr, dir.string());
      expect_clean(run);
      ASSERT_EQ(run.graphs.size(), 3u);
      for (const GraphRecord* g : run.graphs) {
        ASSERT_EQ(g->files.size(), 2u) << orientation << " " << log_base;
        EXPECT_GT(std::filesystem::file_size(g->files[1]), 2000u) << g->files[1];
      }
    }
  std::filesystem::remove_all(dir);
}

// Row positions of the renderer: evenly between the two offsets, so that
// a short last page keeps a full page's spacing.
TEST(OddsRatioLayer, RowPositionsFollowTheOffsets) {
  EXPECT_EQ(platform::render::odds_ratio_row_positions(1, 0.1, 0.9), std::vector<double>{0.1});
  const std::vector<double> full = platform::render::odds_ratio_row_positions(4, 0.125, 0.125);
  const std::vector<double> last = platform::render::odds_ratio_row_positions(3, 0.125, 0.375);
  const double expected[] = {0.125, 0.375, 0.625, 0.875};
  ASSERT_EQ(full.size(), 4u);
  ASSERT_EQ(last.size(), 3u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(full[k], expected[k]);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(last[k], expected[k]);
}

}  // namespace
