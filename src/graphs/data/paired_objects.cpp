// The observation objects of the paired design: "GraphDataPairedStacked"
// holds each observation twice, once per member of every pair, with its
// position and the member's name (profile plots); "GraphDataPairedPaired"
// holds it once with both members, their difference or ratio and the band
// of the mean (agreement plot and the plots of the differences). The
// members' means stand on the rows of the group's first observation only.
// Both hold the pairs the analysis uses, and no other.
#include <cmath>
#include <cstring>

#include "graphs/data/graph_data_support.h"
#include "graphs/data/observation_pass.h"
#include "graphs/plots/remembered_texts.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "procedure/numeric_rules.h"
#include "procedure/pair_lists.h"
#include "procedure/read_observations.h"
#include "procedure/step_support.h"

namespace zav {

namespace graph_data {

namespace {

// The value of a pair member in the current observation; the missing
// value when the member has no place among the bound values.
double member_value(const BorvaState* s, int32_t variable) {
  const int32_t index = get_pair_variable_index(s->pair_iterator, variable);
  if (index < 0 || index >= s->variable_count) return standard_missing();
  return s->observation_values[index];
}

// x1 / x2 when the divisor is not near zero and the quotient is a double.
double pair_ratio(double x1, double x2) {
  if (!is_usable(x1) || !is_usable(x2) || std::fabs(x2) < NEAR_ZERO_TOL) return standard_missing();
  if (std::fabs(x2) < 1.0 && std::fabs(x1) > LARGEST_DOUBLE * std::fabs(x2)) return standard_missing();
  return x1 / x2;
}

void define_paired(ObservationPass& pass) {
  BorvaState* s = pass.state;
  const auto mean_message = s->lognormal ? msg::LABEL_STACKED_GEOMETRIC_MEAN : msg::LABEL_STACKED_MEAN;
  const auto member_mean = s->lognormal ? msg::LABEL_VARIABLE_GEOMETRIC_MEAN : msg::LABEL_VARIABLE_MEAN;
  create_observation_object(pass, 0, message_text(msg::LABEL_PAIRED_STACKED), 2 * int64_t{s->obs_used});
  add_observation_columns(pass, 0, "");
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const VariableName first = scratch_name(s, 12, s->acc_main[i].variable);
    const VariableName second = scratch_name(s, 13, s->acc_main[i].second_variable);
    blank(text_buffer(s, 1), text_capacity(s, 1));
    int32_t n = message_to_buffer(text_buffer(s, 1), text_capacity(s, 1), msg::LABEL_STACKED_RESPONSE, first.length,
                                  first.text, second.length, second.text);
    add_value_column(pass, 0, "Y%d", i, SLOT_Y, buffer_text(s, 1, n));
    blank(text_buffer(s, 2), text_capacity(s, 2));
    n = message_to_buffer(text_buffer(s, 2), text_capacity(s, 2), mean_message, first.length, first.text,
                          second.length, second.text);
    add_value_column(pass, 0, "YMean%d", i, SLOT_Y_MEAN, buffer_text(s, 2, n));
    add_variable_name_column(pass, 0, i, first.length > second.length ? first.length : second.length);
  }
  add_category_column(pass, 0, "Position", message_text(msg::LABEL_POSITION), &s->position_cell);

