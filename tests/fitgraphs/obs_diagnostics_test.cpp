// Observation diagnostics: the rows and columns of "PhantomObs" read back
// through the host's recording, the per-observation statistics against R
// (R 4.x run here, each call beside its numbers), the legend rows and the
// outlier labels, and the paths without the model's own solution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fitgraphs/diagnostics_fixture.h"
#include "fitgraphs/fit_plot_classification.h"
#include "graphrequest/fit_plot_info.h"
#include "graphrequest/obs_labels.h"
#include "host/host_services.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/obs_statistics.h"
#include "modelling/warpbreaks.h"

using namespace zav;

namespace {

using fit_test::DiagnosticsRun;
using fit_test::DiagnosticsSetup;
using fit_test::is_missing;
using fit_test::run_diagnostics;
using zav_test::FitRequest;

constexpr const char* kDiagnosticsFivePoints = "y,x\n1,1\n3,2\n2,3\n5,4\n4,5\n";

FitRequest five_points() {
  FitRequest r;
  r.csv = kDiagnosticsFivePoints;
  r.model = "y = x";
  r.flags = zav::SPEC_NO_STANDARDIZE;
  return r;
}

// A fit-plot record of the given type, as the classification leaves it,
// with its class texts when `class_text_length` > 0.
FitPlotInfo* attach_fit_plot(GraphRequest* request, zav::ModelState* model, int32_t type,
                             const std::vector<int32_t>& roles, int32_t class_text_length = 0,
                             int32_t group_text_length = 0) {
  auto* fit = static_cast<FitPlotInfo*>(graph_pool_allocate(request, sizeof(FitPlotInfo)));
  fit->plot_type = type;
  fit->roles = static_cast<int32_t*>(graph_pool_allocate(request, sizeof(int32_t) * (roles.size() + 1)));
  std::memcpy(fit->roles, roles.data(), sizeof(int32_t) * roles.size());
  fit->level_counters =
      static_cast<int32_t*>(graph_pool_allocate(request, sizeof(int32_t) * (model->spec->class_count + 1)));
  fit->class_text_length = class_text_length;
  fit->group_text_length = group_text_length;
  if (class_text_length) fit->class_text = static_cast<char*>(graph_pool_allocate(request, class_text_length));
  if (group_text_length) fit->group_text = static_cast<char*>(graph_pool_allocate(request, group_text_length));
  fit->class_label = graph_literal("Class");
  fit->group_label = graph_literal("Group");
  request->fit_plot = fit;
  request->no_fit_plot = 0;
  return fit;
}

ObsLabelInfo* labels_of(GraphRequest* request) {
  if (!request->obs_labels)
    request->obs_labels = static_cast<ObsLabelInfo*>(graph_pool_allocate(request, sizeof(ObsLabelInfo)));
  return request->obs_labels;
}

std::vector<double> column(const DiagnosticsRun& run, const std::string& name, size_t first = 0) {
  std::vector<double> out;
  for (size_t i = first; i < run.obs().rows.size(); ++i) out.push_back(run.number(i, name));
  return out;
}

void expect_near(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, std::fabs(want[i]))) << what << " row " << i;
}

