// The accuracy of a fit's statistics and residuals on problems that lose
// digits in the normal equations: Longley's six regressors on their own
// scale (the crossproducts' condition number near 1e14), a quadratic and a
// straight line whose R-square is within 1e-7 and 1e-5 of 1, and the
// StRD's exact polynomials Wampler1 and Wampler2, against their exact
// least-squares solutions (certified_fits.h). The error SS and root MSE
// must hold to 1e-10 relative and Longley's residuals to 1e-8, as the
// peers' tests of these problems check; the same on standardised
// regressors. And a degree-10 polynomial whose last powers the sweep
// aliases tells one rank everywhere.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fitgraphs/certified_fits.h"
#include "fitgraphs/diagnostics_fixture.h"
#include "modelling/numeric/model_quantities.h"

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

}  // namespace
