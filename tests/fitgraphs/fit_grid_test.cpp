// The fit grid of every fit style against R's predict(fit, newdata,
// interval = "confidence") and interval = "prediction" on the same points
// (R 4.x run here, each call beside its numbers): a simple regression, an
// ANCOVA on mtcars, a weighted fit, a contour and a conditional plot of two
// regressors, a one-way and a two-way model of class effects. Also the grid
// sizes, the overall F test, the failure of the t quantile, predictions
// from a caller's coefficients and the fit data object's columns.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fitgraphs/fit_fixture.h"
#include "fitgraphs/fit_grid.h"
#include "fitgraphs/fit_plot_classification.h"
#include "fitgraphs/level_text.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/obs_labels.h"
#include "modelling/lm_data.h"
#include "modelling/numeric/obs_statistics.h"
#include "procedure/numeric_rules.h"
#include "common/step_run.h"
#include "host/object_messages.h"
#include "output/data_objects.h"
#include "output/graph_capture.h"

using namespace zav;

namespace {

using fit_test::column_names;
using fit_test::number_at;
using fit_test::text_at;
using platform::output::DataObjectRecord;
using zav_test::FitRequest;

// What a grid left on the request, read inside the step.
struct Grid {
  fit_test::FitRun run;
  int32_t type = -99;
  int32_t result = -99;
  double alpha = 0, t = 0, overall_f = 0, overall_p = 0, y_min = 0, y_max = 0;
  int32_t group_count = -1, dynamic_count = -1;
  bool attached = false, grid_values_released = false;
  const DataObjectRecord* fit = nullptr;  // "PhantomFit"

