// The sets of rows of the template table and the helpers that write their
// inputs: the procedure's graphs, the fit and diagnostics graphs, and the
// effect and odds-ratio plots. templates() joins the sets in this order.
#pragma once

#include <vector>

#include "render/template_table.h"

namespace platform::render {

inline Input column(const char* role, const char* dynamic, int data, bool required = true) {
  return {role, Read::column, dynamic, data, required};
}
inline Input fixed(const char* role, const char* name, int data) { return {role, Read::fixed_column, name, data, true}; }
inline Input column_or_number(const char* role, const char* dynamic, int data) {
  return {role, Read::column_or_number, dynamic, data, false};
}
inline Input number(const char* role, const char* dynamic) { return {role, Read::number, dynamic, -1, false}; }
inline Input text(const char* role, const char* dynamic) { return {role, Read::text, dynamic, -1, false}; }
inline Input flag(const char* role, const char* dynamic) { return {role, Read::flag, dynamic, -1, false}; }
inline Input column_if_present(const char* role, const char* dynamic, int data) {
  return {role, Read::column_if_present, dynamic, data, false};
}
inline Input statistic(const char* role, const char* name) { return {role, Read::statistic, name, -1, false}; }

std::vector<Template> procedure_templates();
std::vector<Template> fit_templates();
std::vector<Template> effect_templates();

}  // namespace platform::render
