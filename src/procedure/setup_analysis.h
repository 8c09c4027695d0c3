// The set-up functions that borva_main calls before the first BY group, in
// their order: setup_analysis, allocate_work_areas, check_options,
// bind_observation_reader and open_output_manager. Each may end the step.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct BorvaState;

// Parses the statements and fixes the data set, summary input, design,
// variables and number of analyses.
void setup_analysis(BorvaState* state);

// SUMMARY_TYPE with the number of a character "_TYPE_" variable, else
// SUMMARY_STAT with a character "_STAT_" variable, else SUMMARY_NONE with -1.
int32_t find_summary_type_variable(zav::DatasetHandle* dataset, int32_t* number);

// Makes the observation cells, the accumulator and results arrays of the
// design and the row cells.
void allocate_work_areas(BorvaState* state);

// Validates the options, fills the option fields and records the variables
// of every analysis.
void check_options(BorvaState* state);

// Binds every variable the step reads to one observation reader, after
// check_options has recorded them.
void bind_observation_reader(BorvaState* state);

// Creates the output manager and the procedure's title.
void open_output_manager(BorvaState* state);

// Sends the FREQ and WEIGHT notes of the step's output block.
void emit_freq_weight_notes(BorvaState* state);

}  // namespace zav
