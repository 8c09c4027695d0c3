// Table output of the procedure: emit_table writes the rows of the current
// analysis into one table slot; the design's tables, all described in one
// form, are admitted, defined (their columns bound to the cells of
// BorvaState) and written row by row from that description.
#pragma once

#include <cstdint>

#include "procedure/borva_state.h"

// Writes the rows of analysis current_analysis into the table of `slot`:
// opens its output first when `first` is nonzero (with the alpha heading
// before the first equivalence table) and ends and closes it after the rows
// when `last` is nonzero. A refused MSG_OPEN_OUTPUT ends the step.
namespace zav {

void emit_table(BorvaState* state, int32_t slot, int32_t first, int32_t last);

// Forgets the text handles and variable names the table output kept from
// the step before; called at the start of every step.
void forget_step_texts();

}  // namespace zav

namespace zav::tables {
struct DesignSpec;
}

namespace zav {

// The description of the step's design (by analysis_kind), or null.
const zav::tables::DesignSpec* step_design(const BorvaState* state);

// True when table slot `slot` is written (and released) under the step's
// design and options: the design lists the slot and its conditions hold.
bool table_slot_admitted(const BorvaState* state, int32_t slot);

// The step design's table definitions: the definition function of
// analysis_kind below (none for another kind).
void define_design_tables(BorvaState* state);

// The definition functions of the designs: each sets table_count and
// creates the tables of its design that the options call for, binding
// their columns to the cells of BorvaState. One-sample and paired share
// their tables (paired 0 or 1: the lead columns name a variable or a pair).
void define_onesample_tables(BorvaState* state);
void define_paired_tables(BorvaState* state);
void define_onesample_paired_tables(BorvaState* state, int32_t paired);
void define_twosample_tables(BorvaState* state);
void define_crossover_tables(BorvaState* state);

// The rows of one table slot for current_analysis: the row writer of
// analysis_kind below (no rows for another kind).
void write_design_rows(BorvaState* state, int32_t slot);

// The row writers of the designs: the design's lead cells, then the rows of
// the table of `slot`, each sent with MSG_ADD_ROW.
void write_onesample_rows(BorvaState* state, int32_t slot);
void write_paired_rows(BorvaState* state, int32_t slot);
void write_onesample_paired_rows(BorvaState* state, int32_t slot, int32_t paired);
void write_twosample_rows(BorvaState* state, int32_t slot);
void write_crossover_rows(BorvaState* state, int32_t slot);

}  // namespace zav
