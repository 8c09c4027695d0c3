// The checks of the PLOTS= case tables (graph_cases.h).
#include "graphs/graph_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "graphs/graph_contract.h"

using namespace zav;

namespace graph_test {

namespace {

// Shared by all the checks here. Its expectations are non-fatal, so one bad step reports every
// problem it has and the caller carries on.
void expect_clean_step(const step_test::StepRun& step, const std::string& options) {
  EXPECT_LE(step.result.return_code, 4) << options << "\n" << step.log_text();
  EXPECT_TRUE(step.result.leftovers.empty()) << options;
  // Without a recording there are no outputs to inspect, and the lines below would dereference a
  // null pointer.
  if (!step.recording) return;
  // front() on an empty list would be undefined, but the streamed message is evaluated only when
  // the expectation fails, and then the list has an entry.
  EXPECT_TRUE(step.recording->violations.empty()) << options << ": " << step.recording->violations.front();
  for (const std::string& v : contract_violations(step.recording->outputs)) ADD_FAILURE() << options << ": " << v;
}

}  // namespace

step_test::StepRun DesignStep::run(const std::string& options) const {
  // The options go before the first semicolon and the statements bring their own, so PLOTS=ALL on
  // the crossover design gives "BORVA DATA=cross PLOTS=ALL;" and then the VAR line.
  return step_test::run_step("BORVA DATA=" + data + " " + options + ";\n" + statements + "\nRUN;\n", datasets);
}

std::vector<std::string> graph_heads(const step_test::StepRun& step) {
  std::vector<std::string> heads;
  for (const auto* g : step.graphs()) {
    std::string head = graph_head(*g);
    if (!g->path.empty() && g->path.back() == "Summary Panel") head += " <Summary Panel>";
    heads.push_back(head);
  }
  return heads;
}

void check_plots_cases(const DesignStep& design, const std::vector<PlotsCase>& cases) {
  for (const PlotsCase& c : cases) {
    SCOPED_TRACE(c.options);
    const step_test::StepRun step = design.run(c.options);
    EXPECT_EQ(graph_heads(step), c.graphs);
    expect_clean_step(step, c.options);
  }
}

void check_exact_graphs(const DesignStep& design, const std::vector<ExactGraph>& graphs) {
  // Keeps one run per distinct options text, so several graphs of a step are checked without
  // repeating it, and its cleanliness is tested once.
  std::map<std::string, step_test::StepRun> steps;
  for (const ExactGraph& e : graphs) {
    SCOPED_TRACE(e.options + " #" + std::to_string(e.index));
    auto it = steps.find(e.options);
    if (it == steps.end()) {
      it = steps.emplace(e.options, design.run(e.options)).first;
      expect_clean_step(it->second, e.options);
    }
    const auto found = it->second.graphs();
    // Fatal, because the next line indexes with e.index. It returns from this function, so the
    // entries after it go unchecked.
    ASSERT_LT(e.index, found.size()) << it->second.log_text();
    const platform::output::GraphRecord& g = *found[e.index];
    EXPECT_EQ(graph_head(g), e.head);
    EXPECT_EQ(g.label, e.label);
    EXPECT_EQ(g.second_label, e.title);
    EXPECT_EQ(dynamics_text(g), e.dynamics);
  }
}

size_t check_contract(const DesignStep& design, const std::string& options) {
  SCOPED_TRACE(options);
  const step_test::StepRun step = design.run(options);
  expect_clean_step(step, options);
  return step.graphs().size();
}

std::string number_text(double value) {
  // NaN equals nothing, itself included, so the round-trip test below could never accept it.
  if (std::isnan(value)) return "#.";
  char buffer[40];
  // Finds the shortest text that reads back as the same double: 1.25 fails at one and two digits
  // and stops at three, giving "#1.25". Seventeen digits are enough for any finite double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return std::string("#") + buffer;
}

}  // namespace graph_test
