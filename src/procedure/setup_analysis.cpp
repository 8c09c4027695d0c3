// Set-up of a step: parsing the statements and deciding what the step
// analyses (data set, summary or raw input, design, variables, number of
// analyses), making the per-analysis work areas and row cells, and creating
// the output manager with the procedure's title.
#include "procedure/setup_analysis.h"

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "procedure/borva_state.h"
#include "procedure/grammar_descriptor.h"
#include "procedure/module_statement_parser.h"
#include "procedure/pair_lists.h"
#include "procedure/parse_state.h"
#include "procedure/step_driver.h"
#include "procedure/step_support.h"
#include "module_messages.h"
#include "zav/parse_records.h"

namespace zav {

namespace {

// Looks up a character variable of the given blank-padded 8-byte name.
bool find_character_variable(DatasetHandle* dataset, const char* name, int32_t* number) {
  int32_t found = -1;
  if (host_find_variable(dataset, name, 8, &found, 0) != 0) return false;
  VariableInfo* info = nullptr;
  host_get_variable_info(dataset, found, &info);
  if (info == nullptr || info->type != VARIABLE_CHARACTER) return false;
  *number = found;
  return true;
}

// Accumulator arrays each design uses.
struct KindArrays {
  int32_t kind;
  int32_t count;
  int32_t slots[16];
};
constexpr KindArrays kKindArrays[] = {
    {KIND_ONE_SAMPLE, 1, {ACC_MAIN}},
    {KIND_TWO_SAMPLE, 3, {ACC_MAIN, ACC_CLASS2, ACC_CLASS_DIFF}},
    {KIND_PAIRED, 7,
     {ACC_MAIN, ACC_PAIR_FIRST, ACC_PAIR_SECOND, ACC_RATIO, ACC_FORM_NULL, ACC_FORM_UPPER, ACC_FORM_LOWER}},
    {KIND_CROSSOVER, 16,
     {ACC_MAIN, ACC_A_PERIOD1, ACC_A_PERIOD2, ACC_B_PERIOD1, ACC_B_PERIOD2, ACC_AB_DIFF, ACC_SEQ1_PERIOD_HALF,
      ACC_SEQ2_PERIOD_HALF, ACC_TREATMENT_DIFF, ACC_SEQ1_TRT_HALF, ACC_SEQ2_TRT_HALF, ACC_PERIOD_DIFF, ACC_RATIO,
      ACC_FORM_NULL, ACC_FORM_UPPER, ACC_FORM_LOWER}},
};

// Capacities of row cells 2 to 5 by design (0: not allocated).
constexpr int32_t kKindCellCapacity[4][4] = {
    {0, 0, 0, 0},        // one-sample
    {257, 257, 0, 257},  // two-sample
    {33, 68, 68, 0},     // paired
    {257, 66, 68, 257},  // crossover
};

// The step's statements parsed; a grammar that cannot be built or a parse
// that fails ends the step.
ParsedStatements& parse_step_statements(BorvaState* state) {
  GrammarDescriptor* grammar = try_build_grammar_descriptor();
  if (grammar == nullptr) end_step_out_of_memory(state);
  run_statement_parser(grammar, nullptr);
  free_grammar_descriptor(grammar);
  ParseState* parse = current_parse_state();
  if (parse->parse_status != 0) end_step_with_status(state, parse->parse_status);
  return *parse->parsed_statements;
}

// The design from the statements: CROSSOVER (without PAIRED or CLASS),
// PAIRED (without VAR or CLASS), CLASS for two samples, else one sample.
int32_t choose_analysis_kind(BorvaState* state, const ValueSlot* slots) {
  if (slots[SLOT_CROSSOVER_FIRST].given) {
    if (slots[SLOT_PAIRED].given) end_step_with_error(state, msg::CROSSOVER_WITH_PAIRED, RC_OPTION_ERROR);
    if (slots[SLOT_CLASS].given) end_step_with_error(state, msg::CROSSOVER_WITH_CLASS, RC_OPTION_ERROR);
    return KIND_CROSSOVER;
  }
  if (slots[SLOT_PAIRED].given) {
    if (slots[SLOT_VAR].given) end_step_with_error(state, msg::PAIRED_WITH_VAR, RC_OPTION_ERROR);
    if (slots[SLOT_CLASS].given) end_step_with_error(state, msg::PAIRED_WITH_CLASS, RC_OPTION_ERROR);
    return KIND_PAIRED;
  }
  return slots[SLOT_CLASS].given ? KIND_TWO_SAMPLE : KIND_ONE_SAMPLE;
}

// Without a VAR list the analysis variables are the data set's numeric
// variables that no other statement names (the crossover's periods among
// them).
void default_analysis_variables(DatasetHandle* dataset, ValueSlot* slots, bool crossover) {
  ValueSlot* var = &slots[SLOT_VAR];
  int32_t count = 0;
  host_variable_count(dataset, &count);
  if (crossover)
    host_default_variable_list(dataset, LIST_NUMERIC, var, 6, &slots[SLOT_BY], &slots[SLOT_CLASS], &slots[SLOT_FREQ],
                               &slots[SLOT_WEIGHT], &slots[SLOT_CROSSOVER_FIRST], &slots[SLOT_CROSSOVER_SECOND]);
  else
    host_default_variable_list(dataset, LIST_NUMERIC, var, 4, &slots[SLOT_BY], &slots[SLOT_CLASS], &slots[SLOT_FREQ],
                               &slots[SLOT_WEIGHT]);
}

// The variables and the analyses they make: a crossover analyses its
// variables two by two (an odd number is an error), a paired design the
// pairs of its PAIRED lists, the others each variable.
void count_analyses(BorvaState* state, DatasetHandle* dataset, ValueSlot* slots) {
  ValueSlot* var = &slots[SLOT_VAR];
  if (state->analysis_kind == KIND_CROSSOVER) {
    if (var->item_count == 0) default_analysis_variables(dataset, slots, true);
    if (var->item_count % 2 != 0) end_step_with_error(state, msg::CROSSOVER_ODD_VARIABLES, RC_OPTION_ERROR);
    state->pair_iterator = nullptr;
    state->variable_count = var->item_count;
    state->analysis_count = var->item_count / 2;
  } else if (state->analysis_kind == KIND_PAIRED) {
    state->pair_iterator = allocate_pair_iterator(state);
    state->analysis_count = build_pair_list(state);
    state->variable_count = var->item_count;
  } else {
    if (var->item_count == 0) default_analysis_variables(dataset, slots, false);
    state->pair_iterator = nullptr;
    state->variable_count = state->analysis_count = var->item_count;
  }
}

// The data set arranged for reading. The host's answer:
// 0: the data set has no observations (the host has noted it); the step
// warns and ends, for an end without output must not read as success.
// -1: the host could not arrange the data set (its BY groups, say) and has
// logged why; that end must not read as success either.
void prepare_dataset(BorvaState* state, DatasetHandle* dataset) {
  host_dataset_prepare(dataset);
  // The host may answer in 32 or 64 bits; the low word carries the value.
  int64_t ready = 0;
  host_dataset_attribute(dataset, ATTRIBUTE_BY_READY, &ready);
  const auto ready_value = static_cast<int32_t>(ready & 0xFFFFFFFF);
  if (ready_value == -1) {
    raise_return_code(state, RC_SETUP_ERROR);
    end_step_quietly(state);
  }
  if (ready_value == 0) {
    log_message(msg::NO_OBSERVATIONS, "the data");
    raise_return_code(state, RC_WARNING);
    end_step_quietly(state);
  }
}

// A step with nothing to analyse ends with a setup error.
void check_something_to_analyse(BorvaState* state, const ValueSlot& var) {
  if (var.item_count == 0) {
    if (state->analysis_kind == KIND_CROSSOVER) end_step_with_error(state, msg::CROSSOVER_NO_VARIABLES, RC_SETUP_ERROR);
    if (state->analysis_kind != KIND_PAIRED) end_step_with_error(state, msg::NO_VARIABLES, RC_SETUP_ERROR);
  }
  // A PAIRED statement without a pair is a statement error like a step
  // without variables, and ends with the same code.
  if (state->analysis_kind == KIND_PAIRED && state->analysis_count == 0)
    end_step_with_error(state, msg::NO_PAIRS, RC_SETUP_ERROR);
}

}  // namespace

int32_t find_summary_type_variable(DatasetHandle* dataset, int32_t* number) {
  *number = -1;
  if (find_character_variable(dataset, "_TYPE_  ", number)) return SUMMARY_TYPE;
  if (find_character_variable(dataset, "_STAT_  ", number)) return SUMMARY_STAT;
  return SUMMARY_NONE;
}

void setup_analysis(BorvaState* state) {
  ParsedStatements& parsed = parse_step_statements(state);
  ValueSlot* slots = parsed.value_slots;
  auto* dataset = static_cast<DatasetHandle*>(slots[SLOT_DATA].dataset_handle);
  if (dataset == nullptr) end_step_with_error(state, msg::NO_DATASET, RC_SETUP_ERROR);

  // Summary input has no FREQ, WEIGHT or PAIRED statement.
  int32_t type_variable = -1;
  state->summary_input = find_summary_type_variable(dataset, &type_variable);
  if (state->summary_input != SUMMARY_NONE &&
      (slots[SLOT_FREQ].given || slots[SLOT_WEIGHT].given || slots[SLOT_PAIRED].given))
    end_step_with_error(state, msg::SUMMARY_WITH_FREQ_WEIGHT_PAIRED, RC_SETUP_ERROR);
  state->summary_type_variable = type_variable;

  state->analysis_kind = choose_analysis_kind(state, slots);
  state->ignore_period = option_flag_set(parsed, OPT_IGNOREPERIOD) ? 1 : 0;
  count_analyses(state, dataset, slots);
  prepare_dataset(state, dataset);
  check_something_to_analyse(state, slots[SLOT_VAR]);
}

void allocate_work_areas(BorvaState* state) {
  state->observation_values =
      static_cast<double*>(allocate_step_block(state, sizeof(double) * static_cast<size_t>(state->variable_count), false));
  state->variable_name_width = 0;
  for (int32_t k = 0; k < ROW_CELL_COUNT; ++k) {
    state->row_cells[k] = nullptr;
    state->row_cell_capacity[k] = 0;
  }
  state->row_cell_capacity[CELL_LEAD] = 66;
  for (int32_t k = CELL_TEST; k <= CELL_PERIOD; ++k) state->row_cell_capacity[k] = 33;
  state->row_cell_capacity[CELL_SEQUENCE] = 5;

  const int32_t n = state->analysis_count;
  for (const KindArrays& arrays : kKindArrays) {
    if (arrays.kind != state->analysis_kind) continue;
    for (int32_t k = 0; k < arrays.count && n > 0; ++k) {
      accumulator_slot(state, arrays.slots[k]) = static_cast<AnalysisAccumulator*>(
          allocate_step_block(state, sizeof(AnalysisAccumulator) * static_cast<size_t>(n), true));
    }
  }
  for (int32_t k = 0; k < 4; ++k) state->row_cell_capacity[CELL_SECOND + k] = kKindCellCapacity[state->analysis_kind][k];
  constexpr int32_t kCellOrder[ROW_CELL_COUNT] = {2, 3, 4, 5, 1, 0, 6, 7, 8, 9, 10, 11};
  for (int32_t k : kCellOrder) {
    if (state->row_cell_capacity[k] > 0)
      state->row_cells[k] =
          static_cast<char*>(allocate_step_block(state, static_cast<size_t>(state->row_cell_capacity[k]), true));
  }
  if (n > 0)
    state->results = static_cast<AnalysisResults*>(
        allocate_step_block(state, sizeof(AnalysisResults) * static_cast<size_t>(n), true));
  check_allocation(state);
}

void open_output_manager(BorvaState* state) {
  host_get_output_root(&state->output_root, 0);
  ObjectItem create[3] = {
      item_string(TAG_CLASS_FAMILY, "qrx", 3),
      item_string(TAG_CLASS_NAME, "manager", 7),
      make_item(TAG_RESULT, ITEM_OBJECT),
  };
  const int32_t status = send_message(state->output_root, nullptr, MSG_CREATE_OBJECT, 3, create);
  // A refused manager is an error of the step, logged with its status.
  if (status < 0) end_step_with_system_error(state, status);
  state->output_manager = static_cast<HostObject*>(create[2].value.ptr);

  ObjectItem title[6] = {
      make_item(TAG_NONE, 0),
      item_int(TAG_LINE, 1),
      item_bool(TAG_MAIN_TITLE, true),
      item_int(TAG_POSITION, -1),
      item_text(TAG_TEXT, text_from_message(msg::PROCEDURE_TITLE)),
      item_char(TAG_JUSTIFY, 'c'),
  };
  send_message(state->output_manager, nullptr, MSG_SET_TITLE, 6, title);
  send_message(state->output_manager, nullptr, MSG_END_TITLES, 0, nullptr);
}

}  // namespace zav
