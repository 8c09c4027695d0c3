// Table output of the procedure: emit_table writes the rows of the current
// analysis into one table slot, the definition functions create a design's
// tables and bind their columns to the cells of BorvaState, and the row
// writers fill those cells and send one MSG_ADD_ROW per row.
#pragma once

#include <cstdint>

#include "procedure/borva_state.h"

// Writes the rows of analysis current_analysis into the table of `slot`:
// opens its output first when `first` is nonzero (with the alpha heading
// before the first equivalence table) and ends and closes it after the rows
// when `last` is nonzero. A refused MSG_OPEN_OUTPUT ends the step.
void emit_table(BorvaState* state, int32_t slot, int32_t first, int32_t last);

// The one-sample (paired 0) and paired (paired 1) table definitions: sets
// table_count to 5 and creates the tables the options call for.
void define_onesample_paired_tables(BorvaState* state, int32_t paired);
void define_onesample_tables(BorvaState* state);
void define_paired_tables(BorvaState* state);

// The one-sample and paired rows of one table slot for current_analysis.
void write_onesample_paired_rows(BorvaState* state, int32_t slot, int32_t paired);
void write_onesample_rows(BorvaState* state, int32_t slot);
void write_paired_rows(BorvaState* state, int32_t slot);

// The two-sample table definitions: sets table_count to 6 and creates the
// tables the options call for.
void define_twosample_tables(BorvaState* state);
// The two-sample rows of one table slot for current_analysis.
void write_twosample_rows(BorvaState* state, int32_t slot);

// The crossover table definitions: sets table_count to 7 and creates the
// tables the options call for.
void define_crossover_tables(BorvaState* state);
// The crossover rows of one table slot for current_analysis.
void write_crossover_rows(BorvaState* state, int32_t slot);
