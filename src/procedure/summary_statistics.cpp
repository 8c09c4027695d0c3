// Summary-statistics input (a data set whose rows name their statistic in a
// _TYPE_ or _STAT_ variable). Reading such rows is not available yet: each
// BY group is left out with a log line and a warning code.
#include "host/host_services.h"
#include "procedure/borva_state.h"
#include "procedure/read_observations.h"

using namespace zav;

namespace {
constexpr int32_t GROUP_LEFT_OUT = 1;  // a positive read code: the group is left out
}  // namespace

int32_t read_summary_statistics(BorvaState* /*state*/) {
  host_log_printf("Not Enabled Yet: summary-statistics input\n");
  return GROUP_LEFT_OUT;
}

