// Test fixture for the graph request object: runs a test body as one strict
// host step in which the step's output manager exists, so that everything a
// request sends reaches the stand-in host's output system, whose recording
// (graphs, groups, violations) the tests then read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphrequest/graph_request.h"
#include "host_api.h"
#include "output/output_system.h"

namespace graph_test {

inline constexpr const char* kProductPath = "Quor.Borva";

// What one step left: its result and a copy of the output system's recording.
struct GraphRun {
  platform::StepResult result;
  zav::output::StepRecording recording;

  std::vector<const zav::output::GraphRecord*> graphs() const;
  // True when the step left no block, pool or host object behind.
  bool clean() const { return result.leftovers.empty() && result.leftover_objects.empty(); }
  // Log entries of the internal-error message whose text contains part.
  int32_t internal_errors(const std::string& part) const;
};

// Runs body(manager) as one strict step. datasets: CSV text by upper-case
// name, for bodies that open a data set.
GraphRun run_with_manager(const std::function<void(zav::HostObject* manager)>& body,
                          const std::map<std::string, std::string>& datasets = {});

// Runs body on a request created on kProductPath with the manager as its
// output object, and destroys the request after the body.
GraphRun run_with_request(const std::function<void(GraphRequest* request)>& body);

// A data object `name` made on the manager and output once; returns the
// reference its output gives, by which graphs attach it.
zav::HostObject* output_data_object(zav::HostObject* manager, const char* name);

zav::TextHandle text(const std::string& s);
std::string text_of(zav::TextHandle handle);

}  // namespace graph_test
