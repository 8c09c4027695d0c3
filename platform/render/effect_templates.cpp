// Template rows of the effect plots and odds-ratio plots of fitted models.
#include "render/template_sets.h"

namespace zav::render {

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

}  // namespace

std::vector<Template> effect_templates() { return odds_ratio_templates(); }

}  // namespace zav::render
