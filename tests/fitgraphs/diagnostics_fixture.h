// Fixture of the observation diagnostics tests: fits a model with the fit
// harness, runs compute_obs_diagnostics on a GraphRequest made inside the
// same step (on the product path "Quor.Fit", with an output manager of its
// own) and keeps what the step left: the data objects read back through
// step_data_objects, the statistics pairs, the result and the request's
// fields a test asks for.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphrequest/graph_request.h"
#include "modelling/fit_harness.h"
#include "output/output_record.h"

using namespace zav;

namespace fit_test {

struct DiagnosticsRun {
  int32_t result = -99;
  std::map<std::string, double> statistics;
  std::vector<std::string> statistic_order;
  std::vector<platform::output::DataObjectRecord> objects;
  zav_test::FitResult fit;
  // Host violations (cells outside their blocks, refused columns), log
  // lines of internal errors, and blocks or objects the step left behind.
  std::vector<std::string> violations;
  std::vector<std::string> internal_errors;
  bool clean = false;
  // What `inspect` read from the request after the call.
  std::map<std::string, double> seen;

  const platform::output::DataObjectRecord& obs() const;  // "PhantomObs"
  std::vector<std::string> columns() const;
  // The cell of column `name` in `row` (numbers; missing values are kept).
  double number(size_t row, const std::string& name) const;
  std::string text(size_t row, const std::string& name) const;
  bool has_column(const std::string& name) const;
};

struct DiagnosticsSetup {
  // Called on the request before compute_obs_diagnostics (fit_plot is off
  // unless the setup turns it on).
  std::function<void(GraphRequest*, zav::ModelState*)> configure;
  // Called after it, to read request fields into `seen`.
  std::function<void(GraphRequest*, std::map<std::string, double>&)> inspect;
};

DiagnosticsRun run_diagnostics(zav_test::FitRequest fit, const DiagnosticsSetup& setup = {});

// True for the host's missing values.
bool is_missing(double v);

}  // namespace fit_test
