// Class-level odometer and group numbers of the fit graphs (see
// level_odometer.h).
#include "fitgraphs/level_odometer.h"

#include "graphrequest/fit_plot_info.h"
#include "zav/verify.h"

namespace zav {

// A fit without a roles array gives every class variable role 0 (FIT_ROLE_UNUSED), so walks over
// plotted or grouping variables find none.
int32_t class_role(const zav::ModelSpec* spec, const FitPlotInfo* fit, int32_t j) {
  ZAV_ASSERT(j >= 0 && j < spec->class_count);
  return fit->roles ? fit->roles[spec->cont_count + j] : 0;
}

bool step_level_odometer(const zav::ModelSpec* spec, FitPlotInfo* fit, int32_t role) {
  for (int32_t j = spec->class_count - 1; j >= 0; --j) {
    if (class_role(spec, fit, j) != role) continue;
    // Stopping at the first counter that does not overflow leaves the earlier ones untouched: with
    // level counts 2 and 3, (0,2) steps to (1,0), and (1,2) wraps to (0,0).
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
    // Level counts 2 and 3 with levels (1,2) give 2*1 + 1*3, so 6 is returned.
    number += levels[j] * weight;
    weight *= spec->class_vars[j].level_count;
  }
  return number + 1;
}

}  // namespace zav
