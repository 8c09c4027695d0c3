// Percentile knots of spline effects. One data pass writes the values of
// every spline variable that takes its knots from percentiles to a host
// utility file (with the observation's frequency when the model has a
// frequency variable), and the host's sort orders each file by value; the
// knots are then read from the sorted files.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// The utility files of one set-up of the constructed effects.
struct PercentileFiles {
  std::int32_t status;       // last utility-file or sort status (negative: failure)
  std::int32_t file_count;   // variables that take part
  std::int32_t* file_vars;   // [file_count]: continuous-variable index of each file pair
  std::int32_t* var_files;   // [cont_count]: file index of each taking-part variable, 0 for the others
  void** value_files;        // [file_count]: values as read
  void** sorted_files;       // [file_count]: the same records sorted by value
  double obs_count;          // observations written
  double frequency_total;    // sum of the floored frequencies written (0 without a frequency variable)
};

// Writes and sorts the files; only clears the record when no spline needs
// percentiles. A utility-file or sort failure ends the step (through
// release_spline_percentile_files).
void run_spline_percentile_pass(ModelState* model, PercentileFiles* files);

// Closes and deletes the files and frees the tables; a negative status is
// reported and ends the step with RC_FILE_ERROR.
void release_spline_percentile_files(PercentileFiles* files);

// The n percentile knots of continuous variable v (a taking-part variable)
// into out. Each knot is the empirical percentile at k / (n + 1) of the
// data, k = 1..n, the mean of two neighbouring order statistics where the
// position falls on one exactly; with a frequency variable the order
// statistics are those of the data with each value repeated by its
// frequency, so that frequencies of 1 give the knots of the plain data.
// Knots of empty files are the standard missing value.
void read_percentile_knots(const PercentileFiles* files, bool with_frequency, std::int32_t v, std::int32_t n,
                           double* out);

}  // namespace zav
