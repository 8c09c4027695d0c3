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
  design->write_lead_cells(state);
  if (const TableSpec* table = find_table(*design, slot)) write_table_rows(state, *design, *table);
}