  size_t rows() const { return fit ? fit->rows.size() : 0; }
  double at(size_t row, const std::string& column) const { return number_at(*fit, row, column); }
};

Grid run_grid(FitRequest r, const std::function<void(GraphRequest*, zav::ModelState*)>& setup = {}) {
  Grid g;
  g.run = fit_test::run_fit(r, [&](GraphRequest* request, zav::ModelState* model) {
    if (setup) setup(request, model);
    g.type = request->fit_plot ? request->fit_plot->plot_type : classify_fit_plot(request);
    if (g.type < 0) return;
    g.result = compute_fit_grid(request);
    const FitPlotInfo* info = request->fit_plot;
    g.alpha = request->alpha;
    if (request->obs_stats) g.t = reinterpret_cast<zav::ObsStatistics*>(request->obs_stats)->t_quantile;
    g.overall_f = info->overall_f;
    g.overall_p = info->overall_p;
    g.y_min = info->y_min;
    g.y_max = info->y_max;
    g.group_count = info->group_count;
    g.dynamic_count = request->dynamic_count;
    g.attached = request->data_object_capacity > 1 && request->data_objects[1] != nullptr;
    g.grid_values_released = info->grid_values == nullptr;
  });
  EXPECT_TRUE(g.run.clean());
  const auto objects = g.run.named("PhantomFit");
  if (objects.size() == 1) g.fit = objects[0];
  return g;
}

bool is_missing(double v) { return std::isnan(v); }

constexpr double kTol = 1e-9;

// One grid row against R: the point, the fit and both pairs of limits.
struct Expected {
  size_t row;
  double x;
  double fit, lclm, uclm, lcl, ucl;
};

void expect_rows(const Grid& g, const std::vector<Expected>& rows, const char* x_column = "_XCONT1") {
  for (const Expected& e : rows) {
    SCOPED_TRACE("row " + std::to_string(e.row));
    EXPECT_NEAR(g.at(e.row, x_column), e.x, kTol);
    EXPECT_NEAR(g.at(e.row, "_Predicted_FIT"), e.fit, kTol);
    EXPECT_NEAR(g.at(e.row, "_LCLM_FIT"), e.lclm, kTol);
    EXPECT_NEAR(g.at(e.row, "_UCLM_FIT"), e.uclm, kTol);
    EXPECT_NEAR(g.at(e.row, "_LCL_FIT"), e.lcl, kTol);
    EXPECT_NEAR(g.at(e.row, "_UCL_FIT"), e.ucl, kTol);
  }
}

FitRequest simple_regression() {
  FitRequest r;
  r.csv = "x,y\n1,1\n2,3\n3,2\n4,5\n5,4\n";
  r.model = "y = x";
  return r;
}

// R: f <- lm(y ~ x, data.frame(x = 1:5, y = c(1, 3, 2, 5, 4)))
//    nd <- data.frame(x = seq(1, 5, length.out = 200))[c(1, 51, 100, 200), , drop = FALSE]
//    predict(f, nd, interval = "confidence"); predict(f, nd, interval = "prediction")
const std::vector<Expected> kSimpleRows = {
    {0, 1.0, 1.4, -1.300395235873820, 4.10039523587382, -3.009726954488989, 5.80972695448899},
    {50, 2.0050251256281406, 2.20402010050251, 0.297745389330068, 4.11029481167496, -1.769321145561346,
     6.17736134656637},
    {99, 2.9899497487437188, 2.99195979899497, 1.432846513582645, 4.55107308440730, -0.826991839866918,
     6.81091143785687},
    {199, 5.0, 4.6, 1.899604764126180, 7.30039523587382, 0.190273045511011, 9.00972695448899},
};

TEST(FitGrid, SimpleRegressionMatchesPredictOnTheSamePoints) {
  const Grid g = run_grid(simple_regression(), [](GraphRequest* request, zav::ModelState*) {
    request->methods->set_original_scale(request);
  });
  ASSERT_EQ(g.type, FIT_PLOT_FIT);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(g.result, 0);
  EXPECT_EQ(g.alpha, 0.05) << "an alpha of 0 becomes 0.05";
  EXPECT_NEAR(g.t, 3.1824463, 1e-7);  // R: qt(0.975, 3) 3.182446305
  // R: summary(f)$fstatistic 5.333333 on 1 and 3; pf(16/3, 1, 3, lower.tail = FALSE)
  EXPECT_NEAR(g.overall_f, 16.0 / 3.0, 1e-12);
  EXPECT_NEAR(g.overall_p, 0.104088038661828, 1e-12);
  EXPECT_EQ(g.rows(), 200u) << "199 intervals from centre - scale to centre + scale";
  expect_rows(g, kSimpleRows);
  EXPECT_EQ(column_names(*g.fit),
            (std::vector<std::string>{"_XCONT1", "_Predicted_FIT", "_LCL_FIT", "_UCL_FIT", "_LCLM_FIT", "_UCLM_FIT"}));
  EXPECT_EQ(g.fit->label, "Fit Plot Data");
  EXPECT_EQ(g.fit->columns[0].label, "x") << "original_scale labels the variable itself";
  EXPECT_EQ(g.fit->columns[2].label, "Lower Prediction Limit (alpha = 0.05)");
  EXPECT_EQ(g.fit->template_name, "Quor.Fit.Phantom.Fit");
  EXPECT_TRUE(g.attached);
  EXPECT_TRUE(g.grid_values_released);
  EXPECT_EQ(g.dynamic_count, 0);
}

// The model standardises its regressor (x becomes (x - 3) / 2 in the fit):
// the grid must predict from standardised values too, and its x column then
// holds them, as the diagnostics' regressor columns do, under the label
// "Standardized x". The predictions and limits do not change.
TEST(FitGrid, AStandardisingModelPredictsFromStandardisedGridValues) {
  const Grid g = run_grid(simple_regression());
  ASSERT_NE(g.fit, nullptr);
  std::vector<Expected> rows = kSimpleRows;
  for (Expected& e : rows) e.x = (e.x - 3) / 2;
  expect_rows(g, rows);
  EXPECT_EQ(g.fit->columns[0].label, "Standardized x");

  FitRequest raw = simple_regression();
  raw.flags = zav::SPEC_NO_STANDARDIZE;
  const Grid plain = run_grid(raw);
  ASSERT_NE(plain.fit, nullptr);
  expect_rows(plain, kSimpleRows);
  EXPECT_EQ(plain.fit->columns[0].label, "x");
}

// The request's own standardisation comes on top of the model's values: a
// model fitted on raw x with the request standardising by centre 3 and
// scale 2 is a fit on (x - 3) / 2, which the fit harness gives by fitting
// the standardised values themselves.
TEST(FitGrid, TheRequestsStandardisationIsAppliedBeforeTheDesignRow) {
  FitRequest r;
  r.csv = "x,y\n-1,1\n-0.5,3\n0,2\n0.5,5\n1,4\n";
  r.model = "y = x";
  r.flags = zav::SPEC_NO_STANDARDIZE;
  static double centers[1] = {0.0}, scales[1] = {1.0};
  const Grid g = run_grid(r, [](GraphRequest* request, zav::ModelState*) {
    request->methods->set_standardization(request, centers, scales);
  });
  ASSERT_NE(g.fit, nullptr);
  std::vector<Expected> rows = kSimpleRows;
  for (Expected& e : rows) e.x = (e.x - 3) / 2;
  expect_rows(g, rows);
}

TEST(FitGrid, AncovaOnMtcarsMatchesPredictForEveryGroup) {
  FitRequest r;
  r.csv = zav_test::kMtcars;
  r.model = "mpg = wt cyl";
  r.classes = {"cyl"};
  r.class_options["CYL"].order = 'I';  // 4, 6, 8 as factor(cyl)
  r.flags = zav::SPEC_NO_STANDARDIZE;
  const Grid g = run_grid(r);
  ASSERT_EQ(g.type, FIT_PLOT_ANCOVA);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(g.rows(), 600u);
  EXPECT_EQ(g.group_count, 3);
  EXPECT_NEAR(g.t, 2.04840714179524, 1e-10);  // R: qt(0.975, 28)
  EXPECT_EQ(g.overall_f, FIT_PLOT_NOT_COMPUTED) << "the F test belongs to a one-regressor fit";
  EXPECT_EQ(column_names(*g.fit), (std::vector<std::string>{"_XCONT1", "_GROUP_FIT", "_INDEX_FIT", "_Predicted_FIT",
                                                            "_LCL_FIT", "_UCL_FIT", "_LCLM_FIT", "_UCLM_FIT"}));
  // R: f <- lm(mpg ~ wt + factor(cyl), mtcars); g <- seq(1.513, 5.424, length.out = 200)
  //    nd <- expand.grid(wt = g[c(1, 100, 200)], cyl = c(4, 6, 8))
  //    predict(f, nd, interval = "confidence"); predict(f, nd, interval = "prediction")
  const std::vector<Expected> rows = {
      {0, 1.513, 29.1407011525127, 27.16134467386356, 31.1200576311618, 23.54156606398664, 34.7398362410387},
      {99, 3.45867336683417, 22.9036248155676, 20.50052321159990, 25.3067264195354, 17.14104214900350,
       28.6662074821318},
      {199, 5.424, 16.6035477075424, 11.50635834925576, 21.7007370658290, 9.29507310443787, 23.9120223106469},
      {200, 1.513, 24.8851187505414, 21.71404461300883, 28.0561928880739, 18.76236015202380, 31.0078773490589},
      {299, 3.45867336683417, 18.6480424135964, 16.59936100659338, 20.6967238205993, 13.02402630609872,
       24.2720585210940},
      {399, 5.424, 12.3479653055711, 8.27243581286462, 16.4234947982775, 5.71152029970285, 18.9844103114393},
      {400, 1.513, 23.0698414720218, 18.98320000706964, 27.1564829369739, 16.42656666714886, 29.7131162768947},
      {499, 3.45867336683417, 16.8327651350768, 15.20295899638999, 18.4625712737635, 11.34744566218420,
       22.3180846079693},
      {599, 5.424, 10.5326880270515, 7.92487782269964, 13.1404982314033, 4.68177906075276, 16.3835969933502},
  };
  expect_rows(g, rows);
  for (size_t row : {0u, 199u, 200u, 599u}) {
    const int group = static_cast<int>(row / 200);
    EXPECT_EQ(g.at(row, "_INDEX_FIT"), group + 1);
    EXPECT_EQ(text_at(*g.fit, row, "_GROUP_FIT"), std::to_string(4 + 2 * group));
  }
}

// Two grouping classes of 2 and 3 levels: 6 lines, the last class changing
// fastest, numbered 1 to 6. Without limits a linear fit's line has its two
// ends only.
TEST(FitGrid, AncovaGroupsRunThroughTheLevelCombinationsLastClassFastest) {
  FitRequest r;
  r.csv = "y,x,a,b\n1,1,p,u\n2,2,q,v\n3,3,p,w\n4,4,q,u\n5,5,p,v\n6,6,q,w\n7,2,p,u\n8,3,q,v\n9,4,p,w\n3,5,q,u\n"
          "2,1,p,v\n5,6,q,w\n";
  r.model = "y = x a b";
  r.classes = {"a", "b"};
  const Grid g = run_grid(r, [](GraphRequest* request, zav::ModelState*) { request->methods->suppress_limits(request); });
  ASSERT_EQ(g.type, FIT_PLOT_ANCOVA);
  ASSERT_NE(g.fit, nullptr);
  ASSERT_EQ(g.rows(), 12u);
  EXPECT_EQ(g.group_count, 6);
  const char* groups[6] = {"p u", "p v", "p w", "q u", "q v", "q w"};
  for (size_t row = 0; row < 12; ++row) {
    EXPECT_EQ(text_at(*g.fit, row, "_GROUP_FIT"), groups[row / 2]) << row;
    EXPECT_EQ(g.at(row, "_INDEX_FIT"), static_cast<double>(row / 2 + 1)) << row;
  }
}

TEST(FitGrid, WeightedFitMatchesPredictWithUnitWeightsAtTheNewPoints) {
  FitRequest r;
  r.csv = "x,y,w\n1,2,1\n2,4,2\n3,3,1\n4,7,3\n5,6,2\n6,9,1\n";
  r.model = "y = x";
  r.weights = {"w"};
  r.flags = zav::SPEC_NO_STANDARDIZE;
  const Grid g = run_grid(r);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(g.rows(), 200u);
  // R: d <- data.frame(x = 1:6, y = c(2, 4, 3, 7, 6, 9), w = c(1, 2, 1, 3, 2, 1))
  //    f <- lm(y ~ x, d, weights = w); nd <- data.frame(x = seq(1, 6, length.out = 200)[c(1, 100, 200)])
  //    predict(f, nd, interval = "confidence"); predict(f, nd, interval = "prediction") (weights 1)
  expect_rows(g, {
                     {0, 1.0, 2.36607142857143, -0.410346009425522, 5.14248886656838, -2.819878661243096,
                      7.55202151838595},
                     {99, 3.4874371859296485, 5.36432160804020, 3.975289343396299, 6.75335387268411,
                      0.769216040563487, 9.95942717551692},
                     {199, 6.0, 8.39285714285714, 5.775225679107509, 11.01048860660678, 3.290154033323356,
                      13.49556025239093},
                 });
  // R: summary(f)$fstatistic 13.07623 on 1 and 4; pf(..., lower.tail = FALSE)
  EXPECT_NEAR(g.overall_f, 13.07623, 1e-5);
  EXPECT_NEAR(g.overall_p, 0.0224345682805344, 1e-9);
}

FitRequest mtcars_two_regressors(const char* model) {
  FitRequest r;
  r.csv = zav_test::kMtcars;
  r.model = model;
  r.flags = zav::SPEC_NO_STANDARDIZE;
  return r;
}

TEST(FitGrid, ContourGridIsWidenedAndMatchesPredict) {
  const Grid g = run_grid(mtcars_two_regressors("mpg = wt qsec wt*qsec"),
                          [](GraphRequest* request, zav::ModelState*) { request->fit_style = 3; });
  ASSERT_EQ(g.type, FIT_PLOT_CONTOUR);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(column_names(*g.fit), (std::vector<std::string>{"_XCONT1", "_XCONT2", "_Predicted_FIT", "_Predicted2_FIT",
                                                            "_LCL_FIT", "_UCL_FIT", "_LCLM_FIT", "_UCLM_FIT"}));
  EXPECT_EQ(g.rows(), 2500u) << "50 x 50 points; the response's range was not set, so no extra row";
  // R: f <- lm(mpg ~ wt * qsec, mtcars); c1, s1, c2, s2 the midpoints and half-ranges of wt and qsec
  //    a <- c1 - 1.05 * s1 + (0:49) * 2 * 1.05 * s1 / 49; b likewise for qsec
  //    nd <- data.frame(wt = c(a[1], a[1], a[50], a[25]), qsec = c(b[1], b[50], b[50], b[13]))
  //    predict(f, nd, interval = "confidence"); predict(f, nd, interval = "prediction")
  const std::vector<Expected> rows = {
      {0, 1.415225, 22.13507932204404, 14.7546750378251, 29.5154836062629, 13.05380587357260, 31.2163527705155},
      {49, 1.415225, 39.08876144645332, 29.5005164296596, 48.6770064632471, 28.13734133080322, 50.0401815621034},
      {2499, 5.521775, 5.70159537917883, -8.6554037586509, 20.0585945170086, -9.59946942988068, 21.0026601882383},
      {24 * 50 + 12, 3.4265964285714290, 17.83415443214229, 16.6231993047186, 19.0451095595659, 12.40593443217643,
       23.2623744321081},
  };
  expect_rows(g, rows);
  const double x2[] = {14.29, 23.11, 23.11, 16.45};
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_NEAR(g.at(rows[k].row, "_XCONT2"), x2[k], kTol);
    EXPECT_EQ(g.at(rows[k].row, "_Predicted2_FIT"), g.at(rows[k].row, "_Predicted_FIT"));
  }
  double lo = 1e300, hi = -1e300;
  for (size_t row = 0; row < g.rows(); ++row) {
    lo = std::min(lo, g.at(row, "_Predicted_FIT"));
    hi = std::max(hi, g.at(row, "_Predicted_FIT"));
  }
  EXPECT_EQ(g.y_min, lo);
  EXPECT_EQ(g.y_max, hi);
}

