// The texts around a graph's plots: a text the module had to cut shows an
// ellipsis where it was cut; every name of a pair is shown, even one that
// is the start of the other; a variable with a label is named by it; long
// CLASS levels wrap to a modest width.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_api.h"
#include "render/cairo_renderer.h"
#include "render/graph_fixtures.h"
#include "render/plot_text.h"

namespace platform::render {
namespace {

struct StepGraphs {
  zav_test::DesignFixture f;
  DrawnGraph drawn(const std::string& name) const { return zav_test::draw(f, zav_test::graph_named(f, name)); }
  std::string dynamic(const std::string& graph, const std::string& name) const {
    for (const output::GraphRecord& g : f.graphs)
      if (g.name == graph)
        for (const auto& d : g.dynamics)
          if (d.name == name) return d.value.text;
    return {};
  }
};

StepGraphs run_paired(const std::string& first, const std::string& second) {
  const std::string csv = "id," + first + "," + second + "\n1,3.1,2.0\n2,4.2,3.1\n3,5.0,3.3\n4,4.4,4.0\n5,6.1,4.2\n";
  const step_test::StepRun run =
      step_test::run_step("BORVA DATA=pairs; PAIRED " + first + "*" + second + "; RUN;", {{"PAIRS", csv}});
  EXPECT_EQ(run.result.return_code, 0) << run.log_text();
  StepGraphs s;
  if (!run.recording) return s;
  for (const output::OutputEntry& entry : run.recording->outputs) {
    if (const auto* object = std::get_if<output::DataObjectRecord>(&entry)) s.f.objects.push_back(*object);
    if (const auto* g = std::get_if<output::GraphRecord>(&entry)) s.f.graphs.push_back(*g);
  }
  return s;
}

TEST(HeadTexts, EveryNameOfAPairIsShownOnce) {
  struct Case {
    const char* first;
    const char* second;
    const char* subtitle;
  };
  for (const Case& c : {Case{"wx", "w", "wx, w"}, Case{"w", "wx", "w, wx"}, Case{"after", "before", "after, before"}}) {
    const StepGraphs s = run_paired(c.first, c.second);
    for (const char* graph : {"ProfilesPlot", "AgreementPlot"})
      EXPECT_EQ(s.drawn(graph).subtitle, c.subtitle) << graph;
  }
}

TEST(HeadTexts, ATextOfNamesShownAlreadyIsNotRepeated) {
  // A crossover's graphs send the responses together ("p1, p2") and one by one.
  StepGraphs s;
  s.f = zav_test::crossover_fixture();
  for (const output::GraphRecord& g : s.f.graphs) {
    if (g.name.rfind("Profiles", 0) != 0 && g.name.rfind("Agreement", 0) != 0) continue;
    EXPECT_EQ(s.drawn(g.name).subtitle, "p1, p2") << g.name;
  }
}

TEST(HeadTexts, ATextCutToItsBufferEndsWithAnEllipsis) {
  // "Difference " and the two names (30 and 31 characters) joined by " - "
  // make 75 characters; the difference text holds 68: 65 of them and "…".
  const StepGraphs s = run_paired("post_treatment_measurement_abc", "pre_treatment_measurement_value");
  const std::string cut = "Difference post_treatment_measurement_abc - pre_treatment_measure\xE2\x80\xA6";
  EXPECT_EQ(s.dynamic("SummaryPanel", "_VARNAME"), cut);
  EXPECT_EQ(s.drawn("SummaryPanel").subtitle, cut);  // room for all of it: drawn as sent
  // Names that fit are sent whole.
  const StepGraphs whole = run_paired("after", "before");
  EXPECT_EQ(whole.dynamic("SummaryPanel", "_VARNAME"), "Difference after - before");
}

TEST(WrappedTexts, LinesFitTheirWidthAndKeepEveryWordThatFits) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
  cairo_t* cr = cairo_create(surface);
  font(cr, 11);
  struct Case {
    std::string text;
    std::size_t lines;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"Placebo", 1, false},
      {"Standard care with weekly nurse-led follow-up", 3, false},
      {"A very long level text of many words that no three lines of this width can hold at all", 3, true},
      {"Supercalifragilisticexpialidociousnessfulness", 1, true},  // one word wider than a line
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = wrapped(cr, c.text, kCategoryWidth);
    ASSERT_EQ(lines.size(), c.lines) << c.text;
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(text_width(cr, line), kCategoryWidth) << c.text << ": " << line;
      joined += line;
    }
    const bool ends_cut = joined.size() >= 3 && joined.compare(joined.size() - 3, 3, "\xE2\x80\xA6") == 0;
    EXPECT_EQ(ends_cut, c.cut) << c.text;
    if (!c.cut) {
      std::string spaced;
      for (const std::string& line : lines) spaced += (spaced.empty() || spaced.back() == '-' ? "" : " ") + line;
      EXPECT_EQ(spaced, c.text);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(HeadTexts, LabelledVariablesAreNamedByTheirLabelsAndLongLevelsWrap) {
  std::string csv = "arm,resp\n";
  for (int k = 0; k < 20; ++k)
    csv += std::string(k % 2 ? "Standard care with weekly nurse-led follow-up" : "Placebo") + "," +
           std::to_string(10 + (k % 2) * 1.5 + (k % 5) / 4.0) + "\n";
  step_test::StepOptions options;
  options.datasets = {{"TRIAL", csv}, {"TRIAL.META", "label arm \"Randomised treatment\"\nlabel resp \"Response score\"\n"}};
  const step_test::StepRun run = step_test::run_step("BORVA DATA=trial; CLASS arm; VAR resp; RUN;", options);
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  StepGraphs s;
  for (const output::OutputEntry& entry : run.recording->outputs) {
    if (const auto* object = std::get_if<output::DataObjectRecord>(&entry)) s.f.objects.push_back(*object);
    if (const auto* g = std::get_if<output::GraphRecord>(&entry)) s.f.graphs.push_back(*g);
  }
  const DrawnGraph panel = s.drawn("SummaryPanel");
  EXPECT_EQ(panel.subtitle, "Response score");
  EXPECT_EQ(s.drawn("QQPlot").subtitle, "Response score");
  ASSERT_EQ(panel.plots.size(), 3u);
  const DrawnPlot& box = panel.plots[2];
  EXPECT_EQ(box.model.y_label, "Randomised treatment");
  ASSERT_TRUE(box.has_y_title);
  // The title turned left of the area, inside the cell. Below the
  // histograms, whose axis it shares, the rows' texts stand inside the
  // area over their boxes, so that no plot of the panel needs their width
  // as its margin.
  EXPECT_GE(box.y_title.x, box.cell.x);
  EXPECT_LE(box.y_title.x + box.y_title.w, box.area.x);
  ASSERT_EQ(box.y_ticks.size(), 2u);
  for (const DrawnText& t : box.y_ticks) {
    EXPECT_GE(t.box.x, box.area.x) << t.text;
    EXPECT_LE(t.box.x + t.box.w, box.area.x + box.area.w) << t.text;
  }
  EXPECT_TRUE(std::any_of(box.y_ticks.begin(), box.y_ticks.end(), [](const DrawnText& t) {
    return t.text == "Standard care with weekly nurse-led follow-up";  // every word shown
  }));
  // The margin is the wrapped texts' and the title's, not the long text's.
  EXPECT_LE(box.area.x - box.cell.x, kCategoryWidth + 8 + 28);
}

}  // namespace
}  // namespace platform::render

