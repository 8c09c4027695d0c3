// Fit-plot classification: which fit plot a fitted model gets (from the
// continuous and class variables its effects use and the request's
// options), recorded in the request's FitPlotInfo.
#pragma once

#include <cstdint>

namespace zav {

struct GraphRequest;

inline constexpr int32_t FIT_PLOT_FIT = 0;
inline constexpr int32_t FIT_PLOT_CONTOUR = 1;
inline constexpr int32_t FIT_PLOT_CONDITIONAL = 2;
inline constexpr int32_t FIT_PLOT_ANCOVA = 3;
inline constexpr int32_t FIT_PLOT_BOX = 4;
inline constexpr int32_t FIT_PLOT_ONEWAY = 5;
inline constexpr int32_t FIT_PLOT_TWOWAY = 6;

inline constexpr int32_t FIT_PLOT_ERR_GROUP_LEVELS = -1;
inline constexpr int32_t FIT_PLOT_ERR_CLASS_LEVELS = -2;
inline constexpr int32_t FIT_PLOT_ERR_UNSUPPORTED = -3;
inline constexpr int32_t FIT_PLOT_ERR_CONSTANT = -4;
inline constexpr int32_t FIT_PLOT_ERR_WEIGHTED = -5;

// The graph name and the short template name of the fit plot of a type
// (both null outside FIT_PLOT_FIT .. FIT_PLOT_TWOWAY).
struct FitPlotStyle {
  const char* graph_name;
  const char* template_name;
};
FitPlotStyle fit_plot_style(int32_t plot_type);

// A fit-plot type (FIT_PLOT_FIT .. FIT_PLOT_TWOWAY), after which the
// request's fit_plot holds the new record; or a FIT_PLOT_ERR_* code, after
// which fit_plot is unchanged (FIT_PLOT_ERR_UNSUPPORTED without a model).
int32_t classify_fit_plot(GraphRequest* request);

}  // namespace zav