// With fit style 1 the contour gets a row for each end of the response's
// observed range that lies outside the grid's predicted range.
TEST(FitGrid, ContourRowsCarryTheResponseRangeBeyondThePredictions) {
  struct Case {
    double centre, scale;
    size_t extra;
    std::vector<double> predicted;
  };
  for (const Case& c : {Case{20, 100, 2, {-80, 120}}, Case{20, 1, 0, {}}, Case{-1000, 1001, 1, {-2001}}}) {
    const Grid g = run_grid(mtcars_two_regressors("mpg = wt qsec wt*qsec"), [&](GraphRequest* request, zav::ModelState* m) {
      request->fit_style = 1;
      request->grid_intervals = 4;
      m->responses[0].centre = c.centre;
      m->responses[0].scale = c.scale;
    });
    ASSERT_NE(g.fit, nullptr);
    ASSERT_EQ(g.rows(), 25 + c.extra);
    for (size_t k = 0; k < c.extra; ++k) {
      EXPECT_EQ(g.at(25 + k, "_Predicted_FIT"), c.predicted[k]);
      EXPECT_TRUE(is_missing(g.at(25 + k, "_XCONT1")));
      EXPECT_TRUE(is_missing(g.at(25 + k, "_LCLM_FIT")));
    }
  }
}