TEST(ObsDiagnostics, SimpleRegressionRowsMatchR) {
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState* model) {
    attach_fit_plot(request, model, FIT_PLOT_FIT, {1});
  };
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    const auto* s = reinterpret_cast<const zav::ObsStatistics*>(get_obs_statistics(request));
    seen["student"] = s->student;
    seen["press"] = s->press;
    seen["dynamics"] = request->dynamic_count;
    seen["leverage_cutoff"] = request->obs_labels->leverage_cutoff;
    seen["cooks_cutoff"] = request->obs_labels->cooks_cutoff;
    seen["rstudent_cutoff"] = request->obs_labels->rstudent_cutoff;
    seen["slot0"] = request->data_objects[0] != nullptr;
  };
  const DiagnosticsRun run = run_diagnostics(five_points(), setup);
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.obs().template_name, "Quor.Fit.Phantom.Diagnostics");
  const std::vector<std::string> columns = {"_X1",      "_X3",      "Observation", "_YVAR", "RespNum",
                                            "Predicted", "Residual", "Leverage",    "RStudent", "CooksD",
                                            "LCL",      "UCL",      "LCLM",        "UCLM"};
  EXPECT_EQ(run.columns(), columns);
  ASSERT_EQ(run.obs().rows.size(), 5u);
  // R: f <- lm(y ~ x, data.frame(x = 1:5, y = c(1, 3, 2, 5, 4)))
  expect_near(column(run, "Observation"), {1, 2, 3, 4, 5}, "Observation");
  expect_near(column(run, "_X1"), {1, 2, 3, 4, 5}, "_X1");
  expect_near(column(run, "_X3"), {1, 2, 3, 4, 5}, "_X3");
  expect_near(column(run, "_YVAR"), {1, 3, 2, 5, 4}, "_YVAR");
  // fitted(f); resid(f); hatvalues(f); rstudent(f); cooks.distance(f)
  expect_near(column(run, "Predicted"), {1.4, 2.2, 3, 3.8, 4.6}, "Predicted");
  expect_near(column(run, "Residual"), {-0.4, 0.8, -1, 1.2, -0.6}, "Residual");
  expect_near(column(run, "Leverage"), {0.6, 0.3, 0.2, 0.3, 0.6}, "Leverage");
  expect_near(column(run, "RStudent"),
              {-0.5, 0.825136997007035, -1.03142124625879, 1.63299316185545, -0.816496580927727}, "RStudent");
  expect_near(column(run, "CooksD"), {0.25, 0.163265306122449, 0.130208333333333, 0.36734693877551, 0.5625},
              "CooksD");
  // predict(f, interval = "prediction"); predict(f, interval = "confidence")
  expect_near(column(run, "LCL"),
              {-3.00972695448899, -1.77487416130143, -0.818935566340449, -0.174874161301427, 0.190273045511012}, "LCL");
  expect_near(column(run, "UCL"),
              {5.80972695448899, 6.17487416130143, 6.81893556634045, 7.77487416130143, 9.00972695448899}, "UCL");
  expect_near(column(run, "LCLM"),
              {-1.30039523587382, 0.290532216829775, 1.44092608364987, 1.89053221682978, 1.89960476412618}, "LCLM");
  expect_near(column(run, "UCLM"),
              {4.10039523587382, 4.10946778317022, 4.55907391635013, 5.70946778317022, 7.30039523587382}, "UCLM");
  // The last observation's record: rstandard(f)[5]; (resid(f) / (1 - hatvalues(f)))[5]
  EXPECT_NEAR(run.seen.at("student"), -0.866025403784439, 1e-12);
  EXPECT_NEAR(run.seen.at("press"), -1.5, 1e-12);
  // Default cutoffs: 2 p / n, 2, 4 / n.
  EXPECT_DOUBLE_EQ(run.seen.at("leverage_cutoff"), 0.8);
  EXPECT_DOUBLE_EQ(run.seen.at("rstudent_cutoff"), 2);
  EXPECT_DOUBLE_EQ(run.seen.at("cooks_cutoff"), 0.8);
  EXPECT_EQ(run.seen.at("dynamics"), 0);
  EXPECT_EQ(run.seen.at("slot0"), 1);
}

