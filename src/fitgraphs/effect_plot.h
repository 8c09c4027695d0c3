// The effect plot: a y column against an x column of the caller's data
// objects, with optional limits, observations, a smoother and grouping,
// described by an EffectPlotDescriptor and emitted as one graph.
#pragma once

#include "fitgraphs/effect_plot_descriptor.h"
#include "zav/host_records.h"

namespace zav {

struct GraphRequest;

// With a request, draws from the request's own descriptor (output and
// descriptor are not used). Without one, works on a temporary request made
// on product_path with output as its output object and destroys it at the
// end; when that request cannot be made, logs (273, 525) and does nothing.
void emit_effect_plot(GraphRequest* request, zav::HostObject* output, EffectPlotDescriptor* descriptor,
                      zav::TextHandle product_path);

}  // namespace zav
