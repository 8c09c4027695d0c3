// The one-sample and paired tables: their definitions and row writers, both
// driven by the one description of onesample_paired_spec.cpp. The writers
// set the lead cells (the variable's name, or the pair's two names and the
// pair name) and leave every other cell to the shared row writer.
#include <algorithm>
#include <cstring>

#include "host/host_services.h"
#include "tables/table_output.h"
#include "tables/table_protocol.h"

using namespace zav;
using namespace zav::tables;

namespace {

void write_lead_cells(BorvaState* state, int32_t paired) {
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

}  // namespace

void define_onesample_paired_tables(BorvaState* state, int32_t paired) {
  const DesignSpec& design = onesample_paired_design(paired);
  state->table_count = design.table_count;
  for (int32_t k = 0; k < design.tables_listed; ++k)
    if (table_is_created(state, design.tables[k])) define_table(state, design, design.tables[k]);
}

void define_onesample_tables(BorvaState* state) { define_onesample_paired_tables(state, 0); }
void define_paired_tables(BorvaState* state) { define_onesample_paired_tables(state, 1); }

void write_onesample_paired_rows(BorvaState* state, int32_t slot, int32_t paired) {
  const DesignSpec& design = onesample_paired_design(paired);
  write_lead_cells(state, paired);
  if (const TableSpec* table = find_table(design, slot)) write_table_rows(state, design, *table);
}

void write_onesample_rows(BorvaState* state, int32_t slot) { write_onesample_paired_rows(state, slot, 0); }
void write_paired_rows(BorvaState* state, int32_t slot) { write_onesample_paired_rows(state, slot, 1); }