TEST(ObsDiagnostics, WeightedFitMatchesRAndShowsWeights) {
  FitRequest r = five_points();
  r.csv = "y,x,w\n1,1,1\n3,2,2\n2,3,1\n5,4,3\n4,5,2\n";
  r.weights = {"w"};
  const DiagnosticsRun run = run_diagnostics(r);
  ASSERT_EQ(run.result, 0);
  // R: fw <- lm(y ~ x, d, weights = c(1, 2, 1, 3, 2))
  expect_near(column(run, "Weight"), {1, 2, 1, 3, 2}, "Weight");
  // fitted(fw); hatvalues(fw); rstudent(fw); cooks.distance(fw)
  expect_near(column(run, "Predicted"),
              {1.75694444444445, 2.52777777777778, 3.29861111111111, 4.06944444444444, 4.84027777777778}, "Predicted");
  expect_near(column(run, "Leverage"),
              {0.451388888888889, 0.444444444444444, 0.118055555555556, 0.416666666666667, 0.569444444444444},
              "Leverage");
  expect_near(column(run, "RStudent"),
              {-0.606905736842798, 0.521107221854597, -0.892299070972444, 1.98436874049296, -1.38179723148552},
              "RStudent");
  expect_near(column(run, "CooksD"),
              {0.191945066873547, 0.143453981385729, 0.0571728020395027, 0.710539645020365, 0.968938013767544},
              "CooksD");
  // Without a fit plot there are no limit or continuous-variable columns.
  EXPECT_FALSE(run.has_column("LCL"));
  EXPECT_FALSE(run.has_column("_X3"));
}

// The total sum of squares of a fit whose crossproducts are swept in place
// (the sums are then gone from the model) is the one of the crossproducts
// kept beside the swept copy. Exact, in rationals: y = 1, 3, 2, 5, 4 about
// their mean 3 give SST 10 and SSE 3.6 (R-square 0.64); with weights 1, 2,
// 1, 3, 2 the weighted mean is 32/9, SST 130 - 32^2/9 = 146/9, SSE 967/144
// and R-square 1369/2336.
TEST(ObsDiagnostics, CrossproductsSweptInPlaceGiveTheTotalSumOfSquares) {
  const struct {
    const char* what;
    bool weighted;
    double sst, rsquare;
  } cases[] = {
      {"unweighted", false, 10, 0.64},
      {"weighted", true, 146.0 / 9, 1369.0 / 2336},
  };
  for (const auto& c : cases) {
    for (const bool in_place : {false, true}) {
      FitRequest r = five_points();
      if (c.weighted) {
        r.csv = "y,x,w\n1,1,1\n3,2,2\n2,3,1\n5,4,3\n4,5,2\n";
        r.weights = {"w"};
      }
      if (in_place) r.prepare = [](zav::ModelState* m) { m->sweep_flags |= zav::SWEEP_IN_PLACE; };
      const DiagnosticsRun run = run_diagnostics(r);
      ASSERT_EQ(run.result, 0) << c.what;
      EXPECT_NEAR(run.statistics.at("_SST"), c.sst, 1e-12) << c.what << (in_place ? " in place" : "");
      EXPECT_NEAR(run.statistics.at("_RSQUARE"), c.rsquare, 1e-12) << c.what << (in_place ? " in place" : "");
    }
  }
}

TEST(ObsDiagnostics, RegressorColumnsOfProductsAndContinuousVariables) {
  FitRequest r;
  r.csv = "y,x,z\n1,1,2\n3,2,1\n2,3,5\n5,4,3\n4,5,4\n7,6,2\n";
  r.model = "y = x z x*z";
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState* model) {
    attach_fit_plot(request, model, FIT_PLOT_CONTOUR, {1, 1});
    request->original_scale = 1;
  };
  const DiagnosticsRun run = run_diagnostics(r, setup);
  ASSERT_EQ(run.result, 0);
  const std::vector<std::string> head = {"_X1", "_X2", "_X3", "_X5", "_X6", "Observation", "_YVAR"};
  const auto all = run.columns();
  ASSERT_GE(all.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 7), head);
  EXPECT_EQ(run.obs().column("_X3")->type, zav::COLUMN_DOUBLE);
  EXPECT_EQ(run.obs().column("_X3")->label, "x*z");
  // Back on the original scale the regressors are the data values.
  expect_near(column(run, "_X1"), {1, 2, 3, 4, 5, 6}, "_X1");
  expect_near(column(run, "_X6"), {2, 1, 5, 3, 4, 2}, "_X6");
}

