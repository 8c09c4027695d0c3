// The texts the graphs remember within a step (column names, labels made
// from the analysis's names, confidence texts, literal names): every graph
// carries the texts of its own analysis and step, also when the analyses of
// the BY groups alternate between variables and when the next step makes
// the same graphs from other options. The expected texts are the catalogue
// messages filled by hand ("Summary Panel for %1", "%1% Confidence") and
// the column rule "Y%d" with the analysis number.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "common/step_run.h"

namespace {

const std::map<std::string, std::string> kData = {
    {"ONE", "b,x,longer_name\n1,4.1,3\n1,5.3,4\n1,6.0,5\n2,5,7\n2,6,8\n2,7,1\n"},
    {"ONE.META", "label x \"Response time\"\n"},
    {"TWO", "g,x\nctl,5\nctl,6\nctl,7\ntrt,8\ntrt,9.5\ntrt,7\n"},
};

// The text of the dynamic `name` of a graph ("<none>" when it is not sent).
std::string dynamic(const platform::output::GraphRecord& graph, const std::string& name) {
  for (const auto& a : graph.dynamics)
    if (a.name == name) return a.value.text;
  return "<none>";
}

struct Expected {
  const char* label;
  const char* y;           // _Y
  const char* variable;    // _VARNAME
  const char* axis;        // _XLAB (summary panels) or _YLAB (Q-Q plots)
  const char* confidence;  // _CONFIDENCE ("<none>" for the Q-Q plot)
  const char* confidence_label;
};

struct StepCase {
  const char* program;
  std::vector<Expected> graphs;
};

TEST(RememberedTexts, EveryGraphCarriesTheTextsOfItsOwnAnalysisAndStep) {
  const Expected x_panel95{"Summary Panel for x", "Y1", "x", "Response time", "95      ", "95% Confidence"};
  const Expected x_qq{"Q-Q Plot for x", "Y1", "x", "Response time", "<none>", "<none>"};
  const Expected other_panel95{"Summary Panel for longer_name", "Y2", "longer_name", "longer_name", "95      ",
                               "95% Confidence"};
  const Expected other_qq{"Q-Q Plot for longer_name", "Y2", "longer_name", "longer_name", "<none>", "<none>"};
  Expected x_panel90 = x_panel95;
  x_panel90.confidence = "90      ";
  x_panel90.confidence_label = "90% Confidence";
  Expected other_panel90 = other_panel95;
  other_panel90.confidence = "90      ";
  other_panel90.confidence_label = "90% Confidence";
  const StepCase steps[] = {
      // Two BY groups of two analyses: the texts alternate between the variables.
      {"BORVA DATA=one PLOTS=(SUMMARY QQ); BY b; VAR x longer_name; RUN;",
       {x_panel95, x_qq, other_panel95, other_qq, x_panel95, x_qq, other_panel95, other_qq}},
      // The same graphs in the next step with another level; then the
      // variables in the other order, so that each is the second analysis.
      {"BORVA DATA=one ALPHA=0.1 PLOTS=(SUMMARY QQ); BY b; VAR x longer_name; RUN;",
       {x_panel90, x_qq, other_panel90, other_qq, x_panel90, x_qq, other_panel90, other_qq}},
      {"BORVA DATA=one PLOTS(ONLY)=SUMMARY; VAR longer_name x; RUN;",
       {{"Summary Panel for longer_name", "Y1", "longer_name", "longer_name", "95      ", "95% Confidence"},
        {"Summary Panel for x", "Y2", "x", "Response time", "95      ", "95% Confidence"}}},
  };
  for (const StepCase& c : steps) {
    SCOPED_TRACE(c.program);
    const step_test::StepRun step = step_test::run_step(c.program, kData);
    ASSERT_EQ(step.result.return_code, 0) << step.log_text();
    const auto graphs = step.graphs();
    ASSERT_EQ(graphs.size(), c.graphs.size());
    for (size_t k = 0; k < graphs.size(); ++k) {
      SCOPED_TRACE("graph " + std::to_string(k));
      const auto& g = *graphs[k];
      const Expected& e = c.graphs[k];
      EXPECT_EQ(g.label, e.label);
      EXPECT_EQ(dynamic(g, "_Y"), e.y);
      EXPECT_EQ(dynamic(g, "_VARNAME"), e.variable);
      EXPECT_EQ(dynamic(g, g.name == "QQPlot" ? "_YLAB" : "_XLAB"), e.axis);
      EXPECT_EQ(dynamic(g, "_CONFIDENCE"), e.confidence);
      EXPECT_EQ(dynamic(g, "_CONFLAB"), e.confidence_label);
    }
  }
}

// The open side of a one-sided band is a number of its BY group: with
// SIDES=U every group's summary panel carries its own far point of the
// data, max + 0.5 (max - min) (4.1, 5.3, 6.0: 6.95; 5, 6, 7: 8), while the
// texts beside it stay those of the analysis.
TEST(RememberedTexts, TheNumbersOfEachByGroupReachItsGraphs) {
  const step_test::StepRun step =
      step_test::run_step("BORVA DATA=one SIDES=U PLOTS(ONLY)=SUMMARY; BY b; VAR x; RUN;", kData);
  ASSERT_EQ(step.result.return_code, 0) << step.log_text();
  const auto graphs = step.graphs();
  ASSERT_EQ(graphs.size(), 2u);
  const double far[2] = {6.95, 8.0};
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("BY group " + std::to_string(k + 1));
    const platform::output::Attribute* ucl = nullptr;
    for (const auto& a : graphs[k]->dynamics)
      if (a.name == "_UCL") ucl = &a;
    ASSERT_NE(ucl, nullptr);
    EXPECT_NEAR(ucl->value.number, far[k], 1e-9);
    EXPECT_EQ(dynamic(*graphs[k], "_LCL"), "CIBandLCL1");
    EXPECT_EQ(dynamic(*graphs[k], "_XLAB"), "Response time");
  }
}

