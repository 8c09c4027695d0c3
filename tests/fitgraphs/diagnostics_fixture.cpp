// The observation diagnostics fixture (see diagnostics_fixture.h).
#include "fitgraphs/diagnostics_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fitgraphs/fit_fixture.h"
#include "fitgraphs/obs_diagnostics.h"
#include "common/step_run.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "host_api.h"
#include "modelling/design/model_spec.h"
#include "modelling/numeric/obs_statistics.h"
#include "output/data_objects.h"
#include "output/output_system.h"

using namespace zav;

namespace fit_test {

bool is_missing(double v) { return zav::is_model_missing(v); }

// Takes the first object with that name. A lookup that fails records a non-fatal test failure and
// returns a static empty record, so the reference stays valid and the accessors built on it go on
// without a null check.
const platform::output::DataObjectRecord& DiagnosticsRun::obs() const {
  for (const auto& o : objects)
    if (o.name == "PhantomObs") return o;
  static const platform::output::DataObjectRecord none;
  ADD_FAILURE() << "no PhantomObs object";
  return none;
}

std::vector<std::string> DiagnosticsRun::columns() const {
  std::vector<std::string> names;
  for (const auto& c : obs().columns) names.push_back(c.name);
  return names;
}

bool DiagnosticsRun::has_column(const std::string& name) const { return obs().column(name) != nullptr; }

double DiagnosticsRun::number(size_t row, const std::string& name) const { return number_at(obs(), row, name); }

// The text as the object holds it, trailing blanks and all.
std::string DiagnosticsRun::text(size_t row, const std::string& name) const {
  const auto& d = obs();
  // A column the object lacks gives an empty string, but a row out of range throws from at().
  const int k = column_index(d, name);
  return k < 0 ? std::string() : d.rows.at(row).at(static_cast<size_t>(k)).text;
}

DiagnosticsRun run_diagnostics(zav_test::FitRequest fit, const DiagnosticsSetup& setup) {
  DiagnosticsRun run;
  const FitRun fitted = run_fit(fit, [&](GraphRequest* request, zav::ModelState* model) {
    // Set before configure runs, so a test that wants the fit plot can still turn it back on.
    request->no_fit_plot = 1;
    if (setup.configure) setup.configure(request, model);
    run.result = compute_obs_diagnostics(request);
    // The items alternate name and value. The bound i + 1 drops an unpaired last item: with a
    // count of 5 the pairs (0,1) and (2,3) are read and item 4 is left.
    for (int32_t i = 0; i + 1 < request->stat_count; i += 2) {
      const std::string name = platform::text_or_empty(request->stat_items[i].value.text);
      // A repeated name overwrites its value here, while statistic_order lists it twice.
      run.statistics[name] = request->stat_items[i + 1].value.d;
      run.statistic_order.push_back(name);
    }
    if (setup.inspect) setup.inspect(request, run.seen);
  });
  run.fit = fitted.fit;
  // Copies the records, because the fit run holds pointers and the returned run must own what the
  // accessors read.
  for (const auto* o : fitted.objects) run.objects.push_back(*o);
  const auto& step = run.fit.step;
  run.violations = platform::output::step_recording(step.step_number).violations;
  for (const platform::LogEntry& e : step.log)
    if (e.catalog == zav::CATALOG_HOST && e.number == platform::HOST_MSG_INTERNAL_ERROR)
      run.internal_errors.push_back(e.text);
  run.clean = step.leftovers.empty() && step.leftover_objects.empty();
  // Every run of the diagnostics keeps to the host's rules.
  EXPECT_TRUE(run.violations.empty()) << run.violations.front();
  // The streamed front() is evaluated only when the expectation fails, which is when the list has
  // an element.
  EXPECT_TRUE(run.internal_errors.empty()) << run.internal_errors.front();
  EXPECT_TRUE(run.clean);
  return run;
}

}  // namespace fit_test
