// Fit statistics of the observation diagnostics against R on the same fits
// (R 4.x run here). The reference script, with p the rank of the fit and
// the total sum of squares about the (weighted) mean:
//   fs <- function(f, w = rep(1, length(resid(f)))) {
//     r <- resid(f); n <- length(r); p <- f$rank; y <- model.response(model.frame(f))
//     sse <- sum(w * r^2); sst <- sum(w * (y - weighted.mean(y, w))^2)
//     mse <- sse / (n - p); fr <- sse / sst; sig <- fr / (n - p); q <- n * sig / fr
//     sp <- mse / (n - 1 - p)
//     c(EDF = n - p, MSE = mse, RSQ = 1 - fr, ADJRSQ = 1 - (n - 1) * fr / (n - p),
//       RMSE = sqrt(mse), AIC = n * log(sse / n) + 2 * p, SBC = n * log(sse / n) + p * log(n),
//       BIC = n * log(sse / n) + 2 * (p + 2) * q - 2 * q^2, CP = fr / sig - n + 2 * p,
//       GMSEP = (n + 1) * (n - 2) * sp / n, JP = mse * (n + p) / n,
//       PC = (n + p) * fr / (n - p), SP = sp, SIGMAFULL = sig, SST = sst) }
// RSQ and ADJRSQ agree with summary(f)$r.squared and $adj.r.squared.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fitgraphs/diagnostics_fixture.h"
#include "fitgraphs/fit_statistics.h"
#include "modelling/lm_data.h"

using namespace zav;