TEST(FitGrid, ConditionalPlotDrawsLinesAtNineSlicesOfTheSecondRegressor) {
  const Grid g = run_grid(mtcars_two_regressors("mpg = wt qsec"));
  ASSERT_EQ(g.type, FIT_PLOT_CONDITIONAL);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(g.rows(), 200u * 9u);
  // R: f <- lm(mpg ~ wt + qsec, mtcars); qsec = 18.7 - 4.2 + (0:8) * 2 * 4.2 / 8 at wt = 1.513
  //    predict(f, data.frame(wt = 1.513, qsec = ...), interval = "confidence")[c(1, 5, 9), ]
  const double qsec[9] = {14.5, 15.55, 16.6, 17.65, 18.7, 19.75, 20.8, 21.85, 22.9};
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_NEAR(g.at(k, "_XCONT1"), 1.513, kTol);
    EXPECT_NEAR(g.at(k, "_XCONT2"), qsec[k], kTol);
  }
  const double fit[3][3] = {{25.5819965601810, 22.7374191305464, 28.4265739898156},
                            {29.4846280743682, 27.5694359349379, 31.3998202137986},
                            {33.3872595885555, 30.2874036642207, 36.4871155128903}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(g.at(4 * k, "_Predicted_FIT"), fit[k][0], kTol);
    EXPECT_NEAR(g.at(4 * k, "_LCLM_FIT"), fit[k][1], kTol);
    EXPECT_NEAR(g.at(4 * k, "_UCLM_FIT"), fit[k][2], kTol);
  }
  EXPECT_NEAR(g.at(199 * 9, "_XCONT1"), 5.424, kTol);
  EXPECT_LT(g.y_min, g.y_max);
}

