// The accuracy of a fit's statistics and residuals on problems that lose
// digits in the normal equations: Longley's six regressors on their own
// scale (the crossproducts' condition number near 1e14), a quadratic and a
// straight line whose R-square is within 1e-7 and 1e-5 of 1, and the
// StRD's exact polynomials Wampler1 and Wampler2, against their exact
// least-squares solutions (certified_fits.h). The error SS and root MSE
// must hold to 1e-10 relative and Longley's residuals to 1e-8, as the
// peers' tests of these problems check; the same on standardised
// regressors. And a degree-10 polynomial whose last powers the sweep
// aliases tells one rank everywhere. The StRD's Norris problem meets its
// certified values, and a frequency-weighted fit the reference package's
// values and R's fit of the replicated rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fitgraphs/certified_fits.h"
#include "fitgraphs/diagnostics_fixture.h"
#include "fitgraphs/model_fit.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/sscp_services.h"

using namespace zav;

namespace {

using fit_test::DiagnosticsRun;
using fit_test::run_diagnostics;
using zav_test::FitRequest;

// x = 0, ..., 20 and y the StRD's polynomial of degree 5 with coefficients
// 1 (Wampler1) or 10^-k (Wampler2, written to its 5 decimals, which hold it
// exactly): the certified estimates are those coefficients, the residuals
// and residual SD 0 and R-square 1.
std::string wampler_csv(bool second) {
  std::string csv = "y,x\n";
  for (long long x = 0; x <= 20; ++x) {
    long long y = 0, power = 1;
    for (int k = 0; k <= 5; ++k, power *= x) y += (second ? 100000 / static_cast<long long>(std::pow(10, k)) : 1) * power;
    if (second) {
      char text[64];
      std::snprintf(text, sizeof text, "%lld.%05lld", y / 100000, y % 100000);
      csv += std::string(text) + "," + std::to_string(x) + "\n";
    } else {
      csv += std::to_string(y) + "," + std::to_string(x) + "\n";
    }
  }
  return csv;
}

struct AccuracyProblem {
  const char* name;
  std::string csv;
  const char* model;
  std::vector<double> residuals;  // empty: every residual 0
  double sse, root_mse, rsquare;
  double residual_tolerance;      // absolute
};

std::vector<AccuracyProblem> accuracy_problems() {
  using namespace fit_accuracy;
  auto all = [](const auto& a) { return std::vector<double>(std::begin(a), std::end(a)); };
  const char* quintic = "y = x x*x x*x*x x*x*x*x x*x*x*x*x";
  return {
      {"Longley", kLongley, "y = x1 x2 x3 x4 x5 x6", all(kLongleyResiduals), kLongleySse, kLongleyRootMse,
       kLongleyRsquare, 1e-8},
      {"Deflection", kDeflection, "y = x x*x", all(kDeflectionResiduals), kDeflectionSse, kDeflectionRootMse,
       kDeflectionRsquare, 1e-13},
      {"Calibration", kCalibration, "y = x", all(kCalibrationResiduals), kCalibrationSse, kCalibrationRootMse,
       kCalibrationRsquare, 1e-11},
      // The residuals of Wampler1 are those of y up to 3.4e6 in double.
      {"Wampler1", wampler_csv(false), quintic, {}, 0, 0, 1, 1e-8},
      {"Wampler2", wampler_csv(true), quintic, {}, 0, 0, 1, 1e-12},
  };
}

TEST(FitAccuracy, ErrorSumOfSquaresAndResidualsHoldTheirDigits) {
  for (const AccuracyProblem& problem : accuracy_problems())
    for (const bool standardized : {false, true}) {
      SCOPED_TRACE(std::string(problem.name) + (standardized ? " standardised" : " on its own scale"));
      FitRequest r;
      r.csv = problem.csv;
      r.model = problem.model;
      r.flags = standardized ? 0 : zav::SPEC_NO_STANDARDIZE;
      const DiagnosticsRun run = run_diagnostics(r);
      ASSERT_EQ(run.result, 0);
      const double sse = run.statistics.at("_MSE") * run.statistics.at("_EDF");
      if (problem.sse == 0) {
        EXPECT_EQ(run.statistics.at("_MSE"), 0);
        EXPECT_EQ(run.statistics.at("_RMSE"), 0);
      } else {
        EXPECT_LE(std::fabs(sse - problem.sse), 1e-10 * problem.sse) << "error SS " << sse;
        EXPECT_LE(std::fabs(run.statistics.at("_RMSE") - problem.root_mse), 1e-10 * problem.root_mse);
      }
      EXPECT_NEAR(run.statistics.at("_RSQUARE"), problem.rsquare, 1e-13);
      const size_t n = run.obs().rows.size();
      ASSERT_EQ(n, problem.residuals.empty() ? 21u : problem.residuals.size());
      double worst = 0;
      for (size_t i = 0; i < n; ++i) {
        const double want = problem.residuals.empty() ? 0.0 : problem.residuals[i];
        worst = std::max(worst, std::fabs(run.number(i, "Residual") - want));
      }
      EXPECT_LE(worst, problem.residual_tolerance) << "largest residual error";
    }
}

// Powers 0 to 10 of x on [-9, -3] (in the manner of the StRD's Filip
// problem): the sweep aliases the last powers at its tolerance, and the
// parameter count, the error df and the estimates then agree on the rank
// (the parameter count had the rank of the test of the columns after the
// intercept, two less).
TEST(FitAccuracy, AliasedPowersGiveOneRank) {
  std::string csv = "y,x\n";
  for (int i = 0; i < 82; ++i) {
    const double x = -3 - 6 * ((i * 37) % 82) / 81.0;
    const double y = 0.8 + 0.01 * std::sin(x) + 0.002 * std::cos(7.0 * i);
    csv += std::to_string(y) + "," + std::to_string(x) + "\n";
  }
  std::string model = "y =", power;
  for (int k = 1; k <= 10; ++k) {
    power += power.empty() ? "x" : "*x";
    model += " " + power;
  }
  FitRequest r;
  r.csv = csv;
  r.model = model;
  r.flags = zav::SPEC_NO_STANDARDIZE;
  fit_test::DiagnosticsSetup setup;
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    // The estimates the sweep made: those of its swept pivots.
    zav::ModelState* model = reinterpret_cast<zav::ModelState*>(request->model);
    const auto* sweep =
        static_cast<const zav::SweepRecord*>(zav::get_model_quantity(model, zav::QUANTITY_SWEEP_RECORD));
    double swept = 0;
    for (int32_t c = 0; sweep && c < model->column_count; ++c) swept += sweep->swept_flags[c] ? 1 : 0;
    seen["swept"] = swept;
  };
  const DiagnosticsRun run = run_diagnostics(r, setup);
  ASSERT_EQ(run.result, 0);
  const double swept = run.seen.at("swept");
  EXPECT_LT(swept, 11) << "the sweep aliases a power";
  EXPECT_GT(swept, 5);
  EXPECT_EQ(run.statistics.at("_NPARM"), swept);
  EXPECT_EQ(run.statistics.at("_EDF"), 82 - swept);
}

