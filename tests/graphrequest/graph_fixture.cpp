// The graph test fixture: requests on the step's output manager and data
// objects output on it (see graph_fixture.h).
#include "graphrequest/graph_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "output/graph_capture.h"

using zav::HostObject;
using zav::ObjectItem;

namespace graph_test {

step_test::StepRun run_with_request(const std::function<void(GraphRequest*)>& body) {
  return step_test::run_with_manager([&](HostObject* manager) {
    GraphRequest* request = create_graph_request(text(kProductPath));
    ASSERT_NE(request, nullptr);
    request->methods->set_graph_output(request, manager);
    body(request);
    destroy_graph_request(request);
  });
}

HostObject* output_data_object(HostObject* manager, const char* name) {
  ObjectItem create[4] = {
      zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
      zav::item_string(zav::TAG_CLASS_NAME, "data", 4),
      zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
      zav::item_text(zav::TAG_NAME, text(name)),
  };
  zav::send_message(manager, nullptr, zav::MSG_CREATE_OBJECT, 4, create);
  auto* object = static_cast<HostObject*>(create[2].value.ptr);
  zav::send_message(object, nullptr, zav::MSG_END_COLUMNS, 0, nullptr);
  void* reference = nullptr;
  ObjectItem open[3] = {
      zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, nullptr),
      zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, object),
      zav::item_pointer(zav::TAG_REFERENCE, zav::ITEM_HANDLE_POINTER, &reference),
  };
  zav::send_message(manager, nullptr, zav::MSG_OPEN_OUTPUT, 3, open);
  ObjectItem close[1] = {zav::item_pointer(zav::TAG_NONE, zav::ITEM_OBJECT, open[0].value.ptr)};
  zav::send_message(manager, nullptr, zav::MSG_CLOSE_OUTPUT, 1, close);
  zav::release_object(object);
  return static_cast<HostObject*>(reference);
}

zav::TextHandle text(const std::string& s) { return platform::make_text(s); }

std::string text_of(zav::TextHandle handle) { return platform::text_or_empty(handle); }

}  // namespace graph_test
