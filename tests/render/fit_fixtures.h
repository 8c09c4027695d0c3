// Hand-made fit graphs as the fit builders emit them: the diagnostics data
// object "PhantomObs" (object 0) and the fit data object "PhantomFit"
// (object 1) with the columns their graphs name, legend rows of missing
// values before the observations where the graph has legends, and the
// dynamics and statistics of each graph.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "host_api.h"
#include "render/graph_fixtures.h"

namespace zav_test {

struct FitFixture {
  std::vector<DataObjectRecord> objects;  // 0: observations, 1: the fit grid (when the graph has one)
  GraphRecord graph;
};

inline zav::output::AttributeValue text_value(const std::string& t) {
  zav::output::AttributeValue v;
  v.item_type = zav::ITEM_TEXT;
  v.text = t;
  return v;
}

inline zav::output::AttributeValue number_value(double x) {
  zav::output::AttributeValue v;
  v.item_type = zav::ITEM_DOUBLE;
  v.number = x;
  return v;
}

// The fit statistics of a model of n observations and p parameters.
inline std::vector<zav::output::Attribute> fit_statistics(double n, double p, double mse, double rsquare) {
  return {{"_NOBS", number_value(n)},   {"_SHOWTOTFREQ", number_value(0)}, {"_TOTFREQ", number_value(n)},
          {"_NPARM", number_value(p)},  {"_ALPHA", number_value(0.05)},    {"_EDF", number_value(n - p)},
          {"_MSE", number_value(mse)},  {"_RSQUARE", number_value(rsquare)},
          {"_ADJRSQ", number_value(1 - (n - 1) * (1 - rsquare) / (n - p))}};
}

inline GraphRecord fit_graph(const std::string& name, const std::string& short_template, const std::vector<Dyn>& dyns,
                             const std::vector<const DataObjectRecord*>& data) {
  GraphRecord g = graph(name, short_template, dyns, data);
  g.template_name = "Quor.Fit." + short_template;
  g.dynamics.push_back({"_TITLE", text_value(name)});
  return g;
}

// A straight-line least-squares fit of y on x with its leverages and
// residual statistics, for observation columns that look like a model's.
struct LineFit {
  std::vector<double> x, y, predicted, residual, leverage, rstudent, cooks_d;
  double a = 0, b = 0, mse = 0, rsquare = 0, sxx = 0, xbar = 0;
  double at(double v) const { return a + b * v; }
};

inline LineFit line_fit(const std::vector<double>& x, const std::vector<double>& y) {
  LineFit f;
  f.x = x;
  f.y = y;
  const double n = static_cast<double>(x.size());
  double ybar = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    f.xbar += x[i] / n;
    ybar += y[i] / n;
  }
  double sxy = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    f.sxx += (x[i] - f.xbar) * (x[i] - f.xbar);
    sxy += (x[i] - f.xbar) * (y[i] - ybar);
    syy += (y[i] - ybar) * (y[i] - ybar);
  }
  f.b = sxy / f.sxx;
  f.a = ybar - f.b * f.xbar;
  double sse = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    f.predicted.push_back(f.at(x[i]));
    f.residual.push_back(y[i] - f.predicted.back());
    f.leverage.push_back(1 / n + (x[i] - f.xbar) * (x[i] - f.xbar) / f.sxx);
    sse += f.residual.back() * f.residual.back();
  }
  f.mse = sse / (n - 2);
  f.rsquare = 1 - sse / syy;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double h = f.leverage[i], e = f.residual[i];
    const double s2_i = (sse - e * e / (1 - h)) / (n - 3);  // the variance without observation i
    f.rstudent.push_back(e / std::sqrt(s2_i * (1 - h)));
    f.cooks_d.push_back(e * e / (2 * f.mse) * h / ((1 - h) * (1 - h)));
  }
  return f;
}

