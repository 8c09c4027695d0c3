// The two-sample tables: their definition and row writer, both driven by
// the one description of twosample_spec.cpp. The writer sets the lead cell
// (the analysis variable's name) and leaves every other cell to the listed
// rows of the table.
#include "tables/table_output.h"
#include "tables/table_protocol.h"

using namespace zav::tables;

void define_twosample_tables(BorvaState* state) {
  const DesignSpec& design = twosample_design();
  state->table_count = design.table_count;
  for (int32_t k = 0; k < design.tables_listed; ++k)
    if (table_is_created(state, design.tables[k])) define_table(state, design, design.tables[k]);
}

void write_twosample_rows(BorvaState* state, int32_t slot) {
  const DesignSpec& design = twosample_design();
  const VariableName name = variable_name(state, state->variable_numbers[state->current_analysis]);
  set_cell_text(state, CELL_LEAD, name.text, name.length);
  if (const TableSpec* table = find_table(design, slot)) write_table_rows(state, design, *table);
}
