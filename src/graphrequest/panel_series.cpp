// Panel series: begin_panel_series picks the grid and opens the series'
// group, add_plot_to_panel collects each plot's cell flag and sends a panel
// when its last cell is filled, end_panel_series tidies up. The setters
// that act only on a series of one plot live here too.
#include "graphrequest/panel_series.h"

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_dynamics.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/module_entry.h"
#include "module_messages.h"
#include "zav/verify.h"

namespace zav {

namespace {

inline constexpr int32_t kPanelCellFlags = 6;  // every panel carries six cell flags

TextHandle cell_flag_name(int32_t cell) { return host_text_format("_MAKEPLOT%d", -1, cell); }

// Label, second label and name of a full panel (of a series of more than
// one plot, not unpacked): "_PANELLABEL" goes to the dynamics and to the
// second label; the graph label combines it with the series' label.
void label_panel(GraphRequest* request, const PanelState& panel) {
  TextHandle label;
  bool combine = true;
  if (panel.panel_count == 1) {
    if (request->own_group || request->panel_group) {
      label = zav::text_from_message(msg::GRAPH_PANEL);
    } else {
      label = request->graph_second_label ? request->graph_second_label : request->graph_title;
      combine = false;
    }
  } else {
    label = zav::text_from_message(msg::GRAPH_PANEL_NUMBER, panel.panel_number);
  }
  add_text_dynamic(request, "_PANELLABEL", label);
  set_graph_second_label(request, label);
  if (combine) {
    label = panel.series_label
                ? host_text_format("%k: %k", -1, panel.series_label, label)
                : host_text_format("%k %k: %k", -1, zav::text_from_message(msg::GRAPH_PANELS_OF),
                                   request->graph_title, label);
  }
  set_graph_label(request, label);
  set_graph_name(request, panel.group_name);
}

// Sends the full panel of the series and moves on to the next.
void send_panel(GraphRequest* request, PanelState& panel) {
  const int32_t cells = request->panel_rows * request->panel_columns;
  ZAV_ASSERT(panel.plots_in_panel >= 1 && panel.plots_in_panel <= cells && cells <= kPanelCellFlags);
  add_number_dynamic(request, "_NROWS", request->panel_rows);
  add_number_dynamic(request, "_NCOLS", request->panel_columns);
  if (cells > 2) add_literal_dynamic(request, "_SHRINKFONTS", "True");
  add_number_dynamic(request, "_GROUP", request->panel_group_flag);
  add_text_dynamic(request, "_LEGENDTITLE", request->legend_title);
  add_number_dynamic(request, "_NAXISCOMP",
                     panel.plots_in_panel < cells ? 0 : panel.plots_in_panel - cells + request->panel_columns);
  if (!request->unpack && panel.total_plots > 1) label_panel(request, panel);
  add_number_dynamic(request, "_NPLOTS", panel.plots_in_panel);
  for (int32_t cell = panel.plots_in_panel + 1; cell <= kPanelCellFlags; ++cell)
    add_graph_dynamic_number(request, cell_flag_name(cell), host_root->constants->standard_missing_value);
  set_graph_template_path(request, panel.panel_template);
  emit_graph(request, 0);

  clear_graph_dynamics(request);
  request->panel_cell = 1;
  ++panel.panel_number;
  // Counting the plots actually sent keeps plots_done exact on a last,
  // short panel, so that the series' group is closed after it.
  panel.plots_done += panel.plots_in_panel;
  ZAV_ASSERT(panel.plots_done <= panel.total_plots);
  if (!request->unpack && panel.plots_done == panel.total_plots)
    close_graph_group(request, &request->panel_group);
  if (panel.plots_done + panel.plots_per_panel >= panel.total_plots)
    panel.plots_in_panel = panel.total_plots - panel.plots_done;
}

// True when the *_if_single setters act: unpacked, or an open series of one plot.
bool single_plot(const GraphRequest* request) {
  return request->unpack || (request->panel && request->panel->total_plots == 1);
}

}  // namespace

PanelGrid choose_panel_grid(int32_t count, int32_t layout, bool unpack) {
  if (unpack || layout == 1 || count == 1) return {1, 1};
  if (layout == 2 || count == 2) return {1, 2};
  if (layout == 3) return {1, 3};
  if (layout == 4) return {2, 2};
  if (count % 6 == 0) return {2, 3};
  if (count % 4 == 0) return {2, 2};
  if (count % 6 < 4 && count % 4 == 3) return {2, 2};
  return {2, 3};
}

void begin_panel_series(GraphRequest* request, int32_t count, int32_t layout, TextHandle label, TextHandle group_name) {
  const PanelGrid grid = choose_panel_grid(count, layout, request->unpack != 0);
  const int32_t cells = grid.rows * grid.columns;
  ZAV_ASSERT(cells >= 1 && cells <= kPanelCellFlags);  // a panel has a flag for each of its cells
  request->panel_rows = grid.rows;
  request->panel_columns = grid.columns;
  request->panel_cell = 1;
  if (!request->panel) request->panel = static_cast<PanelState*>(graph_pool_allocate(request, sizeof(PanelState)));
  PanelState* panel = request->panel;
  if (!panel) return;
  panel->total_plots = count;
  panel->panel_number = 1;
  panel->plots_done = 0;
  panel->plots_per_panel = cells;
  panel->plots_in_panel = cells < count ? cells : count;
  panel->panel_template = 0;
  panel->panel_count = count > 0 ? (count + cells - 1) / cells : 0;
  if (group_name) {
    // A group left open by an earlier series is closed before the new one.
    close_graph_group(request, &request->panel_group);
    open_graph_group_handle(request, &request->panel_group, group_name, label);
  }
  if (!request->graph_title && !request->unpack && count > 1 && label) set_graph_title(request, label);
  if (group_name) {
    panel->group_name = group_name;
    panel->series_label = label;
  }
}

void add_plot_to_panel(GraphRequest* request) {
  PanelState* panel = request->panel;
  if (!panel) return;  // no series open: nothing to add the plot to
  if (!panel->panel_template) panel->panel_template = host_text_format("%k", -1, request->template_name);
  // The plot fills the next cell of the panel being made.
  ZAV_ASSERT(request->panel_cell >= 1 && request->panel_cell <= panel->plots_in_panel);
  add_graph_dynamic_number(request, cell_flag_name(request->panel_cell), 1.0);
  if (request->panel_cell != panel->plots_in_panel) {
    ++request->panel_cell;
    return;
  }
  send_panel(request, *panel);
}

void end_panel_series(GraphRequest* request) {
  graph_pool_release(request, request->panel);
  request->panel = nullptr;
  close_graph_group(request, &request->panel_group);
  request->panel_rows = 0;
  request->panel_columns = 0;
  request->panel_cell = 0;
  request->panel_group_flag = 0;
  clear_graph_dynamics(request);
}

void set_panel_group_name(GraphRequest* request, TextHandle text) {
  if (request->panel) request->panel->group_name = text;
}

void set_panel_label(GraphRequest* request, TextHandle text) {
  if (request->panel) request->panel->series_label = text;
}

void set_graph_name_if_single(GraphRequest* request, TextHandle text) {
  if (single_plot(request)) request->graph_name = text;
}

void set_graph_label_if_single(GraphRequest* request, TextHandle text) {
  if (single_plot(request)) request->graph_label = text;
}

void set_graph_second_label_if_single(GraphRequest* request, TextHandle text) {
  if (single_plot(request)) request->graph_second_label = text;
}

void set_graph_title_if_single(GraphRequest* request, TextHandle text) {
  if (single_plot(request)) request->graph_title = text;
}

}  // namespace zav
