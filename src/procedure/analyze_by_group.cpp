// The analysis of one BY group: one read of the group, the display labels of
// the two CLASS levels or crossover treatments, the tests of every analysis
// of the design, and the group's graph data.
#include <cstring>

#include "graphs/graph_output.h"
#include "host/host_services.h"
#include "procedure/borva_state.h"
#include "procedure/group_analysis.h"
#include "procedure/numeric_rules.h"
#include "procedure/one_sample_test.h"
#include "procedure/probability_rules.h"
#include "procedure/read_observations.h"
#include "procedure/record_statistics.h"
#include "procedure/scaled_analysis.h"
#include "procedure/step_support.h"
#include "procedure/two_sample_comparison.h"

namespace zav {

namespace {

double frequency_sum(const AnalysisAccumulator* array, int32_t k) {
  return array == nullptr || is_missing_input(array[k].n) ? 0.0 : array[k].n;
}

// Notes once for the group when a frequency sum takes degrees of freedom
// (of one record, or of two pooled) past what the distribution functions
// take: the p-values and limits are then missing for that reason.
void note_df_beyond_range(BorvaState* state) {
  const bool two_sample = state->analysis_kind == KIND_TWO_SAMPLE;
  const AnalysisAccumulator* first = accumulator_array(state, two_sample ? ACC_MAIN : ACC_SEQ1_TRT_HALF);
  const AnalysisAccumulator* second = accumulator_array(state, two_sample ? ACC_CLASS2 : ACC_SEQ2_TRT_HALF);
  for (int32_t k = 0; k < state->analysis_count; ++k) {
    bool beyond = frequency_sum(first, k) + frequency_sum(second, k) - 2.0 > LARGEST_DF;
    for (int32_t index = 0; index < 19 && !beyond; ++index)
      beyond = frequency_sum(accumulator_array(state, index), k) - 1.0 > LARGEST_DF;
    if (beyond) {
      const std::string name = analysis_name(state, k);
      const auto length = static_cast<int32_t>(name.size());
      if (state->summary_input != SUMMARY_NONE) log_message(msg::DF_BEYOND_RANGE_SUMMARY, length, name.c_str());
      else log_message(msg::DF_BEYOND_RANGE, length, name.c_str());
      return;
    }
  }
}

// Makes the two display labels of two level texts of `width` bytes: both are
// cut by the smaller of their leading blank counts, so right-aligned values
// keep their alignment, and each ends at its last non-blank. The reading has
// ended each text with a NUL behind its last non-blank already; a label
// holds no NUL within its characters, and *label_length is the longer
// label's length, which the widths of the tables and graph data follow. The
// shorter label carries no blanks to the common length: texts built from the
// labels (sequence names, interval labels, titles) would show them. The
// previous group's labels are freed first. Returns false when the step was
// ended for lack of memory.
bool make_level_labels(BorvaState* state, char* const texts[2], int32_t width, char* labels[2],
                       int32_t* label_length) {
  int32_t lead[2], end[2];
  for (int k = 0; k < 2; ++k) {
    const auto* text = reinterpret_cast<const unsigned char*>(texts[k]);
    int32_t n = 0;
    while (n < width && text[n] != '\0') ++n;
    while (n > 0 && is_host_blank(text[n - 1])) --n;
    int32_t l = 0;
    while (l < n && is_host_blank(text[l])) ++l;
    end[k] = n;
    lead[k] = n > 0 ? l : width;  // a text of blanks only sets no cut
  }
  const int32_t cut_lead = lead[0] < lead[1] ? lead[0] : lead[1];
  int32_t length = 0;
  for (int k = 0; k < 2; ++k)
    if (end[k] - cut_lead > length) length = end[k] - cut_lead;
  for (int k = 0; k < 2; ++k) {
    free_step_block(labels[k]);
    labels[k] = nullptr;
  }
  for (int k = 0; k < 2; ++k) {
    auto* label = static_cast<char*>(allocate_step_block(state, static_cast<size_t>(length) + 1, false));
    if (label == nullptr) return false;
    const int32_t n = end[k] > cut_lead ? end[k] - cut_lead : 0;
    std::memset(label, 0, static_cast<size_t>(length) + 1);
    if (n > 0) std::memcpy(label, texts[k] + cut_lead, static_cast<size_t>(n));
    label[n] = '\0';
    labels[k] = label;
  }
  *label_length = length;
  return true;
}

// The tests of analysis i under the step's design.
void analyze_one(BorvaState* state, int32_t i) {
  AnalysisResults* results = &state->results[i];
  switch (state->analysis_kind) {
    case KIND_ONE_SAMPLE:
    case KIND_PAIRED:
      if (state->ratio_forms && state->tost) {
        one_sample_test(state, &state->acc_form_lower[i], &state->acc_form_upper[i], results, i);
      } else if (state->ratio_forms) {
        one_sample_test(state, &state->acc_form_null[i], &state->acc_form_null[i], results, i);
      } else {
        one_sample_test(state, &state->acc_main[i], &state->acc_main[i], results, i);
      }
      break;
    case KIND_TWO_SAMPLE:
      class_statistics(state, &state->acc_main[i], &state->acc_class2[i], &state->acc_class_diff[i], results, i);
      two_sample_test(state, &state->acc_main[i], &state->acc_class2[i], &state->acc_class_diff[i], results, i);
      folded_f_test(state, &state->acc_main[i], &state->acc_class2[i], &results->equality_test);
      break;
    case KIND_CROSSOVER:
      if (state->ignore_period) {
        if (state->ratio_forms && state->tost) {
          one_sample_test(state, &state->acc_form_lower[i], &state->acc_form_upper[i], results, i);
        } else if (state->ratio_forms) {
          one_sample_test(state, &state->acc_form_null[i], &state->acc_form_null[i], results, i);
        } else {
          one_sample_test(state, &state->acc_ab_diff[i], &state->acc_ab_diff[i], results, i);
        }
      } else {
        class_statistics(state, &state->acc_seq1_period_half[i], &state->acc_seq2_period_half[i],
                         &state->acc_treatment_diff[i], results, i);
        two_sample_test(state, &state->acc_seq1_period_half[i], &state->acc_seq2_period_half[i],
                        &state->acc_treatment_diff[i], results, i);
        folded_f_test(state, &state->acc_seq1_period_half[i], &state->acc_seq2_period_half[i],
                      &results->treatment_equality_test);
        class_statistics(state, &state->acc_seq1_trt_half[i], &state->acc_seq2_trt_half[i],
                         &state->acc_period_diff[i], results, i);
        two_sample_test(state, &state->acc_seq1_trt_half[i], &state->acc_seq2_trt_half[i],
                        &state->acc_period_diff[i], results, i);
      }
      break;
    default:
      break;
  }
}

}  // namespace

int32_t analyze_by_group(BorvaState* state) {
  if (state->current_analysis != 0) return 0;
  const int32_t code = read_by_group(state);
  if (code < 0) {
    log_read_failure(state, code);
    return code;
  }
  if (code > 0) return code;

  if (state->analysis_kind == KIND_TWO_SAMPLE) {
    if (!make_level_labels(state, state->class_level_text, state->class_format_length, state->class_label,
                           &state->class_label_length))
      return 0;
  } else if (state->analysis_kind == KIND_CROSSOVER) {
    if (!make_level_labels(state, state->treatment_level_text, state->treatment_format_length,
                           state->treatment_label, &state->treatment_label_length))
      return 0;
  }
  note_df_beyond_range(state);
  // The crossover tests compare the two sequences: with subjects of one
  // sequence only they are all missing, which the log says once a group.
  if (state->analysis_kind == KIND_CROSSOVER && !state->ignore_period && state->obs_used > 0 &&
      (state->obs_group1 == 0 || state->obs_group2 == 0))
    log_message(msg::ONE_SEQUENCE_ONLY);
  state->zero_variance_noted = 0;
  for (int32_t i = 0; i < state->analysis_count; ++i) {
    set_too_large_analysis(i);
    run_analysis_tests(state, i, analyze_one);
    set_too_large_analysis(-1);
    log_too_large(state, i);
  }
  if (state->graphics_enabled) build_graph_data(state);
  return 0;
}

}  // namespace zav
