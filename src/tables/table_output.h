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
void emit_table(BorvaState* state, int32_t slot, int32_t first, int32_t last);

// Forgets the text handles and variable names the table output kept from
// the step before; called at the start of every step.
void forget_step_texts();

namespace zav::tables {
struct DesignSpec;
}

// The description of the step's design (by analysis_kind), or null.
const zav::tables::DesignSpec* step_design(const BorvaState* state);

// True when table slot `slot` is written (and released) under the step's
// design and options: the design lists the slot and its conditions hold.
bool table_slot_admitted(const BorvaState* state, int32_t slot);

// The step design's table definitions: sets table_count and creates the
// tables the options call for.
void define_design_tables(BorvaState* state);

// The rows of one table slot for current_analysis: the design's lead cells,
// then the table's rows.
void write_design_rows(BorvaState* state, int32_t slot);
