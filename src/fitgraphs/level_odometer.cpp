// Class-level texts, odometer and group numbers of the fit graphs (see
// level_odometer.h).
#include "fitgraphs/level_odometer.h"

#include <cstring>

#include "graphrequest/fit_plot_info.h"
#include "host/fixed_text.h"

int32_t class_role(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t j) {
  return fit->roles ? fit->roles[spec->cont_count + j] : 0;
}

void fill_level_text(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t role, const int32_t* levels,
                     char* text, int32_t length) {
  if (!text || length <= 0) return;
  std::memset(text, ' ', static_cast<size_t>(length));
  int32_t at = 0;
  for (int32_t j = 0; j < spec->class_count && at < length; ++j) {
    if (class_role(spec, fit, j) != role) continue;
    const zav::ClassVarSpec& cls = spec->class_vars[j];
    const int32_t level = levels[j];
    if (!cls.level_texts || level < 0 || level >= cls.level_count) continue;
    const char* level_text = cls.level_texts[level];
    int32_t n = zav::get_trimmed_length(level_text, cls.format_width);
    if (n > length - at) n = length - at;
    std::memcpy(text + at, level_text, static_cast<size_t>(n));
    at += n + 1;
  }
}

bool step_level_odometer(const zav::ModelSpec* spec, FitPlotInfo* fit, int32_t role) {
  for (int32_t j = spec->class_count - 1; j >= 0; --j) {
    if (class_role(spec, fit, j) != role) continue;
    if (++fit->level_counters[j] < spec->class_vars[j].level_count) return false;
    fit->level_counters[j] = 0;
  }
  return true;
}

int32_t level_combination_number(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t role,
                                 const int32_t* levels) {
  int32_t number = 0, weight = 1;
  for (int32_t j = spec->class_count - 1; j >= 0; --j) {
    if (class_role(spec, fit, j) != role) continue;
    number += levels[j] * weight;
    weight *= spec->class_vars[j].level_count;
  }
  return number + 1;
}
