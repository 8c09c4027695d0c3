// The graph test fixture: the module bound to the stand-in host and steps
// that run a test body with the output manager made as the procedure makes it.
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

namespace {

const std::function<void(HostObject*)>* running_body = nullptr;

HostObject* create_manager() {
  HostObject* root = nullptr;
  host_get_output_root(&root, 0);
  ObjectItem create[3] = {
      zav::item_string(zav::TAG_CLASS_FAMILY, "qrx", 3),
      zav::item_string(zav::TAG_CLASS_NAME, "manager", 7),
      zav::item_pointer(zav::TAG_RESULT, zav::ITEM_OBJECT, nullptr),
  };
  zav::send_message(root, nullptr, zav::MSG_CREATE_OBJECT, 3, create);
  return static_cast<HostObject*>(create[2].value.ptr);
}

void graph_test_main(void*, void*, void*, void*) {
  HostObject* manager = create_manager();
  (*running_body)(manager);
  zav::release_object(manager);
  host_end_step(0, 0);
}

}  // namespace

std::vector<const zav::output::GraphRecord*> GraphRun::graphs() const {
  std::vector<const zav::output::GraphRecord*> list;
  for (const auto& entry : recording.outputs)
    if (const auto* g = std::get_if<zav::output::GraphRecord>(&entry)) list.push_back(g);
  return list;
}

int32_t GraphRun::internal_errors(const std::string& part) const {
  int32_t n = 0;
  for (const platform::LogEntry& e : result.log)
    if (e.catalog == zav::CATALOG_HOST && e.number == platform::HOST_MSG_INTERNAL_ERROR &&
        e.text.find(part) != std::string::npos)
      ++n;
  return n;
}

GraphRun run_with_manager(const std::function<void(HostObject*)>& body,
                          const std::map<std::string, std::string>& datasets) {
  static const bool bound = [] {
    platform::bind_module(&mcn_main, nullptr);
    return true;
  }();
  (void)bound;
  static zav::ProcedureDescriptor descriptor = [] {
    zav::ProcedureDescriptor d{};
    std::memcpy(d.module_name, "graphtst", 8);
    d.main_handler = &graph_test_main;
    return d;
  }();
  platform::StepRequest request;
  request.procedure = "GRAPHTEST";
  request.strict = true;
  request.inline_datasets = datasets;
  running_body = &body;
  GraphRun run;
  run.result = platform::run_step(descriptor, request);
  running_body = nullptr;
  run.recording = zav::output::step_recording(run.result.step_number);
  return run;
}

GraphRun run_with_request(const std::function<void(GraphRequest*)>& body) {
  return run_with_manager([&](HostObject* manager) {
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
