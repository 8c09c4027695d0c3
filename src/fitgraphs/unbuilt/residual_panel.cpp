// Stand-in for a fit builder this build does not have yet: it reports
// through the host's internal-error service that it was called.
#include "fitgraphs/residual_panel.h"
#include "host/host_services.h"

void emit_residual_panel(GraphRequest*) {
  host_internal_error("fit graphs: emit_residual_panel is not available in this build");
}
