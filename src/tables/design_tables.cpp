// The tables of every design from its one description (onesample_paired,
// twosample and crossover _spec.cpp): which slots the step writes, their
// definitions and their rows all come from the design's TableSpecs, and one
// row writer serves them all. What differs by design is only the lead cells
// its writer fills before a table's rows: the analysis variable's name, the
// pair's two names and the pair name, or the crossover's two response names.
#include "tables/table_output.h"

#include "tables/column_spec.h"
#include "tables/table_protocol.h"

namespace zav {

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

namespace {

void define_tables_of(BorvaState* state, const DesignSpec& design) {
  state->table_count = design.table_count;
  for (int32_t k = 0; k < design.tables_listed; ++k)
    if (table_is_created(state, design.tables[k])) define_table(state, design, design.tables[k]);
}

void write_rows_of(BorvaState* state, const DesignSpec& design, int32_t slot) {
  design.write_lead_cells(state);
  if (const TableSpec* table = find_table(design, slot)) write_table_rows(state, design, *table);
}

}  // namespace

void define_onesample_paired_tables(BorvaState* state, int32_t paired) {
  define_tables_of(state, onesample_paired_design(paired));
}
void define_onesample_tables(BorvaState* state) { define_onesample_paired_tables(state, 0); }
void define_paired_tables(BorvaState* state) { define_onesample_paired_tables(state, 1); }
void define_twosample_tables(BorvaState* state) { define_tables_of(state, twosample_design()); }
void define_crossover_tables(BorvaState* state) { define_tables_of(state, crossover_design()); }

void define_design_tables(BorvaState* state) {
  switch (state->analysis_kind) {
    case KIND_ONE_SAMPLE: define_onesample_tables(state); break;
    case KIND_TWO_SAMPLE: define_twosample_tables(state); break;
    case KIND_PAIRED: define_paired_tables(state); break;
    case KIND_CROSSOVER: define_crossover_tables(state); break;
    default: break;
  }
}

void write_onesample_paired_rows(BorvaState* state, int32_t slot, int32_t paired) {
  write_rows_of(state, onesample_paired_design(paired), slot);
}
void write_onesample_rows(BorvaState* state, int32_t slot) { write_onesample_paired_rows(state, slot, 0); }
void write_paired_rows(BorvaState* state, int32_t slot) { write_onesample_paired_rows(state, slot, 1); }
void write_twosample_rows(BorvaState* state, int32_t slot) { write_rows_of(state, twosample_design(), slot); }
void write_crossover_rows(BorvaState* state, int32_t slot) { write_rows_of(state, crossover_design(), slot); }

void write_design_rows(BorvaState* state, int32_t slot) {
  switch (state->analysis_kind) {
    case KIND_ONE_SAMPLE: write_onesample_rows(state, slot); break;
    case KIND_TWO_SAMPLE: write_twosample_rows(state, slot); break;
    case KIND_PAIRED: write_paired_rows(state, slot); break;
    case KIND_CROSSOVER: write_crossover_rows(state, slot); break;
    default: break;  // any other kind writes no rows
  }
}

}  // namespace zav
