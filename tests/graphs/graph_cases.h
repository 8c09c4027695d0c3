// Tables of PLOTS= cases for the graph tests: for each case the graphs that
// reach the host, in order, as their head lines; and graphs stated exactly
// (head, label, title and every dynamic). Each design's test file holds its
// tables and runs them with these checks, which also run the contract check
// over every step.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "graphs/graph_text.h"

using namespace zav;

namespace graph_test {

// The graphs of one PLOTS= case, each as graph_head(), followed by
// " <Summary Panel>" when it stands in the unpacked summary group.
struct PlotsCase {
  std::string options;  // procedure options of the BORVA statement
  std::vector<std::string> graphs;
};

// One graph stated exactly: the step's options, the graph's place among
// the step's graphs, and what it must carry.
struct ExactGraph {
  std::string options;
  size_t index;
  std::string head;
  std::string label;
  std::string title;
  std::string dynamics;
};

// A design's step: "BORVA DATA=<data> <options>; <statements> RUN;".
struct DesignStep {
  std::string data;
  std::string statements;
  std::map<std::string, std::string> datasets;

  step_test::StepRun run(const std::string& options) const;
};

// The head lines of a step's graphs as PlotsCase states them.
std::vector<std::string> graph_heads(const step_test::StepRun& step);

// Runs every case and every exact graph; each step must end with return
// code of at most 4 (a warning such as SIDES= ignored with TOST) and keep the graph contract.
void check_plots_cases(const DesignStep& design, const std::vector<PlotsCase>& cases);
void check_exact_graphs(const DesignStep& design, const std::vector<ExactGraph>& graphs);

// Runs the step with each of the options and checks only that it ends
// cleanly and keeps the graph contract; returns the number of graphs made.
size_t check_contract(const DesignStep& design, const std::string& options);

// A number as dynamics_text() writes it.
std::string number_text(double value);

}  // namespace graph_test
