// Stand-ins for the fit graph render entries of the graph request, which
// this build does not have yet: each reports through the host's
// internal-error service that it was called.
#include "graphrequest/graph_request.h"
#include "host/host_services.h"

void emit_fit_diagnostics(GraphRequest*) {
  host_internal_error("graph request: emit_fit_diagnostics is not available in this build");
}
void emit_fit_plot(GraphRequest*, int64_t, int64_t, void*) {
  host_internal_error("graph request: emit_fit_plot is not available in this build");
}
void emit_surface_plot(GraphRequest*, int64_t, int64_t, int64_t) {
  host_internal_error("graph request: emit_surface_plot is not available in this build");
}
