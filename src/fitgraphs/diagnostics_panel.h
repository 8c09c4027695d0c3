// The diagnostics panel of a fitted model, packed as one graph or unpacked
// into its single graphs, drawn from the diagnostics data object.
#pragma once

namespace zav {

struct GraphRequest;

void emit_diagnostics_panel(GraphRequest* request);

}  // namespace zav
