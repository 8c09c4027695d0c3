// variable_texts: the name and display text of a host variable.
#include "fitgraphs/variable_texts.h"

#include "host/host_services.h"

namespace zav {

zav::TextHandle variable_name_text(const zav::VariableInfo* variable) {
  // Only null pointers stop here; a name of zero length still goes to the formatter.
  if (!variable || !variable->name) return host_text_from_chars("", 0);
  return host_text_format("%*s", -1, static_cast<int32_t>(variable->name_length), variable->name);
}

zav::TextHandle variable_display_text(const zav::VariableInfo* variable) {
  // A label pointer with length 0 counts as no label. A null variable also falls through, and
  // variable_name_text turns it into an empty text.
  if (variable && variable->label && variable->label_length > 0)
    return host_text_format("%*s", -1, static_cast<int32_t>(variable->label_length), variable->label);
  return variable_name_text(variable);
}

}  // namespace zav