  create_observation_object(pass, 1, message_text(msg::LABEL_PAIRED_PAIRED), s->obs_used);
  add_observation_columns(pass, 1, "Paired");
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    add_source_column(pass, 1, "Y1%d", i, SLOT_Y1, s->acc_main[i].variable);
    add_source_column(pass, 1, "Y2%d", i, SLOT_Y2, s->acc_main[i].second_variable);
    const VariableName first = scratch_name(s, 12, s->acc_main[i].variable);
    const VariableName second = scratch_name(s, 13, s->acc_main[i].second_variable);
    blank(text_buffer(s, 18), text_capacity(s, 18));
    int32_t n = message_to_buffer(text_buffer(s, 18), text_capacity(s, 18),
                                  s->ratio ? msg::LABEL_PAIRED_RATIO : msg::LABEL_PAIRED_DIFFERENCE, first.length,
                                  first.text, second.length, second.text);
    add_value_column(pass, 1, s->ratio ? "Yratio%d" : "Ydif%d", i, s->ratio ? SLOT_Y_RATIO : SLOT_Y_DIF,
                     buffer_text(s, 18, n));
    blank(text_buffer(s, 3), text_capacity(s, 3));
    n = message_to_buffer(text_buffer(s, 3), text_capacity(s, 3), member_mean, first.length, first.text);
    add_value_column(pass, 1, "Y1Mean%d", i, SLOT_Y1_MEAN, buffer_text(s, 3, n));
    blank(text_buffer(s, 4), text_capacity(s, 4));
    n = message_to_buffer(text_buffer(s, 4), text_capacity(s, 4), member_mean, second.length, second.text);
    add_value_column(pass, 1, "Y2Mean%d", i, SLOT_Y2_MEAN, buffer_text(s, 4, n));
    add_value_column(pass, 1, "CIBandLCL%d", i, SLOT_BAND_LCL, message_text(msg::LABEL_LOWER_LIMIT), "Statistic");
    add_value_column(pass, 1, "CIBandUCL%d", i, SLOT_BAND_UCL, message_text(msg::LABEL_UPPER_LIMIT), "Statistic");
  }
}

// One stacked row: every pair's member (1 first, 2 second) as the paired
// row holds it.
void send_stacked_row(ObservationPass& pass, int32_t position) {
  BorvaState* s = pass.state;
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const AnalysisAccumulator& pair = s->acc_main[i];
    const int32_t variable = position == 1 ? pair.variable : pair.second_variable;
    const VariableName name = variable_name(s, variable);
    char* block = name_block(s, i);
    blank(block, s->graph_texts[0].capacity);
    std::memcpy(block, name.text, static_cast<size_t>(name.length));
    slot_value(s, SLOT_Y, i) = slot_value(s, position == 1 ? SLOT_Y1 : SLOT_Y2, i);
    slot_value(s, SLOT_Y_MEAN, i) = standard_missing();
    if (!pass.means_placed[0])
      place_mean(&slot_value(s, SLOT_Y_MEAN, i),
                 display_mean(s, position == 1 ? s->acc_pair_first[i] : s->acc_pair_second[i]));
  }
  s->position_cell = position;
  pass.send(0);
}

// The members of every pair into the paired row's cells; true when the
// analysis of some pair uses the observation. A pair the analysis leaves
// out by its rules (a member not above zero under DIST=LOGNORMAL, a
// ratio-form denominator counted as zero) has both members missing, so no
// graph draws it or its difference or ratio; a missing member stays
// missing and the other member is kept.
bool place_members(BorvaState* s) {
  bool any = false;
  const double missing = standard_missing();
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const SetAside why = paired_set_aside(s, i);
    const bool left_out = set_aside_by_rule(why);
    slot_value(s, SLOT_Y1, i) = left_out ? missing : member_value(s, s->acc_main[i].variable);
    slot_value(s, SLOT_Y2, i) = left_out ? missing : member_value(s, s->acc_main[i].second_variable);
    any = any || why == SetAside::kNone;
  }
  return any;
}

bool emit_paired(ObservationPass& pass, int32_t) {
  BorvaState* s = pass.state;
  if (!place_members(s)) return false;
  send_stacked_row(pass, 1);
  send_stacked_row(pass, 2);
  const double missing = standard_missing();
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const double x1 = slot_value(s, SLOT_Y1, i);
    const double x2 = slot_value(s, SLOT_Y2, i);
    slot_value(s, SLOT_Y1_MEAN, i) = missing;
    slot_value(s, SLOT_Y2_MEAN, i) = missing;
    if (s->ratio) {
      slot_value(s, SLOT_Y_RATIO, i) = pair_ratio(x1, x2);
    } else {
      slot_value(s, SLOT_Y_DIF, i) = offset_point(0.0, 1.0, x1, x2);
    }
    slot_value(s, SLOT_BAND_LCL, i) = slot_value(s, SLOT_MAIN_LCL, i);
    slot_value(s, SLOT_BAND_UCL, i) = slot_value(s, SLOT_MAIN_UCL, i);
    if (!pass.means_placed[0]) {
      place_mean(&slot_value(s, SLOT_Y1_MEAN, i), display_mean(s, s->acc_pair_first[i]));
      place_mean(&slot_value(s, SLOT_Y2_MEAN, i), display_mean(s, s->acc_pair_second[i]));
    }
  }
  pass.means_placed[0] = true;
  pass.send(1);
  return true;
}

}  // namespace

const ObservationDesign PAIRED_DESIGN = {&define_paired, nullptr, &emit_paired};

}  // namespace graph_data

}  // namespace zav