TEST(ObsDiagnostics, InfluenceAndLabelColumnsFollowTheOptions) {
  struct Case {
    const char* what;
    std::function<void(GraphRequest*)> set;
    std::vector<const char*> present, absent;
  } cases[] = {
      {"defaults", [](GraphRequest*) {}, {"Leverage", "RStudent", "CooksD"},
       {"_OutCooksDLabel", "_RsByLevGroup", "Weight"}},
      {"no influence statistics with labelled outliers",
       [](GraphRequest* q) {
         q->no_influence_statistics = 1;
         q->label_outliers = 1;
         q->unpack_diagnostics = 1;
       },
       {"Predicted", "Residual"},
       {"Leverage", "RStudent", "CooksD", "_OutCooksDLabel", "_OutLevLabel", "_RsByLevGroup", "_RsByLevIndex"}},
      {"labelled and unpacked",
       [](GraphRequest* q) {
         q->label_outliers = 1;
         q->unpack_diagnostics = 1;
       },
       {"_OutCooksDLabel", "_OutLevLabel", "_RsByLevGroup", "_RsByLevIndex"}, {"_ID1"}},
  };
  for (const Case& c : cases) {
    DiagnosticsSetup setup;
    setup.configure = [&](GraphRequest* request, zav::ModelState*) { c.set(request); };
    const DiagnosticsRun run = run_diagnostics(five_points(), setup);
    EXPECT_EQ(run.result, 0) << c.what;
    for (const char* name : c.present) EXPECT_TRUE(run.has_column(name)) << c.what << ": " << name;
    for (const char* name : c.absent) EXPECT_FALSE(run.has_column(name)) << c.what << ": " << name;
  }
}

// Outliers by the cutoffs 1 (|rstudent|), 0.5 (leverage) and 0.3 (Cook's D):
// rstudent (-0.5, 0.83, -1.03, 1.63, -0.82), leverage (0.6, 0.3, 0.2, 0.3,
// 0.6) and Cook's D (0.25, 0.16, 0.13, 0.37, 0.56) of the five points.
TEST(ObsDiagnostics, OutlierClassesLabelsAndLegendRows) {
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState*) {
    request->label_outliers = 1;
    request->unpack_diagnostics = 1;
    ObsLabelInfo* labels = labels_of(request);
    labels->rstudent_cutoff = 1;
    labels->leverage_cutoff = 0.5;
    labels->cooks_cutoff = 0.3;
  };
  const DiagnosticsRun run = run_diagnostics(five_points(), setup);
  ASSERT_EQ(run.result, 0);
  ASSERT_EQ(run.obs().rows.size(), 8u);  // three legend rows, then the observations
  expect_near(column(run, "_RsByLevIndex"), {2, 3, 4, 3, 1, 2, 2, 3}, "_RsByLevIndex");
  const std::vector<std::string> labels = {"Outlier", "Leverage", "Outlier and Leverage", "Leverage", "",
                                           "Outlier", "Outlier",  "Leverage"};
  for (size_t i = 0; i < labels.size(); ++i) {
    std::string t = run.text(i, "_RsByLevGroup");
    while (!t.empty() && t.back() == ' ') t.pop_back();
    EXPECT_EQ(t, labels[i]) << i;
  }
  // The legend rows carry no statistics and no observation number.
  for (size_t i = 0; i < 3; ++i)
    for (const char* name : {"Observation", "_YVAR", "Predicted", "Residual", "Leverage", "RStudent", "CooksD",
                             "_X1", "_OutLevLabel", "_OutCooksDLabel"})
      EXPECT_TRUE(is_missing(run.number(i, name))) << name << " row " << i;
  // Without ID variables the labels are the observation numbers.
  const std::vector<double> lev = column(run, "_OutLevLabel", 3);
  const std::vector<double> cooks = column(run, "_OutCooksDLabel", 3);
  const std::vector<bool> lev_labelled = {true, false, true, true, true};
  const std::vector<bool> cooks_labelled = {false, false, false, true, true};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(is_missing(lev[i]), !lev_labelled[i]) << i;
    if (lev_labelled[i]) {
      EXPECT_EQ(lev[i], i + 1.0);
    }
    EXPECT_EQ(is_missing(cooks[i]), !cooks_labelled[i]) << i;
    if (cooks_labelled[i]) {
      EXPECT_EQ(cooks[i], i + 1.0);
    }
  }
}