// With TOST the level depends on the graph: the two-sample interval plot
// per group shows 1 - alpha, the interval plot of the test 1 - 2 alpha; one
// step after the other, each shows its own.
TEST(RememberedTexts, TheLevelFollowsTheGraphFromStepToStep) {
  const char* programs[] = {
      "BORVA DATA=two TOST(-1, 1) PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP); CLASS g; VAR x; RUN;",
      "BORVA DATA=two TOST(-1, 1) PLOTS(ONLY)=INTERVAL(TYPE=TEST); CLASS g; VAR x; RUN;",
      "BORVA DATA=two TOST(-1, 1) PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP); CLASS g; VAR x; RUN;",
  };
  std::vector<std::string> seen;
  for (const char* program : programs) {
    const step_test::StepRun step = step_test::run_step(program, kData);
    ASSERT_LE(step.result.return_code, 4) << step.log_text();
    for (const auto* g : step.graphs()) seen.push_back(g->name + " " + dynamic(*g, "_CONFIDENCE"));
  }
  const std::vector<std::string> expected = {"Interval 95      ", "Interval 90      ", "Interval 95      "};
  EXPECT_EQ(seen, expected);
}

}  // namespace

// The graphs of the BY groups after the first are sent from the message kept
// for their analysis: each must still name the data objects of its own BY
// group (the statistics object and GraphData1Sample written in that group,
// the groups of b = 1 and b = 2 with three observations each), never those
// of the group the message was kept in.
TEST(RememberedTexts, EveryByGroupsGraphsNameItsOwnDataObjects) {
  const step_test::StepRun step =
      step_test::run_step("BORVA DATA=one PLOTS=(SUMMARY QQ); BY b; VAR x longer_name; RUN;", kData);
  ASSERT_EQ(step.result.return_code, 0) << step.log_text();
  auto group_of = [](const platform::output::ByGroup& by) {
    std::string text;
    for (const auto& value : by) text += value.name + "=" + value.formatted + ";";
    return text;
  };
  // Every data object by its reference: its name, BY group and rows.
  struct Written {
    std::string name, group;
    size_t rows;
  };
  std::map<std::string, Written> written;
  for (const auto* entries : {&step.recording->kept, &step.recording->outputs})
    for (const auto& e : *entries)
      if (const auto* d = std::get_if<platform::output::DataObjectRecord>(&e))
        written[d->reference] = {d->name, group_of(d->by), d->rows.size()};
  const auto graphs = step.graphs();
  ASSERT_EQ(graphs.size(), 8u);  // two groups, two analyses, a summary panel and a Q-Q plot each
  std::map<std::string, std::set<std::string>> references_by_group;
  for (size_t k = 0; k < graphs.size(); ++k) {
    const auto& graph = *graphs[k];
    SCOPED_TRACE("graph " + std::to_string(k + 1) + " " + graph.name);
    const bool panel = graph.name == "SummaryPanel";
    ASSERT_EQ(graph.data.size(), panel ? 2u : 1u);
    for (size_t d = 0; d < graph.data.size(); ++d) {
      const auto found = written.find(graph.data[d]);
      ASSERT_NE(found, written.end()) << graph.data[d];
      EXPECT_EQ(found->second.name, d == 0 ? "GraphData1Sample" : "GraphDataStats");
      EXPECT_EQ(found->second.group, group_of(graph.by));
      EXPECT_EQ(found->second.rows, d == 0 ? 3u : 1u);
      references_by_group[group_of(graph.by)].insert(graph.data[d]);
    }
  }
  ASSERT_EQ(references_by_group.size(), 2u);
  for (const auto& [group, references] : references_by_group) EXPECT_EQ(references.size(), 2u) << group;
}