// Cell means of a 3 x 2 layout with two observations per cell (worked by
// hand; R: lm(y ~ a * b) gives the same fits and limits).
const char* const kTwoWay = "a,b,y\np,u,1\nq,u,4\ns,u,7\np,v,10\nq,v,0\ns,v,5\np,u,3\nq,u,6\ns,u,9\np,v,12\nq,v,2\ns,v,9\n";

TEST(FitGrid, TwoWayPointsAreTheCellMeansInOrderOfGroupThenClass) {
  FitRequest r;
  r.csv = kTwoWay;
  r.model = "y = a b a*b";
  r.classes = {"a", "b"};
  const Grid g = run_grid(r);
  ASSERT_EQ(g.type, FIT_PLOT_TWOWAY);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(column_names(*g.fit), (std::vector<std::string>{"_XCLAS", "_GROUP_FIT", "_INDEX_FIT", "_Predicted_FIT",
                                                            "_LCL_FIT", "_UCL_FIT", "_LCLM_FIT", "_UCLM_FIT"}));
  ASSERT_EQ(g.rows(), 6u);
  EXPECT_EQ(g.group_count, 2);
  // Cell means; SSE 18 on 6 df, MSE 3; half-width t(0.975, 6) * sqrt(3 / 2).
  // R: qt(0.975, 6) * sqrt(3 / 2) 2.9968427404371
  const double means[6] = {2, 5, 8, 11, 1, 7};
  const char* classes[6] = {"p", "q", "s", "p", "q", "s"};
  for (size_t row = 0; row < 6; ++row) {
    EXPECT_NEAR(g.at(row, "_Predicted_FIT"), means[row], 1e-12);
    EXPECT_NEAR(g.at(row, "_UCLM_FIT") - means[row], 2.9968427404371, 1e-10);
    EXPECT_EQ(text_at(*g.fit, row, "_XCLAS"), classes[row]);
    EXPECT_EQ(text_at(*g.fit, row, "_GROUP_FIT"), row < 3 ? "u" : "v");
    EXPECT_EQ(g.at(row, "_INDEX_FIT"), row < 3 ? 1 : 2);
  }
}

