// The plot requests of a step: the graphics attribute of the output
// manager, the PLOTS option flags turned into request bytes with the
// defaults of the design, the checks of requests that the design cannot
// draw, and the graph-side buffers allocated when graphics are on.
#include <cstring>

#include "graphs/graph_output.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "module_messages.h"
#include "procedure/borva_state.h"
#include "procedure/parse_state.h"
#include "procedure/step_support.h"
#include "zav/parse_records.h"

namespace zav {

namespace {

// Option flag copied into each request byte (-1: never written).
constexpr int32_t kRequestFlags[PLOT_REQUEST_COUNT] = {
    OPT_PLOTS,          OPT_PLOTS_ALL,          OPT_PLOTS_NONE,         OPT_PLOTS_ONLY,
    OPT_PLOTS_UNPACK,   OPT_PLOTS_SHOWH0,       OPT_PLOT_HISTOGRAM,     OPT_PLOT_BOX,
    OPT_PLOT_INTERVAL,  OPT_PLOT_SUMMARY,       OPT_PLOT_QQ,            OPT_PLOT_PROFILES,
    OPT_PLOT_AGREEMENT, -1,                     OPT_INTERVAL_PERGROUP,  OPT_INTERVAL_TEST,
    OPT_INTERVAL_TREATMENT, OPT_INTERVAL_PERIOD, OPT_SUMMARY_UNPACK,    OPT_PROFILES_TREATMENT,
    OPT_PROFILES_PERIOD, OPT_AGREEMENT_TREATMENT, OPT_AGREEMENT_PERIOD,
};

// Capacities of the graph text buffers; 0 for buffers no design uses.
// Buffer 0 is an array of per-analysis blocks of this capacity.
constexpr int32_t kTextCapacity[GRAPH_TEXT_COUNT] = {
    33, 69, 102, 66, 66, 257, 66, 66, 257, 514, 548, 260, 33, 33, 257, 257, 256, 262,
    68, 0,  0,   584, 67, 0,  0,  0,  0,  0,   67,  0,   0,  0,  0,   651, 141,
};

// Capacities of the interval label cells.
constexpr int32_t kLabelCapacity[INTERVAL_LABEL_COUNT] = {257, 257, 292, 292, 257, 257, 330, 330, 330, 330};

// True when text buffer `k` serves the design `kind`.
bool text_buffer_used(int32_t k, int32_t kind) {
  const bool paired = kind == KIND_PAIRED, crossover = kind == KIND_CROSSOVER, two = kind == KIND_TWO_SAMPLE;
  if (k >= 1 && k <= 4) return paired || crossover;
  if (k == 5 || k == 21) return two;
  if ((k >= 6 && k <= 11) || k == 22 || k == 28 || k == 33 || k == 34) return crossover;
  if (k >= 12 && k <= 17) return true;
  if (k == 18) return paired;
  return false;
}

// True when interval label `k` serves the step.
bool label_used(const BorvaState* s, int32_t k) {
  const int32_t kind = s->analysis_kind;
  switch (k) {
    case 0: return s->tost != 0;
    case 1: return kind == KIND_ONE_SAMPLE || kind == KIND_PAIRED || (kind == KIND_CROSSOVER && s->ignore_period);
    case 2: case 3: return kind == KIND_TWO_SAMPLE;
    case 4: case 5: return kind == KIND_TWO_SAMPLE || (kind == KIND_CROSSOVER && !s->ignore_period);
    default: return kind == KIND_CROSSOVER;
  }
}

// True when value array slot `k` serves the step.
bool value_array_used(const BorvaState* s, int32_t k) {
  const int32_t kind = s->analysis_kind;
  const bool main_kinds = kind == KIND_ONE_SAMPLE || kind == KIND_PAIRED ||
                          (kind == KIND_CROSSOVER && s->ignore_period);
  if (k <= 2) return main_kinds;
  if (k == 3 || k == 5) return main_kinds && s->sides == SIDES_LOWER;
  if (k == 4 || k == 6) return main_kinds && s->sides == SIDES_UPPER;
  if (k <= 8) return kind == KIND_ONE_SAMPLE || kind == KIND_PAIRED;
  if (k <= 20) return kind == KIND_TWO_SAMPLE;
  if (k <= 32) return kind == KIND_CROSSOVER;
  if (k <= 44) return kind == KIND_CROSSOVER && !s->ignore_period;
  if (k == 45) return true;
  if (k == 46 || k == 49 || k == 50) return kind == KIND_PAIRED || kind == KIND_CROSSOVER;
  if (k == 47 || k == 48) return kind != KIND_ONE_SAMPLE;
  if (k == 55) return kind == KIND_PAIRED && !s->ratio;
  if (k == 56) return kind == KIND_PAIRED && s->ratio;
  return kind == KIND_CROSSOVER;  // 51 to 54, 57 to 60
}

void allocate_graph_buffers(BorvaState* s) {
  const int32_t kind = s->analysis_kind;
  const int32_t n = s->analysis_count;
  if ((kind == KIND_PAIRED || kind == KIND_CROSSOVER) && n > 0) {
    auto** blocks = static_cast<char**>(allocate_step_block(s, sizeof(char*) * static_cast<size_t>(n), true));
    s->graph_texts[0].text = reinterpret_cast<char*>(blocks);
    s->graph_texts[0].capacity = kTextCapacity[0];
    for (int32_t i = 0; i < n; ++i) blocks[i] = static_cast<char*>(allocate_step_block(s, kTextCapacity[0], true));
  }
  for (int32_t k = 1; k < GRAPH_TEXT_COUNT; ++k) {
    if (!text_buffer_used(k, kind)) continue;
    s->graph_texts[k].text = static_cast<char*>(allocate_step_block(s, static_cast<size_t>(kTextCapacity[k]), true));
    s->graph_texts[k].capacity = kTextCapacity[k];
  }
  for (int32_t k = 0; k < 5; ++k) s->interval_positions[k] = k;
  for (int32_t k = 0; k < INTERVAL_LABEL_COUNT; ++k) {
    if (!label_used(s, k)) continue;
    s->interval_labels[k].text = static_cast<char*>(allocate_step_block(s, static_cast<size_t>(kLabelCapacity[k]), true));
    s->interval_labels[k].capacity = kLabelCapacity[k];
    s->interval_labels[k].length = 0;
  }
  if (n == 0) return;
  for (int32_t k = 0; k < GRAPH_VALUE_ARRAY_COUNT; ++k) {
    if (!value_array_used(s, k)) continue;
    s->graph_value_arrays[k] = static_cast<double*>(allocate_step_block(s, sizeof(double) * static_cast<size_t>(n), true));
  }
}

// The PLOTS option flags, each copied into its request byte.
void read_plot_option_flags(uint8_t* r) {
  const ParsedStatements& parsed = *current_parsed_statements();
  for (int32_t k = 0; k < PLOT_REQUEST_COUNT; ++k) {
    r[k] = kRequestFlags[k] >= 0 && option_flag_set(parsed, kRequestFlags[k]) ? 1 : 0;
  }
}

// PLOTS=ALL turns on every plot the design draws (the interval plot of a
// normal ratio only where one is drawn); without ALL, and unless PLOTS asks
// for ONLY or NONE, the design's default plots are on.
void add_default_requests(BorvaState* s, uint8_t* r) {
  const int32_t kind = s->analysis_kind;
  if (r[PLOT_REQ_ALL]) {
    r[PLOT_REQ_HISTOGRAM] = r[PLOT_REQ_BOX] = 1;
    if (kind == KIND_ONE_SAMPLE || kind == KIND_TWO_SAMPLE) {
      r[PLOT_REQ_INTERVAL] = r[PLOT_REQ_SUMMARY] = r[PLOT_REQ_QQ] = 1;
    } else if (kind == KIND_PAIRED) {
      if (!s->normal_ratio) r[PLOT_REQ_INTERVAL] = 1;
      r[PLOT_REQ_SUMMARY] = r[PLOT_REQ_QQ] = r[PLOT_REQ_PROFILES] = r[PLOT_REQ_AGREEMENT] = 1;
    } else {
      if (!(s->normal_ratio && s->ignore_period)) r[PLOT_REQ_INTERVAL] = 1;
      r[PLOT_REQ_QQ] = r[PLOT_REQ_PROFILES] = r[PLOT_REQ_AGREEMENT] = 1;
    }
  } else if (!(r[PLOT_REQ_GIVEN] && (r[PLOT_REQ_ONLY] || r[PLOT_REQ_NONE]))) {
    if (kind == KIND_ONE_SAMPLE || kind == KIND_TWO_SAMPLE) {
      r[PLOT_REQ_SUMMARY] = r[PLOT_REQ_QQ] = 1;
    } else if (kind == KIND_PAIRED) {
      r[PLOT_REQ_SUMMARY] = r[PLOT_REQ_QQ] = r[PLOT_REQ_PROFILES] = r[PLOT_REQ_AGREEMENT] = 1;
    } else {
      r[PLOT_REQ_HISTOGRAM] = r[PLOT_REQ_BOX] = r[PLOT_REQ_QQ] = r[PLOT_REQ_PROFILES] = r[PLOT_REQ_AGREEMENT] = 1;
    }
  }
}

// A request the design cannot draw ends the step with an option error.
[[noreturn]] void end_with_plot_conflict(BorvaState* s, MessageId<> message) {
  end_step_with_error(s, message, RC_OPTION_ERROR);
}

// The plots the design does not draw at all, UNPACK passed on to the
// summary plot, and SHOWH0, which TOST does not allow.
void check_plots_of_design(BorvaState* s, uint8_t* r) {
  switch (s->analysis_kind) {
    case KIND_ONE_SAMPLE:
      if (r[PLOT_REQ_PROFILES]) end_with_plot_conflict(s, msg::PROFILES_ONE_SAMPLE);
      if (r[PLOT_REQ_AGREEMENT]) end_with_plot_conflict(s, msg::AGREEMENT_ONE_SAMPLE);
      break;
    case KIND_TWO_SAMPLE:
      if (r[PLOT_REQ_PROFILES]) end_with_plot_conflict(s, msg::PROFILES_TWO_SAMPLE);
      if (r[PLOT_REQ_AGREEMENT]) end_with_plot_conflict(s, msg::AGREEMENT_TWO_SAMPLE);
      break;
    case KIND_PAIRED:
      if (r[PLOT_REQ_INTERVAL] && s->normal_ratio) end_with_plot_conflict(s, msg::INTERVAL_PAIRED_NORMAL_RATIO);
      break;
    default:
      if (r[PLOT_REQ_SUMMARY]) end_with_plot_conflict(s, msg::SUMMARY_PLOT_CROSSOVER);
      if (r[PLOT_REQ_INTERVAL] && s->normal_ratio && s->ignore_period)
        end_with_plot_conflict(s, msg::INTERVAL_CROSSOVER_NORMAL_RATIO);
      break;
  }
  if (r[PLOT_REQ_UNPACK]) r[PLOT_REQ_SUMMARY_UNPACK] = 1;
  if (r[PLOT_REQ_SHOWH0] && s->tost) end_with_plot_conflict(s, msg::SHOWH0_WITH_TOST);
}

// The interval plot's type: none for one-sample and paired designs; for two
// samples per group or of the test (the default), not both; for a
// crossover one of treatment (the default) and period, and period only
// where the periods count.
void settle_interval_type(BorvaState* s, uint8_t* r) {
  const int32_t kind = s->analysis_kind;
  const int32_t given = r[PLOT_REQ_INTERVAL_PERGROUP] + r[PLOT_REQ_INTERVAL_TREATMENT] + r[PLOT_REQ_INTERVAL_PERIOD];
  if (kind == KIND_ONE_SAMPLE || kind == KIND_PAIRED) {
    if (given + r[PLOT_REQ_INTERVAL_TEST] > 0) end_with_plot_conflict(s, msg::INTERVAL_TYPE_ONE_SAMPLE_PAIRED);
  } else if (kind == KIND_TWO_SAMPLE) {
    if (r[PLOT_REQ_INTERVAL_TREATMENT]) end_with_plot_conflict(s, msg::INTERVAL_TREATMENT_NOT_CROSSOVER);
    if (r[PLOT_REQ_INTERVAL_PERIOD]) end_with_plot_conflict(s, msg::INTERVAL_PERIOD_NOT_CROSSOVER);
    if (r[PLOT_REQ_INTERVAL_PERGROUP] && r[PLOT_REQ_INTERVAL_TEST])
      end_with_plot_conflict(s, msg::INTERVAL_PERGROUP_AND_TEST);
    if (!r[PLOT_REQ_INTERVAL_PERGROUP] && !r[PLOT_REQ_INTERVAL_TEST]) r[PLOT_REQ_INTERVAL_TEST] = 1;
  } else {
    if (r[PLOT_REQ_INTERVAL_TEST]) end_with_plot_conflict(s, msg::INTERVAL_TEST_CROSSOVER);
    if (given > 1) end_with_plot_conflict(s, msg::INTERVAL_TYPES_MORE_THAN_ONE);
    if (given == 0) r[PLOT_REQ_INTERVAL_TREATMENT] = 1;
    if (r[PLOT_REQ_INTERVAL_PERIOD] && s->ignore_period) end_with_plot_conflict(s, msg::INTERVAL_PERIOD_IGNOREPERIOD);
  }
}

// The request bytes of a plot that a crossover draws by treatment or by
// period, and the conflicts of its types.
struct CrossoverPlotType {
  int32_t treatment;
  int32_t period;
  MessageId<> type_not_crossover;
  MessageId<> both_types;
};

// The type of the profiles or agreement plot: none for a paired design; for
// a crossover treatment (the default) or period, not both.
void settle_crossover_plot_type(BorvaState* s, uint8_t* r, const CrossoverPlotType& type) {
  const int32_t kind = s->analysis_kind;
  if (kind == KIND_PAIRED && (r[type.treatment] || r[type.period])) end_with_plot_conflict(s, type.type_not_crossover);
  if (kind == KIND_CROSSOVER) {
    if (r[type.treatment] && r[type.period]) end_with_plot_conflict(s, type.both_types);
    if (!r[type.period]) r[type.treatment] = 1;
  }
}

}  // namespace

void setup_plot_requests(BorvaState* s) {
  ObjectItem query = item_bool(TAG_GRAPHICS_ENABLED, false);
  read_object_attribute(s->output_manager, &query);
  s->graphics_enabled = static_cast<uint8_t>(query.value.small.truth & 0xFF);

  uint8_t* r = s->plot_requests;
  read_plot_option_flags(r);
  if (r[PLOT_REQ_GIVEN] && !s->graphics_enabled) log_message(msg::PLOTS_NEED_GRAPHICS);
  if (s->summary_input != SUMMARY_NONE && r[PLOT_REQ_GIVEN])
    log_message(msg::PLOTS_WITH_SUMMARY_INPUT);

  add_default_requests(s, r);
  check_plots_of_design(s, r);
  if (r[PLOT_REQ_INTERVAL]) settle_interval_type(s, r);
  if (r[PLOT_REQ_PROFILES])
    settle_crossover_plot_type(s, r, {PLOT_REQ_PROFILES_TREATMENT, PLOT_REQ_PROFILES_PERIOD,
                                      msg::PROFILES_TYPE_NOT_CROSSOVER, msg::PROFILES_TYPES_BOTH});
  if (r[PLOT_REQ_AGREEMENT])
    settle_crossover_plot_type(s, r, {PLOT_REQ_AGREEMENT_TREATMENT, PLOT_REQ_AGREEMENT_PERIOD,
                                      msg::AGREEMENT_TYPE_NOT_CROSSOVER, msg::AGREEMENT_TYPES_BOTH});
  if (s->graphics_enabled == 1) allocate_graph_buffers(s);
}

}  // namespace zav
