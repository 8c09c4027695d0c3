// The diagnostics data object and its per-observation label cells (see
// diagnostics_object.h).
#include "fitgraphs/diagnostics_object.h"

#include <cmath>
#include <cstring>

#include "fitgraphs/dependent_texts.h"
#include "fitgraphs/diagnostics_legend.h"
#include "zav/column_kinds.h"
#include "fitgraphs/fit_data_output.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/fit_request.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/obs_labels.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "module_messages.h"

namespace zav {

namespace {

// Defines the columns of the per-observation diagnostics object and fills its label cells for each
// observation. Every column is bound to the address of a cell in the request, its statistics or
// its label record, so a row is made by changing those cells in place, and they must stay where
// they are while rows are written. Which columns exist is settled once from the request and the
// model. For each observation copy_obs_id_values has to run before classify_obs_outlier, which
// copies the first ID value from the slots into the outlier labels.
constexpr const char* VALUE_TEMPLATE = "GenericValue";

TextHandle literal(const char* text) { return graph_literal(text); }

// The items of one MSG_ADD_COLUMN, added in the order they are sent.
class Column {
 public:
  // Each setter appends one item and returns the same object, so a column is written as one chain
  // ending in send; the order of the calls is the order of the items in the message.
  Column& type(int32_t t) { return add(zav::item_int(zav::TAG_COLUMN_TYPE, t)); }
  Column& source(VariableInfo* v) { return add(zav::item_pointer(zav::TAG_SOURCE_VARIABLE, zav::ITEM_VARIABLE, v)); }
  Column& name(TextHandle t) { return add(zav::item_text(zav::TAG_NAME, t)); }
  Column& label(TextHandle t) { return add(zav::item_text(zav::TAG_LABEL, t)); }
  Column& value_template() { return add(zav::item_text(zav::TAG_TEMPLATE, literal(VALUE_TEMPLATE))); }
  Column& data(void* cell) { return add(zav::item_pointer(zav::TAG_DATA, zav::ITEM_POINTER, cell)); }
  Column& length(int32_t n) { return add(zav::item_int(zav::TAG_LENGTH, n)); }
  Column& format_width(int32_t n) { return add(zav::item_int(zav::TAG_FORMAT_WIDTH, n)); }
  Column& format_decimals(int32_t n) { return add(zav::item_int(zav::TAG_FORMAT_DECIMALS, n)); }
  Column& value_type(int32_t n) { return add(zav::item_int(zav::TAG_VALUE_TYPE, n)); }
  void send(zav::HostObject* object) { zav::send_message(object, nullptr, zav::MSG_ADD_COLUMN, count_, items_); }

