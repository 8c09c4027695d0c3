// Stand-in for a fit builder this build does not have yet: it reports
// through the host's internal-error service that it was called.
#include "fitgraphs/fit_plot_classification.h"
#include "host/host_services.h"

int32_t classify_fit_plot(GraphRequest*) {
  host_internal_error("fit graphs: classify_fit_plot is not available in this build");
  return -1;
}
