// model_response_variable: the response descriptor of the request's model.
#include "graphrequest/model_response.h"

#include <cstddef>

namespace zav {

namespace {

// The leading fields of the model record that the graph side reads.
struct ModelHead {
  void* host_context;
  int32_t response_count;
  const std::byte* responses;
};
static_assert(offsetof(ModelHead, response_count) == 8);
static_assert(offsetof(ModelHead, responses) == 16);

// A response entry: the variable descriptor first; the entry has the length
// of a class-variable entry of the model description (144 bytes: 8 pointers,
// 19 int32 fields, one character and their alignment).
constexpr size_t kResponseEntrySize = 144;

}  // namespace

const zav::VariableInfo* model_response_variable(const GraphRequest* request, int32_t index) {
  const auto* model = reinterpret_cast<const ModelHead*>(request->model);
  if (!model || !model->responses || index < 0 || index >= model->response_count) return nullptr;
  const std::byte* entry = model->responses + static_cast<size_t>(index) * kResponseEntrySize;
  return *reinterpret_cast<zav::VariableInfo* const*>(entry);
}

}  // namespace zav
