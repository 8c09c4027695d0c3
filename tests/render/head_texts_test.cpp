// The texts above a graph's plots: a text the module had to cut shows an
// ellipsis where it was cut, and every name of a pair is shown, even one
// that is the start of the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/cairo_renderer.h"
#include "render/graph_fixtures.h"

namespace platform::render {
namespace {

struct StepGraphs {
  zav_test::DesignFixture f;
  DrawnGraph drawn(const std::string& name) const {
    for (const output::GraphRecord& g : f.graphs) {
      if (g.name != name) continue;
      const Template* t = find_template(g.template_name);
      if (!t) break;
      return drawn_graph(*t, GraphInputs(g, zav_test::objects_of(f, g)));
    }
    ADD_FAILURE() << "no graph " << name;
    return {};
  }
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

}  // namespace
}  // namespace platform::render
