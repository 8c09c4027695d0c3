// The first pass of the layers of the procedure's graphs: histograms with
// their normal, lognormal and kernel densities, the statistics inset, box
// plots with their means, confidence bands and reference lines, interval
// bars, scatters and series (profiles), normal quantile plots and the
// identity line of the agreement plots. The layers of the fit and
// diagnostics graphs are modelled in fit_layers.cpp.
#pragma once

#include "render/plot_model.h"

namespace platform::render {

// Adds the marks, legend entries and axis extent of one of the layers
// above (histogram to qq_points, diagonal and inset of LayerKind).
void add_procedure_layer(PlotModel& m, const Layer& layer, const GraphInputs& in);

// Samples the curves that span the plot (a normal curve) across the x axis
// drawn, x: the curve runs from frame edge to frame edge, clipped there.
void sample_across_axis(PlotModel& m, const Range& x);

// The values a distribution layer draws (their logs for a lognormal
// analysis), each with its frequency: that of the "Frequency" column where
// the rows carry their frequencies, else 1. *weighted tells which.
WeightedValues distribution_sample(const Layer& layer, const GraphInputs& in, bool* weighted = nullptr);

}  // namespace platform::render
