// The model's default data-access callbacks: start a pass, read the next
// observation (through the data set handle, or by direct data requests), and
// copy the values of the current observation by letter request through two
// observation readers kept in the model's data context.
//
// Letters of get_model_values, one pointer each in the order given (other
// letters take no pointer and are skipped):
//   z double[cont_count]  continuous values
//   c char*[class_count]  formatted class values (format_width bytes each);
//                         also selects the formatted reader
//   u double[]            raw values of the numeric class variables
//   b LevelRawValue[]     raw values of the character class variables, copied
//                         into the buffer each entry points to
//   y double[response_count], w double (mean of the weights), f double
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// start_pass defaults: rewinds the BY group (1 when that worked); the
// direct form starts a pass by a request and returns 0.
std::int32_t start_data_pass(ModelState* model);
std::int32_t start_data_pass_direct(ModelState* model);
// next_obs defaults: 1 while an observation was read, 0 at the end or
// without a data set.
std::int32_t read_next_obs(ModelState* model);
std::int32_t read_next_obs_direct(ModelState* model);
// get_values default; returns 1.
std::int32_t get_model_values(ModelState* model, const char* letters, ...);

// The inline read of the next observation on a data set handle: the general
// path or the handle's own read function; true while a record was read.
bool read_dataset_inline(DatasetHandle* dataset);

// 1 when weights is set and the count is 0, 0 when weights is null.
void normalize_weight_count(ModelState* model);

// The narrow-format message of a class variable whose format is wider than
// its format_width, written once per variable: (172, 14), or the variable's
// own message when it names one.
void note_narrow_format(ClassVarSpec& cls);

}  // namespace zav
