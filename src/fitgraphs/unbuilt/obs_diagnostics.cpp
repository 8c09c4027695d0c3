// Stand-in for a fit builder this build does not have yet: it reports
// through the host's internal-error service that it was called.
#include "fitgraphs/obs_diagnostics.h"
#include "host/host_services.h"

int32_t compute_obs_diagnostics(GraphRequest*) {
  host_internal_error("fit graphs: compute_obs_diagnostics is not available in this build");
  return -1;
}