// The estimates of the model's first response, as the fit graphs predict
// with them, and their standard deviations, the root of the MSE times the
// diagonal of the swept crossproducts' inverse, into seen "b0", "b1", ...
// and "sd0", "sd1", ... by design column.
fit_test::DiagnosticsSetup read_estimates() {
  fit_test::DiagnosticsSetup setup;
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    zav::ModelState* model = reinterpret_cast<zav::ModelState*>(request->model);
    zav::ModelFit fit = zav::solve_model_fit(request, 0);
    zav::release_hypothesis(model, fit.sd);
    const auto* M = static_cast<const double*>(zav::get_model_quantity(model, zav::QUANTITY_SWEPT_SSCP));
    for (size_t c = 0; c < fit.estimates.size(); ++c) {
      seen["b" + std::to_string(c)] = fit.estimates[c];
      const int32_t j = model->column_map ? model->column_map[c] : static_cast<int32_t>(c);
      if (M && j >= 0) seen["sd" + std::to_string(c)] = std::sqrt(fit.mse * M[zav::compute_packed_index(j, j)]);
    }
  };
  return setup;
}

double relative_error(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// The StRD's Norris problem against its certified values: the estimates and
// their standard deviations, the residual standard deviation, R-square and
// the regression and residual sums of squares. The estimates are those of
// the regressor on its own scale; the statistics hold on either scale.
TEST(FitAccuracy, NorrisMeetsItsCertifiedValues) {
  using namespace fit_accuracy;
  for (const bool standardized : {false, true}) {
    SCOPED_TRACE(standardized ? "standardised" : "on its own scale");
    FitRequest r;
    r.csv = kNorris;
    r.model = "y = x";
    r.flags = standardized ? 0 : zav::SPEC_NO_STANDARDIZE;
    const DiagnosticsRun run = run_diagnostics(r, read_estimates());
    ASSERT_EQ(run.result, 0);
    const auto& st = run.statistics;
    EXPECT_EQ(st.at("_NOBS"), 36);
    EXPECT_EQ(st.at("_EDF"), kNorrisResidualDf);
    const double sse = st.at("_MSE") * st.at("_EDF");
    EXPECT_LE(relative_error(sse, kNorrisResidualSs), 1e-10) << "error SS " << sse;
    EXPECT_LE(relative_error(st.at("_SST") - sse, kNorrisRegressionSs), 1e-13) << "regression SS";
    EXPECT_LE(relative_error(st.at("_RMSE"), kNorrisResidualSd), 1e-12) << "residual SD";
    EXPECT_LE(std::fabs(st.at("_RSQUARE") - kNorrisRsquare), 1e-14) << "R-square";
    if (standardized) continue;
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE("B" + std::to_string(c));
      EXPECT_LE(relative_error(run.seen.at("b" + std::to_string(c)), kNorrisEstimates[c]), 1e-12);
      EXPECT_LE(relative_error(run.seen.at("sd" + std::to_string(c)), kNorrisEstimateSds[c]), 1e-12);
    }
  }
}

