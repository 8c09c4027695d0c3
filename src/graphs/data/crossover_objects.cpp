// The observation objects of the AB/BA crossover design: the stacked
// object (one row per subject and period with sequence, treatment, period
// and cell), the semistacked object (both periods and both treatments side
// by side) and one object per sequence. Each sequence's period means stand
// on the rows of its first subject only. All hold the subjects the
// analysis uses, and no other.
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

// Text buffers of the category cells.
constexpr int32_t TREATMENT_TEXT = 8;
constexpr int32_t SEQUENCE_NAME_TEXT = 9;
constexpr int32_t MEAN_SEQUENCE_NAME_TEXT = 10;
constexpr int32_t TREATMENT_PERIOD_TEXT = 11;
// Longest treatment text a category cell takes (its buffers hold 257 and
// 260 bytes).
constexpr int32_t TREATMENT_TEXT_LIMIT = 256;

// The treatment texts A and B (a null text counts as empty).
struct Treatments {
  const char* text[2];
  int32_t length[2];
};

Treatments treatments(const BorvaState* s) {
  Treatments t{};
  for (int32_t k = 0; k < 2; ++k) {
    t.text[k] = s->treatment_label[k] != nullptr ? s->treatment_label[k] : "";
    t.length[k] = static_cast<int32_t>(strnlen(t.text[k], TREATMENT_TEXT_LIMIT));
  }
  return t;
}

// The four sequence-period cells of the stacked object, by cell number.
struct CellInfo {
  int32_t sequence;
  int32_t period;
  int32_t treatment;  // 1 A, 2 B
};
constexpr CellInfo kCells[5] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {2, 1, 2}, {1, 2, 2}};

// The response variable of analysis i in a period.
int32_t period_variable(const BorvaState* s, int32_t i, int32_t period) {
  return period == 1 ? s->acc_main[i].variable : s->acc_main[i].second_variable;
}

void set_sequence_texts(ObservationPass& pass, int32_t sequence) {
  BorvaState* s = pass.state;
  s->sequence_cell = sequence;
  if (pass.sequence_named == sequence) return;
  pass.sequence_named = sequence;
  char* name = text_buffer(s, SEQUENCE_NAME_TEXT);
  char* mean = text_buffer(s, MEAN_SEQUENCE_NAME_TEXT);
  const auto name_bytes = static_cast<size_t>(text_capacity(s, SEQUENCE_NAME_TEXT));
  const auto mean_bytes = static_cast<size_t>(text_capacity(s, MEAN_SEQUENCE_NAME_TEXT));
  std::string& kept = pass.sequence_names[sequence - 1];
  if (kept.size() == name_bytes + mean_bytes) {
    std::memcpy(name, kept.data(), name_bytes);
    std::memcpy(mean, kept.data() + name_bytes, mean_bytes);
    return;
  }
  const Treatments t = treatments(s);
  const char* first = sequence == 1 ? t.text[0] : t.text[1];
  const char* second = sequence == 1 ? t.text[1] : t.text[0];
  blank(name, text_capacity(s, SEQUENCE_NAME_TEXT));
  const int32_t named =
      message_to_buffer(name, text_capacity(s, SEQUENCE_NAME_TEXT), msg::TEXT_SEQUENCE_NAME, first, second);
  blank(mean, text_capacity(s, MEAN_SEQUENCE_NAME_TEXT));
  const int32_t mean_named =
      message_to_buffer(mean, text_capacity(s, MEAN_SEQUENCE_NAME_TEXT),
                        s->lognormal ? msg::TEXT_GEOMETRIC_MEAN_SEQUENCE_NAME : msg::TEXT_MEAN_SEQUENCE_NAME, first,
                        second);
  // Names the host could not give are asked for again at the next row.
  if (named > 0 && mean_named > 0) {
    kept.assign(name, name_bytes);
    kept.append(mean, mean_bytes);
  } else {
    pass.sequence_named = 0;
  }
}

