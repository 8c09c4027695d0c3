// The fit graph entries where a step they depend on fails: observation
// diagnostics that meet no usable observation (what they still write and
// the fit statistics they add), the default diagnostics entry and the fit
// plot making no graph when the diagnostics fail or the data object is
// refused, the fit plot left out when the grid's t quantile fails (no error
// degrees of freedom), the overall F test of a model without model
// degrees of freedom, and a floating-point trap inside the fit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <string>

#include "common/step_run.h"
#include "fitgraphs/diagnostics_fixture.h"
#include "fitgraphs/fit_fixture.h"
#include "fitgraphs/fit_grid.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/model_fit.h"
#include "graphrequest/attribute_list.h"
#include "graphrequest/fit_plot_info.h"
#include "host_api.h"
#include "modelling/design/model_spec.h"

using namespace zav;

namespace {

using zav_test::FitRequest;

// The host's standard missing value, bit for bit.
constexpr uint64_t kStandardMissing = 0xFFFFD10000000000ull;
bool standard_missing(double v) { return std::bit_cast<uint64_t>(v) == kStandardMissing; }

FitRequest regression(const char* csv) {
  FitRequest r;
  r.csv = csv;
  r.model = "y = x";
  return r;
}

// No observation passes the flags of the pass: every response missing, or
// every weight bad. The object still goes out with its legend rows only and
// the statistics are added for n = 0 (the formulas' "else" values), the
// result is -1 and the dynamics list is not emptied, as it is on success.
TEST(FitFailurePaths, DiagnosticsWithoutAUsableObservationFailButStillWriteTheObject) {
  struct Case {
    const char* csv;
    bool weighted;
  };
  const Case cases[] = {{"y,x\n.,1\n.,2\n.,3\n", false}, {"y,x,w\n1,1,-1\n2,2,.\n3,3,-2\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    FitRequest fit = regression(c.csv);
    if (c.weighted) fit.weights = {"w"};
    fit_test::DiagnosticsSetup setup;
    setup.configure = [](GraphRequest* request, zav::ModelState*) {
      add_graph_dynamic(request, graph_literal("_KEPT"), graph_literal("y"));
    };
    setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
      seen["dynamics"] = request->dynamic_count;
    };
    const fit_test::DiagnosticsRun run = fit_test::run_diagnostics(fit, setup);
    EXPECT_EQ(run.fit.status, 0);
    EXPECT_EQ(run.result, -1);
    EXPECT_TRUE(run.clean);
    EXPECT_TRUE(run.violations.empty());
    EXPECT_GE(run.seen.at("dynamics"), 1);
    ASSERT_EQ(run.objects.size(), 1u);
    const auto& obs = run.obs();
    for (size_t row = 0; row < obs.rows.size(); ++row) EXPECT_TRUE(fit_test::is_missing(run.number(row, "Observation")));
    const std::map<std::string, double> zero = {{"_NOBS", 0},  {"_TOTFREQ", 0}, {"_SHOWTOTFREQ", 0}, {"_EDF", 0},
                                                {"_MSE", 0},   {"_SST", 0},     {"_RMSE", 0},        {"_ADJRSQ", 0},
                                                {"_SIGMAFULL", 0}, {"_ALPHA", 0.05}};
    for (const auto& [name, value] : zero) {
      ASSERT_TRUE(run.statistics.count(name)) << name;
      EXPECT_EQ(run.statistics.at(name), value) << name;
    }
    for (const char* name : {"_AIC", "_BIC", "_CP", "_GMSEP", "_JP", "_PC", "_RSQUARE", "_SBC", "_SP"}) {
      ASSERT_TRUE(run.statistics.count(name)) << name;
      EXPECT_TRUE(standard_missing(run.statistics.at(name))) << name;
    }
  }
}

// What the default diagnostics entry and the fit plot made, seen in the host.
struct EntryResult {
  size_t graphs = 0;
  size_t obs_objects = 0, fit_objects = 0;
  bool clean = false;
};

enum class Entry { diagnostics, fit_plot };
enum class Failure { none, no_usable_observation, object_refused };

EntryResult run_entry(Entry entry, Failure failure) {
  const char* csv = failure == Failure::no_usable_observation ? "y,x\n.,1\n.,2\n.,3\n.,4\n"
                                                               : "y,x\n1,1\n3,2\n2,3\n5,4\n4,5\n";
  EntryResult out;
  const fit_test::FitRun run = fit_test::run_fit(regression(csv), [&](GraphRequest* r, zav::ModelState*) {
    // The step made its output manager already: the next object the host
    // is asked for is the first data object of the entry.
    r->methods->set_fit_style(r, 0);  // no grid from the diagnostics entry
    if (failure == Failure::object_refused && entry == Entry::diagnostics)
      platform::inject_message_status(zav::MSG_CREATE_OBJECT, 2, static_cast<int32_t>(0x80008010u));
    if (failure == Failure::object_refused && entry == Entry::fit_plot)
      platform::inject_message_status(zav::MSG_CREATE_OBJECT, 3, static_cast<int32_t>(0x80008010u));  // after the grid
    if (entry == Entry::diagnostics) {
      r->renderers->emit_fit_diagnostics(r);
    } else {
      r->renderers->emit_fit_plot(r, 0, 0, nullptr);
    }
  });
  const step_test::StepRun step = step_test::recorded(run.fit.step);
  out.graphs = step.graphs().size();
  out.obs_objects = run.named("PhantomObs").size();
  out.fit_objects = run.named("PhantomFit").size();
  out.clean = run.clean();
  return out;
}

TEST(FitFailurePaths, RenderEntriesMakeNoGraphWhenTheDiagnosticsFail) {
  struct Case {
    const char* what;
    Entry entry;
    Failure failure;
    bool graphs;
    size_t obs_objects, fit_objects;
  };
  const Case cases[] = {
      {"diagnostics panels of a regression", Entry::diagnostics, Failure::none, true, 1, 0},
      {"no usable observation: the object, no panel", Entry::diagnostics, Failure::no_usable_observation, false, 1, 0},
      {"the data object refused: no panel", Entry::diagnostics, Failure::object_refused, false, 0, 0},
      {"fit plot of a regression", Entry::fit_plot, Failure::none, true, 1, 1},
      // No observation leaves no error degrees of freedom: the grid fails first.
      {"fit plot, no usable observation", Entry::fit_plot, Failure::no_usable_observation, false, 0, 1},
      {"fit plot, the diagnostics object refused", Entry::fit_plot, Failure::object_refused, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EntryResult r = run_entry(c.entry, c.failure);
    EXPECT_EQ(r.graphs > 0, c.graphs) << r.graphs;
    EXPECT_EQ(r.obs_objects, c.obs_objects);
    EXPECT_EQ(r.fit_objects, c.fit_objects);
    EXPECT_TRUE(r.clean);
  }
}

// Two observations on two parameters leave no error degrees of freedom: the
// grid's t quantile fails, its rows are still written, and the fit plot
// stops there, before the diagnostics, without a graph. A third observation
// gives the plot.
TEST(FitFailurePaths, NoFitPlotWhenTheGridsQuantileFails) {
  struct Case {
    const char* csv;
    size_t graphs, obs_objects;
  };
  const Case cases[] = {{"x,y\n1,1\n2,3\n", 0, 0}, {"x,y\n1,1\n2,3\n3,2\n", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    int32_t attached = -99;
    const fit_test::FitRun run = fit_test::run_fit(regression(c.csv), [&](GraphRequest* r, zav::ModelState*) {
      r->renderers->emit_fit_plot(r, 0, 0, nullptr);
      attached = r->data_objects != nullptr && r->data_object_capacity > 1 && r->data_objects[1] != nullptr;
    });
    const step_test::StepRun step = step_test::recorded(run.fit.step);
    EXPECT_EQ(step.graphs().size(), c.graphs);
    EXPECT_EQ(run.named("PhantomFit").size(), 1u);
    EXPECT_EQ(run.named("PhantomObs").size(), c.obs_objects);
    EXPECT_EQ(attached, 1);  // the grid attached its object either way
    EXPECT_TRUE(run.clean());
  }
}

// The overall F test of a one-regressor fit needs model degrees of freedom:
// a model without intercept whose regressor is 0 everywhere has rank 0, so
// df_m = n - df_e = 0 and F and its p-value are the standard missing value.
TEST(FitFailurePaths, OverallFAndPAreMissingWithoutModelDegreesOfFreedom) {
  FitRequest r = regression("x,y\n0,1\n0,3\n0,2\n");
  r.flags = zav::SPEC_NO_INTERCEPT;
  int32_t type = -99, status = -99;
  double f = 0, p = 0;
  const fit_test::FitRun run = fit_test::run_fit(r, [&](GraphRequest* request, zav::ModelState*) {
    type = classify_fit_plot(request);
    if (type != FIT_PLOT_FIT) return;
    status = compute_fit_grid(request);
    f = request->fit_plot->overall_f;
    p = request->fit_plot->overall_p;
  });
  ASSERT_EQ(type, FIT_PLOT_FIT);
  EXPECT_EQ(status, 0);  // three error degrees of freedom: the quantile is fine
  EXPECT_TRUE(standard_missing(f)) << f;
  EXPECT_TRUE(standard_missing(p)) << p;
  EXPECT_EQ(run.named("PhantomFit").size(), 1u);
  EXPECT_TRUE(run.clean());
}

// A floating-point trap that ends the step inside the fit's pass over the
// observations (raised here by the observation reader, on the third row a
// pass reads) abandons the fit's frames where they stand: their vectors,
// and the fit's sweep, are the step's work memory, which the host takes
// back with the step, and nothing of the C++ heap is lost: in the sanitizer tree the
// process's LeakSanitizer finds no leak when it ends (it found the fit's
// estimates, its refined estimates and the design row when they were
// std::vector). A check in the middle of the process would count the font
// library's caches of the tests that draw.
zav::ModelPassFunction trap_reader_next = nullptr;
int trap_reader_calls = 0, trap_reader_at = 0;
std::int32_t next_obs_that_traps(zav::ModelState* model) {
  if (++trap_reader_calls == trap_reader_at) {
    volatile double big = 1e308;
    big = big * 10;  // overflow: the step's traps are unmasked here
  }
  return trap_reader_next(model);
}

TEST(FitFailurePaths, ATrapInsideTheFitLeavesNoMemoryBehind) {
  FitRequest fit = regression("y,x\n1,1\n3,2\n2,3\n5,4\n4,5\n");
  bool returned = false;
  fit.after = [&](zav::ModelState* model) {
    // Each fit makes its own crossproducts and their sweep (nothing is kept
    // from one fit to the next): the second traps in its first pass, the
    // sums of the columns.
    const ModelFit first = solve_model_fit(model, 0);
    ASSERT_EQ(first.rank, 2);
    trap_reader_next = model->next_obs;
    trap_reader_calls = 0;
    trap_reader_at = 3;
    model->next_obs = &next_obs_that_traps;
    const ModelFit second = solve_model_fit(model, 0);
    returned = true;
  };
  const zav_test::FitResult result = zav_test::run_zlev(fit);
  EXPECT_TRUE(result.step.trapped);
  EXPECT_FALSE(returned) << "the trap ended the step inside the second fit";
  EXPECT_EQ(trap_reader_calls, 3);
}

// The same trap in the fit's last pass over the observations (the
// refinement on the centred columns), when the fit holds its sweep, its
// estimates and the refinement's vectors, and the first fit's are held by
// the frame above: the passes are counted on the first fit, which does not
// trap.
TEST(FitFailurePaths, ATrapInTheFitsLastPassLeavesNoMemoryBehind) {
  FitRequest fit = regression("y,x\n1,1\n3,2\n2,3\n5,4\n4,5\n");
  bool returned = false;
  int calls = 0;
  fit.after = [&](zav::ModelState* model) {
    trap_reader_next = model->next_obs;
    trap_reader_calls = 0;
    trap_reader_at = 0;
    model->next_obs = &next_obs_that_traps;
    const ModelFit first = solve_model_fit(model, 0);
    ASSERT_EQ(first.rank, 2);
    calls = trap_reader_calls;
    trap_reader_calls = 0;
    trap_reader_at = calls - 3;
    const ModelFit second = solve_model_fit(model, 0);
    returned = true;
  };
  const zav_test::FitResult result = zav_test::run_zlev(fit);
  // Six calls a pass (five rows and the end): the sums, the crossproducts
  // and at least two passes of each refinement.
  EXPECT_GE(calls, 6 * 6);
  EXPECT_TRUE(result.step.trapped);
  EXPECT_FALSE(returned) << "the trap ended the step inside the second fit";
  EXPECT_EQ(trap_reader_calls, calls - 3);
}

}  // namespace