namespace platform::render {
namespace {

DrawnGraph drawn_of(const zav_test::DesignFixture& f, const std::string& name) {
  return zav_test::draw(f, zav_test::graph_named(f, name));
}

TEST(HeadTexts, AnIntervalPlotWithoutLimitsIsTitledByItsStatistic) {
  // One observation: no limit can be computed (the table's limits are
  // missing), so the plot shows the mean alone and is not titled as a
  // confidence interval. Two observations have their limits.
  struct Case {
    const char* csv;
    const char* program;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"y\n5.2\n", "BORVA DATA=one PLOTS=INTERVAL; VAR y; RUN;", "Mean"},
      {"y\n5.2\n6.1\n", "BORVA DATA=one PLOTS=INTERVAL; VAR y; RUN;", "Mean and Confidence Interval"},
      {"a,b\n5.2,4.0\n", "BORVA DATA=one PLOTS=INTERVAL; PAIRED a*b; RUN;", "Difference"},
  };
  for (const Case& c : cases) {
    const zav_test::DesignFixture f = zav_test::recorded_fixture({c.program}, {{"ONE", c.csv}});
    EXPECT_EQ(drawn_of(f, "Interval").title, c.title) << c.csv;
  }
}

TEST(HeadTexts, TheEquivalenceBoundsHaveOneNameInEveryLegend) {
  // The interval plot names its TOST row by the module's row label, the
  // box plot its bound lines by the host's text: the same words.
  const zav_test::DesignFixture f = zav_test::paired_fixture();
  for (const char* graph : {"BoxPlot", "Interval"}) {
    const DrawnGraph d = drawn_of(f, graph);
    ASSERT_FALSE(d.plots.empty()) << graph;
    std::vector<std::string> texts;
    for (const LegendEntry& e : d.plots[0].model.legend) texts.push_back(e.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Equivalence Bounds"), texts.end()) << graph;
  }
}

}  // namespace
}  // namespace platform::render