 private:
  Column& add(ObjectItem item) {
    // An item beyond the capacity is dropped silently. The longest chain in use, a numeric ID
    // column with a format, has seven items; raise kCapacity before a chain grows past ten.
    if (count_ < kCapacity) items_[count_++] = item;
    return *this;
  }
  static constexpr int32_t kCapacity = 10;
  ObjectItem items_[kCapacity];
  int32_t count_ = 0;
};

// Whether a numeric variable has a format of its own (shown with its width
// and decimals): the second of the descriptor's format-presence words.
bool has_format(const VariableInfo* v) { return v->format_attached != 0; }

// The tail of a column bound to an ID value, by the ID variable's type and
// format: a numeric value keeps its format's width, or is declared a double.
void add_id_value_items(Column& c, const VariableInfo* v) {
  // Character columns get no further items; the source variable sent earlier in the chain is all
  // that describes their type.
  if (v->type == zav::VARIABLE_CHARACTER) return;
  if (has_format(v)) {
    c.format_decimals(v->format_decimals).format_width(v->formatted_width);
  } else {
    c.value_type(zav::COLUMN_DOUBLE);
  }
}

// Turns a failed lookup into null, which each caller handles in its own way: the ID columns end
// there, the copying of values skips the variable, and the outlier labels fall back to a double
// cell.
VariableInfo* variable_info(zav::ModelState* model, int32_t number) {
  VariableInfo* info = nullptr;
  if (host_get_variable_info(model->host_context->dataset, number, &info) != 0) return nullptr;
  return info;
}

TextHandle numbered(const char* stem, int32_t n) { return host_text_format(stem, -1, n); }

// The choices that decide which column groups are defined and how the regressors are labelled,
// taken together before the first column is sent.
struct Flags {
  bool standardized_labels, regressors, fit_plot, influence, limits;
};

Flags read_flags(GraphRequest* request, const zav::ModelSpec* spec) {
  Flags f{};
  f.standardized_labels = !(spec->flags & zav::SPEC_NO_STANDARDIZE) && !request->original_scale;
  // With three or more continuous variables the regressor columns are left out unless one of the
  // two request switches asks for them.
  f.regressors = !request->no_residual_panel &&
                 (spec->cont_count < 3 || request->residual_panel_always || request->single_regressors_only);
  // classify_fit_plot is called only when the plot is not suppressed and the request has no fit
  // plot record yet; a negative result means no fit plot.
  f.fit_plot = !request->no_fit_plot && (request->fit_plot || classify_fit_plot(request) >= 0);
  f.influence = !request->no_diagnostics_panel && !request->no_influence_statistics;
  // Reads f.fit_plot, so it must be set after it. A fit with external coefficients gets limits
  // only on request, and either switch brings in all four limit columns.
  f.limits = f.fit_plot && (!request->ext_coefficients || request->prediction_limits || request->mean_limits);
  return f;
}

// "_X%d" columns of the regressors: effects of one continuous member bound
// to their design value, products of several continuous members, then
// (with fit-plot columns) every continuous variable bound to its copy after
// the responses.
void add_regressor_columns(GraphRequest* request, zav::HostObject* object, const Flags& f, double* buffer) {
  zav::ModelState* model = fit_model(request);
  zav::ModelSpec* spec = model->spec;
  const int32_t p = spec->column_count;
  int32_t number = 0;
  if (f.regressors) {
    for (int32_t e = 0; e < spec->effect_count; ++e) {
      const zav::EffectSpec& effect = spec->effects[e];
      // Effects with a class member, and those with no continuous member such as an intercept,
      // have no single regressor value to show.
      if (effect.class_member_count != 0 || effect.cont_member_count < 1) continue;
      Column c;
      if (effect.cont_member_count == 1) {
        VariableInfo* v = spec->cont_vars[effect.cont_members[0]].variable;
        const TextHandle text = variable_display_text(v);
        // The number counts only the effects kept, so the names have no gaps: for an intercept, x,
        // a class effect and x*z, the columns are _X1 for x and _X2 for x*z.
        c.source(v).name(numbered("_X%d", ++number));
        c.label(f.standardized_labels ? zav::text_from_message(msg::FIT_STANDARDIZED_LABEL, text) : text);
      } else {
        // A product has no variable descriptor to take a type and label from, so it is declared a
        // double and labelled with the effect's name.
        const int32_t length = static_cast<int32_t>(std::strlen(effect.name));
        c.type(zav::COLUMN_DOUBLE).name(numbered("_X%d", ++number));
        c.label(f.standardized_labels ? zav::text_from_message(msg::GRAPH_STANDARDIZED_EFFECT, length, effect.name)
                                      : host_text_from_chars(effect.name, length));
      }
      // The buffer begins with the design row, so the effect's first design column is also the
      // index of its cell.
      c.value_template().data(buffer + effect.first_column).send(object);
    }
  }
  if (f.fit_plot) {
    // Skips the design row, the responses and one further cell. This must agree with the cell
    // count that write_legend_rows clears.
    const int32_t first = p + model->response_count + 1;
    for (int32_t i = 0; i < spec->cont_count; ++i) {
      VariableInfo* v = spec->cont_vars[i].variable;
      const TextHandle text = variable_display_text(v);
      Column c;
      // Numbering starts after the p design columns to stay clear of the names given above. With p
      // = 4, one response and two continuous variables, _X5 and _X6 are bound to cells 6 and 7.
      c.source(v).name(numbered("_X%d", p + 1 + i));
      c.label(f.standardized_labels ? zav::text_from_message(msg::FIT_STANDARDIZED_LABEL, text) : text);
      c.value_template().data(buffer + first + i).send(object);
    }
  }
}

// "_OutCooksDLabel" and "_OutLevLabel": cells as wide as the first ID
// variable's slot (8 bytes without ID variables), typed by it.
void add_outlier_label_columns(GraphRequest* request, zav::HostObject* object) {
  zav::ModelState* model = fit_model(request);
  VariableInfo* first = request->id_count > 0 && request->id_variables
                            ? variable_info(model, request->id_variables[0])
                            : nullptr;
  // Both labels hold a copy of the first ID value, so they need its full slot width; without an ID
  // they hold the observation number, a double of 8 bytes.
  const int32_t width = first ? id_slot_width(first->length) : 8;
  // Must come before the cell addresses are read below, because it gives both buffers new blocks.
  // An existing obs_labels record is kept, so addresses in it that are already bound remain good.
  create_obs_label_info(request, width, width);
  ObsLabelInfo* labels = request->obs_labels;
  const char* names[2] = {"_OutCooksDLabel", "_OutLevLabel"};
  uint8_t* cells[2] = {labels->cooks_label_buffer, labels->outlier_label_buffer};
  for (int32_t k = 0; k < 2; ++k) {
    Column c;
    if (!first) {
      c.type(zav::COLUMN_DOUBLE).value_template().name(literal(names[k])).data(cells[k]);
    } else {
      // Typed by the ID variable itself, so that a copied ID value is read and shown just as in
      // its own column.
      c.source(first).value_template().name(literal(names[k])).data(cells[k]);
      add_id_value_items(c, first);
    }
    c.send(object);
  }
}

// "_ID%d" columns, one per ID variable up to the first the host gives no
// descriptor for; each bound to its slot of id_values.
void add_id_columns(GraphRequest* request, zav::HostObject* object) {
  zav::ModelState* model = fit_model(request);
  uint8_t* slot = request->obs_labels->id_values;
  if (!slot || !request->id_variables) return;
  for (int32_t i = 0; i < request->id_count; ++i) {
    VariableInfo* v = variable_info(model, request->id_variables[i]);
    // Without a descriptor the width of this slot is unknown, and the slots after it cannot be
    // located.
    if (!v) break;
    Column c;
    c.source(v).value_template().name(numbered("_ID%d", i + 1)).label(variable_display_text(v)).data(slot);
    add_id_value_items(c, v);
    c.send(object);
    // The step is the slot width, not the variable's length, and has to match the one in
    // copy_obs_id_values, or a column would show bytes of its neighbour.
    slot += id_slot_width(v->length);
  }
}

}  // namespace

zav::HostObject* define_obs_diagnostics_object(GraphRequest* request) {
  ObsLabelInfo* labels = request->obs_labels;
  zav::ModelState* model = fit_model(request);
  // Without label cells, a model or statistics there is nothing to bind, and the caller gets null
  // before any object has been created.
  if (!labels || !model || !model->spec) return nullptr;
  zav::ObsStatistics* stats = request_statistics(request);
  if (!stats) return nullptr;
  zav::ModelSpec* spec = model->spec;
  const Flags f = read_flags(request, spec);
  zav::HostObject* object = create_fit_data_object(request, "PhantomObs");
  if (!object) return nullptr;
  // Stays null without a fit plot, which also leaves out the class-axis and group columns below.
  FitPlotInfo* fit = f.fit_plot ? request->fit_plot : nullptr;
  const int32_t r = request->response_index < 0 ? 0 : request->response_index;

  add_regressor_columns(request, object, f, labels->regressor_values);
  // The temporary Column lives until the end of the full statement, so its items are still there
  // when send passes them on.
  Column().type(zav::COLUMN_DOUBLE).name(literal("Observation"))
      .label(zav::text_from_message(msg::MODEL_OBSERVATION)).data(labels->obs_number).send(object);
  VariableInfo* response = model->responses[r].variable;
  Column().source(response).name(literal("_YVAR")).label(variable_display_text(response)).value_template()
      .data(&stats->observed).send(object);
  if (fit && fit->class_text_length > 0)
    Column().type(zav::COLUMN_CHARACTER).name(literal("_XCLAS_OBS")).label(fit->class_label).data(fit->class_text)
        .length(fit->class_text_length).value_template().send(object);
  // The group's text and its index are defined together, as write_legend_rows fills both for each
  // grouping level.
  if (fit && fit->group_text_length > 0) {
    Column().type(zav::COLUMN_CHARACTER).name(literal("_GROUP_OBS")).label(fit->group_label).data(fit->group_text)
        .length(fit->group_text_length).value_template().send(object);
    Column().type(zav::COLUMN_INT).name(literal("_INDEX_OBS")).label(literal("Index")).data(&fit->group_index)
        .value_template().send(object);
  }
  Column().type(zav::COLUMN_INT).name(literal("RespNum")).label(zav::text_from_message(msg::GRAPH_RESPONSE_NUMBER))
      .data(&request->response_index).send(object);
  if (model->weights)
    Column().type(zav::COLUMN_DOUBLE).name(literal("Weight")).label(zav::text_from_message(msg::COLUMN_WEIGHT))
        .data(&stats->weight).send(object);
  Column().type(zav::COLUMN_DOUBLE).name(literal("Predicted")).label(zav::text_from_message(msg::FIT_PREDICTED_LABEL))
      .data(&stats->predicted).send(object);
  Column().type(zav::COLUMN_DOUBLE).name(literal("Residual")).label(zav::text_from_message(msg::COLUMN_RESIDUAL))
      .data(&stats->residual).value_template().send(object);
  if (f.influence) {
    Column().type(zav::COLUMN_DOUBLE).name(literal("Leverage")).label(zav::text_from_message(msg::GRAPH_LEVERAGE))
        .data(&stats->leverage).value_template().send(object);
    Column().type(zav::COLUMN_DOUBLE).name(literal("RStudent")).label(zav::text_from_message(msg::COLUMN_RSTUDENT))
        .data(&stats->rstudent).value_template().send(object);
    Column().type(zav::COLUMN_DOUBLE).name(literal("CooksD")).label(zav::text_from_message(msg::GRAPH_COOKS_D))
        .data(&stats->cooks_d).value_template().send(object);
    // The two label buffers are made only here, so they stay null when influence statistics are
    // off; the code that fills them tests for that.
    if (request->label_outliers) add_outlier_label_columns(request, object);
    if (request->unpack_diagnostics) {
      // The cell holds a text handle, not characters, so changing the label for a row means
      // replacing the handle.
      Column().type(zav::COLUMN_TEXT_HANDLE).value_template().name(literal("_RsByLevGroup"))
          .data(&request->obs_labels->outlier_label).format_width(20).send(object);
      Column().type(zav::COLUMN_DOUBLE).value_template().name(literal("_RsByLevIndex"))
          .data(&request->obs_labels->outlier_class).send(object);
    }
  }
  if (f.limits) {
    // The value is written into the four label texts now; a later change of the request's alpha
    // would not alter them.
    const double alpha = request->alpha;
    Column().type(zav::COLUMN_DOUBLE).name(literal("LCL"))
        .label(zav::text_from_message(msg::FIT_LCL_LABEL, alpha)).data(&stats->lcl).send(object);
    Column().type(zav::COLUMN_DOUBLE).name(literal("UCL"))
        .label(zav::text_from_message(msg::FIT_UCL_LABEL, alpha)).data(&stats->ucl).send(object);
    Column().type(zav::COLUMN_DOUBLE).name(literal("LCLM"))
        .label(zav::text_from_message(msg::FIT_LCLM_LABEL, alpha)).data(&stats->lclm).send(object);
    Column().type(zav::COLUMN_DOUBLE).name(literal("UCLM"))
        .label(zav::text_from_message(msg::FIT_UCLM_LABEL, alpha)).data(&stats->uclm).send(object);
  }
  add_id_columns(request, object);
  // Closes the column list, so every column, the IDs included, must have been sent before this.
  zav::send_message(object, nullptr, zav::MSG_END_COLUMNS, 0, nullptr);
  return object;
}

void copy_obs_id_values(GraphRequest* request) {
  zav::ModelState* model = fit_model(request);
  ObsLabelInfo* labels = request->obs_labels;
  // Returns without touching anything when there are no IDs or no slots, and classify_obs_outlier
  // then relies on the observation number for its labels.
  if (request->id_count == 0 || !request->id_variables || !model || !labels || !labels->id_values) return;
  zav::DatasetHandle* ds = model->host_context->dataset;
  uint8_t* slot = labels->id_values;
  for (int32_t i = 0; i < request->id_count; ++i) {
    const int32_t number = request->id_variables[i];
    VariableInfo* v = variable_info(model, number);
    // Leaves the slot pointer where it is. The IDs before the first missing descriptor, the only
    // ones with columns, keep the offsets that add_id_columns bound.
    if (!v) continue;
    const int32_t width = id_slot_width(v->length);
    if (v->type == zav::VARIABLE_NUMERIC) {
      double value = 0;
      host_get_numeric_value(ds, number, &value);
      // Numeric IDs are kept as raw doubles and formatted by their column, whereas character IDs
      // are stored as text already formatted to the slot's width.
      std::memcpy(slot, &value, sizeof value);
    } else {
      host_get_formatted_value(ds, number, width, reinterpret_cast<char*>(slot));
    }
    slot += width;
  }
}

void classify_obs_outlier(GraphRequest* request) {
  ObsLabelInfo* labels = request->obs_labels;
  zav::ObsStatistics* stats = request_statistics(request);
  if (!labels || !stats) return;
  // A missing statistic must not count as beyond a cutoff, so each comparison is made only after
  // this test.
  const auto finite = [](double v) { return !zav::is_model_missing(v); };
  int32_t outlier_class = 1;
  // The residual counts in both directions and the comparison is strict. With cutoffs 2 and 0.4, a
  // residual of -3.1 and a leverage of 0.5 give 2 + 2 = 4, the leverage alone gives 1 + 2 = 3, and
  // a residual of exactly 2 stays in class 1.
  if (finite(stats->rstudent) && std::fabs(stats->rstudent) > labels->rstudent_cutoff) outlier_class = 2;
  if (finite(stats->leverage) && stats->leverage > labels->leverage_cutoff) outlier_class += 2;
  // The same two request switches govern the outlier-class legend rows, so observations and legend
  // use these cells together.
  if (request->unpack_diagnostics && !request->no_diagnostics_panel) {
    labels->outlier_class = outlier_class;
    labels->outlier_label = outlier_class_label(outlier_class);
  }
  if (!request->label_outliers) return;
  const int32_t w = labels->first_id_width;
  // Decides both the blank value and the number of bytes copied: w characters for a character ID,
  // otherwise one double, which also covers the case without IDs.
  const bool character = w > 0 && labels->first_id_type != zav::VARIABLE_NUMERIC;
  const double missing = host_missing_value();
  // The label cells exist only when the object has label columns (influence
  // statistics shown); without them there is nothing to fill.
  uint8_t* cells[2] = {labels->outlier_label_buffer, labels->cooks_label_buffer};
  // Both cells are emptied first, since they still hold the previous observation's labels and most
  // of the writes below are conditional.
  for (uint8_t* cell : cells) {
    if (!cell) continue;
    if (character) {
      std::memset(cell, ' ', static_cast<size_t>(w));
    } else {
      std::memcpy(cell, &missing, sizeof missing);
    }
  }
  // The label: the first ID value, or the observation number without IDs.
  auto write_label = [&](uint8_t* cell) {
    if (!cell) return;
    // The first ID occupies the start of id_values, so no offset is needed; the slot must already
    // hold the current observation's value.
    if (w > 0 && labels->id_values) {
      std::memcpy(cell, labels->id_values, character ? static_cast<size_t>(w) : sizeof(double));
    } else if (labels->obs_number) {
      std::memcpy(cell, labels->obs_number, sizeof(double));
    }
  };
  if (outlier_class > 1) write_label(labels->outlier_label_buffer);
  // Cook's distance has its own cutoff and does not affect the class, so an observation may carry
  // either label without the other.
  if (finite(stats->cooks_d) && stats->cooks_d > labels->cooks_cutoff) write_label(labels->cooks_label_buffer);
}

}  // namespace zav
