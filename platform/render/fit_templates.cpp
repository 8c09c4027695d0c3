// Template rows of the fit plots, diagnostics and residual panels of fitted
// models, under the fit graphs' product path. Object 0 is the diagnostics
// data ("PhantomObs": one row per observation, with legend rows of missing
// values first), object 1 the fit data ("PhantomFit": one row per grid
// point). The fit plots name their columns through dynamics; the
// diagnostics graphs name the diagnostics columns through dynamics of the
// same name ("Residual" = "Residual"), and the residual panel names its
// regressor columns per cell ("_XVAR1" ... "_XVAR6").
#include <string>

#include "render/template_sets.h"

namespace platform::render {

namespace {

constexpr int kObs = 0;
constexpr int kFit = 1;

Layer layer(LayerKind kind, std::vector<Input> inputs, const char* caption = "", const char* style = "") {
  return {kind, std::move(inputs), caption, style};
}

std::vector<Input> fit_head(const char* subtitle) { return {text("title", "_TITLE"), text("subtitle", subtitle)}; }

// The fit statistics of the model, from the graph's statistics list.
Layer fit_statistics() {
  return layer(LayerKind::statistics_table,
               {statistic("Observations", "_NOBS"), statistic("Parameters", "_NPARM"), statistic("Error DF", "_EDF"),
                statistic("MSE", "_MSE"), statistic("R-Square", "_RSQUARE"), statistic("Adj R-Square", "_ADJRSQ")});
}

// Prediction and confidence bands of the fit over "x" (one per group with `by`).
std::vector<Layer> fit_bands(const char* x, std::vector<Input> by = {}) {
  std::vector<Input> prediction = {column("x", x, kFit), column_if_present("lower", "_LCL", kFit),
                                   column_if_present("upper", "_UCL", kFit), text("caption", "_PREDLABEL")};
  std::vector<Input> confidence = {column("x", x, kFit), column_if_present("lower", "_LCLM", kFit),
                                   column_if_present("upper", "_UCLM", kFit), text("caption", "_CONFLABEL")};
  prediction.insert(prediction.end(), by.begin(), by.end());
  confidence.insert(confidence.end(), by.begin(), by.end());
  return {layer(LayerKind::fit_band, prediction, "Prediction Limits", "prediction"),
          layer(LayerKind::fit_band, confidence, "Confidence Limits")};
}

std::vector<Input> groups_of_fit() {
  return {column("by", "_INDEX", kFit), column("group", "_INDEX", kFit), column("group_label", "_GROUP", kFit),
          number("transparency", "_TRANSPARENCY")};
}

Plot fit_line_plot() {
  Plot plot;
  plot.layers = fit_bands("_XVAR");
  plot.layers.push_back(layer(LayerKind::observations, {column("x", "_XVAR_OBS", kObs), column("y", "_Y_OBS", kObs)},
                              "Observations"));
  plot.layers.push_back(layer(LayerKind::fit_curve, {column("x", "_XVAR", kFit), column("y", "_Y", kFit)}, "Fit"));
  plot.layers.push_back(fit_statistics());
  plot.texts = {text("x_label", "_INDLABEL"), text("x_short_label", "_SHORTINDLABEL"), text("y_label", "_DEPLABEL"),
                text("y_short_label", "_DEPNAME")};
  plot.axes_from_columns = "x";
  plot.value_axis_x = false;
  return plot;
}

// The fit over the first regressor, one line for each of the slices of the
// second, coloured by the slice's value.
Plot conditional_plot() {
  Plot plot;
  // Nine bands would hide each other: the confidence limits of each slice
  // are dashed lines in the slice's colour.
  plot.layers = {layer(LayerKind::fit_band,
                       {column("x", "_XVAR1", kFit), column_if_present("lower", "_LCLM", kFit),
                        column_if_present("upper", "_UCLM", kFit), column("by", "_XVAR2", kFit),
                        text("caption", "_CONFLABEL")},
                       "Confidence Limits", "lines"),
                 layer(LayerKind::fit_band,
                       {column("x", "_XVAR1", kFit), column_if_present("lower", "_LCL", kFit),
                        column_if_present("upper", "_UCL", kFit), column("by", "_XVAR2", kFit),
                        text("caption", "_PREDLABEL")},
                       "Prediction Limits", "prediction_lines")};
  plot.layers.push_back(layer(
      LayerKind::observations,
      {column("x", "_XVAR_OBS1", kObs), column("y", "_Y_OBS", kObs), column("colour_by", "_XVAR_OBS2", kObs, false)}));
  plot.layers.push_back(layer(LayerKind::fit_curve,
                              {column("x", "_XVAR1", kFit), column("y", "_Y", kFit), column("by", "_XVAR2", kFit),
                               text("ramp_title", "_XLABEL2")},
                              "Fit", "ramp"));
  plot.layers.push_back(fit_statistics());
  plot.texts = {text("x_label", "_XLABEL1"), text("x_short_label", "_SHORTXLABEL1"), text("y_label", "_DEPLABEL"),
                text("y_short_label", "_SHORTDEPNAME"), text("y_short_label", "_SHORTDEPLABEL"),
                text("ramp_short_title", "_SHORTXLABEL2"), text("prediction_caption", "_PREDLABEL")};
  plot.axes_from_columns = "x";
  plot.value_axis_x = false;
  return plot;
}

// The fitted surface as a filled grid over the two regressors, with the
// observations coloured by their response (or residual) on the same scale.
Plot contour_plot() {
  Plot plot;
  plot.layers = {
      layer(LayerKind::contour,
            {column("x", "_XVAR1", kFit), column("y", "_XVAR2", kFit), column("z", "_Y2", kFit),
             column("range", "_Y", kFit), column("range_obs", "_Y_OBS", kObs), number("range_min", "_YMIN"),
             number("range_max", "_YMAX"), text("caption", "_DEPLABEL")}),
      layer(LayerKind::observations,
            {column("x", "_XVAR_OBS1", kObs), column("y", "_XVAR_OBS2", kObs), column("colour_by", "_Y_OBS", kObs),
             number("residual", "_SHOWRESID"), column("residual_values", "_RESIDUAL", kObs, false),
             text("residual_title", "_LEGENDTITLE"), number("show", "_SHOWMARKER"),
             number("outline", "_OUTLINEMARKER"), number("gradient", "_GRADIENTMARKER")}),
  };
  plot.texts = {text("x_label", "_XLABEL1"), text("x_short_label", "_SHORTXLABEL1"), text("y_label", "_XLABEL2"),
                text("y_short_label", "_SHORTXLABEL2"),
                text("ramp_short_title", "_SHORTDEPNAME")};
  plot.axes_from_columns = "xy";
  plot.value_axis_x = false;
  return plot;
}

Plot ancova_plot() {
  Plot plot;
  plot.layers = fit_bands("_XVAR", groups_of_fit());
  // The lines before the observations, so that the legend shows each group as a line.
  plot.layers.push_back(layer(LayerKind::fit_curve,
                              {column("x", "_XVAR", kFit), column("y", "_Y", kFit), column("by", "_INDEX", kFit),
                               column("group", "_INDEX", kFit), column("group_label", "_GROUP", kFit)}));
  plot.layers.push_back(layer(LayerKind::observations,
                              {column("x", "_XVAR_OBS", kObs), column("y", "_Y_OBS", kObs),
                               column("group", "_INDEX_OBS", kObs), column("group_label", "_GROUP_OBS", kObs)}));
  plot.layers.push_back(fit_statistics());
  plot.texts = {text("x_label", "_XLABEL"), text("x_short_label", "_SHORTXLABEL"), text("y_label", "_YLABEL"),
                text("y_short_label", "_SHORTYLABEL"), text("legend_title", "_LEGENDTITLE"),
                text("response_label", "_RESPONSELABEL")};
  plot.axes_from_columns = "x";
  plot.value_axis_x = false;
  return plot;
}

// Boxes of the response for each level of the class axis, with the overall
// F test of the model where the graph sends it.
Plot class_box_plot() {
  Plot plot;
  plot.layers = {layer(LayerKind::box, {column("values", "_Y_OBS", kObs), column("group", "_XVAR_OBS", kObs)}),
                 layer(LayerKind::statistics_table,
                       {number("show", "_SHOWINSET"), number("F Value", "_OVERALLF"), number("Pr > F", "_OVERALLP")})};
  plot.texts = {text("x_label", "_YLABEL"), text("x_short_label", "_SHORTYLABEL"), text("y_label", "_XLABEL"),
                text("y_short_label", "_SHORTXLABEL"),
                text("response_label", "_RESPONSELABEL")};
  return plot;
}

// The observations and the fitted means with their confidence limits at
// each level of the class axis; with a grouping class, one joined line of
// means for each group.
Plot interaction_plot() {
  Plot plot;
  plot.layers = {
      layer(LayerKind::category_points,
            {column("x", "_XVAR_OBS", kObs), column("y", "_Y_OBS", kObs), column("group", "_INDEX_OBS", kObs, false),
             column("group_label", "_GROUP_OBS", kObs, false)},
            "Observations"),
      layer(LayerKind::category_points,
            {column("x", "_XVAR", kFit), column("y", "_Y", kFit), column_if_present("lower", "_LCLM", kFit),
             column_if_present("upper", "_UCLM", kFit), column_if_present("prediction_lower", "_LCL", kFit),
             column_if_present("prediction_upper", "_UCL", kFit), column("group", "_INDEX", kFit, false),
             column("group_label", "_GROUP", kFit, false), text("confidence_caption", "_CONFLABEL"),
             text("prediction_caption", "_PREDLABEL")},
            "Fit", "means"),
      fit_statistics(),
  };
  plot.texts = {text("x_label", "_XLABEL"), text("x_short_label", "_SHORTXLABEL"), text("y_label", "_YLABEL"),
                text("y_short_label", "_SHORTYLABEL"), text("legend_title", "_LEGENDTITLE"),
                text("response_label", "_RESPONSELABEL"), text("prediction_caption", "_PREDLABEL"),
                text("confidence_caption", "_CONFLABEL")};
  plot.value_axis_x = false;
  return plot;
}

// The single diagnostics plots, each also a cell of the packed panel.
Plot scatter(const char* x, const char* y, const char* x_label, const char* y_label, std::vector<Layer> more = {},
             const char* style = "") {
  Plot plot;
  plot.layers = {layer(LayerKind::observations, {column("x", x, kObs), column("y", y, kObs)}, "", style)};
  plot.layers.insert(plot.layers.begin(), more.begin(), more.end());
  plot.x_label = x_label;
  plot.y_label = y_label;
  plot.value_axis_x = false;
  return plot;
}

Plot residual_by_predicted() {
  return scatter("Predicted", "Residual", "Predicted Value", "Residual",
                 {layer(LayerKind::horizontal_line, {}, "", "0")});
}

// Its outliers (beyond the lines at -2 and 2) named as the leverage plot
// names them.
Plot rstudent_by_predicted() {
  Plot plot = scatter("Predicted", "RStudent", "Predicted Value", "RStudent",
                      {layer(LayerKind::horizontal_line, {}, "", "pm2")}, "outliers");
  plot.layers.back().inputs.push_back(column_if_present("labels", "_OutLevLabel", kObs));
  return plot;
}

Plot rstudent_by_leverage() {
  Plot plot;
  plot.layers = {
      layer(LayerKind::horizontal_line, {}, "", "pm2"),
      layer(LayerKind::cutoff_line, {statistic("n", "_NOBS"), statistic("p", "_NPARM")}, "", "2p/n"),
      layer(LayerKind::observations,
            {column("x", "Leverage", kObs), column("y", "RStudent", kObs),
             column_if_present("group", "_RsByLevGroup", kObs), column_if_present("labels", "_OutLevLabel", kObs)}),
  };
  plot.x_label = "Leverage";
  plot.y_label = "RStudent";
  plot.value_axis_x = false;
  return plot;
}

Plot residual_qq() {
  Plot plot;
  plot.layers = {layer(LayerKind::qq_points, {column("values", "Residual", kObs)})};
  plot.x_label = "Quantile";
  plot.y_label = "Residual";
  plot.value_axis_x = false;
  return plot;
}

Plot observed_by_predicted() {
  Plot plot = scatter("Predicted", "Dependent", "Predicted Value", "Observed", {layer(LayerKind::diagonal, {})});
  plot.texts = {text("y_label", "_DEPLABEL"), text("y_short_label", "_DEPNAME")};
  return plot;
}

Plot cooks_d_plot() {
  Plot plot;
  plot.layers = {layer(LayerKind::horizontal_line, {statistic("n", "_NOBS")}, "", "4/n"),
                 layer(LayerKind::needles, {column("x", "Observation", kObs), column("y", "CooksD", kObs),
                                            column_if_present("labels", "_OutCooksDLabel", kObs)})};
  plot.x_label = "Observation";
  plot.y_label = "Cook's D";
  plot.value_axis_x = false;
  return plot;
}

Plot residual_histogram() {
  Plot plot;
  plot.layers = {layer(LayerKind::histogram, {column("values", "Residual", kObs)}),
                 layer(LayerKind::normal_density, {column("values", "Residual", kObs)}, "Normal"),
                 layer(LayerKind::kernel_density, {column("values", "Residual", kObs)}, "Kernel"),
                 layer(LayerKind::legend, {})};
  plot.x_label = "Residual";
  plot.y_label = "Percent";
  return plot;
}

// The residual-fit spread: the centred fit and the residuals, sorted,
// side by side on one scale.
Plot residual_fit_spread() {
  Plot plot;
  plot.layers = {layer(LayerKind::spread, {column("values", "Predicted", kObs)}, "Fit-Mean", "centred"),
                 layer(LayerKind::spread, {column("values", "Residual", kObs)}, "Residual")};
  plot.x_label = "Proportion Less";
  plot.value_axis_x = false;
  return plot;
}

Plot residual_box() {
  Plot plot;
  plot.layers = {layer(LayerKind::box, {column("values", "Residual", kObs)})};
  plot.x_label = "Residual";
  return plot;
}

Plot absolute_residual() {
  return scatter("Predicted", "Residual", "Predicted Value", "Absolute Residual", {}, "absolute");
}

Plot when(Plot plot, std::vector<Input> conditions) {
  plot.shown_when = std::move(conditions);
  return plot;
}

// The packed diagnostics: the single plots in a grid of three columns (the
// influence plots where their columns are named, the last plot the graph
// asks for) and the table of fit statistics.
Template fit_summary(const std::string& name) {
  Plot table;
  table.layers = {fit_statistics()};
  Template t{name, 3, 3,
             {residual_by_predicted(), when(rstudent_by_predicted(), {text("present", "RStudent")}),
              when(rstudent_by_leverage(), {text("present", "Leverage")}), residual_qq(), observed_by_predicted(),
              when(cooks_d_plot(), {text("present", "CooksD")}), residual_histogram(), residual_fit_spread(),
              when(residual_box(), {number("=1", "_LASTPLOT")}),
              when(absolute_residual(), {number("=2", "_LASTPLOT"), text("absent", "Leverage")}), table},
             fit_head("_DEPLABEL")};
  t.shared_axis = false;
  return t;
}

// One cell of the residual panel: the residuals against the regressor the
// cell names, with the line y = 0 and, where asked, a smooth.
Plot residual_cell(int cell) {
  const std::string c = std::to_string(cell);
  const std::string x = "_XVAR" + c, label = "_SHORTXAXISLABEL" + c;
  Plot plot;
  plot.layers = {layer(LayerKind::horizontal_line, {}, "", "0"),
                 {LayerKind::observations, {{"x", Read::column, x, kObs, true}, fixed("y", "Residual", kObs)}, ""},
                 {LayerKind::smooth,
                  {{"x", Read::column, x, kObs, true}, column("y", "_SMOOTH", kObs, false), text("caption", "_SMOOTHTITLE")},
                  ""}};
  plot.texts = {{"x_label", Read::text, label, -1, false}};
  plot.y_label = "Residual";
  plot.value_axis_x = false;
  return plot;
}

}  // namespace

std::vector<Template> fit_templates() {
  const std::string p = "Quor.Fit.Graphics.";
  std::vector<Template> t;
  t.push_back({p + "Fit", 1, 1, {fit_line_plot()}, fit_head("_DEPNAME")});
  t.push_back({p + "ConditionalFit", 1, 1, {conditional_plot()}, fit_head("_DEPNAME")});
  t.push_back({p + "ContourFit", 1, 1, {contour_plot()}, fit_head("_DEPNAME")});
  t.push_back({p + "ANCOVAPlot", 1, 1, {ancova_plot()}, fit_head("_RESPONSENAME")});
  t.push_back({p + "FitBoxPlot", 1, 1, {class_box_plot()}, fit_head("_RESPONSENAME")});
  t.push_back({p + "IntPlot", 1, 1, {interaction_plot()}, fit_head("_RESPONSENAME")});

  t.push_back(fit_summary(p + "FitSummary"));
  const std::pair<const char*, Plot> singles[] = {
      {"ResidualByPredicted", residual_by_predicted()}, {"RStudentByPredicted", rstudent_by_predicted()},
      {"RStudentByLeverage", rstudent_by_leverage()},   {"QQ", residual_qq()},
      {"ObservedByPredicted", observed_by_predicted()}, {"CooksD", cooks_d_plot()},
      {"ResidualHistogram", residual_histogram()},      {"RF", residual_fit_spread()},
      {"ResidualBoxplot", residual_box()},              {"AbsoluteResidual", absolute_residual()},
  };
  for (const auto& [name, plot] : singles) t.push_back({p + name, 1, 1, {plot}, fit_head("_DEPLABEL")});

  // The residual plots also carry the legend's title and the panel
  // series' label and font flag ("True" when its cells are small), which
  // the host reads as texts.
  std::vector<Input> residual_head = fit_head("_DEPLABEL");
  residual_head.push_back(text("legend_title", "_LEGENDTITLE"));
  residual_head.push_back(text("shrink_fonts", "_SHRINKFONTS"));
  residual_head.push_back(text("panel_label", "_PANELLABEL"));
  t.push_back({p + "Residual", 1, 1, {residual_cell(1)}, residual_head});
  Template panel{p + "ResidualPanel", 2, 3, {}, residual_head};
  for (int cell = 1; cell <= 6; ++cell)
    panel.plots.push_back(when(residual_cell(cell), {{"=1", Read::number, "_MAKEPLOT" + std::to_string(cell), -1, false}}));
  panel.layout = {number("rows", "_NROWS"), number("columns", "_NCOLS"), number("height", "_HEIGHT")};
  t.push_back(std::move(panel));
  return t;
}

}  // namespace platform::render
