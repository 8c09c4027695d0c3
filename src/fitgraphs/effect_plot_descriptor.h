// The parameter record of an effect plot: what a fitting procedure fills
// before it asks for one (emit_effect_plot). Every TextHandle left 0 is
// unset; the *_column fields hold column names of the plot's data objects
// (the fit data at index 0, the observations at index 1).
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct EffectPlotDescriptor {
  zav::HostObject* data_object;      // attached at index 0
  zav::HostObject* obs_data_object;  // attached at index 1 when show_obs is not 0
  zav::TextHandle template_name;     // short template name given to emit_graph
  zav::TextHandle graph_name;
  zav::TextHandle graph_label;
  zav::TextHandle title;
  zav::TextHandle title2;
  zav::TextHandle limit_label;
  zav::TextHandle pred_label;
  zav::TextHandle legend_title;
  zav::TextHandle response_label;
  zav::TextHandle response_name;
  zav::TextHandle response_ref;      // always sent
  zav::TextHandle response_vs;
  zav::TextHandle ticks;
  zav::TextHandle y_label;
  zav::TextHandle x_label;
  zav::TextHandle short_x_label;
  zav::TextHandle second_label;      // composed from the four parts when unset
  zav::TextHandle label_part1;
  zav::TextHandle label_part2;
  zav::TextHandle label_part3;
  zav::TextHandle label_part4;
  zav::TextHandle at_values;
  zav::TextHandle yvar_column;
  zav::TextHandle xvar_column;
  zav::TextHandle xvarnum_column;
  zav::TextHandle upper_column;
  zav::TextHandle lower_column;
  zav::TextHandle freq_column;
  zav::TextHandle weight_column;
  zav::TextHandle group_column;
  zav::TextHandle index_column;
  zav::TextHandle yvar_obs_column;
  zav::TextHandle yvarobs_obs_column;
  zav::TextHandle xvar_obs_column;
  zav::TextHandle xvarnum_obs_column;
  zav::TextHandle upper_obs_column;
  zav::TextHandle lower_obs_column;
  zav::TextHandle group_obs_column;
  zav::TextHandle index_obs_column;
  zav::TextHandle event_obs_column;  // also the smoother's column
  int32_t show_obs;                  // 1 or 3: "_SHOWOBS"; not 0: observations attached
  int32_t limits;                    // > 0 limits drawn; 1 or 3 band; 2 or more bars
  int32_t smooth;
  int32_t style;                     // EFFECT_STYLE_*
  int32_t connect;
  int32_t offset;
  int32_t full_title;
  int32_t response_ref_title;
  int32_t row_basis;                 // chooses "_ROWS" for the bar styles
  double transparency;
  double y_min;
  double y_max;
  double view_min;                   // not finite: not sent
  double view_max;
};

// Plot styles ("_STYLE").
inline constexpr int32_t EFFECT_STYLE_ERRBARCONNECT = 1;
inline constexpr int32_t EFFECT_STYLE_ERRBAR = 2;
inline constexpr int32_t EFFECT_STYLE_PLOT = 3;
inline constexpr int32_t EFFECT_STYLE_SERIES = 4;
inline constexpr int32_t EFFECT_STYLE_BAND = 5;
inline constexpr int32_t EFFECT_STYLE_ERRBARBAND = 6;
inline constexpr int32_t EFFECT_STYLE_STACKED = 7;
inline constexpr int32_t EFFECT_STYLE_SIDEBYSIDE = 8;
inline constexpr int32_t EFFECT_STYLE_BARERR = 9;
inline constexpr int32_t EFFECT_STYLE_BOX = 10;

}  // namespace zav
