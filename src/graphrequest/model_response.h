// The response variables of the fitted model a GraphRequest holds, as the
// graph side reads them: the model record begins with its data context,
// the response count and the array of response entries, and each entry
// (laid out as a continuous variable of the model description) begins with
// the response's host variable descriptor.
#pragma once

#include <cstdint>

#include "graphrequest/graph_request.h"

// The host descriptor of response `index` of the request's model, or null
// without a model or for an index outside the model's responses.
namespace zav {

const zav::VariableInfo* model_response_variable(const GraphRequest* request, int32_t index);

}  // namespace zav
