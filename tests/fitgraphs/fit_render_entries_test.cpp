// The default regression diagnostics of a fitted model (render slot 1) and
// the surface-plot entry (slot 3): which of the fit grid, the observation
// diagnostics and the two panels the entry runs for a model and its
// options, and what it leaves on the request.
//
// Each step the entry calls is seen by what it leaves in the host: its data
// object ("PhantomFit", "PhantomObs") or its graphs; a build whose step is
// not there yet reports it through the host's internal-error service, which
// is taken as the same evidence.
#include <gtest/gtest.h>

#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/fit_plot_fixture.h"
#include "output/data_objects.h"
#include "output/output_system.h"

using namespace zav;

namespace {

using step_test::StepRun;

// y over three regressors, with room for a linear fit.
const char* kData =
    "y,x1,x2,x3\n"
    "3.1,1,2,0.5\n"
    "4.0,2,1,0.7\n"
    "5.2,3,4,0.1\n"
    "6.1,4,3,0.9\n"
    "6.8,5,6,0.4\n"
    "8.2,6,5,0.3\n"
    "8.9,7,8,0.8\n"
    "10.1,8,7,0.2\n";

// What emit_fit_diagnostics did.
struct EntrySteps {
  bool grid = false, diagnostics = false, diagnostics_panel = false, residual_panel = false;
  bool classified = false;  // the request holds a fit-plot record afterwards
  StepRun run;
};

bool object_output(const StepRun& run, const std::string& name) {
  for (const auto* d : platform::output::step_data_objects(run.result.step_number))
    if (d->name == name) return true;
  return false;
}

bool graph_with_template(const StepRun& run, const std::vector<std::string>& short_names) {
  for (const auto* g : run.graphs())
    for (const std::string& s : short_names)
      if (g->template_name == std::string(fit_test::kFitProductPath) + "." + s) return true;
  return false;
}

// Fits y on the model and runs emit_fit_diagnostics on a request that
// `prepare` set up (options, caller-attached objects).
EntrySteps run_entry(const std::string& model, const std::function<void(GraphRequest*)>& prepare) {
  EntrySteps steps;
  zav_test::FitRequest fit;
  fit.csv = kData;
  fit.model = model;
  const fit_test::FitRun result = fit_test::run_fit(fit, [&](GraphRequest* r, zav::ModelState*) {
    prepare(r);
    r->renderers->emit_fit_diagnostics(r);
    steps.classified = r->fit_plot != nullptr;
  });
  steps.run = step_test::recorded(result.fit.step);
  const StepRun& run = steps.run;
  steps.grid = run.internal_errors("compute_fit_grid") > 0 || !result.named("PhantomFit").empty();
  steps.diagnostics = run.internal_errors("compute_obs_diagnostics") > 0 || !result.named("PhantomObs").empty();
  steps.diagnostics_panel =
      run.internal_errors("emit_diagnostics_panel") > 0 || graph_with_template(run, {"Graphics.FitSummary"});
  steps.residual_panel = run.internal_errors("emit_residual_panel") > 0 ||
                         graph_with_template(run, {"Graphics.ResidualPanel", "Graphics.Residual"});
  return steps;
}

// The caller's own data objects at slots 0 and 1.
void attach_caller_objects(GraphRequest* r, bool fit_object = true) {
  r->methods->attach_graph_data(r, fit_test::output_columns_object(r, "CallerObs", {"Observation", "_YVAR"}), 0);
  if (fit_object)
    r->methods->attach_graph_data(r, fit_test::output_columns_object(r, "CallerFit", {"_XCONT1", "_Predicted_FIT"}), 1);
}

TEST(FitDiagnostics, ResidualPanelFollowsTheContinuousVariablesAndItsOptions) {
  struct Case {
    const char* model;
    const char* option;  // "", "always", "single" or "none"
    bool residual_panel;
  };
  const Case cases[] = {
      {"y = x1 x2 x3", "", false},     {"y = x1 x2 x3", "always", true}, {"y = x1 x2 x3", "single", true},
      {"y = x1 x2", "", true},         {"y = x1", "", true},             {"y = x1 x2", "none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.option);
    const EntrySteps steps = run_entry(c.model, [&](GraphRequest* r) {
      attach_caller_objects(r);
      if (std::string(c.option) == "always") r->methods->set_residual_panel_always(r, 1);
      if (std::string(c.option) == "single") r->methods->set_single_regressors_only(r, 1);
      if (std::string(c.option) == "none") r->methods->suppress_residual_panel(r);
    });
    EXPECT_FALSE(steps.grid);
    EXPECT_FALSE(steps.diagnostics);
    EXPECT_TRUE(steps.diagnostics_panel);
    EXPECT_EQ(steps.residual_panel, c.residual_panel);
  }
}

// Only the fit styles that show the fit as a surface have this entry write
// the fit grid; the others leave it to the fit plot.
TEST(FitDiagnostics, OnlyFitStylesOneAndThreeComputeTheGrid) {
  for (int32_t style = 0; style <= 6; ++style) {
    SCOPED_TRACE(style);
    const EntrySteps steps = run_entry("y = x1", [&](GraphRequest* r) {
      attach_caller_objects(r, false);
      fit_test::hand_fit_plot(r, {FIT_PLOT_FIT, {1, 0, 0, 0}});
      r->methods->set_fit_style(r, style);
    });
    EXPECT_EQ(steps.grid, style == 1 || style == 3);
    EXPECT_TRUE(steps.diagnostics_panel);
  }
  // With no fit plot, or a fit object of the caller's, no grid either.
  const EntrySteps no_plot = run_entry("y = x1", [](GraphRequest* r) {
    attach_caller_objects(r, false);
    r->methods->set_fit_style(r, 1);
    r->methods->suppress_fit_plot(r);
  });
  EXPECT_FALSE(no_plot.grid);
  const EntrySteps attached = run_entry("y = x1", [](GraphRequest* r) {
    attach_caller_objects(r);
    r->methods->set_fit_style(r, 1);
  });
  EXPECT_FALSE(attached.grid);
}

// The grid is laid out for the fit plot's type, so the entry classifies the
// model before it computes the grid: a model with a fit plot gets its grid,
// one without (three regressors) gets none.
TEST(FitDiagnostics, TheModelIsClassifiedBeforeTheGridIsComputed) {
  for (const char* model : {"y = x1 x2", "y = x1 x2 x3"}) {
    SCOPED_TRACE(model);
    const EntrySteps steps = run_entry(model, [](GraphRequest* r) {
      attach_caller_objects(r, false);
      r->methods->set_fit_style(r, 3);
    });
    EXPECT_EQ(steps.grid, steps.classified) << "the grid runs on a classified model, and only then";
  }
}

TEST(FitDiagnostics, SuppressedPanelsLeaveOnlyTheDataObjects) {
  const EntrySteps steps = run_entry("y = x1", [](GraphRequest* r) {
    r->methods->set_fit_style(r, 0);
    r->methods->suppress_diagnostics_panel(r);
    r->methods->suppress_residual_panel(r);
  });
  EXPECT_TRUE(steps.diagnostics);
  EXPECT_FALSE(steps.diagnostics_panel);
  EXPECT_FALSE(steps.residual_panel);
  EXPECT_TRUE(steps.run.graphs().empty());
}

// The panels draw from the diagnostics data object: when the observation
// diagnostics cannot make it, neither panel is made.
TEST(FitDiagnostics, PanelsNeedTheDiagnosticsDataObject) {
  const EntrySteps steps = run_entry("y = x1", [](GraphRequest* r) { r->methods->set_fit_style(r, 0); });
  EXPECT_TRUE(steps.diagnostics);
  const bool made = object_output(steps.run, "PhantomObs");
  EXPECT_EQ(steps.diagnostics_panel, made);
  EXPECT_EQ(steps.residual_panel, made);
}

TEST(SurfacePlot, NamesAnUnnamedRequestAndLogsEachCall) {
  std::string name, title, label_kept;
  const StepRun run = fit_test::run_fit_request([&](GraphRequest* r) {
    r->renderers->emit_surface_plot(r, 0, 0, 0);
    name = graph_test::text_of(r->graph_name);
    title = graph_test::text_of(r->graph_title);
    r->methods->set_graph_name(r, graph_test::text("Mine"));
    r->methods->set_graph_title(r, graph_test::text("My title"));
    r->renderers->emit_surface_plot(r, 0, 0, 0);
    label_kept = graph_test::text_of(r->graph_name) + "|" + graph_test::text_of(r->graph_title);
  });
  EXPECT_EQ(name, "Surface");
  EXPECT_EQ(title, "Surface Plot");
  EXPECT_EQ(label_kept, "Mine|My title");
  int32_t lines = 0;
  for (const platform::LogEntry& e : run.result.log) lines += e.text.find("Not Enabled Yet") != std::string::npos;
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(run.graphs().empty());
  EXPECT_TRUE(run.clean());
}

}  // namespace
