// Legend rows of the diagnostics data object (see diagnostics_legend.h).
#include "fitgraphs/diagnostics_legend.h"

#include <cstring>
#include <initializer_list>

#include "fitgraphs/fit_request.h"
#include "fitgraphs/level_odometer.h"
#include "fitgraphs/level_text.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/obs_labels.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "module_messages.h"

namespace zav {

using Stats = zav::ObsStatistics;

namespace {

// The statistics a legend row shows as missing: every cell the diagnostics
// data object binds to the record, the weight included.
void set_statistics_missing(Stats* s, double missing) {
  // Fills the cells bound to the diagnostics object's columns with missing values and blanks, then
  // sends add-row messages that carry no values of their own, so what the cells hold at that
  // moment makes the row. Up to three sources (class-axis levels, grouping levels, outlier
  // classes) advance side by side, one step per row, until the last one runs out. The cells are
  // the same ones the observations use later, so the columns must be defined first and the legend
  // rows sent before any observation fills them.
  for (double Stats::*f : {&Stats::observed, &Stats::predicted, &Stats::residual,
                                   &Stats::leverage, &Stats::lclm, &Stats::uclm,
                                   &Stats::lcl, &Stats::ucl, &Stats::press,
                                   &Stats::cooks_d, &Stats::student, &Stats::rstudent,
                                   &Stats::weight})
    s->*f = missing;
}

// A label cell: w blanks for a character first ID, else one missing double.
// A buffer that was never made (no label columns) is left alone.
void clear_label_cell(uint8_t* cell, bool character, int32_t width, double missing) {
  if (!cell) return;
  if (character) {
    std::memset(cell, ' ', static_cast<size_t>(width));
  } else {
    // The cell is a plain byte buffer, so the double is copied in bytewise rather than stored
    // through a cast pointer.
    std::memcpy(cell, &missing, sizeof missing);
  }
}

}  // namespace

// The class is 1, plus 1 for the residual and plus 2 for the leverage, so 4 means both. Any value
// outside 2 to 4 yields the empty handle 0.
zav::TextHandle outlier_class_label(int32_t outlier_class) {
  switch (outlier_class) {
    case 2: return zav::text_from_message(msg::GRAPH_OUTLIER);
    case 3: return zav::text_from_message(msg::GRAPH_HIGH_LEVERAGE);
    case 4: return zav::text_from_message(msg::GRAPH_OUTLIER_AND_LEVERAGE);
    default: return 0;
  }
}

void create_obs_label_info(GraphRequest* request, int32_t outlier_label_size, int32_t cooks_label_size) {
  if (!request->obs_labels)
    request->obs_labels = static_cast<ObsLabelInfo*>(graph_pool_allocate(request, sizeof(ObsLabelInfo)));
  ObsLabelInfo* labels = request->obs_labels;
  // The pool may have given no block, in which case no buffers are made and the callers that test
  // obs_labels do nothing.
  if (!labels) return;
  if (cooks_label_size != 0)
    labels->cooks_label_buffer = static_cast<uint8_t*>(graph_pool_allocate(request, static_cast<uint64_t>(cooks_label_size)));
  if (outlier_label_size != 0)
    labels->outlier_label_buffer =
        static_cast<uint8_t*>(graph_pool_allocate(request, static_cast<uint64_t>(outlier_label_size)));
}

void write_legend_rows(GraphRequest* request, zav::HostObject* data_object) {
  zav::ModelState* model = fit_model(request);
  ObsLabelInfo* labels = request->obs_labels;
  if (!model || !labels) return;
  const zav::ModelSpec* spec = model->spec;
  FitPlotInfo* fit = request->fit_plot;
  const double missing = host_missing_value();

  bool class_axis = fit && fit->class_text_length > 0;
  bool grouping = fit && fit->group_text_length > 0;
  // Serves as both switch and position: 0 means the source is inactive or finished, and 1 to 3
  // select classes 2 to 4 for the next row.
  int32_t outlier_counter =
      request->unpack_diagnostics && !request->no_diagnostics_panel && !request->external_fit ? 1 : 0;

  // Both level sources must begin at their first combination, whatever an earlier pass left in the
  // counters.
  if ((class_axis || grouping) && fit->level_counters)
    std::memset(fit->level_counters, 0, sizeof(int32_t) * static_cast<size_t>(spec->class_count));

  if (Stats* stats = request_statistics(request)) set_statistics_missing(stats, missing);
  if (labels->regressor_values) {
    // The count covers the design columns, the responses with one further cell, and the copies of
    // the continuous variables. With 4 columns, 1 response and 2 continuous variables that is 8
    // cells, the copies being cells 6 and 7.
    const int32_t cells = model->response_count + spec->column_count + spec->cont_count + 1;
    for (int32_t i = 0; i < cells; ++i) labels->regressor_values[i] = missing;
  }
  if (labels->obs_number) *labels->obs_number = missing;

  if (class_axis || grouping) {
    if (grouping) {
      std::memset(fit->group_text, ' ', static_cast<size_t>(fit->group_text_length));
      // Starts one below the first group, since the loop increments it before each row is sent;
      // the first legend row therefore carries index 1.
      fit->group_index = 0;
    } else {
      fit->group_index = 2147483647;
    }
    if (class_axis) std::memset(fit->class_text, ' ', static_cast<size_t>(fit->class_text_length));
  }

  if (request->label_outliers) {
    const bool character = labels->first_id_type == zav::VARIABLE_CHARACTER && labels->first_id_width > 0;
    clear_label_cell(labels->id_values, character, labels->first_id_width, missing);
    clear_label_cell(labels->outlier_label_buffer, character, labels->first_id_width, missing);
    clear_label_cell(labels->cooks_label_buffer, character, labels->first_id_width, missing);
  }

  if (outlier_counter) {
    labels->outlier_class = 1;
    labels->outlier_label = 0;
  }

  // The sources are not crossed. With 2 class-axis levels, 4 groups and the 3 outlier classes, 4
  // rows are sent, not 24; a source that has finished is no longer filled or stepped while the
  // others go on.
  while (class_axis || grouping || outlier_counter) {
    if (class_axis)
      fill_level_text(fit, spec, FIT_ROLE_PLOTTED, fit->level_counters);
    if (grouping) {
      fill_level_text(fit, spec, FIT_ROLE_GROUPING, fit->level_counters);
      ++fit->group_index;
    }
    if (outlier_counter) {
      labels->outlier_class = outlier_counter + 1;
      labels->outlier_label = outlier_class_label(outlier_counter + 1);
      // Advances before the row is sent, but the cells already hold this row's class: counter 1
      // sends class 2, 2 sends class 3, 3 sends class 4 and wraps to 0.
      outlier_counter = outlier_counter == 3 ? 0 : outlier_counter + 1;
    }
    zav::send_message(data_object, nullptr, zav::MSG_ADD_ROW, 0, nullptr);
    // Only after the send may the class go back to 1 with no text. Done earlier, it would
    // overwrite class 4 in the third row; it also leaves the cells neutral for rows that only the
    // level sources still need.
    if (!outlier_counter) {
      labels->outlier_class = 1;
      labels->outlier_label = 0;
    }
    // Stepping comes after the send, so the first combination is written too. A true result means
    // the combinations of that role are used up.
    if (class_axis && step_level_odometer(spec, fit, FIT_ROLE_PLOTTED)) class_axis = false;
    if (grouping && step_level_odometer(spec, fit, FIT_ROLE_GROUPING)) grouping = false;
  }
  if (labels->obs_number) *labels->obs_number = 0;
}

}  // namespace zav
