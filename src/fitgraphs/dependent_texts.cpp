// dependent_texts: the dependent label and name of the fit panels.
#include "fitgraphs/dependent_texts.h"

#include "graphrequest/graph_request.h"
#include "graphrequest/model_response.h"
#include "host/host_services.h"

zav::TextHandle variable_name_text(const zav::VariableInfo* variable) {
  if (!variable || !variable->name) return host_text_from_chars("", 0);
  return host_text_format("%*s", -1, static_cast<int32_t>(variable->name_length), variable->name);
}

zav::TextHandle variable_display_text(const zav::VariableInfo* variable) {
  if (variable && variable->label && variable->label_length > 0)
    return host_text_format("%*s", -1, static_cast<int32_t>(variable->label_length), variable->label);
  return variable_name_text(variable);
}

DependentTexts dependent_texts(const GraphRequest* request) {
  const int32_t index = request->response_index < 0 ? 0 : request->response_index;
  const zav::VariableInfo* response = model_response_variable(request, index);
  DependentTexts texts;
  texts.label = request->dependent_label ? request->dependent_label : variable_display_text(response);
  texts.name = request->dependent_name ? request->dependent_name : variable_name_text(response);
  return texts;
}