namespace platform::render {
namespace {

// The labels a graph made while the step runs finds: an end hook of the
// step (run before the data sets close) makes one.
std::vector<GraphInputs::VariableLabel>* g_found_labels = nullptr;

std::vector<GraphInputs::VariableLabel> labels_seen_by_a_graph(const std::map<std::string, std::string>& datasets,
                                                               const std::string& program) {
  static const bool hooked = [] {
    platform::add_step_hook({"labels seen", nullptr, [](const platform::StepRequest&, platform::StepResult&) {
                               if (!g_found_labels) return;
                               static const output::GraphRecord none;
                               *g_found_labels = GraphInputs(none, {}).variable_labels();
                             }});
    return true;
  }();
  (void)hooked;
  std::vector<GraphInputs::VariableLabel> found;
  g_found_labels = &found;
  step_test::StepOptions options;
  options.datasets = datasets;
  const step_test::StepRun run = step_test::run_step(program, options);
  g_found_labels = nullptr;
  EXPECT_EQ(run.result.return_code, 0) << run.log_text();
  return found;
}

TEST(HeadTexts, AVariableIsNamedByItsLabelInEveryGraph) {
  // week8 and baseline have labels, id none, trt is character. The
  // subtitles and ticks that name them show the labels.
  const std::map<std::string, std::string> datasets = {
      {"PR", "id,trt,baseline,week8\n1,A,150,141\n2,B,142,139\n3,A,161,150\n4,B,133,135\n5,A,147,139\n"},
      {"PR.META", "label baseline \"Baseline SBP (mmHg)\"\nlabel week8 \"Week 8 SBP (mmHg)\"\nlabel trt \"Treatment\"\n"}};
  const std::string program = "BORVA DATA=pr PLOTS=ALL; PAIRED week8*baseline; RUN;";
  const std::vector<GraphInputs::VariableLabel> labels = labels_seen_by_a_graph(datasets, program);
  ASSERT_EQ(labels.size(), 2u);  // the numeric variables with labels, in data set order
  EXPECT_EQ(labels[0].name, "baseline");
  EXPECT_EQ(labels[1].label, "Week 8 SBP (mmHg)");
  // The same graphs drawn with those labels.
  const zav_test::DesignFixture f = zav_test::recorded_fixture({program}, datasets);
  auto drawn = [&](const std::string& name) {
    const output::GraphRecord& g = zav_test::graph_named(f, name);
    GraphInputs in(g, zav_test::objects_of(f, g));
    in.set_variable_labels(labels);
    return drawn_graph(*find_template(g.template_name), in);
  };
  struct Case {
    const char* graph;
    const char* subtitle;
  };
  for (const Case& c : {Case{"SummaryPanel", "Difference Week 8 SBP (mmHg) - Baseline SBP (mmHg)"},
                        Case{"Interval", "Difference Week 8 SBP (mmHg) - Baseline SBP (mmHg)"},
                        Case{"ProfilesPlot", "Week 8 SBP (mmHg), Baseline SBP (mmHg)"}})
    EXPECT_EQ(drawn(c.graph).subtitle, c.subtitle) << c.graph;
  const DrawnGraph profiles = drawn("ProfilesPlot");
  ASSERT_FALSE(profiles.plots.empty());
  std::vector<std::string> ticks;
  for (const auto& [at, text] : profiles.plots[0].model.x_ticks) ticks.push_back(text);
  EXPECT_EQ(ticks, (std::vector<std::string>{"Week 8 SBP (mmHg)", "Baseline SBP (mmHg)"}));
  // Only whole names: a text holding a name inside a longer word keeps it.
  GraphInputs in(f.graphs.front(), {});
  in.set_variable_labels(labels);
  EXPECT_EQ(in.with_labels("week8x - baseline_2, BASELINE"), "week8x - baseline_2, Baseline SBP (mmHg)");
}

}  // namespace
}  // namespace platform::render
