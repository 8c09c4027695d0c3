// Test fixture of the fit panels: fits a model with the fit harness and,
// inside the same host step, makes a graph request on the fit product path
// with an output manager, attaches a diagnostics data object "PhantomObs"
// of its own at slot 0 (the columns the observation diagnostics give for
// the request's options) and runs the panel under test. The step's output
// recording is kept for the checks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "graphrequest/graph_request.h"
#include "modelling/fit_harness.h"

using namespace zav;

namespace fit_panel_test {

inline constexpr const char* kProductPath = "Quor.Fit";

struct PanelRun : step_test::StepRun {
  zav_test::FitResult fit;
  std::vector<std::string> phantom_columns;  // the columns the fixture gave "PhantomObs"

  // Every breach of the graph contract (graphs/graph_contract.h).
  std::vector<std::string> contract_violations() const;
  // True when every output group opened in the step was closed again.
  bool groups_closed() const;
};

struct PanelCase {
  std::string csv;
  std::string meta;
  std::string model;                       // "y = x1 x2"
  std::vector<std::string> classes;
  std::vector<std::string> id_variables;   // names, set with set_id_variables
  std::function<void(GraphRequest*)> options;  // request options, before the data object is made
  // Columns of a caller's own diagnostics data beyond those the options
  // make (appended to "PhantomObs").
  std::vector<std::string> extra_columns;
  std::function<void(GraphRequest*)> emit;     // the panel under test
  // Called after `emit`, before the request is destroyed.
  std::function<void(GraphRequest*)> after;
};

PanelRun run_panel(const PanelCase& c);

// The columns of "PhantomObs" for the request's options and model.
std::vector<std::string> phantom_columns(const GraphRequest* request);

// A dynamic's value as text: texts as they are, numbers by "%g", the
// standard missing value as "missing".
std::string dynamic_value(const platform::output::Attribute& a);
// The dynamics of a graph as "NAME=value" in the order sent.
std::vector<std::string> dynamics_of(const platform::output::GraphRecord& g);
// The value of the last dynamic of that name, or "(none)".
std::string dynamic(const platform::output::GraphRecord& g, const std::string& name);

}  // namespace fit_panel_test