TEST(ObsDiagnostics, CharacterIdLabelsOutliers) {
  FitRequest r = five_points();
  r.csv = "y,x,name\n1,1,first\n3,2,b\n2,3,c\n5,4,dd\n4,5,e\n";
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState* model) {
    int32_t number = -1;
    host_find_variable(model->host_context->dataset, "name", 4, &number, 0);
    zav::VariableInfo* info = nullptr;
    host_get_variable_info(model->host_context->dataset, number, &info);
    ASSERT_NE(info, nullptr);
    auto* ids = static_cast<int32_t*>(graph_pool_allocate(request, sizeof(int32_t)));
    ids[0] = number;
    request->id_variables = ids;
    request->id_count = 1;
    ObsLabelInfo* labels = labels_of(request);
    labels->first_id_width = (info->length + 7) / 8 * 8;
    labels->first_id_type = zav::VARIABLE_CHARACTER;
    labels->id_values = static_cast<uint8_t*>(graph_pool_allocate(request, labels->first_id_width));
    labels->leverage_cutoff = 0.5;
    request->label_outliers = 1;
  };
  const DiagnosticsRun run = run_diagnostics(r, setup);
  ASSERT_EQ(run.result, 0);
  ASSERT_TRUE(run.has_column("_ID1"));
  ASSERT_EQ(run.obs().rows.size(), 5u);
  auto trimmed = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  const std::vector<std::string> ids = {"first", "b", "c", "dd", "e"};
  const std::vector<std::string> lev = {"first", "", "", "", "e"};  // leverage 0.6 beyond 0.5
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(trimmed(run.text(i, "_ID1")), ids[i]);
    EXPECT_EQ(trimmed(run.text(i, "_OutLevLabel")), lev[i]);
    EXPECT_EQ(trimmed(run.text(i, "_OutCooksDLabel")), "");  // 4 / n = 0.8 exceeds every Cook's D
  }
}

TEST(ObsDiagnostics, ClassAxisAndGroupingLegendRows) {
  FitRequest r;
  r.csv = zav_test::kWarpbreaks;
  r.model = "breaks = wool tension";
  r.classes = {"wool", "tension"};
  zav_test::ClassOptions o;
  o.order = 'D';
  o.param = zav::PARAM_REFERENCE;
  o.reference = zav::REFERENCE_FIRST;
  r.class_options["WOOL"] = o;
  r.class_options["TENSION"] = o;
  r.flags = zav::SPEC_FULL_RANK;
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState* model) {
    // tension on the class axis, wool grouping (roles: class variables only).
    attach_fit_plot(request, model, FIT_PLOT_TWOWAY, {2, 1}, 8, 8);
  };
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    seen["group_index"] = request->fit_plot->group_index;
  };
  const DiagnosticsRun run = run_diagnostics(r, setup);
  ASSERT_EQ(run.result, 0);
  ASSERT_EQ(run.obs().rows.size(), 3u + 54u);
  auto trimmed = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  // (level 1, group 1), (level 2, group 2), (level 3, group 2).
  const std::vector<std::string> classes = {"L", "M", "H"}, groups = {"A", "B", "B"};
  const std::vector<double> index = {1, 2, 2};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(trimmed(run.text(i, "_XCLAS_OBS")), classes[i]) << i;
    EXPECT_EQ(trimmed(run.text(i, "_GROUP_OBS")), groups[i]) << i;
    EXPECT_EQ(run.number(i, "_INDEX_OBS"), index[i]) << i;
    EXPECT_TRUE(is_missing(run.number(i, "Predicted")));
  }
  // Observation rows: warpbreaks row 1 is (A, L), row 28 is (B, L), row 37 (B, M).
  EXPECT_EQ(trimmed(run.text(3, "_XCLAS_OBS")), "L");
  EXPECT_EQ(run.number(3, "_INDEX_OBS"), 1);
  EXPECT_EQ(trimmed(run.text(3 + 36, "_XCLAS_OBS")), "M");
  EXPECT_EQ(trimmed(run.text(3 + 36, "_GROUP_OBS")), "B");
  EXPECT_EQ(run.number(3 + 36, "_INDEX_OBS"), 2);
  // R: fitted(lm(breaks ~ wool + tension, warpbreaks))[c(1, 37)]
  EXPECT_NEAR(run.number(3, "Predicted"), 39.2777777777777, 1e-9);
  EXPECT_NEAR(run.number(3 + 36, "Predicted"), 23.5, 1e-9);
  EXPECT_EQ(run.seen.at("group_index"), 2);
}