// Sets the category cells and name blocks of a stacked row of `cell`.
void set_stacked_cells(ObservationPass& pass, int32_t cell) {
  BorvaState* s = pass.state;
  const CellInfo& c = kCells[cell];
  const Treatments t = treatments(s);
  s->trt_num_cell = c.treatment;
  s->period_cell = c.period;
  s->cell_number_cell = cell;
  set_sequence_texts(pass, c.sequence);
  const char* text = t.text[c.treatment - 1];
  const int32_t length = t.length[c.treatment - 1];
  char* treatment = text_buffer(s, TREATMENT_TEXT);
  blank(treatment, text_capacity(s, TREATMENT_TEXT));
  std::memcpy(treatment, text, static_cast<size_t>(length));
  char* both = text_buffer(s, TREATMENT_PERIOD_TEXT);
  blank(both, text_capacity(s, TREATMENT_PERIOD_TEXT));
  std::memcpy(both, text, static_cast<size_t>(length));
  const char suffix[3] = {',', ' ', static_cast<char>('0' + c.period)};
  std::memcpy(both + length, suffix, sizeof suffix);
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const VariableName name = variable_name(s, period_variable(s, i, c.period));
    char* block = name_block(s, i);
    blank(block, s->graph_texts[0].capacity);
    std::memcpy(block, name.text, static_cast<size_t>(name.length));
  }
}

int32_t mean_word_length() {
  char word[32];
  const int32_t n = message_to_buffer(word, static_cast<int32_t>(sizeof word), msg::TEXT_MEAN_WORD);
  return n < 0 ? 0 : n;
}

int32_t geometric_word_length() {
  char word[32];
  const int32_t n = message_to_buffer(word, static_cast<int32_t>(sizeof word), msg::COLUMN_GEOMETRIC_MEAN);
  return n < 0 ? 0 : n;
}

void add_sequence_columns(ObservationPass& pass, int32_t k, const Treatments& t, int32_t mean_length) {
  BorvaState* s = pass.state;
  add_category_column(pass, k, "Sequence", message_text(msg::COLUMN_SEQUENCE), &s->sequence_cell);
  add_text_category_column(pass, k, "SeqName", message_text(msg::LABEL_SEQUENCE_NAME), SEQUENCE_NAME_TEXT,
                           t.length[0] + t.length[1] + 1);
  add_text_category_column(pass, k, "MeanSeqName", message_text(msg::LABEL_SEQUENCE_NAME),
                           MEAN_SEQUENCE_NAME_TEXT, mean_length + t.length[0] + t.length[1] + 3);
}

// A message about one or two names, formatted into text buffer `buffer`.
template <class Id, class... Args>
TextHandle formatted_label(BorvaState* s, int32_t buffer, Id id, Args... args) {
  blank(text_buffer(s, buffer), text_capacity(s, buffer));
  const int32_t n = message_to_buffer(text_buffer(s, buffer), text_capacity(s, buffer), id, args...);
  return buffer_text(s, buffer, n);
}

