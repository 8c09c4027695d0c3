// Summary-statistics input: a BY group given as rows named by _TYPE_ or
// _STAT_ instead of observations.
#pragma once

#include <cstdint>

namespace zav {

struct BorvaState;

// Reads the summary rows of the BY group into the records of every
// analysis, as read_by_group does for observations.
int32_t read_summary_statistics(BorvaState* state);

}  // namespace zav
