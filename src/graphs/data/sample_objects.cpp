// The observation objects of the one-sample design ("GraphData1Sample":
// the responses with the confidence band of the mean) and of the
// two-sample design ("GraphData2SampleStacked" with the CLASS level of
// every observation, and one object per level). A value a lognormal
// analysis leaves out (not above zero) is sent missing.
#include <cstring>

#include "graphs/data/graph_data_support.h"
#include "graphs/data/observation_pass.h"
#include "graphs/plots/remembered_texts.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "procedure/read_observations.h"
#include "procedure/step_support.h"

namespace zav {

namespace graph_data {

namespace {

constexpr int32_t CLASS_TEXT = 5;  // text buffer of the "Class" cell

bool any_usable_value(const BorvaState* s) {
  for (int32_t i = 0; i < s->analysis_count; ++i)
    if (is_usable(s->observation_values[i])) return true;
  return false;
}

// The responses of an observation of a lognormal analysis as the graphs
// show them: a value not above zero, which the analysis leaves out, is
// missing. True when the analysis uses any of them.
bool place_lognormal_responses(const BorvaState* s, double* to) {
  bool any = false;
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const double x = s->observation_values[i];
    const SetAside why = value_set_aside(s, x);
    to[i] = set_aside_by_rule(why) ? standard_missing() : x;
    any = any || why == SetAside::kNone;
  }
  return any;
}

void add_one_sample_columns(ObservationPass& pass) {
  BorvaState* s = pass.state;
  add_observation_columns(pass, 0, "");
  const TextHandle lower = message_text(msg::LABEL_LOWER_LIMIT), upper = message_text(msg::LABEL_UPPER_LIMIT);
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    add_source_column(pass, 0, "Y%d", i, SLOT_Y, s->variable_numbers[i]);
    add_value_column(pass, 0, "CIBandLCL%d", i, SLOT_BAND_LCL, lower, "Statistic");
    add_value_column(pass, 0, "CIBandUCL%d", i, SLOT_BAND_UCL, upper, "Statistic");
  }
}

// The columns name the same texts, source variables and cells in every BY
// group of a step: those of its last group are sent again.
KeptColumns kept_one_sample_columns;

void define_one_sample(ObservationPass& pass) {
  BorvaState* s = pass.state;
  create_observation_object(pass, 0, message_text(msg::LABEL_ONE_SAMPLE_OBSERVATIONS), s->obs_used);
  if (kept_columns_hold(kept_one_sample_columns, s)) {
    send_kept_columns(pass.objects[0].object, kept_one_sample_columns);
    pass.objects[0].columns += kept_one_sample_columns.columns;
  } else {
    keep_columns_in(s, &kept_one_sample_columns);
    add_one_sample_columns(pass);
    stop_keeping_columns();
  }
  // The band is the group's confidence limits of the mean, the same in
  // every row: its cells are written once, and each row sets the responses.
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    slot_value(s, SLOT_BAND_LCL, i) = slot_value(s, SLOT_MAIN_LCL, i);
    slot_value(s, SLOT_BAND_UCL, i) = slot_value(s, SLOT_MAIN_UCL, i);
  }
}

// The responses of an observation into their cells: a few doubles for every
// row of the pass, moved inline in fours (a call of the library's copy cost
// more than the copy).
void copy_responses(double* to, const double* from, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(to + i, from + i, 4 * sizeof(double));
  // The last one to three in one move (a loop here is vectorised behind
  // checks of overlap that cost more than the copy).
  switch (n - i) {
    case 3: std::memcpy(to + i, from + i, 3 * sizeof(double)); break;
    case 2: std::memcpy(to + i, from + i, 2 * sizeof(double)); break;
    case 1: std::memcpy(to + i, from + i, sizeof(double)); break;
    default: break;
  }
}

bool emit_one_sample(ObservationPass& pass, int32_t) {
  BorvaState* s = pass.state;
  if (s->lognormal) {
    if (!place_lognormal_responses(s, s->graph_value_arrays[SLOT_Y])) return false;
  } else {
    if (!any_usable_value(s)) return false;
    copy_responses(s->graph_value_arrays[SLOT_Y], s->observation_values, s->analysis_count);
  }
  pass.send(0);
  return true;
}

// The "Class" cell holds the level's text followed by blanks.
void set_class_cell(BorvaState* s, int32_t level) {
  copy_blank_padded(text_buffer(s, CLASS_TEXT), text_capacity(s, CLASS_TEXT), s->class_label[level - 1]);
}

void define_two_sample(ObservationPass& pass) {
  BorvaState* s = pass.state;
  create_observation_object(pass, 0, message_text(msg::LABEL_TWO_SAMPLE_STACKED), int64_t{s->obs_used} + 2);
  add_observation_columns(pass, 0, "");
  for (int32_t i = 0; i < s->analysis_count; ++i) add_source_column(pass, 0, "Y%d", i, SLOT_Y, s->variable_numbers[i]);
  const int32_t name_length = s->class_name != nullptr ? s->class_name_length : 0;
  add_text_category_column(pass, 0, "Class", chars_text(s->class_name, name_length), CLASS_TEXT,
                           s->class_label_length);

  create_observation_object(pass, 1, message_text(msg::LABEL_CLASS1_OBSERVATIONS), s->obs_group1);
  add_observation_columns(pass, 1, "Class1");
  for (int32_t i = 0; i < s->analysis_count; ++i) add_source_column(pass, 1, "Y1%d", i, SLOT_Y1, s->variable_numbers[i]);

  create_observation_object(pass, 2, message_text(msg::LABEL_CLASS2_OBSERVATIONS), s->obs_group2);
  add_observation_columns(pass, 2, "Class2");
  for (int32_t i = 0; i < s->analysis_count; ++i) add_source_column(pass, 2, "Y2%d", i, SLOT_Y2, s->variable_numbers[i]);
}

// Both levels stand first in the stacked object, first level first.
void seed_two_sample(ObservationPass& pass) {
  BorvaState* s = pass.state;
  for (int32_t level = 1; level <= 2; ++level) {
    for (int32_t i = 0; i < s->analysis_count; ++i) slot_value(s, SLOT_Y, i) = standard_missing();
    set_class_cell(s, level);
    pass.send(0);
  }
}

bool emit_two_sample(ObservationPass& pass, int32_t level) {
  BorvaState* s = pass.state;
  if (s->lognormal) {
    if (!place_lognormal_responses(s, s->graph_value_arrays[SLOT_Y])) return false;
  } else {
    if (!any_usable_value(s)) return false;
    for (int32_t i = 0; i < s->analysis_count; ++i) slot_value(s, SLOT_Y, i) = s->observation_values[i];
  }
  set_class_cell(s, level);
  pass.send(0);
  const int32_t slot = level == 1 ? SLOT_Y1 : SLOT_Y2;
  for (int32_t i = 0; i < s->analysis_count; ++i) slot_value(s, slot, i) = slot_value(s, SLOT_Y, i);
  pass.send(level);
  return true;
}

}  // namespace

const ObservationDesign ONE_SAMPLE_DESIGN = {&define_one_sample, nullptr, &emit_one_sample};
const ObservationDesign TWO_SAMPLE_DESIGN = {&define_two_sample, &seed_two_sample, &emit_two_sample};

}  // namespace graph_data

}  // namespace zav
