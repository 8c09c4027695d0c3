// The tables of every design from its one description (onesample_paired,
// twosample and crossover _spec.cpp): which slots the step writes, their
// definitions and their rows all come from the design's TableSpecs, and one
// row writer serves them all. What differs by design is only the lead cells
// its writer fills before a table's rows: the analysis variable's name, the
// pair's two names and the pair name, or the crossover's two response names.
#include "tables/table_output.h"

#include "tables/column_spec.h"
#include "tables/table_protocol.h"

using namespace zav::tables;

namespace {

// One-sample: the variable's name. Paired: the first name, the second, and
// the pair name "first - second" (or " / " for a ratio).
void write_onesample_paired_lead_cells(BorvaState* state, bool paired) {
  const int32_t i = state->current_analysis;
  const int32_t first_number = paired ? state->acc_main[i].variable : state->variable_numbers[i];
  const VariableName first = variable_name(state, first_number);
  set_cell_text(state, CELL_LEAD, first.text, first.length);
  if (!paired) return;

  set_cell_text(state, CELL_SECOND, "", 0);
  set_cell_text(state, CELL_PAIR, "", 0);
  int32_t used = 0;
  append_to_cell(state, CELL_PAIR, &used, first.text, first.length);
  append_to_cell(state, CELL_PAIR, &used, state->ratio ? " / " : " - ", 3);
  const VariableName second = variable_name(state, state->acc_main[i].second_variable);
  set_cell_text(state, CELL_SECOND, second.text, second.length);
  append_to_cell(state, CELL_PAIR, &used, second.text, second.length);
}

// Two-sample: the analysis variable's name; every other cell is the listed
// rows' own.
void write_twosample_lead_cells(BorvaState* state) {
  const VariableName name = variable_name(state, state->variable_numbers[state->current_analysis]);
  set_cell_text(state, CELL_LEAD, name.text, name.length);
}

// Crossover: CELL_PAIR and CELL_SECOND take the two response names first
// (every table that reads either cell rewrites it in its first row), then
// the lead cell both, one blank between.
void write_crossover_lead_cells(BorvaState* state) {
  const AnalysisAccumulator& a = state->acc_main[state->current_analysis];
  const VariableName first = variable_name(state, a.variable);
  const VariableName second = variable_name(state, a.second_variable);
  set_cell_text(state, CELL_PAIR, first.text, first.length);
  set_cell_text(state, CELL_SECOND, second.text, second.length);
  set_cell_text(state, CELL_LEAD, "", 0);
  int32_t used = 0;
  append_to_cell(state, CELL_LEAD, &used, first.text, first.length);
  append_to_cell(state, CELL_LEAD, &used, " ", 1);
  append_to_cell(state, CELL_LEAD, &used, second.text, second.length);
}

}  // namespace

const DesignSpec* step_design(const BorvaState* state) {
  switch (state->analysis_kind) {
    case KIND_ONE_SAMPLE: return &onesample_paired_design(0);
    case KIND_PAIRED: return &onesample_paired_design(1);
    case KIND_TWO_SAMPLE: return &twosample_design();
    case KIND_CROSSOVER: return &crossover_design();
    default: return nullptr;
  }
}

bool table_slot_admitted(const BorvaState* state, int32_t slot) {
  const DesignSpec* design = step_design(state);
  if (design == nullptr) return false;
  const TableSpec* table = find_table(*design, slot);
  return table != nullptr && table_is_created(state, *table);
}

void define_design_tables(BorvaState* state) {
  const DesignSpec* design = step_design(state);
  if (design == nullptr) return;
  state->table_count = design->table_count;
  for (int32_t k = 0; k < design->tables_listed; ++k)
    if (table_is_created(state, design->tables[k])) define_table(state, *design, design->tables[k]);
}

void write_design_rows(BorvaState* state, int32_t slot) {
  const DesignSpec* design = step_design(state);
  if (design == nullptr) return;  // any other kind writes no rows
  switch (state->analysis_kind) {
    case KIND_ONE_SAMPLE: write_onesample_paired_lead_cells(state, false); break;
    case KIND_PAIRED: write_onesample_paired_lead_cells(state, true); break;
    case KIND_TWO_SAMPLE: write_twosample_lead_cells(state); break;
    default: write_crossover_lead_cells(state); break;
  }
  if (const TableSpec* table = find_table(*design, slot)) write_table_rows(state, *design, *table);
}
