// The fit panel fixture (panel_fixture.h).
#include "fitgraphs/panel_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "common/data_object.h"
#include "fitgraphs/fit_fixture.h"
#include "graphs/graph_contract.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "host_api.h"

using namespace zav;

using zav::HostObject;

namespace fit_panel_test {

namespace {

// "PhantomObs" with one number column per name and two rows (row r, column
// k: 10 r + k), output as graph data and attached at data-object slot 0.
void attach_phantom_obs(GraphRequest* request, HostObject* manager, const std::vector<std::string>& columns) {
  // Column k holds 10 + k and 20 + k, so the third column (k = 2) gets 12 and 22 and a value tells
  // which column and row it came from.
  std::vector<step_test::GraphDataColumn> data;
  for (size_t k = 0; k < columns.size(); ++k)
    data.push_back({columns[k], {10.0 + static_cast<double>(k), 20.0 + static_cast<double>(k)}, {}});
  request->methods->attach_graph_data(request, step_test::output_graph_data(manager, "PhantomObs", data), 0);
}

// Returns one number per name, in order. A failed lookup is reported with the name and the loop
// goes on, because a function that returns a value cannot use ASSERT.
std::vector<int32_t> variable_numbers(zav::DatasetHandle* ds, const std::vector<std::string>& names) {
  std::vector<int32_t> numbers;
  for (const std::string& name : names) {
    int32_t number = -1;
    EXPECT_EQ(host_find_variable(ds, name.c_str(), static_cast<int32_t>(name.size()), &number, 0), 0) << name;
    numbers.push_back(number);
  }
  return numbers;
}

}  // namespace

std::vector<std::string> phantom_columns(const GraphRequest* request) {
  const zav::ModelSpec* spec = request->model->spec;
  std::vector<std::string> columns;
  // From three continuous variables on, the regressor columns need one of the two request flags;
  // no_residual_panel overrules both.
  const bool regressors = !request->no_residual_panel &&
                          (spec->cont_count < 3 || request->residual_panel_always || request->single_regressors_only);
  if (regressors) {
    int32_t n = 0;
    for (int32_t e = 0; e < spec->effect_count; ++e) {
      // The number counts continuous-only effects, not positions in the model: for "y = a x1 a*x1
      // x2" with a as class, x1 is _X1 and x2 is _X2. The intercept has no members, so it gets no
      // column.
      const zav::EffectSpec& effect = spec->effects[e];
      if (effect.class_member_count == 0 && effect.cont_member_count >= 1)
        columns.push_back("_X" + std::to_string(++n));
    }
  }
  for (const char* c : {"Observation", "_YVAR", "RespNum", "Predicted", "Residual"}) columns.push_back(c);
  if (!request->no_diagnostics_panel && !request->no_influence_statistics) {
    for (const char* c : {"Leverage", "RStudent", "CooksD"}) columns.push_back(c);
    if (request->label_outliers) {
      columns.push_back("_OutCooksDLabel");
      columns.push_back("_OutLevLabel");
    }
    if (request->unpack_diagnostics) {
      columns.push_back("_RsByLevGroup");
      columns.push_back("_RsByLevIndex");
    }
  }
  // ID columns are numbered from 1 and follow the option-dependent ones.
  for (int32_t k = 1; k <= request->id_count; ++k) columns.push_back("_ID" + std::to_string(k));
  return columns;
}

PanelRun run_panel(const PanelCase& c) {
  PanelRun run;
  zav_test::FitRequest fit;
  fit.csv = c.csv;
  fit.meta = c.meta;
  fit.model = c.model;
  fit.classes = c.classes;
  run.fit = fit_test::run_fit(fit, [&](GraphRequest* request, zav::ModelState* model) {
                // The ID variables and options must be set before phantom_columns runs, as it
                // reads id_count and the flags from the request.
                if (!c.id_variables.empty()) {
                  std::vector<int32_t> numbers = variable_numbers(model->host_context->dataset, c.id_variables);
                  request->methods->set_id_variables(request, static_cast<int32_t>(numbers.size()), numbers.data());
                }
                if (c.options) c.options(request);
                run.phantom_columns = phantom_columns(request);
                for (const std::string& extra : c.extra_columns) run.phantom_columns.push_back(extra);
                // The data object has to be attached before emit, since the panel names its
                // columns.
                attach_phantom_obs(request, request->output_object, run.phantom_columns);
                c.emit(request);
                if (c.after) c.after(request);
              }).fit;
  EXPECT_EQ(run.fit.status, 0) << c.model;
  // Assigns just the StepRun base of run, so fit and phantom_columns keep what the callback and
  // the fit stored in them.
  static_cast<step_test::StepRun&>(run) = step_test::recorded(run.fit.step);
  EXPECT_TRUE(run.fit.step.leftovers.empty());
  EXPECT_TRUE(run.fit.step.leftover_objects.empty());
  // The streamed front() is evaluated only when the check fails, so an empty list is never
  // indexed.
  EXPECT_TRUE(run.recording->violations.empty()) << run.recording->violations.front();
  return run;
}

std::vector<std::string> PanelRun::contract_violations() const {
  return graph_test::contract_violations(recording->outputs);
}

bool PanelRun::groups_closed() const {
  // A negative closed_at marks a group still open. With no groups at all the result is true.
  for (const auto& g : recording->groups)
    if (g.closed_at < 0) return false;
  return true;
}

std::string dynamic_value(const platform::output::Attribute& a) {
  if (a.value.item_type == zav::ITEM_TEXT) return a.value.text;
  // Compared by bit pattern, so just the standard missing value becomes "missing"; other numbers
  // print with up to six significant digits, 360.0 as "360".
  if (std::bit_cast<uint64_t>(a.value.number) == zav::MISSING_STANDARD_BITS) return "missing";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%g", a.value.number);
  return buffer;
}

std::vector<std::string> dynamics_of(const platform::output::GraphRecord& g) {
  std::vector<std::string> out;
  for (const auto& a : g.dynamics) out.push_back(a.name + "=" + dynamic_value(a));
  return out;
}

std::string dynamic(const platform::output::GraphRecord& g, const std::string& name) {
  // "(none)" means the dynamic was never sent, which differs from "missing", sent with a missing
  // value. The loop has no early exit, so a later duplicate wins.
  std::string value = "(none)";
  for (const auto& a : g.dynamics)
    if (a.name == name) value = dynamic_value(a);
  return value;
}

}  // namespace fit_panel_test
