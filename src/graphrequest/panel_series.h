// The panel series of a GraphRequest: a known number of plots laid out on
// panels of up to six cells, each full panel sent as one graph under the
// panel template, with the series' output group around them.
#pragma once

#include <cstdint>

#include "graphrequest/graph_request.h"

// The open panel series (from the request's pool, kept in `panel`).
namespace zav {

struct PanelState {
  int32_t panel_number;          // 1-based panel being filled
  int32_t plots_done;            // plots on panels already sent
  int32_t plots_per_panel;       // cells of the grid: 1, 2, 3, 4 or 6
  int32_t plots_in_panel;        // plots the current panel holds
  int32_t total_plots;
  int32_t panel_count;           // total_plots / plots_per_panel, rounded up
  zav::TextHandle group_name;    // the series' group and each panel graph's name
  zav::TextHandle series_label;
  zav::TextHandle panel_template;  // taken from template_name at the first plot
};

// The grid that a series of `count` plots under `layout` takes.
struct PanelGrid {
  int32_t rows;
  int32_t columns;
};
PanelGrid choose_panel_grid(int32_t count, int32_t layout, bool unpack);

// Ends the series: releases the panel state, closes the panel group, sets
// panel_rows, panel_columns, panel_cell and panel_group_flag to 0 and
// clears the dynamics.
void end_panel_series(GraphRequest* request);

}  // namespace zav