// A frequency-weighted fit (statsmodels' cpunish data with frequencies,
// certified_fits.h) against the reference package's fit and R's lm on the
// 33 replicated rows: a frequency counts as that many observations, so
// the error df is 33 - 7 = 26 and the root MSE and adjusted R-square are
// those of 33 observations (with the rows counted, df 10, they were
// 7.2035 and 0.35287 for 4.4674 and 0.50221). The estimates are those of
// the regressors on their own scale; the statistics hold on either scale.
TEST(FitAccuracy, FrequencyWeightedRegressionMeetsTheReference) {
  using namespace fit_accuracy;
  // R: the data of certified_fits.h as d; r <- d[rep(1:17, d$fweight), ]
  //    f <- lm(executions ~ income + perpoverty + perblack + LN_VC100k96 + south + degree, r); s <- summary(f)
  //    coef(f); sqrt(diag(vcov(f)))
  const double r_estimates[] = {-68.484290889814915, 0.0017762435588658872, 0.70240571372091865,
                                -0.76566360596605676, 5.7915855647065442, 13.018291494864291,
                                -140.99921608421056};
  const double r_sds[] = {24.924033433817538, 0.00036628791788741318, 0.40234207861586685, 0.17718286629656918,
                          3.4285380710590996, 3.0802614073293428, 34.056883465086997};
  //    sum(resid(f)^2); s$sigma; s$r.squared; s$adj.r.squared; sum((r$executions - mean(r$executions))^2)
  //    n <- 33; n * log(sum(resid(f)^2) / n) + 2 * 7; n * log(sum(resid(f)^2) / n) + 7 * log(n)
  const double r_sse = 518.90211098864859, r_root_mse = 4.4674123941677255, r_rsquare = 0.59554608950291943,
               r_adjrsq = 0.50221057169590089, r_sst = 1282.969696969697, r_aic = 104.9218538722439,
               r_sbc = 115.39740680250927;
  for (const bool standardized : {false, true}) {
    SCOPED_TRACE(standardized ? "standardised" : "on its own scale");
    FitRequest r;
    r.csv = kExecutions;
    r.model = kExecutionsModel;
    r.freq = "fweight";
    r.flags = standardized ? 0 : zav::SPEC_NO_STANDARDIZE;
    const DiagnosticsRun run = run_diagnostics(r, read_estimates());
    ASSERT_EQ(run.result, 0);
    const auto& st = run.statistics;
    EXPECT_EQ(st.at("_NOBS"), 17);
    EXPECT_EQ(st.at("_TOTFREQ"), 33);
    EXPECT_EQ(st.at("_NPARM"), 7);
    EXPECT_EQ(st.at("_EDF"), 26);
    const double sse = st.at("_MSE") * st.at("_EDF");
    EXPECT_LE(relative_error(sse, kExecutionsSse), 1e-12) << "error SS " << sse;
    EXPECT_LE(relative_error(st.at("_RMSE"), kExecutionsRootMse), 1e-12) << "root MSE";
    EXPECT_LE(relative_error(st.at("_RSQUARE"), kExecutionsRsquare), 1e-12) << "R-square";
    EXPECT_LE(relative_error(st.at("_ADJRSQ"), kExecutionsAdjRsquare), 1e-12) << "adjusted R-square";
    EXPECT_LE(relative_error(sse, r_sse), 1e-12) << "R: error SS";
    EXPECT_LE(relative_error(st.at("_RMSE"), r_root_mse), 1e-12) << "R: root MSE";
    EXPECT_LE(relative_error(st.at("_RSQUARE"), r_rsquare), 1e-12) << "R: R-square";
    EXPECT_LE(relative_error(st.at("_ADJRSQ"), r_adjrsq), 1e-12) << "R: adjusted R-square";
    EXPECT_LE(relative_error(st.at("_SST"), r_sst), 1e-13) << "R: total SS";
    EXPECT_LE(relative_error(st.at("_AIC"), r_aic), 1e-12) << "R: AIC";
    EXPECT_LE(relative_error(st.at("_SBC"), r_sbc), 1e-12) << "R: SBC";
    if (standardized) continue;
    for (int c = 0; c < 7; ++c) {
      SCOPED_TRACE("estimate " + std::to_string(c));
      const double b = run.seen.at("b" + std::to_string(c));
      // The reference's estimates are recorded to 14 digits (income's to 12).
      EXPECT_LE(relative_error(b, kExecutionsEstimates[c]), 1e-11) << b;
      EXPECT_LE(relative_error(b, r_estimates[c]), 1e-12) << "R: " << b;
      EXPECT_LE(relative_error(run.seen.at("sd" + std::to_string(c)), r_sds[c]), 1e-12) << "R: standard deviation";
    }
  }
}

}  // namespace
