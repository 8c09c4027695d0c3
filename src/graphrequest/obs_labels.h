// Side records of a GraphRequest that the fit and diagnostics builders use:
// observation labels and outlier cutoffs, and coefficients supplied by the
// caller in place of the model's own solution. Each is made zero-filled from
// the request's pool on first use and lives as long as the pool.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct ObsLabelInfo {
  double* regressor_values;      // caller's regressor values of the current observation ("x")
  double* obs_number;            // caller's cell holding the current observation number ("obsnum")
  int32_t first_id_width;        // length of the first ID variable rounded up to a multiple of 8
  int32_t first_id_type;         // 1 numeric, 2 character
  double outlier_class;          // outlier class of the current observation
  uint8_t* id_values;            // ID values of the current observation
  zav::TextHandle outlier_label; // label of the outlier class
  uint8_t* cooks_label_buffer;   // per-observation label cells of the diagnostics data
  uint8_t* outlier_label_buffer;
  double leverage_cutoff;        // "LeverageCutoff"
  double rstudent_cutoff;        // "RstudentCutoff"
  double cooks_cutoff;           // "CooksDCutoff"
};

struct ExternalCoefficients {
  double* coefficients;  // one per design column
  double constant;
};

struct GraphRequest;

// The request's ObsLabelInfo, made zero-filled from its pool when it has
// none; null only when the pool refuses the block.
ObsLabelInfo* ensure_obs_labels(GraphRequest* request);

}  // namespace zav
