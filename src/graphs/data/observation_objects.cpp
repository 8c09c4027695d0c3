// The observation objects of a BY group: their creation and shared column
// forms, the second pass over the group's observations with its screening
// (CLASS level, crossover sequence, FREQ, WEIGHT), the repetition of rows
// for frequencies within the bound of one object, and their output. The
// second pass must meet every observation the analysis used; a group whose
// second pass reads otherwise, or that would pass the bound, writes no
// observation objects and says why in the log.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphrequest/graph_request.h"
#include "graphs/data/graph_data_support.h"
#include "graphs/data/graph_data_writers.h"
#include "graphs/data/observation_pass.h"
#include "graphs/plots/remembered_texts.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "module_messages.h"
#include "procedure/numeric_rules.h"
#include "procedure/read_observations.h"
#include "procedure/step_support.h"

namespace zav {

namespace graph_data {

namespace {

// Bytes of a raw character value as the reader binds it.
constexpr int32_t RAW_VALUE_LENGTH = 256;
// The largest frequency one observation may carry into the rows.
constexpr double LARGEST_FREQUENCY = 2147483647.0;

const ObservationDesign& design_of(const BorvaState* s) {
  switch (s->analysis_kind) {
    case KIND_ONE_SAMPLE: return ONE_SAMPLE_DESIGN;
    case KIND_TWO_SAMPLE: return TWO_SAMPLE_DESIGN;
    case KIND_PAIRED: return PAIRED_DESIGN;
    default: return CROSSOVER_DESIGN;
  }
}

bool all_blank(const char* text, int32_t length) {
  for (int32_t k = 0; k < length; ++k)
    if (text[k] != ' ') return false;
  return true;
}

// Ends a formatted value of `width` bytes (its buffer holds width + 1) as
// the level texts were ended when the levels were ordered: its trailing
// host blanks stay in place and a NUL goes behind the last byte kept.
void end_formatted_value(char* text, int32_t width) {
  int32_t end = width;
  while (end > 0 && is_host_blank(static_cast<unsigned char>(text[end - 1]))) --end;
  text[end] = '\0';
}

// True when the formatted value, once ended, is the level's text: both are
// compared over the whole format width, so a shorter value matches only
// the level that ends where it ends.
bool same_level_text(char* value, const char* level, int32_t width) {
  end_formatted_value(value, width);
  return std::memcmp(value, level, static_cast<size_t>(width)) == 0;
}

// The group (1 or 2) of a two-sample observation, 0 to skip it.
int32_t class_group(BorvaState* s) {
  if (s->class_type == VARIABLE_NUMERIC) {
    if (!is_usable(s->class_value)) return 0;
  } else if (all_blank(s->class_raw, RAW_VALUE_LENGTH)) {
    return 0;
  }
  return same_level_text(s->class_text, s->class_level_text[0], s->class_format_length) ? 1 : 2;
}

// The sequence (1 AB, 2 BA) of a crossover observation, 0 to skip it.
int32_t crossover_group(BorvaState* s) {
  if (s->treatment_type == VARIABLE_NUMERIC) {
    if (!is_usable(s->treatment_value[0]) || !is_usable(s->treatment_value[1])) return 0;
  } else if (all_blank(s->treatment_raw[0], RAW_VALUE_LENGTH) || all_blank(s->treatment_raw[1], RAW_VALUE_LENGTH)) {
    return 0;
  }
  return same_level_text(s->treatment_text[0], s->treatment_level_text[0], s->treatment_format_length) ? 1 : 2;
}

// Screening of FREQ and WEIGHT: false to skip the observation. *beyond is
// set for a frequency past the largest int, which skips it too, unless the
// rows carry their frequencies (`cell` given): then every row is sent once
// and *cell holds the frequency.
bool frequency_and_weight(BorvaState* s, int32_t* frequency, bool* beyond, double* cell) {
  *frequency = 1;
  *beyond = false;
  if (s->freq_variable >= 0) {
    if (!is_usable(s->freq_value) || s->freq_value < 1.0) return false;
    const double f = std::floor(s->freq_value);
    if (cell != nullptr) {
      *cell = f;  // the row is not repeated
    } else if (f > LARGEST_FREQUENCY) {
      *beyond = true;
      return false;
    } else {
      *frequency = static_cast<int32_t>(f);
    }
  }
  if (s->weight_variable >= 0) {
    if (!is_usable(s->weight_value) || !(s->weight_value > SMALLEST_NORMAL)) return false;
  }
  return true;
}

// Gives up the objects of the pass: released unseen, no references.
void abandon_objects(ObservationPass& pass) {
  BorvaState* s = pass.state;
  for (int32_t k = 0; k < pass.object_count; ++k) {
    if (pass.objects[k].object != nullptr) release_object(pass.objects[k].object);
    s->graph_obs_objects[k] = nullptr;
    s->graph_obs_outputs[k] = nullptr;
    s->graph_data_refs[observation_reference_slot(k)] = nullptr;
  }
}

void output_objects(ObservationPass& pass) {
  BorvaState* s = pass.state;
  for (int32_t k = 0; k < pass.object_count; ++k) {
    open_graph_data_output(s, pass.objects[k].object, &s->graph_obs_outputs[k],
                           &s->graph_data_refs[observation_reference_slot(k)]);
    ObjectItem end = item_int(TAG_END_FLAG, 1);
    send_message(pass.objects[k].object, nullptr, MSG_END_OBJECT, 1, &end);
    close_graph_data_output(s, s->graph_obs_outputs[k]);
    s->graph_obs_objects[k] = nullptr;  // the host's from now on
  }
}

// Whether the host can number the observations of the data set.
bool host_numbers_observations(BorvaState* s) {
  int64_t flag = 0;
  host_dataset_attribute(s->dataset, ATTRIBUTE_OBS_NUMBERS, &flag);
  return flag != 0;
}

// The number of the observation just read, as the host numbers it.
// `request` is the pass's own, asked again for every observation.
double host_observation_number(DatasetRequest& request) {
  int64_t buffer[4] = {};
  host_dataset_info_request(&request, buffer);
  return static_cast<double>(request.result);
}

// The second pass: the rows of every usable observation. Returns the
// number of observations that passed the screening and had values to draw
// (frequencies past the largest counted as met), or -1 when the group
// could not be read again. What the step's design and variables decide is
// looked up once, before the pass, not for every observation.
int64_t second_pass(ObservationPass& pass, const ObservationDesign& design) {
  BorvaState* s = pass.state;
  DatasetHandle* const dataset = s->dataset;
  if (dataset == nullptr) return 0;
  if (host_rewind_by_group(dataset, REWIND_BY_GROUP_CODE, nullptr) == 0) return -1;
  const bool from_host = host_numbers_observations(s);
  ObservationReader* const reader = s->reader;
  const bool two_sample = s->analysis_kind == KIND_TWO_SAMPLE;
  const bool crossover = s->analysis_kind == KIND_CROSSOVER;
  const bool blank_class = two_sample && s->class_type == VARIABLE_CHARACTER;
  const bool blank_treatments = crossover && s->treatment_type == VARIABLE_CHARACTER;
  const bool screened = s->freq_variable >= 0 || s->weight_variable >= 0;
  bool (*const emit)(ObservationPass&, int32_t) = design.emit;
  DatasetRequest number_request{};
  number_request.dataset = dataset;
  number_request.kind = REQUEST_OBS_NUMBER;
  DatasetRequest request{};
  double count = 0.0;
  int64_t met = 0;
  while (!pass.too_many_rows) {
    if (read_next_record(s, &request, dataset) == nullptr) break;
    if (blank_class) std::memset(s->class_raw, ' ', RAW_VALUE_LENGTH);
    if (blank_treatments) {
      std::memset(s->treatment_raw[0], ' ', RAW_VALUE_LENGTH);
      std::memset(s->treatment_raw[1], ' ', RAW_VALUE_LENGTH);
    }
    transfer_observation(reader);
    count += 1.0;
    const double number = from_host ? host_observation_number(number_request) : count;
    s->observation_cell = number;
    s->observation_nomiss_cell = number;
    int32_t group = 0;
    if (two_sample) {
      if ((group = class_group(s)) == 0) continue;
    } else if (crossover) {
      if ((group = crossover_group(s)) == 0) continue;
    }
    if (screened) {
      bool beyond = false;
      if (!frequency_and_weight(s, &pass.frequency, &beyond, pass.frequency_cell)) {
        // The analysis counts an observation of a frequency past the
        // largest int; its rows cannot be repeated that often, so it alone
        // is left out of the objects.
        if (beyond) ++met;
        continue;
      }
    }
    if (emit(pass, group)) ++met;
  }
  return met;
}

}  // namespace

void ObservationPass::send_repeats(int32_t k) {
  const double number = state->observation_cell;
  state->observation_cell = standard_missing();
  for (int32_t r = 1; r < frequency; ++r) send_found(objects[k].add_row, 0, nullptr);
  state->observation_cell = number;
}

void ObservationPass::stop_at_limit(int32_t k) {
  too_many_rows = true;
  exceeded_limit = objects[k].row_limit;
}

void create_observation_object(ObservationPass& pass, int32_t k, TextHandle label, int64_t announced_rows) {
  BorvaState* s = pass.state;
  const int32_t announced = announced_rows > 2147483647 ? 2147483647 : static_cast<int32_t>(announced_rows);
  HostObject* object =
      create_graph_data_object(s, OBSERVATION_OBJECT_NAMES[s->analysis_kind][k], label, announced < 0 ? 0 : announced);
  pass.objects[k].object = object;
  s->graph_obs_objects[k] = object;
  if (pass.object_count < k + 1) pass.object_count = k + 1;
}

void add_observation_columns(ObservationPass& pass, int32_t k, const char* suffix) {
  BorvaState* s = pass.state;
  char name[64];
  std::snprintf(name, sizeof name, "Observation%s", suffix);
  add_number_column(pass.objects[k].object, name, message_text(msg::LABEL_OBSERVATION), nullptr,
                    &s->observation_cell);
  std::snprintf(name, sizeof name, "Observation%sNoMiss", suffix);
  add_number_column(pass.objects[k].object, name, message_text(msg::LABEL_OBSERVATION), nullptr,
                    &s->observation_nomiss_cell);
  pass.objects[k].columns += 2;
}

void add_value_column(ObservationPass& pass, int32_t k, const char* stem, int32_t i, int32_t slot, TextHandle label,
                      const char* template_name) {
  add_number_column(pass.objects[k].object, column_name(stem, i), label, template_name,
                    &slot_value(pass.state, slot, i));
  pass.objects[k].columns += 1;
}

void add_source_column(ObservationPass& pass, int32_t k, const char* stem, int32_t i, int32_t slot,
                       int32_t variable) {
  const VariableInfo* info = variable_info(pass.state, variable);
  TextHandle label = NO_TEXT;
  if (info != nullptr) {
    label = info->label_length > 0 ? chars_text(info->label, info->label_length)
                                   : chars_text(info->name, info->name_length);
  }
  static PlacedLiteral response_template{"Y"};
  add_number_column_of_template(pass.objects[k].object, column_name(stem, i), label, placed_literal(response_template),
                                &slot_value(pass.state, slot, i), info);
  pass.objects[k].columns += 1;
}

void add_category_column(ObservationPass& pass, int32_t k, const char* name, TextHandle label, int32_t* cell) {
  add_integer_column(pass.objects[k].object, name, label, cell);
  pass.objects[k].columns += 1;
}

void add_text_category_column(ObservationPass& pass, int32_t k, const char* name, TextHandle label, int32_t buffer,
                              int32_t length) {
  const int32_t capacity = text_capacity(pass.state, buffer);
  add_text_column(pass.objects[k].object, name, label, nullptr, text_buffer(pass.state, buffer),
                  length < capacity ? length : capacity);
  pass.objects[k].columns += 1;
}

void add_variable_name_column(ObservationPass& pass, int32_t k, int32_t i, int32_t length) {
  const int32_t capacity = pass.state->graph_texts[0].capacity;
  add_text_column(pass.objects[k].object, column_name("VarName%d", i), literal_text("Variable"), "GenericString",
                  name_block(pass.state, i), length < capacity ? length : capacity);
  pass.objects[k].columns += 1;
}

VariableName variable_name(BorvaState* s, int32_t variable) {
  const VariableInfo* info = variable_info(s, variable);
  if (info == nullptr || info->name == nullptr) return {"", 0};
  const int32_t length = info->name_length < 0 ? 0 : (info->name_length > 32 ? 32 : info->name_length);
  return {info->name, length};
}

VariableName scratch_name(BorvaState* s, int32_t buffer, int32_t variable) {
  const VariableName name = variable_name(s, variable);
  char* text = text_buffer(s, buffer);
  blank(text, text_capacity(s, buffer));
  std::memcpy(text, name.text, static_cast<size_t>(name.length));
  return {text, name.length};
}

TextHandle buffer_text(BorvaState* s, int32_t buffer, int32_t length) {
  const int32_t capacity = text_capacity(s, buffer);
  if (length < 0) length = 0;
  return chars_text(text_buffer(s, buffer), length < capacity ? length : capacity);
}

char* text_buffer(BorvaState* s, int32_t buffer) { return s->graph_texts[buffer].text; }
int32_t text_capacity(BorvaState* s, int32_t buffer) { return s->graph_texts[buffer].capacity; }

char* name_block(BorvaState* s, int32_t i) { return reinterpret_cast<char**>(s->graph_texts[0].text)[i]; }

double display_mean(const BorvaState* s, const AnalysisAccumulator& record) {
  return s->lognormal ? record.geometric_mean : record.mean;
}

void place_mean(double* cell, double mean) {
  if (is_usable(mean)) *cell = mean;
}

void write_observation_objects(BorvaState* s) {
  const ObservationDesign& design = design_of(s);
  ObservationPass pass;
  pass.state = s;
  if (rows_carry_frequencies(s)) {
    pass.frequency_cell = static_cast<double*>(allocate_step_block(s, sizeof(double), true));
    *pass.frequency_cell = 0;  // the seed rows' frequency
  }
  design.define(pass);
  for (int32_t k = 0; k < pass.object_count; ++k) {
    ObservationObject& o = pass.objects[k];
    if (pass.frequency_cell != nullptr) {
      add_number_column(o.object, "Frequency", literal_text("Frequency"), nullptr, pass.frequency_cell);
      o.columns += 1;
    }
    o.row_limit = MAX_GRAPH_DATA_CELLS / (o.columns > 0 ? o.columns : 1);
    end_graph_data_columns(s, o.object);
    o.add_row = find_message(o.object, MSG_ADD_ROW);
  }
  open_data_scope(s);
  s->observation_cell = 0.0;
  s->observation_nomiss_cell = 0.0;
  if (design.seed != nullptr) design.seed(pass);
  const int64_t met = second_pass(pass, design);
  if (pass.too_many_rows) {
    abandon_objects(pass);
    log_message(msg::GRAPH_DATA_TOO_MANY_ROWS,
                static_cast<int32_t>(pass.exceeded_limit > 2147483647 ? 2147483647 : pass.exceeded_limit),
                group_subject());
    raise_return_code(s, RC_WARNING);
  } else if (met < 0 || met < s->obs_used) {
    abandon_objects(pass);
    log_message(msg::GRAPH_DATA_SECOND_PASS_DIFFERS, group_subject());
    raise_return_code(s, RC_GROUP_ERROR);
  } else {
    output_objects(pass);
  }
  close_data_scope(s);
  if (pass.frequency_cell != nullptr) free_step_block(pass.frequency_cell, true);
}

}  // namespace graph_data

}  // namespace zav
