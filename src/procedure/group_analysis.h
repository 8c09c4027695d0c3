// The analyses of one BY group: the driver's per-group entry.
#pragma once

#include <cstdint>

namespace zav {

struct BorvaState;

// Reads the BY group once and analyses every analysis of it when
// `current_analysis` is 0; returns 0 at once otherwise. A negative read code
// is logged as its read_failure_message and returned; a positive code is
// returned unlogged. Builds the graph data when graphics are on.
int32_t analyze_by_group(BorvaState* state);

}  // namespace zav