void define_crossover(ObservationPass& pass) {
  BorvaState* s = pass.state;
  const Treatments t = treatments(s);
  const int32_t m = s->lognormal ? geometric_word_length() : mean_word_length();
  const int32_t longer = t.length[0] > t.length[1] ? t.length[0] : t.length[1];

  create_observation_object(pass, 0, message_text(msg::LABEL_CROSSOVER_STACKED), 2 * int64_t{s->obs_used} + 4);
  add_observation_columns(pass, 0, "");
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const VariableName first = scratch_name(s, 12, s->acc_main[i].variable);
    const VariableName second = scratch_name(s, 13, s->acc_main[i].second_variable);
    add_value_column(pass, 0, "Y%d", i, SLOT_Y,
                     formatted_label(s, 1, msg::LABEL_STACKED_RESPONSE, first.length, first.text, second.length,
                                     second.text));
    add_value_column(pass, 0, "YMean%d", i, SLOT_Y_MEAN,
                     formatted_label(s, 2, s->lognormal ? msg::LABEL_STACKED_GEOMETRIC_MEAN : msg::LABEL_STACKED_MEAN,
                                     first.length, first.text, second.length, second.text));
    add_variable_name_column(pass, 0, i, first.length > second.length ? first.length : second.length);
  }
  add_sequence_columns(pass, 0, t, m);
  add_category_column(pass, 0, "TrtNum", message_text(msg::LABEL_TREATMENT_NUMBER), &s->trt_num_cell);
  add_text_category_column(pass, 0, "Treatment", message_text(msg::COLUMN_TREATMENT), TREATMENT_TEXT, longer);
  add_category_column(pass, 0, "Period", message_text(msg::COLUMN_PERIOD), &s->period_cell);
  add_text_category_column(pass, 0, "TrtAndPrd", message_text(msg::LABEL_TREATMENT_AND_PERIOD),
                           TREATMENT_PERIOD_TEXT, longer + 3);
  add_category_column(pass, 0, "Cell", message_text(msg::LABEL_CELL), &s->cell_number_cell);

  create_observation_object(pass, 1, message_text(msg::LABEL_CROSSOVER_SEMISTACKED), int64_t{s->obs_used} + 2);
  add_observation_columns(pass, 1, "Semistacked");
  const auto variable_mean = s->lognormal ? msg::LABEL_VARIABLE_GEOMETRIC_MEAN : msg::LABEL_VARIABLE_MEAN;
  const auto treatment_mean = s->lognormal ? msg::LABEL_TREATMENT_GEOMETRIC_MEAN : msg::LABEL_TREATMENT_MEAN;
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    add_source_column(pass, 1, "Y1%d", i, SLOT_Y1, s->acc_main[i].variable);
    add_source_column(pass, 1, "Y2%d", i, SLOT_Y2, s->acc_main[i].second_variable);
    add_value_column(pass, 1, "YA%d", i, SLOT_YA, chars_text(t.text[0], t.length[0]));
    add_value_column(pass, 1, "YB%d", i, SLOT_YB, chars_text(t.text[1], t.length[1]));
    const VariableName first = scratch_name(s, 12, s->acc_main[i].variable);
    const VariableName second = scratch_name(s, 13, s->acc_main[i].second_variable);
    add_value_column(pass, 1, "Y1Mean%d", i, SLOT_Y1_MEAN,
                     formatted_label(s, 3, variable_mean, first.length, first.text));
    add_value_column(pass, 1, "Y2Mean%d", i, SLOT_Y2_MEAN,
                     formatted_label(s, 4, variable_mean, second.length, second.text));
    add_value_column(pass, 1, "YAMean%d", i, SLOT_YA_MEAN, formatted_label(s, 6, treatment_mean, t.text[0]));
    add_value_column(pass, 1, "YBMean%d", i, SLOT_YB_MEAN, formatted_label(s, 7, treatment_mean, t.text[1]));
  }
  add_sequence_columns(pass, 1, t, m);

  create_observation_object(pass, 2, message_text(msg::LABEL_SEQUENCE1_OBSERVATIONS), s->obs_group1);
  add_observation_columns(pass, 2, "Seq1");
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    add_source_column(pass, 2, "YA1%d", i, SLOT_YA1, s->acc_main[i].variable);
    add_source_column(pass, 2, "YB2%d", i, SLOT_YB2, s->acc_main[i].second_variable);
  }
  create_observation_object(pass, 3, message_text(msg::LABEL_SEQUENCE2_OBSERVATIONS), s->obs_group2);
  add_observation_columns(pass, 3, "Seq2");
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    add_source_column(pass, 3, "YB1%d", i, SLOT_YB1, s->acc_main[i].variable);
    add_source_column(pass, 3, "YA2%d", i, SLOT_YA2, s->acc_main[i].second_variable);
  }
}

constexpr int32_t kSemistackedSlots[] = {SLOT_Y1, SLOT_Y2, SLOT_YA, SLOT_YB,
                                         SLOT_Y1_MEAN, SLOT_Y2_MEAN, SLOT_YA_MEAN, SLOT_YB_MEAN};

void set_missing(BorvaState* s, int32_t slot) {
  for (int32_t i = 0; i < s->analysis_count; ++i) slot_value(s, slot, i) = standard_missing();
}

void seed_crossover(ObservationPass& pass) {
  BorvaState* s = pass.state;
  for (int32_t cell = 1; cell <= 4; ++cell) {
    set_stacked_cells(pass, cell);
    set_missing(s, SLOT_Y);
    set_missing(s, SLOT_Y_MEAN);
    pass.send(0);
  }
  for (int32_t slot : kSemistackedSlots) set_missing(s, slot);
  for (int32_t sequence = 1; sequence <= 2; ++sequence) {
    set_sequence_texts(pass, sequence);
    pass.send(1);
  }
}

