// The graph test fixture: requests on the step's output manager and data
// objects output on it (see graph_fixture.h).
#include "graphrequest/graph_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/data_object.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "output/graph_capture.h"

using namespace zav;

using zav::HostObject;
using zav::ObjectItem;

namespace graph_test {

step_test::StepRun run_with_request(const std::function<void(GraphRequest*)>& body, const char* product_path) {
  return step_test::run_with_manager([&](HostObject* manager) {
    GraphRequest* request = create_graph_request(text(product_path));
    ASSERT_NE(request, nullptr);
    request->methods->set_graph_output(request, manager);
    body(request);
    destroy_graph_request(request);
  });
}

HostObject* output_data_object(HostObject* manager, const char* name) {
  return step_test::output_graph_data(manager, name, {});
}

zav::TextHandle text(const std::string& s) { return platform::make_text(s); }

std::string text_of(zav::TextHandle handle) { return platform::text_or_empty(handle); }

}  // namespace graph_test
