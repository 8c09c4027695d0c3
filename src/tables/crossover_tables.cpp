// The AB/BA crossover tables: their definition and row writer, both driven
// by the one description of crossover_spec.cpp. The writer sets the lead
// cell (the period-1 and period-2 response names, one blank between) and
// leaves every other cell to the listed rows of the table.
#include "tables/table_output.h"
#include "tables/table_protocol.h"

using namespace zav::tables;

void define_crossover_tables(BorvaState* state) {
  const DesignSpec& design = crossover_design();
  state->table_count = design.table_count;
  for (int32_t k = 0; k < design.tables_listed; ++k)
    if (table_is_created(state, design.tables[k])) define_table(state, design, design.tables[k]);
}

void write_crossover_rows(BorvaState* state, int32_t slot) {
  const DesignSpec& design = crossover_design();
  const AnalysisAccumulator& a = state->acc_main[state->current_analysis];
  // CELL_PAIR and CELL_SECOND take the two names first (every table that
  // reads either cell rewrites it in its first row), then the lead cell both.
  const VariableName first = variable_name(state, a.variable);
  const VariableName second = variable_name(state, a.second_variable);
  set_cell_text(state, CELL_PAIR, first.text, first.length);
  set_cell_text(state, CELL_SECOND, second.text, second.length);
  set_cell_text(state, CELL_LEAD, "", 0);
  int32_t used = 0;
  append_to_cell(state, CELL_LEAD, &used, first.text, first.length);
  append_to_cell(state, CELL_LEAD, &used, " ", 1);
  append_to_cell(state, CELL_LEAD, &used, second.text, second.length);
  if (const TableSpec* table = find_table(design, slot)) write_table_rows(state, design, *table);
}
