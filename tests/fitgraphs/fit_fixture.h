// Test fixture of the fit graph builders: fits a model with the modelling
// tests' fit harness and, inside the same host step, hands the fitted model
// to a GraphRequest on the fit product path whose output object is the
// step's output manager; the body then runs the builders on the request.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "graphrequest/graph_request.h"
#include "modelling/fit_harness.h"
#include "output/data_objects.h"

using namespace zav;

namespace fit_test {

inline constexpr const char* kFitProductPath = "Quor.Fit";

struct FitRun {
  zav_test::FitResult fit;
  std::vector<const platform::output::DataObjectRecord*> objects;  // the step's data objects, in output order

  // The data objects of that name.
  std::vector<const platform::output::DataObjectRecord*> named(const std::string& name) const;
  bool clean() const { return fit.step.leftovers.empty() && fit.step.leftover_objects.empty(); }
};

// Fits the model and runs body(request, model) on a new request that holds
// it; the request is destroyed after the body.
FitRun run_fit(zav_test::FitRequest request, const std::function<void(GraphRequest*, zav::ModelState*)>& body);

std::string text_of(zav::TextHandle handle);

// The column of that name (or fails the test and gives -1).
int column_index(const platform::output::DataObjectRecord& object, const std::string& name);
std::vector<std::string> column_names(const platform::output::DataObjectRecord& object);
// A numeric cell, and a text cell without its trailing blanks.
double number_at(const platform::output::DataObjectRecord& object, size_t row, const std::string& column);
std::string text_at(const platform::output::DataObjectRecord& object, size_t row, const std::string& column);

}  // namespace fit_test
