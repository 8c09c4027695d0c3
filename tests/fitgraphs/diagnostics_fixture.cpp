// The observation diagnostics fixture (see diagnostics_fixture.h).
#include "fitgraphs/diagnostics_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fitgraphs/obs_diagnostics.h"
#include "common/step_run.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "host_api.h"
#include "modelling/design/model_spec.h"
#include "modelling/numeric/obs_statistics.h"
#include "output/data_objects.h"
#include "output/output_system.h"

namespace fit_test {

bool is_missing(double v) { return zav::is_model_missing(v); }

const zav::output::DataObjectRecord& DiagnosticsRun::obs() const {
  for (const auto& o : objects)
    if (o.name == "PhantomObs") return o;
  static const zav::output::DataObjectRecord none;
  ADD_FAILURE() << "no PhantomObs object";
  return none;
}

std::vector<std::string> DiagnosticsRun::columns() const {
  std::vector<std::string> names;
  for (const auto& c : obs().columns) names.push_back(c.name);
  return names;
}

bool DiagnosticsRun::has_column(const std::string& name) const { return obs().column(name) != nullptr; }

namespace {
size_t column_index(const zav::output::DataObjectRecord& d, const std::string& name) {
  for (size_t k = 0; k < d.columns.size(); ++k)
    if (d.columns[k].name == name) return k;
  ADD_FAILURE() << "no column " << name;
  return 0;
}
}  // namespace

double DiagnosticsRun::number(size_t row, const std::string& name) const {
  const auto& d = obs();
  return d.rows.at(row).at(column_index(d, name)).number;
}

std::string DiagnosticsRun::text(size_t row, const std::string& name) const {
  const auto& d = obs();
  return d.rows.at(row).at(column_index(d, name)).text;
}

DiagnosticsRun run_diagnostics(zav_test::FitRequest fit, const DiagnosticsSetup& setup) {
  DiagnosticsRun run;
  fit.after = [&](zav::ModelState* model) {
    zav::HostObject* manager = step_test::create_output_manager();
    GraphRequest* request = create_graph_request(graph_literal("Quor.Fit"));
    ASSERT_NE(request, nullptr);
    set_graph_output(request, manager);
    set_fit_model(request, reinterpret_cast<ModelState*>(model));
    request->no_fit_plot = 1;
    if (setup.configure) setup.configure(request, model);
    run.result = compute_obs_diagnostics(request);
    for (int32_t i = 0; i + 1 < request->stat_count; i += 2) {
      const std::string name = platform::text_or_empty(request->stat_items[i].value.text);
      run.statistics[name] = request->stat_items[i + 1].value.d;
      run.statistic_order.push_back(name);
    }
    if (setup.inspect) setup.inspect(request, run.seen);
    destroy_graph_request(request);
    zav::release_object(manager);
  };
  run.fit = zav_test::run_zlev(fit);
  const auto& step = run.fit.step;
  for (const auto* o : zav::output::step_data_objects(step.step_number)) run.objects.push_back(*o);
  run.violations = zav::output::step_recording(step.step_number).violations;
  for (const platform::LogEntry& e : step.log)
    if (e.catalog == zav::CATALOG_HOST && e.number == platform::HOST_MSG_INTERNAL_ERROR)
      run.internal_errors.push_back(e.text);
  run.clean = step.leftovers.empty() && step.leftover_objects.empty();
  // Every run of the diagnostics keeps to the host's rules.
  EXPECT_TRUE(run.violations.empty()) << run.violations.front();
  EXPECT_TRUE(run.internal_errors.empty()) << run.internal_errors.front();
  EXPECT_TRUE(run.clean);
  return run;
}

}  // namespace fit_test
