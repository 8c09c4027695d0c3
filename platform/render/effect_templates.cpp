// Template rows of the effect plots and odds-ratio plots of fitted models.
#include "render/template_sets.h"

namespace platform::render {

namespace {

// The odds-ratio plot of the fit harness's product path: one plot whose
// odds-ratio layer reads the limit, ratio and effect columns (and the
// optional statistics, unit, at, effect-part and effect-part label
// columns) of the data it is drawn from: the data object at 0, or the
// page's data set.
std::vector<Template> odds_ratio_templates() {
  Layer bars{LayerKind::odds_ratio,
             {column("lower", "_LOWER", 0), column("ratio", "_ODDSRATIO", 0), column("upper", "_UPPER", 0),
              column("effect", "_EFFECT", 0), column("stats", "_STATS", 0, false), column("unit", "_UNIT", 0, false),
              column("at", "_AT", 0, false), column("effect_1", "_EFFECT1", 0, false),
              column("effect_2", "_EFFECT2", 0, false), column("effect_3", "_EFFECT3", 0, false),
              column("effect_4", "_EFFECT4", 0, false), text("orient", "_ORIENT"), text("type", "_TYPE"),
              text("base", "_BASE"), number("min", "_ORMIN"), number("max", "_ORMAX"),
              number("ref_line", "_REFLINE"), text("or_label", "_ORLABEL"),
              text("effect_label", "_EFFECTAXISLABEL"), column("effect_label_1", "_EFFECTLABEL1", 0, false),
              column("effect_label_2", "_EFFECTLABEL2", 0, false), column("effect_label_3", "_EFFECTLABEL3", 0, false),
              column("effect_label_4", "_EFFECTLABEL4", 0, false), text("grid_pattern", "_GRIDPATTERN"),
              text("grid_colour", "_GRIDCOLOR"), text("x_grid", "_XGRIDDISPLAY"), text("y_grid", "_YGRIDDISPLAY"),
              number("display_missing", "_DISPLAYMISSING"), text("title2_bold", "_TITLE2BOLD"), text("title", "_TITLE")},
             ""};
  Template plot{"Quor.Fit.Graphics.ORPlot", 1, 1, {Plot{{bars}, {}, "", "", true}}, {}};
  plot.texts = {text("title", "_TITLE"), text("subtitle", "_TITLE2")};
  return {plot};
}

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
           {text("title", "_TITLE"), text("subtitle", "_TITLE2"), text("subtitle", "_ATVALUES"),
            text("response_ref", "_RESPONSEREF")}}};
}

}  // namespace

std::vector<Template> effect_templates() {
  std::vector<Template> rows = effect_plot_templates();
  for (Template& t : odds_ratio_templates()) rows.push_back(std::move(t));
  return rows;
}

}  // namespace platform::render
