// The texts the fit graphs show for a host variable: its name, and its
// display text (its label, or its name when it has none).
#pragma once

#include "zav/host_records.h"

// A variable's name; an empty text without a variable.
namespace zav {

zav::TextHandle variable_name_text(const zav::VariableInfo* variable);
// A variable's label, or its name when the label is empty.
zav::TextHandle variable_display_text(const zav::VariableInfo* variable);

}  // namespace zav
