// The fit graph test fixture (see fit_fixture.h).
#include "fitgraphs/fit_fixture.h"

#include <gtest/gtest.h>

#include "common/step_run.h"
#include "host/host_services.h"
#include "host/object_messages.h"
#include "host_api.h"

using namespace zav;

using zav::HostObject;
using zav::ObjectItem;

namespace fit_test {

// Matches the name exactly and keeps output order; no match gives an empty vector, so a caller can
// count objects with size().
std::vector<const platform::output::DataObjectRecord*> FitRun::named(const std::string& name) const {
  std::vector<const platform::output::DataObjectRecord*> out;
  for (const auto* d : objects)
    if (d->name == name) out.push_back(d);
  return out;
}

// The body runs from the request's after hook, while the step is still open, and replaces any hook
// the caller had set there.
FitRun run_fit(zav_test::FitRequest request, const std::function<void(GraphRequest*, zav::ModelState*)>& body) {
  request.after = [&body](zav::ModelState* model) {
    HostObject* manager = step_test::create_output_manager();
    // A failed ASSERT here leaves only the lambda, so run_fit still goes on to collect the result.
    ASSERT_NE(manager, nullptr);
    GraphRequest* graph = create_graph_request(platform::make_text(kFitProductPath));
    ASSERT_NE(graph, nullptr);
    graph->methods->set_graph_output(graph, manager);
    graph->methods->set_fit_model(graph, reinterpret_cast<ModelState*>(model));
    body(graph, model);
    // An ASSERT that fails in the body returns from the body alone, so both releases still run and
    // clean() stays meaningful.
    destroy_graph_request(graph);
    zav::release_object(manager);
  };
  FitRun run;
  run.fit = zav_test::run_zlev(request);
  EXPECT_EQ(run.fit.status, 0);
  // Looked up by step number once the fit has returned; FitRun holds plain pointers and does not
  // own the records.
  run.objects = platform::output::step_data_objects(run.fit.step.step_number);
  return run;
}

std::string text_of(zav::TextHandle handle) { return platform::text_or_empty(handle); }

int column_index(const platform::output::DataObjectRecord& object, const std::string& name) {
  for (size_t k = 0; k < object.columns.size(); ++k)
    if (object.columns[k].name == name) return static_cast<int>(k);
  ADD_FAILURE() << "no column " << name << " in " << object.name;
  return -1;
}

std::vector<std::string> column_names(const platform::output::DataObjectRecord& object) {
  std::vector<std::string> names;
  for (const auto& c : object.columns) names.push_back(c.name);
  return names;
}

double number_at(const platform::output::DataObjectRecord& object, size_t row, const std::string& column) {
  const int k = column_index(object, column);
  // A missing column reads as 0.0, but column_index has already failed the test, so an expected 0
  // cannot hide it; a row out of range throws from at().
  return k < 0 ? 0.0 : object.rows.at(row).at(static_cast<size_t>(k)).number;
}

std::string text_at(const platform::output::DataObjectRecord& object, size_t row, const std::string& column) {
  const int k = column_index(object, column);
  if (k < 0) return {};
  // Only trailing blanks go: "u   " gives "u", and an all-blank cell gives an empty string.
  std::string t = object.rows.at(row).at(static_cast<size_t>(k)).text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace fit_test
