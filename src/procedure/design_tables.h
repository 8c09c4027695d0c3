// Table definitions of the two-sample and crossover designs, which the step
// driver calls once it knows the design; they live with the table output
// (tables/twosample_tables.cpp, tables/crossover_tables.cpp).
#pragma once

struct BorvaState;

// Sets table_count and creates the design's tables.
void define_twosample_tables(BorvaState* state);
void define_crossover_tables(BorvaState* state);
