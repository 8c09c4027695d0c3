// Template rows of the effect plots and odds-ratio plots of fitted models.
#include "render/template_sets.h"

namespace zav::render {

namespace {

// The effect plot (object 0 the fit, object 1 the observations): the fit in
// its style with its limits, the observations, their smoother and a legend.
std::vector<Template> effect_plot_templates() {
  Plot plot;
  plot.layers = {
      {LayerKind::effect_fit,
       {column("x", "_XVAR", 0), column("y", "_YVAR", 0), column("lower", "_LOWER", 0, false),
        column("upper", "_UPPER", 0, false), column("group", "_GROUP", 0, false), text("style", "_STYLE"),
        number("limits", "_LIMITS"), number("limit_bars", "_LIMITBARS"), number("transparency", "_TRANSPARENCY"),
        number("connect", "_CONNECT"), text("caption", "_PREDLABEL"), text("limit_caption", "_LIMITLABEL"),
        number("view_min", "_VIEWMIN"), number("view_max", "_VIEWMAX")},
       "Fit"},
      {LayerKind::scatter,
       {column("x", "_XVAR_OBS", 1, false), column("y", "_YVAR_OBS", 1, false),
        column("group", "_GROUP_OBS", 1, false)},
       "Observations"},
      {LayerKind::series,
       {column("x", "_XVAR_OBS", 1, false), column("y", "_SMOOTH_OBS", 1, false),
        column("by", "_GROUP_OBS", 1, false)},
       "Smooth"},
      {LayerKind::legend, {}, ""}};
  plot.texts = {text("x_label", "_XLABEL"), text("x_short_label", "_SHORTXLABEL"), text("y_label", "_YLABEL"),
                text("y_short_label", "_RESPONSENAME")};
  plot.y_label = "Response";
  plot.value_axis_x = false;
  return {{"Quor.Fit.Graphics.EffectPlot", 1, 1, {plot},
           {text("title", "_TITLE"), text("subtitle", "_TITLE2"), text("subtitle", "_ATVALUES")}}};
}

}  // namespace

std::vector<Template> effect_templates() { return effect_plot_templates(); }

}  // namespace zav::render
