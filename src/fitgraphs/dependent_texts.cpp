// dependent_texts: the dependent label and name of the fit panels.
#include "fitgraphs/dependent_texts.h"

#include "graphrequest/graph_request.h"
#include "graphrequest/model_response.h"
#include "host/host_services.h"

namespace zav {

// Resolves the label and the name separately: a non-null override in the request wins, and
// otherwise the text comes from the response variable. Overriding one leaves the other to the
// variable, so the two may have different sources.
DependentTexts dependent_texts(const GraphRequest* request) {
  const int32_t index = request->response_index < 0 ? 0 : request->response_index;
  const zav::VariableInfo* response = model_response_variable(request, index);
  DependentTexts texts;
  texts.label = request->dependent_label ? request->dependent_label : variable_display_text(response);
  texts.name = request->dependent_name ? request->dependent_name : variable_name_text(response);
  return texts;
}

}  // namespace zav