// The periods of every analysis into the semistacked row's cells; true
// when the analysis of some response uses the subject. A subject the
// analysis leaves out by its rules (a period not above zero under
// DIST=LOGNORMAL, a ratio-form denominator counted as zero) has both
// periods missing, so no graph draws it; a missing period stays missing
// and the other is kept.
bool place_periods(BorvaState* s, int32_t sequence) {
  bool any = false;
  const double missing = standard_missing();
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const SetAside why = crossover_set_aside(s, i, sequence);
    const bool left_out = set_aside_by_rule(why);
    slot_value(s, SLOT_Y1, i) = left_out ? missing : s->observation_values[2 * i];
    slot_value(s, SLOT_Y2, i) = left_out ? missing : s->observation_values[2 * i + 1];
    any = any || why == SetAside::kNone;
  }
  return any;
}

// One stacked row of `cell` with the period's responses as the semistacked
// row holds them; the period mean of `means` when the sequence's means are
// not placed yet.
void send_stacked(ObservationPass& pass, int32_t cell, AnalysisAccumulator* means, bool place) {
  BorvaState* s = pass.state;
  const int32_t period = kCells[cell].period;
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    slot_value(s, SLOT_Y, i) = slot_value(s, period == 1 ? SLOT_Y1 : SLOT_Y2, i);
    slot_value(s, SLOT_Y_MEAN, i) = standard_missing();
    if (place) place_mean(&slot_value(s, SLOT_Y_MEAN, i), display_mean(s, means[i]));
  }
  set_stacked_cells(pass, cell);
  pass.send(0);
}

bool emit_crossover(ObservationPass& pass, int32_t sequence) {
  BorvaState* s = pass.state;
  if (!place_periods(s, sequence)) return false;
  const bool ab = sequence == 1;
  const bool place = !pass.means_placed[sequence - 1];
  // Period 1 then period 2: cells 1 and 4 for AB, 3 and 2 for BA.
  send_stacked(pass, ab ? 1 : 3, ab ? s->acc_a_period1 : s->acc_b_period1, place);
  send_stacked(pass, ab ? 4 : 2, ab ? s->acc_b_period2 : s->acc_a_period2, place);

  const AnalysisAccumulator* period1 = ab ? s->acc_a_period1 : s->acc_b_period1;
  const AnalysisAccumulator* period2 = ab ? s->acc_b_period2 : s->acc_a_period2;
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    const double x1 = slot_value(s, SLOT_Y1, i), x2 = slot_value(s, SLOT_Y2, i);
    slot_value(s, ab ? SLOT_YA : SLOT_YB, i) = x1;
    slot_value(s, ab ? SLOT_YB : SLOT_YA, i) = x2;
    for (int32_t slot : {SLOT_Y1_MEAN, SLOT_Y2_MEAN, SLOT_YA_MEAN, SLOT_YB_MEAN}) slot_value(s, slot, i) = standard_missing();
    if (place) {
      const double m1 = display_mean(s, period1[i]), m2 = display_mean(s, period2[i]);
      place_mean(&slot_value(s, SLOT_Y1_MEAN, i), m1);
      place_mean(&slot_value(s, ab ? SLOT_YA_MEAN : SLOT_YB_MEAN, i), m1);
      place_mean(&slot_value(s, SLOT_Y2_MEAN, i), m2);
      place_mean(&slot_value(s, ab ? SLOT_YB_MEAN : SLOT_YA_MEAN, i), m2);
    }
  }
  pass.means_placed[sequence - 1] = true;
  set_sequence_texts(pass, sequence);
  pass.send(1);

  for (int32_t i = 0; i < s->analysis_count; ++i) {
    slot_value(s, ab ? SLOT_YA1 : SLOT_YB1, i) = slot_value(s, SLOT_Y1, i);
    slot_value(s, ab ? SLOT_YB2 : SLOT_YA2, i) = slot_value(s, SLOT_Y2, i);
  }
  pass.send(ab ? 2 : 3);
  return true;
}

}  // namespace

const ObservationDesign CROSSOVER_DESIGN = {&define_crossover, &seed_crossover, &emit_crossover};

}  // namespace graph_data

}  // namespace zav