inline std::vector<double> with_legend_rows(std::size_t legend_rows, const std::vector<double>& v) {
  std::vector<double> out(legend_rows, kMissing);
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

// Twelve observations of a response on one regressor, one of them far off.
inline LineFit sample_line() {
  std::vector<double> x, y;
  for (int k = 0; k < 12; ++k) {
    x.push_back(1 + k * 0.75);
    y.push_back(3 + 1.4 * x.back() + 0.9 * std::sin(1.7 * k) + (k == 9 ? 5 : 0));
  }
  return line_fit(x, y);
}

// The diagnostics object of a one-regressor model (p = 2: "_X1" the
// effect's column, "_X3" the continuous variable's), with the outlier
// columns and three legend rows of the outlier classes when unpacked.
inline DataObjectRecord diagnostics_object(const LineFit& f, bool unpacked) {
  const std::size_t legend = unpacked ? 3 : 0;
  const std::size_t n = f.x.size();
  std::vector<double> obs_number;
  std::vector<std::string> lev_label(legend), cooks_label(legend), group(legend, "");
  if (unpacked) group = {"Outlier", "Leverage", "Outlier and Leverage"};
  for (std::size_t i = 0; i < n; ++i) {
    obs_number.push_back(static_cast<double>(i + 1));
    const bool outlier = std::fabs(f.rstudent[i]) > 2, leverage = f.leverage[i] > 4.0 / n;
    lev_label.push_back(outlier || leverage ? std::to_string(i + 1) : "");
    cooks_label.push_back(f.cooks_d[i] > 4.0 / n ? std::to_string(i + 1) : "");
    group.push_back(outlier && leverage ? "Outlier and Leverage" : outlier ? "Outlier" : leverage ? "Leverage" : "");
  }
  std::vector<FixtureColumn> c = {{"_X1", with_legend_rows(legend, f.x)},
                                  {"_X3", with_legend_rows(legend, f.x)},
                                  {"Observation", with_legend_rows(legend, obs_number)},
                                  {"_YVAR", with_legend_rows(legend, f.y)},
                                  {"RespNum", std::vector<double>(legend + n, 0)},
                                  {"Predicted", with_legend_rows(legend, f.predicted)},
                                  {"Residual", with_legend_rows(legend, f.residual)},
                                  {"Leverage", with_legend_rows(legend, f.leverage)},
                                  {"RStudent", with_legend_rows(legend, f.rstudent)},
                                  {"CooksD", with_legend_rows(legend, f.cooks_d)},
                                  {"_OutCooksDLabel", {}, cooks_label},
                                  {"_OutLevLabel", {}, lev_label}};
  if (unpacked) c.push_back({"_RsByLevGroup", {}, group});
  std::vector<double> lcl, ucl, lclm, uclm;
  const double t = 2.228;  // t(0.975, 10)
  for (std::size_t i = 0; i < n; ++i) {
    const double h = f.leverage[i], m = f.predicted[i];
    lclm.push_back(m - t * std::sqrt(f.mse * h));
    uclm.push_back(m + t * std::sqrt(f.mse * h));
    lcl.push_back(m - t * std::sqrt(f.mse * (1 + h)));
    ucl.push_back(m + t * std::sqrt(f.mse * (1 + h)));
  }
  c.push_back({"LCL", with_legend_rows(legend, lcl)});
  c.push_back({"UCL", with_legend_rows(legend, ucl)});
  c.push_back({"LCLM", with_legend_rows(legend, lclm)});
  c.push_back({"UCLM", with_legend_rows(legend, uclm)});
  return data_object("PhantomObs", c);
}

// The fit grid of the line over the range of x, with both limits.
inline DataObjectRecord line_grid(const LineFit& f, int intervals) {
  std::vector<double> x, p, lcl, ucl, lclm, uclm;
  const double lo = f.x.front(), hi = f.x.back(), t = 2.228;
  const double n = static_cast<double>(f.x.size());
  for (int k = 0; k <= intervals; ++k) {
    const double v = lo + (hi - lo) * k / intervals;
    const double h = 1 / n + (v - f.xbar) * (v - f.xbar) / f.sxx;
    x.push_back(v);
    p.push_back(f.at(v));
    lclm.push_back(p.back() - t * std::sqrt(f.mse * h));
    uclm.push_back(p.back() + t * std::sqrt(f.mse * h));
    lcl.push_back(p.back() - t * std::sqrt(f.mse * (1 + h)));
    ucl.push_back(p.back() + t * std::sqrt(f.mse * (1 + h)));
  }
  return data_object("PhantomFit", {{"_XCONT1", x},
                                    {"_Predicted_FIT", p},
                                    {"_LCL_FIT", lcl},
                                    {"_UCL_FIT", ucl},
                                    {"_LCLM_FIT", lclm},
                                    {"_UCLM_FIT", uclm}});
}

inline std::vector<Dyn> limit_blocks(bool observation_forms) {
  std::vector<Dyn> d = {{"_UCL", "_UCL_FIT"}, {"_LCL", "_LCL_FIT"}};
  if (observation_forms) {
    d.push_back({"_UCL_OBS", "UCL"});
    d.push_back({"_LCL_OBS", "LCL"});
  }
  d.push_back({"_PREDLABEL", "95% Prediction Limits"});
  d.push_back({"_UCLM", "_UCLM_FIT"});
  d.push_back({"_LCLM", "_LCLM_FIT"});
  if (observation_forms) {
    d.push_back({"_UCLM_OBS", "UCLM"});
    d.push_back({"_LCLM_OBS", "LCLM"});
  }
  d.push_back({"_CONFLABEL", "95% Confidence Limits"});
  return d;
}

inline std::vector<Dyn> operator+(std::vector<Dyn> a, const std::vector<Dyn>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A one-regressor fit plot.
inline FitFixture fit_plot_fixture() {
  const LineFit f = sample_line();
  FitFixture x;
  x.objects = {diagnostics_object(f, false), line_grid(f, 60)};
  x.graph = fit_graph("FitPlot", "Graphics.Fit",
                      std::vector<Dyn>{{"_DISPLAYMISSING", 0.0}, {"_DEPLABEL", "Yield of the crop"}, {"_DEPNAME", "yield"},
                                       {"_XVAR_OBS", "_X3"}, {"_XVAR", "_XCONT1"}, {"_INDLABEL", "Nitrogen applied"},
                                       {"_SHORTINDLABEL", "nitro"}, {"_Y", "_Predicted_FIT"}, {"_Y_OBS", "_YVAR"},
                                       {"_PREDICTED", "Predicted"}, {"_OBSNUM", "Observation"}} +
                          limit_blocks(true),
                      {&x.objects[0], &x.objects[1]});
  x.graph.statistics = fit_statistics(12, 2, f.mse, f.rsquare);
  return x;
}

// The diagnostics panel, packed or one of the unpacked graphs, with
// influence statistics; last_plot as the request's.
inline FitFixture diagnostics_fixture(const std::string& short_template, bool unpacked, int last_plot,
                                      bool influence = true) {
  const LineFit f = sample_line();
  FitFixture x;
  x.objects = {diagnostics_object(f, unpacked)};
  std::vector<Dyn> d = {{"Residual", "Residual"}, {"Predicted", "Predicted"}, {"Dependent", "_YVAR"},
                        {"_DEPLABEL", "Yield of the crop"}, {"_DEPNAME", "yield"}};
  if (influence) d.push_back({"CooksD", "CooksD"});
  d = d + std::vector<Dyn>{{"Observation", "Observation"}, {"_OutCooksDLabel", "_OutCooksDLabel"},
                           {"_OutLevLabel", "_OutLevLabel"}, {"_RsByLevGroup", "_RsByLevGroup"}};
  if (last_plot >= 1 && last_plot <= 3) d.push_back({"_LASTPLOT", static_cast<double>(last_plot)});
  if (last_plot == 1) d.push_back({"_DATALABEL", "Observation"});
  if (influence) d = d + std::vector<Dyn>{{"RStudent", "RStudent"}, {"Leverage", "Leverage"}};
  x.graph = fit_graph(unpacked ? short_template.substr(9) : "DiagnosticsPanel", short_template, d, {&x.objects[0]});
  x.graph.statistics = fit_statistics(12, 2, f.mse, f.rsquare);
  return x;
}

// Two regressors: observations and a fitted plane over a widened grid, two
// extra grid rows that carry the observed response range.
inline FitFixture contour_fixture(int fit_style) {
  std::vector<double> x1, x2, y, residual;
  for (int k = 0; k < 30; ++k) {
    x1.push_back(std::fmod(k * 0.37, 3.0));
    x2.push_back(std::fmod(k * 0.61, 2.0) + 1);
    const double fit = 1 + 2 * x1.back() - 1.5 * x2.back() + 0.5 * x1.back() * x2.back();
    residual.push_back(0.6 * std::sin(k * 2.3));
    y.push_back(fit + residual.back());
  }
  std::vector<double> g1, g2, p;
  const int n = 24;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      g1.push_back(-0.075 + 3.15 * i / n);
      g2.push_back(0.95 + 2.1 * j / n);
      p.push_back(1 + 2 * g1.back() - 1.5 * g2.back() + 0.5 * g1.back() * g2.back());
    }
  std::vector<double> p2 = p, e1 = g1, e2 = g2;
  for (double extra : {-4.0, 9.0}) {  // the response range beyond the grid's
    p.push_back(extra);
    p2.push_back(kMissing);
    e1.push_back(kMissing);
    e2.push_back(kMissing);
  }
  FitFixture x;
  x.objects = {data_object("PhantomObs", {{"_X1", x1}, {"_X2", x2}, {"_X5", x1}, {"_X6", x2}, {"Observation", iota(30)},
                                          {"_YVAR", y}, {"Predicted", y}, {"Residual", residual}}),
               data_object("PhantomFit", {{"_XCONT1", e1}, {"_XCONT2", e2}, {"_Predicted_FIT", p}, {"_Predicted2_FIT", p2}})};
  std::vector<Dyn> d = {{"_DISPLAYMISSING", 0.0}, {"_DEPLABEL", "Strength"}, {"_DEPNAME", "strength"},
                        {"_SHORTDEPNAME", "strength"}, {"_XVAR_OBS1", "_X5"}, {"_XVAR1", "_XCONT1"},
                        {"_XLABEL1", "Temperature"}, {"_SHORTXLABEL1", "temp"}, {"_XVAR_OBS2", "_X6"},
                        {"_XVAR2", "_XCONT2"}, {"_XLABEL2", "Pressure"}, {"_SHORTXLABEL2", "press"},
                        {"_Y", "_Predicted_FIT"}, {"_Y2", "_Predicted2_FIT"}, {"_Y_OBS", "_YVAR"}};
  const bool resid = fit_style == 2 || fit_style == 4;
  d = d + std::vector<Dyn>{{"_SHOWRESID", resid ? 1.0 : 0.0}, {"_SHOWMARKER", 1.0},
                           {"_OUTLINEMARKER", fit_style <= 2 ? 1.0 : 0.0}, {"_GRADIENTMARKER", 1.0}};
  if (resid) d = d + std::vector<Dyn>{{"_RESIDUAL", "Residual"}, {"_PREDICTED", "Predicted"}, {"_LEGENDTITLE", "Residual"}};
  d = d + std::vector<Dyn>{{"_YMIN", -3.5}, {"_YMAX", 8.8}, {"_OBSNUM", "Observation"}};
  x.graph = fit_graph("ContourFit", "Graphics.ContourFit", d, {&x.objects[0], &x.objects[1]});
  return x;
}

// A conditional fit: lines over the first regressor at nine slices of the second.
inline FitFixture conditional_fixture() {
  FitFixture x = contour_fixture(1);
  std::vector<double> g1, g2, p, lcl, ucl, lclm, uclm;
  for (int i = 0; i <= 40; ++i)
    for (int s = 0; s < 9; ++s) {
      g1.push_back(3.0 * i / 40);
      g2.push_back(1 + 2.0 * s / 8);
      p.push_back(1 + 2 * g1.back() - 1.5 * g2.back() + 0.5 * g1.back() * g2.back());
      lclm.push_back(p.back() - 0.4);
      uclm.push_back(p.back() + 0.4);
      lcl.push_back(p.back() - 1.3);
      ucl.push_back(p.back() + 1.3);
    }
  x.objects[1] = data_object("PhantomFit", {{"_XCONT1", g1}, {"_XCONT2", g2}, {"_Predicted_FIT", p}, {"_LCL_FIT", lcl},
                                            {"_UCL_FIT", ucl}, {"_LCLM_FIT", lclm}, {"_UCLM_FIT", uclm}});
  std::vector<Dyn> d = {{"_DISPLAYMISSING", 0.0}, {"_DEPLABEL", "Strength"}, {"_DEPNAME", "strength"},
                        {"_SHORTDEPNAME", "strength"}, {"_XVAR_OBS1", "_X5"}, {"_XVAR1", "_XCONT1"},
                        {"_XLABEL1", "Temperature"}, {"_SHORTXLABEL1", "temp"}, {"_XVAR_OBS2", "_X6"},
                        {"_XVAR2", "_XCONT2"}, {"_XLABEL2", "Pressure"}, {"_SHORTXLABEL2", "press"},
                        {"_Y", "_Predicted_FIT"}, {"_Y_OBS", "_YVAR"}, {"_SHOWRESID", 0.0}, {"_YMIN", -3.5},
                        {"_YMAX", 8.8}, {"_OBSNUM", "Observation"}};
  x.graph = fit_graph("FitPlot", "Graphics.ConditionalFit", d + limit_blocks(false) + std::vector<Dyn>{{"_LIMITLABEL", 95.0}},
                      {&x.objects[0], &x.objects[1]});
  x.graph.statistics = fit_statistics(30, 4, 0.18, 0.97);
  return x;
}

inline const std::vector<std::string> kGroups = {"Clay", "Loam", "Sand"};

// One regressor and a grouping class of three levels: parallel lines,
// three legend rows first in the observations.
inline FitFixture ancova_fixture() {
  std::vector<double> xo = {kMissing, kMissing, kMissing}, yo = xo, index = {1, 2, 3};
  std::vector<std::string> group = kGroups;
  for (int k = 0; k < 24; ++k) {
    const int g = k % 3;
    xo.push_back(1 + (k * 7 % 24) * 0.4);
    yo.push_back(2 + g * 1.5 + 0.8 * xo.back() + 0.5 * std::sin(k * 1.3));
    index.push_back(g + 1);
    group.push_back(kGroups[g]);
  }
  std::vector<double> xf, pf, gi, lcl, ucl, lclm, uclm;
  std::vector<std::string> gf;
  for (int g = 0; g < 3; ++g)
    for (int k = 0; k <= 20; ++k) {
      xf.push_back(1 + 9.2 * k / 20);
      pf.push_back(2 + g * 1.5 + 0.8 * xf.back());
      gi.push_back(g + 1);
      gf.push_back(kGroups[g]);
      const double w = 0.25 + 0.02 * std::fabs(xf.back() - 5.6);
      lclm.push_back(pf.back() - w);
      uclm.push_back(pf.back() + w);
      lcl.push_back(pf.back() - 0.9);
      ucl.push_back(pf.back() + 0.9);
    }
  FitFixture x;
  x.objects = {data_object("PhantomObs", {{"_X3", xo}, {"Observation", with_legend_rows(3, iota(24))}, {"_YVAR", yo},
                                          {"_GROUP_OBS", {}, group}, {"_INDEX_OBS", index}, {"Predicted", yo},
                                          {"Residual", std::vector<double>(27, 0)}}),
               data_object("PhantomFit", {{"_XCONT1", xf}, {"_GROUP_FIT", {}, gf}, {"_INDEX_FIT", gi},
                                          {"_Predicted_FIT", pf}, {"_LCL_FIT", lcl}, {"_UCL_FIT", ucl},
                                          {"_LCLM_FIT", lclm}, {"_UCLM_FIT", uclm}})};
  std::vector<Dyn> d = {{"_DISPLAYMISSING", 0.0}, {"_RESPONSELABEL", "Growth"}, {"_RESPONSENAME", "growth"},
                        {"_YLABEL", "Growth"}, {"_SHORTYLABEL", "growth"}, {"_XVAR_OBS", "_X3"},
                        {"_XVAR", "_XCONT1"}, {"_XLABEL", "Water"}, {"_SHORTXLABEL", "water"},
                        {"_LEGENDTITLE", "soil"}, {"_INDEX_OBS", "_INDEX_OBS"}, {"_INDEX", "_INDEX_FIT"},
                        {"_GROUP_OBS", "_GROUP_OBS"}, {"_GROUP", "_GROUP_FIT"}, {"_Y", "_Predicted_FIT"},
                        {"_Y_OBS", "_YVAR"}, {"_PREDICTED", "Predicted"}, {"_OBSNUM", "Observation"},
                        {"_TRANSPARENCY", 0.7}};
  x.graph = fit_graph("ANCOVAPlot", "Graphics.ANCOVAPlot", d + limit_blocks(false) + std::vector<Dyn>{{"_LIMITLABEL", 95.0}},
                      {&x.objects[0], &x.objects[1]});
  x.graph.statistics = fit_statistics(24, 4, 0.15, 0.95);
  return x;
}

inline const std::vector<std::string> kDoses = {"Placebo", "Low", "Medium", "High"};

// A class axis of four levels, grouped by a second class of two levels
// for the two-way plot; legend rows first in the observations.
inline FitFixture class_fixture(bool two_way) {
  std::vector<std::string> level = kDoses, group = {"Female", "Male", "Male", "Male"};
  std::vector<double> y(4, kMissing), index = {1, 2, 2, 2};
  for (int k = 0; k < 32; ++k) {
    const int d = k % 4, s = (k / 4) % 2;
    level.push_back(kDoses[d]);
    group.push_back(s ? "Male" : "Female");
    index.push_back(s + 1);
    y.push_back(10 + 2.5 * d + (two_way ? s * (1 + d) : 0) + 1.2 * std::sin(k * 1.9));
  }
  std::vector<std::string> lf, gf;
  std::vector<double> pf, gi, lclm, uclm, lcl, ucl;
  for (int s = 0; s < (two_way ? 2 : 1); ++s)
    for (int d = 0; d < 4; ++d) {
      lf.push_back(kDoses[d]);
      gf.push_back(s ? "Male" : "Female");
      gi.push_back(s + 1);
      pf.push_back(10 + 2.5 * d + (two_way ? s * (1 + d) : 0));
      lclm.push_back(pf.back() - 0.9);
      uclm.push_back(pf.back() + 0.9);
      lcl.push_back(pf.back() - 2.6);
      ucl.push_back(pf.back() + 2.6);
    }
  std::vector<FixtureColumn> obs = {{"Observation", with_legend_rows(4, iota(32))}, {"_YVAR", y},
                                    {"_XCLAS_OBS", {}, level}};
  std::vector<FixtureColumn> fit = {{"_XCLAS", {}, lf}};
  if (two_way) {
    obs.push_back({"_GROUP_OBS", {}, group});
    obs.push_back({"_INDEX_OBS", index});
    fit.push_back({"_GROUP_FIT", {}, gf});
    fit.push_back({"_INDEX_FIT", gi});
  }
  obs.push_back({"Predicted", y});
  obs.push_back({"Residual", std::vector<double>(36, 0)});
  fit.push_back({"_Predicted_FIT", pf});
  fit.push_back({"_LCL_FIT", lcl});
  fit.push_back({"_UCL_FIT", ucl});
  fit.push_back({"_LCLM_FIT", lclm});
  fit.push_back({"_UCLM_FIT", uclm});
  FitFixture x;
  x.objects = {data_object("PhantomObs", obs), data_object("PhantomFit", fit)};
  std::vector<Dyn> d = {{"_DISPLAYMISSING", 0.0}, {"_RESPONSELABEL", "Response time"}, {"_RESPONSENAME", "time"},
                        {"_YLABEL", "Response time"}, {"_SHORTYLABEL", "time"}, {"_XVAR_OBS", "_XCLAS_OBS"},
                        {"_XVAR", "_XCLAS"}, {"_XLABEL", "Dose"}, {"_SHORTXLABEL", "dose"}};
  if (two_way)
    d = d + std::vector<Dyn>{{"_LEGENDTITLE", "sex"}, {"_INDEX_OBS", "_INDEX_OBS"}, {"_INDEX", "_INDEX_FIT"},
                             {"_GROUP_OBS", "_GROUP_OBS"}, {"_GROUP", "_GROUP_FIT"}};
  d = d + std::vector<Dyn>{{"_Y", "_Predicted_FIT"}, {"_Y_OBS", "_YVAR"}, {"_OBSNUM", "Observation"},
                           {"_TRANSPARENCY", 0.5}} +
      limit_blocks(true) + std::vector<Dyn>{{"_LIMITLABEL", 95.0}};
  x.graph = fit_graph(two_way ? "IntPlot" : "FitPlot", "Graphics.IntPlot", d, {&x.objects[0], &x.objects[1]});
  x.graph.statistics = fit_statistics(32, two_way ? 8 : 4, 1.4, 0.88);
  return x;
}

// The box form of the class fit: one object, the pairs sent inline.
inline FitFixture box_fixture(bool box_message) {
  FitFixture x = class_fixture(false);
  x.objects.resize(1);
  const std::vector<std::pair<std::string, zav::output::AttributeValue>> pairs = {
      {"_Y_OBS", text_value("_YVAR")},           {"_XVAR_OBS", text_value("_XCLAS_OBS")},
      {"_RESPONSELABEL", text_value("Response time")}, {"_RESPONSENAME", text_value("time")},
      {"_YLABEL", text_value("Response time")},  {"_SHORTYLABEL", text_value("time")},
      {"_XLABEL", text_value("Dose")},           {"_SHORTXLABEL", text_value("dose")},
      {"_DATALABEL", text_value("Observation")}, {"_WEIGHT", text_value("Weight")}};
  x.graph = fit_graph("BoxPlot", "Graphics.FitBoxPlot", {}, {&x.objects[0]});
  if (box_message) {
    x.graph.message = zav::MSG_EMIT_BOX_GRAPH;
    x.graph.dynamics.clear();  // the lists are not sent in the box form
    for (const auto& [name, value] : pairs) x.graph.inline_pairs.push_back({name, value});
    zav::output::AttributeValue show;
    show.item_type = zav::ITEM_INT;
    show.integer = 1;
    x.graph.inline_pairs.push_back({"_SHOWINSET", show});
    x.graph.inline_pairs.push_back({"_OVERALLF", number_value(23.4)});
    x.graph.inline_pairs.push_back({"_OVERALLP", number_value(0.00012)});
    x.graph.category_column = "_XCLAS_OBS";
  } else {
    for (const auto& [name, value] : pairs) x.graph.dynamics.push_back({name, value});
    x.graph.dynamics.push_back({"_SHOWINSET", number_value(0)});
  }
  return x;
}

// The residual panel's graph of `plots` regressors (cells 1.. on one panel).
inline FitFixture residual_fixture(int plots, bool smooth) {
  const LineFit f = sample_line();
  std::vector<FixtureColumn> c;
  std::vector<double> second;
  for (double v : f.x) second.push_back(std::fmod(v * 3.1, 5.0));
  c.push_back({"_X1", f.x});
  c.push_back({"_X2", second});
  c.push_back({"_X3", f.x});
  c.push_back({"Observation", iota(12)});
  c.push_back({"_YVAR", f.y});
  c.push_back({"Predicted", f.predicted});
  c.push_back({"Residual", f.residual});
  FitFixture x;
  x.objects = {data_object("PhantomObs", c)};
  std::vector<Dyn> d;
  const char* short_labels[] = {"nitro", "phos"};
  for (int cell = 1; cell <= plots; ++cell) {
    d = d + std::vector<Dyn>{{"_DEPLABEL", "Yield of the crop"}, {"_DEPNAME", "yield"}};
    if (plots == 2) d.push_back({"_HEIGHT", 360.0});
    if (smooth) d = d + std::vector<Dyn>{{"_SMOOTH", "Residual"}, {"_SMOOTHTITLE", "Smoother"}};
    const std::string c_text = std::to_string(cell);
    d.push_back({"_XVAR" + c_text, "_X" + c_text});
    d.push_back({"_SHORTXAXISLABEL" + c_text, short_labels[(cell - 1) % 2]});
    d.push_back({"_MAKEPLOT" + c_text, 1.0});
  }
  const int rows = plots > 2 ? 2 : 1, columns = plots == 1 ? 1 : 2;
  d = d + std::vector<Dyn>{{"_NROWS", static_cast<double>(rows)}, {"_NCOLS", static_cast<double>(columns)}};
  if (rows * columns > 2) d.push_back({"_SHRINKFONTS", "True"});
  d = d + std::vector<Dyn>{{"_GROUP", 0.0}, {"_LEGENDTITLE", ""}, {"_NAXISCOMP", static_cast<double>(columns)}};
  if (plots > 1) d.push_back({"_PANELLABEL", "Residuals of yield"});
  d.push_back({"_NPLOTS", static_cast<double>(plots)});
  for (int cell = plots + 1; cell <= 6; ++cell) d.push_back({"_MAKEPLOT" + std::to_string(cell), kMissing});
  x.graph = fit_graph("ResidualPlots", plots == 1 ? "Graphics.Residual" : "Graphics.ResidualPanel", d, {&x.objects[0]});
  return x;
}

}  // namespace zav_test
