// FitPlotInfo: the fit-plot record of a GraphRequest (its `fit_plot`),
// made from the request's pool by the fit-plot classification of the fit
// builders and read by the fit grid, the observation diagnostics, the fit
// plot and the box form of emit_graph. Fields in order.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct GraphRequest;

// The overall F and p of a fit that has not computed them.
inline constexpr double FIT_PLOT_NOT_COMPUTED = -1.0;

struct FitPlotInfo {
  int32_t plot_type;            // FIT_PLOT_FIT 0 .. FIT_PLOT_TWOWAY 6
  int32_t effect_cont_count;    // continuous variables used by the effects
  int32_t effect_class_count;   // class variables used by the effects
  int32_t group_count;          // grouping level combinations of the fit grid
  int32_t group_index;          // 1-based current grouping combination
  int32_t group_text_length;
  int32_t class_text_length;
  int32_t* roles;               // per variable: 0 unused, 1 plotted, 2 grouping
  int32_t* level_counters;      // per class variable
  uint8_t linear_fit;
  char* class_text;             // level texts of the plotted class variables
  char* group_text;             // level texts of the grouping class variables
  zav::TextHandle group_label;  // labels of the grouping variables joined by " * "
  zav::TextHandle class_label;  // labels of the plotted class variables
  zav::TextHandle group_name;   // names of the grouping variables
  zav::TextHandle class_name;   // names of the plotted class variables
  double y_min;
  double y_max;
  double overall_f;             // FIT_PLOT_NOT_COMPUTED until the fit grid computes it
  double overall_p;
  double* grid_values;
  // Optional prediction hook (request, response index, continuous values,
  // level indices, design row) returning 0 when it predicted.
  int32_t (*predict_callback)(GraphRequest* request, int32_t response, const double* cont_values,
                              const int32_t* level_indices, double* design_row);
};

}  // namespace zav
