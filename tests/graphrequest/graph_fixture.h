// Test fixture for the graph request object: a request made on the step's
// output manager (step_test::run_with_manager), so that everything it sends
// reaches the stand-in host's output system, whose recording (graphs,
// groups, violations) the tests then read.
#pragma once

#include <functional>
#include <string>

#include "common/step_run.h"
#include "graphrequest/graph_request.h"
#include "host_api.h"

using namespace zav;

namespace graph_test {

inline constexpr const char* kProductPath = "Quor.Borva";

// Runs body on a request created on product_path with the step's output
// manager as its output object, and destroys the request after the body.
step_test::StepRun run_with_request(const std::function<void(GraphRequest* request)>& body,
                                    const char* product_path = kProductPath);

// A data object `name` without columns, output once as graph data on the
// manager; returns the reference graphs attach it by.
zav::HostObject* output_data_object(zav::HostObject* manager, const char* name);

zav::TextHandle text(const std::string& s);
std::string text_of(zav::TextHandle handle);

}  // namespace graph_test
