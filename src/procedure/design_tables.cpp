// Table definitions of the two-sample and crossover designs. Their tables
// are not defined yet: the step writes no table for these designs (no slot
// exists), while their analyses run and their groups are headed as usual.
#include "procedure/design_tables.h"

#include "procedure/borva_state.h"

void define_twosample_tables(BorvaState* state) { state->table_count = 0; }

void define_crossover_tables(BorvaState* state) { state->table_count = 0; }
