// The writers of a BY group's graph data, as build_graph_data calls them,
// and the display-limit arithmetic of the statistics row, which the tests
// check case by case.
#pragma once

#include <cstdint>

#include "procedure/borva_state.h"
#include "zav/host_records.h"

namespace zav {

namespace graph_data {

// Writes "GraphDataStats" (its columns, values and one row) in its scope.
void write_stats_object(BorvaState* state);

// Writes the observation objects of the design: definitions, seed rows, the
// second pass over the BY group and their output.
void write_observation_objects(BorvaState* state);

// The far limit of a one-sided comparison interval without TOST: under
// SIDES=U the UCL cell becomes mean + 1.25 d, under SIDES=L the LCL cell
// mean + 1.25 e (d, e: the distance to the finite limit, or to H0 when
// SHOWH0 is on and H0 lies farther out). Cells hold usable values or the
// missing value; nothing changes when the mean or the finite limit is
// missing, and a point beyond the doubles is the missing value.
void set_far_limit(BorvaState* state, double* mean, double* lcl, double* ucl);

// Far and view points of the data (one-sample and paired analyses).
struct DataRange {
  double far;
  double view;
};
// SIDES=U: M = H0 when shown and above the maximum, else the maximum;
// far = M + 0.5 (M - min), view = M + 0.2 (M - min).
DataRange data_range_upper(double minimum, double maximum, double null_value, bool show_null);
// SIDES=L: M = H0 when shown and below the minimum, else the minimum;
// far = M - 0.5 (max - M), view = M - 0.2 (max - M).
DataRange data_range_lower(double minimum, double maximum, double null_value, bool show_null);

// Most cells (rows times columns) that one observation object may be sent
// in one BY group: frequencies repeat rows, and a group that would pass
// this writes no observation objects rather than ask the host for more.
inline constexpr int64_t MAX_GRAPH_DATA_CELLS = int64_t{1} << 25;

}  // namespace graph_data

}  // namespace zav
