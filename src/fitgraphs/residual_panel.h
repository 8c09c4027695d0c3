// The residual panel: residuals against each continuous-only effect of a
// fitted model, on panels of the request's panel series or unpacked.
#pragma once

namespace zav {

struct GraphRequest;

void emit_residual_panel(GraphRequest* request);

}  // namespace zav