TEST(ObsDiagnostics, ExternalCoefficientsGiveOnlyPredictions) {
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState*) {
    auto* ext = static_cast<ExternalCoefficients*>(graph_pool_allocate(request, sizeof(ExternalCoefficients)));
    ext->coefficients = static_cast<double*>(graph_pool_allocate(request, 2 * sizeof(double)));
    ext->coefficients[0] = 0.5;
    ext->coefficients[1] = 1.0;
    ext->constant = 0.25;
    request->ext_coefficients = ext;
  };
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    seen["external_fit"] = request->external_fit;
  };
  const DiagnosticsRun run = run_diagnostics(five_points(), setup);
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.seen.at("external_fit"), 1);
  // 0.5 + x + 0.25, and y minus it.
  expect_near(column(run, "Predicted"), {1.75, 2.75, 3.75, 4.75, 5.75}, "Predicted");
  expect_near(column(run, "Residual"), {-0.75, 0.25, -1.75, 0.25, -1.75}, "Residual");
  for (double v : column(run, "Leverage")) EXPECT_TRUE(is_missing(v));
  for (double v : column(run, "CooksD")) EXPECT_TRUE(is_missing(v));
  const std::vector<std::string> order = {"_NOBS", "_SHOWTOTFREQ", "_TOTFREQ", "_NPARM", "_ALPHA"};
  EXPECT_EQ(run.statistic_order, order);
  EXPECT_EQ(run.statistics.at("_NPARM"), 2);  // one per supplied coefficient
}

TEST(ObsDiagnostics, UnusedObservationsAreNotCounted) {
  FitRequest r = five_points();
  r.csv = "y,x\n.,0\n1,1\n3,2\n2,3\n5,4\n4,5\n";
  const DiagnosticsRun run = run_diagnostics(r);
  ASSERT_EQ(run.result, 0);
  expect_near(column(run, "Observation"), {1, 2, 3, 4, 5}, "Observation");
  expect_near(column(run, "_YVAR"), {1, 3, 2, 5, 4}, "_YVAR");
  EXPECT_EQ(run.statistics.at("_NOBS"), 5);
}

TEST(ObsDiagnostics, FrequencyTotalSumsFrequencies) {
  FitRequest r = five_points();
  r.csv = "y,x,f\n1,1,1\n3,2,2\n2,3,1\n5,4,3\n4,5,2\n";
  r.freq = "f";
  const DiagnosticsRun run = run_diagnostics(r);
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.obs().rows.size(), 5u);
  EXPECT_EQ(run.statistics.at("_SHOWTOTFREQ"), 1);
  EXPECT_EQ(run.statistics.at("_TOTFREQ"), 9);
}