TEST(FitGrid, OneWayGivesOnePointPerLevel) {
  FitRequest r;
  r.csv = kTwoWay;
  r.model = "y = a";
  r.classes = {"a"};
  const Grid g = run_grid(r);
  ASSERT_EQ(g.type, FIT_PLOT_ONEWAY);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(column_names(*g.fit), (std::vector<std::string>{"_XCLAS", "_Predicted_FIT", "_LCL_FIT", "_UCL_FIT",
                                                            "_LCLM_FIT", "_UCLM_FIT"}));
  ASSERT_EQ(g.rows(), 3u);
  // The level means: p (1, 10, 3, 12), q (4, 0, 6, 2), s (7, 5, 9, 9).
  const double means[3] = {6.5, 3, 7.5};
  for (size_t row = 0; row < 3; ++row) EXPECT_NEAR(g.at(row, "_Predicted_FIT"), means[row], 1e-12);
  EXPECT_EQ(text_at(*g.fit, 2, "_XCLAS"), "s");
}

TEST(FitGrid, ABoxPlotWritesNoGrid) {
  FitRequest r;
  r.csv = kTwoWay;
  r.model = "y = a";
  r.classes = {"a"};
  const Grid g = run_grid(r, [](GraphRequest* request, zav::ModelState*) { request->methods->set_class_box_plot(request); });
  EXPECT_EQ(g.type, FIT_PLOT_BOX);
  EXPECT_EQ(g.result, 0);
  EXPECT_EQ(g.fit, nullptr);
  EXPECT_FALSE(g.attached);
}

// Two observations on two parameters: no error degrees of freedom. The
// t quantile fails and its status is the result, the rows are still written
// and their limits are missing; with a perfect fit and a positive model sum
// of squares the F statistic is infinite and its p-value 0.
TEST(FitGrid, NoErrorDegreesOfFreedomFailsTheQuantileButWritesTheRows) {
  FitRequest r;
  r.csv = "x,y\n1,1\n2,3\n";
  r.model = "y = x";
  const Grid g = run_grid(r);
  ASSERT_NE(g.fit, nullptr);
  EXPECT_NE(g.result, 0);
  EXPECT_EQ(g.rows(), 200u);
  EXPECT_NEAR(g.at(199, "_Predicted_FIT"), 3, 1e-12);
  for (const char* limit : {"_LCL_FIT", "_UCL_FIT", "_LCLM_FIT", "_UCLM_FIT"})
    EXPECT_TRUE(is_missing(g.at(100, limit))) << limit;
  EXPECT_EQ(std::bit_cast<uint64_t>(g.overall_f), std::bit_cast<uint64_t>(MISSING_PLUS_INFINITY));
  EXPECT_EQ(g.overall_p, 0);
}