namespace {

using fit_test::run_diagnostics;
using zav_test::FitRequest;

constexpr const char* kFivePoints = "y,x\n1,1\n3,2\n2,3\n5,4\n4,5\n";

constexpr const char* kPlantGrowth =
    "weight,group\n4.17,ctrl\n5.58,ctrl\n5.18,ctrl\n6.11,ctrl\n4.5,ctrl\n4.61,ctrl\n5.17,ctrl\n4.53,ctrl\n"
    "5.33,ctrl\n5.14,ctrl\n4.81,trt1\n4.17,trt1\n4.41,trt1\n3.59,trt1\n5.87,trt1\n3.83,trt1\n6.03,trt1\n"
    "4.89,trt1\n4.32,trt1\n4.69,trt1\n6.31,trt2\n5.12,trt2\n5.54,trt2\n5.5,trt2\n5.37,trt2\n5.29,trt2\n"
    "4.92,trt2\n6.15,trt2\n5.8,trt2\n5.26,trt2\n";

struct Expected {
  double edf, mse, rsq, adjrsq, rmse, aic, sbc, bic, cp, gmsep, jp, pc, sp, sigmafull, sst;
  double nobs, nparm;
};

void expect_statistics(const fit_test::DiagnosticsRun& run, const Expected& e) {
  const std::vector<std::pair<const char*, double>> want = {
      {"_NOBS", e.nobs},   {"_NPARM", e.nparm}, {"_EDF", e.edf},     {"_MSE", e.mse},
      {"_RSQUARE", e.rsq}, {"_ADJRSQ", e.adjrsq}, {"_RMSE", e.rmse},  {"_AIC", e.aic},
      {"_SBC", e.sbc},     {"_BIC", e.bic},     {"_CP", e.cp},       {"_GMSEP", e.gmsep},
      {"_JP", e.jp},       {"_PC", e.pc},       {"_SP", e.sp},       {"_SIGMAFULL", e.sigmafull},
      {"_SST", e.sst},     {"_ALPHA", 0.05},
  };
  for (const auto& [name, value] : want) {
    ASSERT_TRUE(run.statistics.count(name)) << name;
    EXPECT_NEAR(run.statistics.at(name), value, 1e-9 * std::max(1.0, std::fabs(value))) << name;
  }
}

FitRequest plant_growth(std::int32_t param) {
  FitRequest r;
  r.csv = kPlantGrowth;
  r.model = "weight = group";
  r.classes = {"group"};
  zav_test::ClassOptions o;
  o.order = 'I';
  o.param = param;
  o.reference = zav::REFERENCE_FIRST;
  r.class_options["GROUP"] = o;
  return r;
}

TEST(FitStatistics, SimpleRegressionMatchesR) {
  FitRequest r;
  r.csv = kFivePoints;
  r.model = "y = x";
  r.flags = zav::SPEC_NO_STANDARDIZE;
  const auto run = run_diagnostics(r);
  EXPECT_EQ(run.result, 0);
  // R: fs(lm(y ~ x, data.frame(x = 1:5, y = c(1, 3, 2, 5, 4))))
  expect_statistics(run, {3, 1.2, 0.64, 0.52, 1.09544511501033, 2.35747966513982, 1.57635549000802, 6.1352574429176,
                          2, 2.16, 1.68, 0.84, 0.6, 0.12, 10, 5, 2});
  // The pairs in the order the templates read them.
  const std::vector<std::string> order = {"_NOBS", "_SHOWTOTFREQ", "_TOTFREQ", "_NPARM", "_ALPHA", "_EDF",
                                          "_MSE",  "_ADJRSQ",      "_AIC",     "_BIC",   "_CP",    "_GMSEP",
                                          "_JP",   "_PC",          "_RMSE",    "_RSQUARE", "_SBC", "_SIGMAFULL",
                                          "_SP",   "_SST"};
  EXPECT_EQ(run.statistic_order, order);
  EXPECT_EQ(run.statistics.at("_SHOWTOTFREQ"), 0);
  EXPECT_EQ(run.statistics.at("_TOTFREQ"), 5);
}

TEST(FitStatistics, OneWayModelMatchesR) {
  // R: fs(lm(weight ~ group, PlantGrowth))
  const Expected e{27, 0.388595925925926, 0.26414829683212, 0.209640763264129, 0.623374627271535,
                   -25.5172722519047, -21.3136801069182, -22.8752969432627, 3, 0.432437517568851,
                   0.427455518518518, 0.899374303871854, 0.0149459971509971, 0.0272537667839956, 14.25843, 30, 3};
  auto full = plant_growth(zav::PARAM_REFERENCE);
  full.flags = zav::SPEC_FULL_RANK;
  expect_statistics(run_diagnostics(full), e);
  // The same model in the less-than-full-rank coding (four columns, rank 3):
  // the rank, not the column count, is the number of parameters.
  const auto glm = run_diagnostics(plant_growth(zav::PARAM_GLM));
  EXPECT_EQ(glm.fit.column_count, 4);
  expect_statistics(glm, e);
}

TEST(FitStatistics, AncovaMatchesR) {
  FitRequest r;
  r.csv = zav_test::kMtcars;
  r.model = "mpg = wt cyl";
  r.classes = {"cyl"};
  zav_test::ClassOptions o;
  o.order = 'I';
  o.param = zav::PARAM_REFERENCE;
  o.reference = zav::REFERENCE_FIRST;
  r.class_options["CYL"] = o;
  r.flags = zav::SPEC_FULL_RANK | zav::SPEC_NO_STANDARDIZE;
  // R: fs(lm(mpg ~ wt + factor(cyl), mtcars))
  expect_statistics(run_diagnostics(r),
                    {28, 6.5378088452992, 0.837432525296923, 0.820014581578736, 2.55691392997481, 63.8102616883655,
                     69.6732052995644, 66.912302504692, 4, 7.49123930190534, 7.35503495096161, 0.209015324618242,
                     0.242141068344415, 0.00580598123939562, 1126.0471875, 32, 4});
}

TEST(FitStatistics, WeightedFitMatchesR) {
  FitRequest r;
  r.csv = "y,x,w\n1,1,1\n3,2,2\n2,3,1\n5,4,3\n4,5,2\n";
  r.model = "y = x";
  r.weights = {"w"};
  r.flags = zav::SPEC_NO_STANDARDIZE;
  // R: w <- c(1, 2, 1, 3, 2); fs(lm(y ~ x, d, weights = w), w)
  expect_statistics(run_diagnostics(r),
                    {3, 2.23842592592593, 0.586044520547945, 0.448059360730593, 1.49613700105503, 5.47473641721597,
                     4.69361224208417, 9.25251419499375, 2, 4.02916666666667, 3.1337962962963, 0.965896118721462,
                     1.11921296296296, 0.137985159817352, 16.2222222222222, 5, 2});
}

// The criteria by their formulas on hand-worked inputs.
TEST(FitStatistics, FormulasOnWorkedCases) {
  const double M = -1e300;  // stands for the missing value here
  // n = 10, p = 2, SST = 100, SSE = 20: f = 0.2, MSE = 2.5.
  const FitStatistics s = compute_fit_statistics({10, 2, 20, 100, 2.5, 8, true}, M);
  EXPECT_DOUBLE_EQ(s.rsquare, 0.8);
  EXPECT_DOUBLE_EQ(s.adjrsq, 1 - 9 * 0.2 / 8);
  EXPECT_DOUBLE_EQ(s.rmse, std::sqrt(2.5));
  EXPECT_DOUBLE_EQ(s.sigmafull, 0.025);
  EXPECT_DOUBLE_EQ(s.cp, 2);
  EXPECT_DOUBLE_EQ(s.jp, 3);
  EXPECT_DOUBLE_EQ(s.pc, 0.3);
  EXPECT_DOUBLE_EQ(s.sp, 2.5 / 7);
  EXPECT_DOUBLE_EQ(s.gmsep, 11 * 8 * (2.5 / 7) / 10);
  EXPECT_DOUBLE_EQ(s.aic, 10 * std::log(2.0) + 4);
  EXPECT_DOUBLE_EQ(s.sbc, 10 * std::log(2.0) + 2 * std::log(10.0));
  EXPECT_DOUBLE_EQ(s.bic, 10 * std::log(2.0) + 2 * 4 * 1.25 - 2 * 1.25 * 1.25);
  // Without an intercept the adjustment counts n, not n - 1 (R's summary.lm).
  EXPECT_DOUBLE_EQ(compute_fit_statistics({10, 2, 20, 100, 2.5, 8, false}, M).adjrsq, 1 - 10 * 0.2 / 8);

  // Saturated (n = p): no error df.
  const FitStatistics sat = compute_fit_statistics({3, 3, 0, 50, 0, 0, true}, M);
  EXPECT_EQ(sat.rmse, 0);
  EXPECT_EQ(sat.adjrsq, 0);
  EXPECT_EQ(sat.sigmafull, 0);
  for (double v : {sat.jp, sat.pc, sat.sp, sat.gmsep, sat.cp, sat.aic, sat.sbc, sat.bic}) EXPECT_EQ(v, M);
  EXPECT_EQ(sat.rsquare, 1);

  // No total variation: R-square and the ratios are missing; an empty fit
  // gives no logarithm of 0 / 0.
  const FitStatistics flat = compute_fit_statistics({5, 2, 1, 0, 1.0 / 3, 3, true}, M);
  EXPECT_EQ(flat.rsquare, M);
  EXPECT_EQ(flat.cp, M);
  const FitStatistics empty = compute_fit_statistics({0, 0, 0, 0, 0, 0, true}, M);
  EXPECT_EQ(empty.aic, M);
  EXPECT_EQ(empty.rmse, 0);
}

}  // namespace