// A frequency counts as that many observations: the FREQ fit gives every
// statistic and every row's diagnostics of the data set with each row
// replicated by its floored frequency (its statistics but the observation
// counts, and for each row the figures of each of its replicas). It had the
// error df and everything after it count rows (df 3 in place of 6 below).
// A frequency below 1 leaves its observation out, as a missing value does:
// no row, no count (it had a row among the diagnostics).
TEST(ObsDiagnostics, FrequencyCountsAsReplicatedObservations) {
  struct Case {
    const char* what;
    const char* with_frequency;
    const char* replicated;       // the same rows, replicated
    std::vector<size_t> replica;  // the replicated row of each row with a frequency
    bool weighted;
    double total_frequency, rows;
  };
  const std::vector<Case> cases = {
      {"frequencies", "y,x,f\n2.1,1,2\n3.9,2,2\n6.2,3,1\n7.8,4,1\n10.1,5,2\n",
       "y,x\n2.1,1\n2.1,1\n3.9,2\n3.9,2\n6.2,3\n7.8,4\n10.1,5\n10.1,5\n", {0, 2, 4, 5, 6}, false, 8, 5},
      {"floored frequencies and one below 1",
       "y,x,f\n2.1,1,2.7\n3.9,2,2\n6.2,3,1\n4.4,3.5,0.5\n7.8,4,1.2\n10.1,5,2\n",
       "y,x\n2.1,1\n2.1,1\n3.9,2\n3.9,2\n6.2,3\n7.8,4\n10.1,5\n10.1,5\n", {0, 2, 4, 5, 6}, false, 8, 5},
      {"frequencies and weights", "y,x,w,f\n2.1,1,1.5,2\n3.9,2,1,3\n6.2,3,2,1\n7.8,4,0.5,1\n10.1,5,1,2\n",
       "y,x,w\n2.1,1,1.5\n2.1,1,1.5\n3.9,2,1\n3.9,2,1\n3.9,2,1\n6.2,3,2\n7.8,4,0.5\n10.1,5,1\n10.1,5,1\n",
       {0, 2, 5, 6, 7}, true, 9, 5},
  };
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState* model) {
    attach_fit_plot(request, model, FIT_PLOT_FIT, {1});
  };
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    seen["leverage_cutoff"] = request->obs_labels->leverage_cutoff;
    seen["cooks_cutoff"] = request->obs_labels->cooks_cutoff;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitRequest with = five_points();
    with.csv = c.with_frequency;
    with.freq = "f";
    FitRequest replicated = five_points();
    replicated.csv = c.replicated;
    if (c.weighted) with.weights = replicated.weights = {"w"};
    const DiagnosticsRun run = run_diagnostics(with, setup);
    const DiagnosticsRun want = run_diagnostics(replicated, setup);
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(want.result, 0);
    ASSERT_EQ(run.obs().rows.size(), c.replica.size());
    EXPECT_EQ(run.statistics.at("_NOBS"), c.rows);
    EXPECT_EQ(run.statistics.at("_SHOWTOTFREQ"), 1);
    EXPECT_EQ(run.statistics.at("_TOTFREQ"), c.total_frequency);
    EXPECT_EQ(want.statistics.at("_NOBS"), c.total_frequency);
    for (const auto& [name, value] : want.statistics) {
      if (name == "_NOBS" || name == "_SHOWTOTFREQ" || name == "_TOTFREQ") continue;
      EXPECT_NEAR(run.statistics.at(name), value, 1e-12 * std::max(1.0, std::fabs(value))) << name;
    }
    for (const char* name : {"_YVAR", "Predicted", "Residual", "Leverage", "RStudent", "CooksD", "LCL", "UCL",
                             "LCLM", "UCLM"})
      for (size_t i = 0; i < c.replica.size(); ++i) {
        const double value = want.number(c.replica[i], name);
        EXPECT_NEAR(run.number(i, name), value, 1e-12 * std::max(1.0, std::fabs(value))) << name << " row " << i;
      }
  }
  // The replicated data against R: d <- data.frame(x = c(1, 1, 2, 2, 3, 4, 5, 5),
  //   y = c(2.1, 2.1, 3.9, 3.9, 6.2, 7.8, 10.1, 10.1)); f <- lm(y ~ x, d); s <- summary(f)
  FitRequest with = five_points();
  with.csv = cases[0].with_frequency;
  with.freq = "f";
  const DiagnosticsRun run = run_diagnostics(with, setup);
  // f$df.residual; s$sigma^2; s$adj.r.squared; 8 * log(sum(resid(f)^2) / 8) + 2 * 2
  EXPECT_EQ(run.statistics.at("_EDF"), 6);
  EXPECT_NEAR(run.statistics.at("_MSE"), 0.0224944812362031, 1e-14);
  EXPECT_NEAR(run.statistics.at("_ADJRSQ"), 0.9979208903591018, 1e-14);
  EXPECT_NEAR(run.statistics.at("_AIC"), -28.6573388056014551, 1e-12);
  // rstudent(f)[c(1, 3, 5, 6, 7)]; predict(f, interval = "prediction")[c(1, 3, 5, 6, 7), ]
  expect_near(column(run, "RStudent"),
              {0.587557030464501, -0.887824728379327, 1.322249738461287, -2.107484514197119, 0.568561878530155},
              "RStudent");
  expect_near(column(run, "LCL"), {1.60227360588982, 3.62763220630293, 5.63576883089507, 7.62580413462308,
                                   9.59916592779856}, "LCL");
  expect_near(column(run, "UCL"), {2.44275950669296, 4.42004991290237, 6.41456229493274, 8.42717599782725,
                                   10.45646321127429}, "UCL");
  // The cutoffs 2 p / n and 4 / n count the rows, n = 5, as "_NOBS" and the
  // cutoff lines the graphs draw from it do.
  EXPECT_DOUBLE_EQ(run.seen.at("leverage_cutoff"), 0.8);
  EXPECT_DOUBLE_EQ(run.seen.at("cooks_cutoff"), 0.8);
}