// Predictions from the caller's coefficients: no limit columns unless asked
// for, and then their cells stay missing; a linear fit without limits is a
// line of two points.
TEST(FitGrid, ExternalCoefficientsPredictWithoutTheModelsLimits) {
  static double coefficients[2] = {0.5, 2.0};
  struct Case {
    int32_t limits;  // 0, or the kind asked for with request_limits
    std::vector<std::string> columns;
    size_t rows;
  };
  for (const Case& c : {Case{0, {"_XCONT1", "_Predicted_FIT"}, 2},
                        Case{LIMITS_MEAN, {"_XCONT1", "_Predicted_FIT", "_LCLM_FIT", "_UCLM_FIT"}, 200}}) {
    FitRequest r = simple_regression();
    r.flags = zav::SPEC_NO_STANDARDIZE;
    const Grid g = run_grid(r, [&](GraphRequest* request, zav::ModelState*) {
      request->methods->set_coefficient_vector(request, coefficients);
      request->methods->set_coefficient_constant(request, 1.0);
      request->methods->suppress_limits(request);
      if (c.limits) request->methods->request_limits(request, c.limits);
    });
    ASSERT_NE(g.fit, nullptr);
    EXPECT_EQ(column_names(*g.fit), c.columns);
    ASSERT_EQ(g.rows(), c.rows);
    EXPECT_EQ(g.result, 0);
    EXPECT_EQ(g.overall_f, FIT_PLOT_NOT_COMPUTED);
    // 1 + 0.5 * 1 + 2 * x at x = 1 and x = 5.
    EXPECT_NEAR(g.at(0, "_Predicted_FIT"), 3.5, 1e-12);
    EXPECT_NEAR(g.at(c.rows - 1, "_Predicted_FIT"), 11.5, 1e-12);
    if (c.limits) {
      EXPECT_TRUE(is_missing(g.at(0, "_LCLM_FIT")));
    }
  }
}

// Limits switched off without coefficients of the caller's: the model's
// solution still predicts, and no limit column exists.
TEST(FitGrid, NoLimitsWithoutCoefficientsPredictsFromTheModel) {
  FitRequest r = simple_regression();
  r.flags = zav::SPEC_NO_STANDARDIZE;
  const Grid g = run_grid(r, [](GraphRequest* request, zav::ModelState*) { request->methods->suppress_limits(request); });
  ASSERT_NE(g.fit, nullptr);
  EXPECT_EQ(column_names(*g.fit), (std::vector<std::string>{"_XCONT1", "_Predicted_FIT"}));
  ASSERT_EQ(g.rows(), 2u);
  EXPECT_NEAR(g.at(0, "_Predicted_FIT"), 1.4, 1e-12);
  EXPECT_NEAR(g.at(1, "_Predicted_FIT"), 4.6, 1e-12);
}

// A fitting procedure's own prediction hook decides every point: 0 with
// its value in the statistics record, nonzero for a point without one.
TEST(FitGrid, APredictionCallbackDecidesEveryPoint) {
  FitRequest r = simple_regression();
  const Grid g = run_grid(r, [](GraphRequest* request, zav::ModelState*) {
    ASSERT_GE(classify_fit_plot(request), 0);
    request->fit_plot->predict_callback = [](GraphRequest* q, int32_t, const double* x, const int32_t*,
                                             double*) -> int32_t {
      if (x[0] > 0.5) return 1;
      reinterpret_cast<zav::ObsStatistics*>(q->obs_stats)->predicted = 10 + x[0];
      return 0;
    };
  });
  ASSERT_NE(g.fit, nullptr);
  ASSERT_EQ(g.rows(), 200u);
  EXPECT_EQ(g.at(0, "_Predicted_FIT"), 9.0);  // x = 1 standardised to -1
  EXPECT_TRUE(is_missing(g.at(199, "_Predicted_FIT")));
  EXPECT_TRUE(is_missing(g.at(0, "_LCLM_FIT")));
}

