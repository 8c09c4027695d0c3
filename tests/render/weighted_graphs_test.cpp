// A step with a WEIGHT, run as a user runs it: the graphs drawn as they are
// emitted state the Statistics table's weighted values (the inset, the
// normal curve, the mean's marker, the Q-Q line), found through the step's
// WEIGHT statement and data set, and say that the marks drawn from the
// observations are unweighted. With a WEIGHT or without, the inset's mean
// is the table's to its last digit. The note on the boxes leaves the
// groups' names readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "output/graph_capture.h"
#include "output/output_system.h"
#include "render/cairo_renderer.h"
#include "render/graph_files.h"
#include "render/graph_inputs.h"
#include "render/step_weights.h"
#include "render/template_table.h"

namespace platform::render {
namespace {

// What each graph of the step drew, read as it is emitted (inside the step,
// where its WEIGHT and data set are known).
std::vector<std::pair<std::string, DrawnGraph>>& drawn_at_emission() {
  static std::vector<std::pair<std::string, DrawnGraph>> drawn;
  return drawn;
}

std::vector<std::string> capture(const output::GraphRecord& graph) {
  const output::StepRecording& rec = output::step_recording(current_step_number());
  std::vector<const output::DataObjectRecord*> objects = attached_objects(graph, rec.outputs);
  const std::vector<const output::DataObjectRecord*> written = attached_objects(graph, rec.kept);
  for (std::size_t k = 0; k < objects.size(); ++k)
    if (!objects[k]) objects[k] = written[k];
  GraphInputs in(graph, objects);
  in.set_weights(step_observation_weights());
  if (const Template* t = find_template(graph.template_name)) drawn_at_emission().push_back({graph.name, drawn_graph(*t, in)});
  return {};
}

// Runs the program with the graphs captured as they are emitted (the
// host's drawer put back after); the step's run.
step_test::StepRun run_capturing(const std::string& program, const std::map<std::string, std::string>& datasets) {
  drawn_at_emission().clear();
  output::set_graph_drawer(&capture);
  step_test::StepRun run = step_test::run_step(program, datasets);
  output::set_graph_drawer(&draw_step_graph);
  return run;
}

std::vector<std::string> texts_of(const DrawnPlot& p) {
  for (const Mark& m : p.model.marks)
    if (m.kind == Mark::text) return m.lines;
  return {};
}

TEST(WeightedGraphs, WhatTheGraphsStateIsTheTablesWeightedStatistics) {
  // x = 1..10 with weight 9, 21..30 with weight 1: the table's Mean 7.5000
  // and Std Dev 15.2609 (R: weighted.mean(x, w); sqrt(sum(w * (x - 7.5)^2)
  // / 19) = 15.260889123576819), not the observations' 15.5 and 10.6746.
  std::string csv = "x,wt\n";
  for (int k = 1; k <= 10; ++k) csv += std::to_string(k) + ",9\n";
  for (int k = 21; k <= 30; ++k) csv += std::to_string(k) + ",1\n";
  const step_test::StepRun run = run_capturing("BORVA DATA=w PLOTS=ALL; WEIGHT wt; VAR x; RUN;", {{"W", csv}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  const auto drawn = [&](const std::string& name) -> const DrawnGraph& {
    for (const auto& [n, d] : drawn_at_emission())
      if (n == name) return d;
    ADD_FAILURE() << "no graph " << name;
    static const DrawnGraph none;
    return none;
  };
  const DrawnGraph& panel = drawn("SummaryPanel");
  ASSERT_EQ(panel.plots.size(), 2u);
  EXPECT_EQ(texts_of(panel.plots[0]), (std::vector<std::string>{"N 20", "Mean 7.5000", "Std Dev 15.2609",
                                                                "Bars, kernel: unweighted observations"}));
  EXPECT_EQ(texts_of(panel.plots[1]), (std::vector<std::string>{"Box: unweighted observations"}));
  const DrawnGraph& histogram = drawn("Histogram");
  ASSERT_EQ(histogram.plots.size(), 1u);
  EXPECT_EQ(texts_of(histogram.plots[0]), texts_of(panel.plots[0]));
  for (const DrawnGraph* g : {&panel, &drawn("BoxPlot")}) {
    const DrawnPlot& box = g->plots.back();
    const auto diamond = std::find_if(box.model.marks.begin(), box.model.marks.end(),
                                      [](const Mark& m) { return m.kind == Mark::points; });
    ASSERT_NE(diamond, box.model.marks.end());
    EXPECT_NEAR(diamond->xs.at(0), 7.5, 1e-12);
  }
  const DrawnGraph& qq = drawn("QQPlot");
  ASSERT_EQ(qq.plots.size(), 1u);
  EXPECT_EQ(texts_of(qq.plots[0]), (std::vector<std::string>{"Points: unweighted observations"}));
  const auto line = std::find_if(qq.plots[0].model.marks.begin(), qq.plots[0].model.marks.end(),
                                 [](const Mark& m) { return m.kind == Mark::curve; });
  ASSERT_NE(line, qq.plots[0].model.marks.end());
  const double slope = (line->ys[1] - line->ys[0]) / (line->xs[1] - line->xs[0]);
  EXPECT_NEAR(slope, 15.260889123576819, 1e-9);
  EXPECT_NEAR(line->ys[0] - slope * line->xs[0], 7.5, 1e-9);
}

TEST(WeightedGraphs, WithoutAWeightNothingIsSaid) {
  std::string csv = "x,wt\n";
  for (int k = 1; k <= 10; ++k) csv += std::to_string(k) + ",9\n";
  const step_test::StepRun run = run_capturing("BORVA DATA=w; VAR x; RUN;", {{"W", csv}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  ASSERT_FALSE(drawn_at_emission().empty());
  const DrawnGraph& panel = drawn_at_emission().front().second;
  EXPECT_EQ(texts_of(panel.plots[0]), (std::vector<std::string>{"N 10", "Mean 5.5000", "Std Dev 3.0277"}));
}

TEST(WeightedGraphs, TheInsetsMeanIsTheTablesToItsLastDigit) {
  // Sixteen values of sum 291.1 (by hand), as sixteen rows and as twelve
  // rows whose weights add to 16: the mean is 291.1 / 16 = 18.19375, which
  // the table's four decimals round to 18.1938. Summed plainly in doubles
  // it comes out a hair under 18.19375 and was shown as 18.1937.
  struct Case {
    const char* program;
    std::string csv;
    const char* n;  // a WEIGHT does not change the count of rows
  };
  const std::vector<double> y = {16.4, 18.9, 15.1, 21.7, 17.3, 19.8, 16.0, 22.4, 18.2, 20.1, 14.9, 17.7};
  const std::vector<int> w = {1, 2, 1, 1, 2, 1, 1, 1, 3, 1, 1, 1};
  Case repeated{"BORVA DATA=w; VAR x; RUN;", "x\n", "N 16"};
  Case weighted{"BORVA DATA=w; WEIGHT wt; VAR x; RUN;", "x,wt\n", "N 12"};
  for (std::size_t k = 0; k < y.size(); ++k) {
    char row[32];
    std::snprintf(row, sizeof row, "%.1f", y[k]);
    for (int r = 0; r < w[k]; ++r) repeated.csv += std::string(row) + "\n";
    weighted.csv += std::string(row) + "," + std::to_string(w[k]) + "\n";
  }
  for (const Case& c : {repeated, weighted}) {
    const step_test::StepRun run = run_capturing(c.program, {{"W", c.csv}});
    ASSERT_EQ(run.result.return_code, 0) << run.log_text();
    ASSERT_FALSE(drawn_at_emission().empty()) << c.program;
    const DrawnGraph& panel = drawn_at_emission().front().second;
    ASSERT_FALSE(panel.plots.empty()) << c.program;
    const std::vector<std::string> lines = texts_of(panel.plots[0]);
    ASSERT_GE(lines.size(), 2u) << c.program;
    EXPECT_EQ(lines[0], c.n) << c.program;
    EXPECT_EQ(lines[1], "Mean 18.1938") << c.program;
  }
}

TEST(WeightedGraphs, TheNoteOnTheBoxesLeavesTheGroupsNamesReadable) {
  // Two groups under a WEIGHT: in the summary panel the group names stand
  // inside the box plot's area over their boxes (they are wider than the
  // value axes' ticks), and the note "Boxes: unweighted observations" once
  // stood over the first of them.
  const std::string csv =
      "arm,y,w\nPlacebo,12.1,1\nPlacebo,14.3,2\nPlacebo,11.8,1\nPlacebo,15.2,3\nPlacebo,13.0,1\n"
      "Active,16.4,1\nActive,18.9,2\nActive,15.1,1\nActive,21.7,1\nActive,17.3,2\nActive,19.8,1\n";
  const step_test::StepRun run = run_capturing("BORVA DATA=ts; CLASS arm; VAR y; WEIGHT w; RUN;", {{"TS", csv}});
  ASSERT_EQ(run.result.return_code, 0) << run.log_text();
  ASSERT_FALSE(drawn_at_emission().empty());
  const DrawnGraph& panel = drawn_at_emission().front().second;
  ASSERT_EQ(panel.plots.size(), 3u);
  const DrawnPlot& box = panel.plots.back();
  ASSERT_TRUE(box.has_inset);
  ASSERT_EQ(texts_of(box), (std::vector<std::string>{"Boxes: unweighted observations"}));
  ASSERT_EQ(box.y_ticks.size(), 2u);
  auto apart = [](const Box& a, const Box& b) {
    return a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
  };
  for (const DrawnText& name : box.y_ticks) {
    EXPECT_GE(name.box.x, box.area.x) << name.text << ": the names inside the area";
    EXPECT_TRUE(apart(name.box, box.inset)) << name.text;
  }
}

}  // namespace
}  // namespace platform::render