TEST(ObsDiagnostics, AttachedObjectStopsAtOnce) {
  DiagnosticsSetup setup;
  setup.configure = [](GraphRequest* request, zav::ModelState*) {
    request->data_objects[0] = reinterpret_cast<zav::HostObject*>(request);  // any filled slot
    request->data_object_count = 1;
  };
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    request->data_objects[0] = nullptr;
    seen["alpha"] = request->alpha;
  };
  const DiagnosticsRun run = run_diagnostics(five_points(), setup);
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.statistics.empty());
  EXPECT_DOUBLE_EQ(run.seen.at("alpha"), 0.05);
  for (const auto& o : run.objects) EXPECT_NE(o.name, "PhantomObs");
}

// Contour plots end with rows that make the colour ranges meet. The five
// points' residuals run from -1 to 1.2.
TEST(ObsDiagnostics, ContourRangeRows) {
  // fit_style 2: one row with the residual -1.2, so that the range is
  // symmetric about 0.
  DiagnosticsSetup residual_style;
  residual_style.configure = [](GraphRequest* request, zav::ModelState* model) {
    attach_fit_plot(request, model, FIT_PLOT_CONTOUR, {1});
    request->fit_style = 2;
  };
  const DiagnosticsRun symmetric = run_diagnostics(five_points(), residual_style);
  ASSERT_EQ(symmetric.obs().rows.size(), 6u);
  EXPECT_DOUBLE_EQ(symmetric.number(5, "Residual"), -1.2);
  EXPECT_TRUE(is_missing(symmetric.number(5, "Predicted")));
  EXPECT_TRUE(is_missing(symmetric.number(5, "_X1")));

  // Other styles: the grid's predicted range (-1, 2) against the observed
  // response range centre -+ scale (here 3 -+ 2): only y_min lies outside.
  DiagnosticsSetup observed_style;
  observed_style.configure = [](GraphRequest* request, zav::ModelState* model) {
    FitPlotInfo* fit = attach_fit_plot(request, model, FIT_PLOT_CONTOUR, {1});
    fit->y_min = -1;
    fit->y_max = 2;
    model->responses[0].centre = 3;
    model->responses[0].scale = 2;
    request->fit_style = 1;
  };
  const DiagnosticsRun ranged = run_diagnostics(five_points(), observed_style);
  ASSERT_EQ(ranged.obs().rows.size(), 6u);
  EXPECT_DOUBLE_EQ(ranged.number(5, "_YVAR"), -1);
}

}  // namespace