TEST(FitGrid, AnAttachedFitObjectOrNoClassificationWritesNothing) {
  FitRequest r = simple_regression();
  int32_t result = -1;
  const auto run = fit_test::run_fit(r, [&](GraphRequest* request, zav::ModelState*) {
    result = compute_fit_grid(request);  // not classified
    EXPECT_EQ(result, 0);
    ASSERT_GE(classify_fit_plot(request), 0);
    auto* marker = reinterpret_cast<zav::HostObject*>(request);
    request->methods->attach_graph_data(request, marker, 1);
    EXPECT_EQ(compute_fit_grid(request), 0);
    EXPECT_EQ(request->data_objects[1], marker);
    request->data_objects[1] = nullptr;
  });
  EXPECT_TRUE(run.named("PhantomFit").empty());
}

// A fitting procedure that goes on after zlev reported a variable without
// levels (return 1) hands the graphs a model without its per-observation
// values: the grid writes nothing and returns -1, and neither the fit plot
// nor the diagnostics make a graph of it or leave anything behind.
TEST(FitGrid, AModelZlevDidNotCompleteGetsNoGrid) {
  struct Case {
    const char* what;
    const char* csv;
    const char* model;
    std::vector<std::string> classes;
  };
  const std::vector<Case> cases = {
      {"a CLASS variable that is not in the data", "x,y\n1,1\n2,3\n3,2\n", "y = x", {"nosuch"}},
      {"a CLASS variable without a level", "x,y,a\n1,1,.\n2,3,.\n3,2,.\n", "y = x a", {"a"}},
      {"a regressor without a value", "x,y,z\n1,1,.\n2,3,.\n3,2,.\n", "y = z", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitRequest r;
    r.csv = c.csv;
    r.model = c.model;
    r.classes = c.classes;
    int32_t grid = -99;
    r.after = [&](zav::ModelState* model) {
      zav::HostObject* manager = step_test::create_output_manager();
      ASSERT_NE(manager, nullptr);
      for (int entry = 0; entry < 3; ++entry) {
        GraphRequest* request = create_graph_request(platform::make_text(fit_test::kFitProductPath));
        request->methods->set_graph_output(request, manager);
        request->methods->set_fit_model(request, model);
        if (entry == 0 && classify_fit_plot(request) >= 0) grid = compute_fit_grid(request);
        if (entry == 1) request->renderers->emit_fit_plot(request, 0, 0, nullptr);
        if (entry == 2) request->renderers->emit_fit_diagnostics(request);
        destroy_graph_request(request);
      }
      zav::release_object(manager);
    };
    const zav_test::FitResult fit = zav_test::run_zlev(r);
    EXPECT_EQ(fit.status, 1) << "zlev reports the variable";
    EXPECT_EQ(grid, -1);
    EXPECT_TRUE(platform::output::step_graphs(fit.step.step_number).empty());
    for (const auto* object : platform::output::step_data_objects(fit.step.step_number))
      EXPECT_NE(object->name, "PhantomFit");
    EXPECT_TRUE(fit.step.leftovers.empty() && fit.step.leftover_objects.empty());
  }
}

// A class variable whose level is unknown (-1) contributes no text: the
// buffer keeps its blanks and nothing is read before the level texts.
TEST(LevelText, AnUnknownLevelLeavesItsPlaceBlank) {
  char low[] = "low     ", high[] = "high    ", b1[] = "b1      ";
  char* a_levels[2] = {low, high};
  char* b_levels[1] = {b1};
  zav::ClassVarSpec classes[2]{};
  classes[0].level_count = 2;
  classes[0].level_texts = a_levels;
  classes[0].format_width = 8;
  classes[1].level_count = 1;
  classes[1].level_texts = b_levels;
  classes[1].format_width = 8;
  zav::ModelSpec spec{};
  spec.class_count = 2;
  spec.class_vars = classes;
  int32_t roles[2] = {FIT_ROLE_PLOTTED, FIT_ROLE_PLOTTED};
  char text[8];
  FitPlotInfo info{};
  info.roles = roles;
  info.class_text = text;
  info.class_text_length = 7;
  struct Case {
    int32_t a, b;
    const char* want;
  };
  for (const Case& c : {Case{1, 0, "high b1"}, Case{0, 0, "low b1 "}, Case{-1, 0, " b1    "}, Case{1, -1, "high   "},
                        Case{2, 7, "       "}}) {
    const int32_t levels[2] = {c.a, c.b};
    fill_level_text(&info, &spec, FIT_ROLE_PLOTTED, levels);
    EXPECT_EQ(std::string(text, 7), c.want) << c.a << ' ' << c.b;
  }
}

}  // namespace
