// The fit over the whole range of doubles: a regressor far from 0
// (1e8 + u), tiny regressors (1e-300, 1e-160) and huge ones (1e155),
// weights from 1e155 to 1e300, one weight of 2^31 among weights 1 to 3,
// tiny responses (1e-160) and huge ones (1e155, whose error sum of squares
// is beyond the largest double), each fitted with "y = x" on the
// regressor's own scale (as the fit harness fits by default) and checked
// against the exact least-squares fit of the doubles the data set holds:
// the estimates, the root MSE and R-square, and the leverage, studentized
// residual and Cook's D of rows 1, 8 (the heavy row of the weighted case)
// and 20. Every expected value is from tests/fitgraphs/data/
// exact_least_squares.py, run on the case's CSV with the call beside it.
// The twenty (u, e) pairs of every case are those of y = 3 + 2u + e, u in
// 0..10 and e in -1..1 with three decimals, scaled as each case says.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fitgraphs/diagnostics_fixture.h"
#include "fitgraphs/model_fit.h"
#include "modelling/design/model_spec.h"

using namespace zav;

namespace {

using fit_test::DiagnosticsRun;
using fit_test::run_diagnostics;
using zav_test::FitRequest;

// y = x on the columns' own scale, weighted by `weight` unless it is empty.
FitRequest y_on_x(const char* csv, const char* weight) {
  FitRequest r;
  r.csv = csv;
  r.model = "y = x";
  r.flags = zav::SPEC_NO_STANDARDIZE;
  if (*weight) r.weights = {weight};
  return r;
}

// X = 1e8 + u on its own scale.
const char* const kOffset =
    "y,x\n23.673,100000009.913\n6.396,100000002.073\n12.136,100000004.719\n9.390,100000002.986\n"
    "13.033,100000005.463\n4.415,100000000.467\n9.329,100000003.341\n4.499,100000000.763\n"
    "19.576,100000008.471\n14.995,100000006.205\n7.024,100000001.971\n20.544,100000009.025\n"
    "5.669,100000001.711\n12.598,100000004.912\n7.295,100000001.734\n10.427,100000004.211\n"
    "12.468,100000004.744\n12.555,100000005.197\n15.594,100000006.414\n5.791,100000001.341\n";

// X of about 1e-300.
const char* const kTiny300 =
    "y,x\n23.673,9.913e-300\n6.396,2.073e-300\n12.136,4.719e-300\n9.390,2.986e-300\n13.033,5.463e-300\n"
    "4.415,0.467e-300\n9.329,3.341e-300\n4.499,0.763e-300\n19.576,8.471e-300\n14.995,6.205e-300\n"
    "7.024,1.971e-300\n20.544,9.025e-300\n5.669,1.711e-300\n12.598,4.912e-300\n7.295,1.734e-300\n"
    "10.427,4.211e-300\n12.468,4.744e-300\n12.555,5.197e-300\n15.594,6.414e-300\n5.791,1.341e-300\n";

// X of about 1e-160.
const char* const kTiny160 =
    "y,x\n23.673,9.913e-160\n6.396,2.073e-160\n12.136,4.719e-160\n9.390,2.986e-160\n13.033,5.463e-160\n"
    "4.415,0.467e-160\n9.329,3.341e-160\n4.499,0.763e-160\n19.576,8.471e-160\n14.995,6.205e-160\n"
    "7.024,1.971e-160\n20.544,9.025e-160\n5.669,1.711e-160\n12.598,4.912e-160\n7.295,1.734e-160\n"
    "10.427,4.211e-160\n12.468,4.744e-160\n12.555,5.197e-160\n15.594,6.414e-160\n5.791,1.341e-160\n";

// X of about 1e155.
const char* const kHugeX =
    "y,x\n23.673,9.913e155\n6.396,2.073e155\n12.136,4.719e155\n9.390,2.986e155\n13.033,5.463e155\n"
    "4.415,0.467e155\n9.329,3.341e155\n4.499,0.763e155\n19.576,8.471e155\n14.995,6.205e155\n7.024,1.971e155\n"
    "20.544,9.025e155\n5.669,1.711e155\n12.598,4.912e155\n7.295,1.734e155\n10.427,4.211e155\n"
    "12.468,4.744e155\n12.555,5.197e155\n15.594,6.414e155\n5.791,1.341e155\n";

// Weights 1e155 to 1e300.
const char* const kHugeWeights =
    "y,x,w\n23.673,9.913,1e275\n6.396,2.073,1e242\n12.136,4.719,1e173\n9.390,2.986,1e264\n"
    "13.033,5.463,1e257\n4.415,0.467,1e294\n9.329,3.341,1e155\n4.499,0.763,1e206\n19.576,8.471,1e165\n"
    "14.995,6.205,1e254\n7.024,1.971,1e295\n20.544,9.025,1e190\n5.669,1.711,1e161\n12.598,4.912,1e158\n"
    "7.295,1.734,1e281\n10.427,4.211,1e270\n12.468,4.744,1e201\n12.555,5.197,1e214\n15.594,6.414,1e185\n"
    "5.791,1.341,1e180\n";

// One weight 2^31 among 1 to 3.
const char* const kHeavyRow =
    "y,x,w\n23.673,9.913,3\n6.396,2.073,1\n12.136,4.719,2\n9.390,2.986,1\n13.033,5.463,2\n4.415,0.467,2\n"
    "9.329,3.341,1\n52.973,25.000,2147483648\n19.576,8.471,2\n14.995,6.205,1\n7.024,1.971,2\n20.544,9.025,3\n"
    "5.669,1.711,2\n12.598,4.912,1\n7.295,1.734,2\n10.427,4.211,3\n12.468,4.744,1\n12.555,5.197,1\n"
    "15.594,6.414,2\n5.791,1.341,1\n";

// Responses of about 1e-160.
const char* const kTinyY =
    "y,x\n25.367e-160,9.913\n4.896e-160,2.073\n11.532e-160,4.719\n10.226e-160,2.986\n11.247e-160,5.463\n"
    "5.377e-160,0.467\n8.623e-160,3.341\n4.445e-160,0.763\n18.844e-160,8.471\n14.165e-160,6.205\n"
    "7.188e-160,1.971\n19.532e-160,9.025\n4.163e-160,1.711\n12.146e-160,4.912\n8.949e-160,1.734\n"
    "8.437e-160,4.211\n12.428e-160,4.744\n10.877e-160,5.197\n15.126e-160,6.414\n6.009e-160,1.341\n";

// Responses of about 1e155: SSE 5.5e310.
const char* const kHugeY =
    "y,x\n23.673e155,9.913\n6.396e155,2.073\n12.136e155,4.719\n9.390e155,2.986\n13.033e155,5.463\n"
    "4.415e155,0.467\n9.329e155,3.341\n4.499e155,0.763\n19.576e155,8.471\n14.995e155,6.205\n7.024e155,1.971\n"
    "20.544e155,9.025\n5.669e155,1.711\n12.598e155,4.912\n7.295e155,1.734\n10.427e155,4.211\n"
    "12.468e155,4.744\n12.555e155,5.197\n15.594e155,6.414\n5.791e155,1.341\n";

// Weights 1e300, residuals 1e5: SSE 1.6e311.
const char* const kOverflow =
    "y,x,w\n254109.913,9.913,1e300\n-224997.927,2.073,1e300\n-90595.281,4.719,1e300\n125402.986,2.986,1e300\n"
    "-267894.537,5.463,1e300\n144300.467,0.467,1e300\n-105896.659,3.341,1e300\n-8099.237,0.763,1e300\n"
    "-109791.529,8.471,1e300\n-124493.795,6.205,1e300\n24601.971,1.971,1e300\n-151790.975,9.025,1e300\n"
    "-225898.289,1.711,1e300\n-67795.088,4.912,1e300\n248101.734,1.734,1e300\n-298495.789,4.211,1e300\n"
    "-5995.256,4.744,1e300\n-251694.803,5.197,1e300\n-70193.586,6.414,1e300\n32701.341,1.341,1e300\n";

struct RangeCase {
  const char* what;
  const char* csv;
  const char* weight;  // "" without a WEIGHT variable
  std::vector<double> estimates;  // intercept, x
  double root_mse, rsquare;
  // Rows 1, 8 and 20.
  std::vector<double> leverage, rstudent, cooks_d;
};

double relative(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

// The fit of every case agrees with the exact one: its estimates, root MSE
// and R-square to 1e-13, the diagnostics to 1e-9. Before, the offset
// regressor's raw crossproducts (1e16 + ...) lost u's digits (its slope
// and root MSE were 2e-3 off, and on other data worse than the intercept
// alone); x of 1e-300 was aliased (its crossproduct underflowed to 0);
// x of 1e-160 and the huge values stopped the step with an overflow trap;
// the heavy row's leverage lost its 1 - h to rounding (RStudent and Cook's
// D 1e-4 off here, far more with the swept crossproducts); and the tiny
// responses' R-square and Cook's D came from subnormal sums.
TEST(FitRange, FitsMeetTheExactLeastSquaresFit) {
  const std::vector<RangeCase> cases = {
      // exact_least_squares.py offset.csv --doubles y x
      {"x = 1e8 + u on its own scale", kOffset, "", {-1.9760160869415253e+8, 1.9760161160112670e+0}, 5.5188749750798284e-1, 9.9037723525411935e-1, {2.6933889116673094e-1, 1.3574409741614058e-1, 1.0989721977126546e-1}, {3.0008884699951928e+0, 1.5984597641083572e-1, 4.3957892105894484e-1}, {1.1488488645752761e+0, 2.1214038747148304e-3, 1.2488357176060844e-2}},
      // exact_least_squares.py tiny300.csv --doubles y x
      {"x of about 1e-300", kTiny300, "", {2.9069741695764231e+0, 1.9760161171183098e+300}, 5.5188749879750799e-1, 9.9037723520915078e-1, {2.6933889122135628e-1, 1.3574409735146333e-1, 1.0989722007239020e-1}, {3.0008884550257024e+0, 1.5984597075075218e-1, 4.3957894758635831e-1}, {1.1488488574014973e+0, 2.1214037235346027e-3, 1.2488358704842695e-2}},
      // exact_least_squares.py tiny160.csv --doubles y x
      {"x of about 1e-160", kTiny160, "", {2.9069741695764230e+0, 1.9760161171183098e+160}, 5.5188749879750788e-1, 9.9037723520915078e-1, {2.6933889122135626e-1, 1.3574409735146334e-1, 1.0989722007239021e-1}, {3.0008884550257048e+0, 1.5984597075075243e-1, 4.3957894758635885e-1}, {1.1488488574014984e+0, 2.1214037235346091e-3, 1.2488358704842726e-2}},
      // exact_least_squares.py hugex.csv --doubles y x
      {"x of about 1e155", kHugeX, "", {2.9069741695764228e+0, 1.9760161171183098e-155}, 5.5188749879750817e-1, 9.9037723520915077e-1, {2.6933889122135624e-1, 1.3574409735146334e-1, 1.0989722007239021e-1}, {3.0008884550257044e+0, 1.5984597075075257e-1, 4.3957894758635898e-1}, {1.1488488574014981e+0, 2.1214037235346130e-3, 1.2488358704842734e-2}},
      // exact_least_squares.py hugew.csv --doubles --weight w y x
      {"weights 1e155 to 1e300", kHugeWeights, "w", {3.6048916223404379e+0, 1.7347074468085072e+0}, 5.0843095828984103e+139, 9.9999999999999248e-1, {3.1829153993605690e-18, 6.4898992756903372e-89, 2.0923264910592900e-115}, {1.7359510228556294e-2, -8.2090423471705127e-38, -2.6785557882215999e-51}, {5.0779207786216042e-22, 2.3153493931644585e-163, 7.9473883267659941e-217}},
      // exact_least_squares.py heavy.csv --doubles --weight w y x
      {"one weight 2^31 among 1 to 3", kHeavyRow, "w", {2.7714221439974596e+0, 2.0080631142378975e+0}, 8.0351225203202197e-1, 9.9978810493127554e-1, {5.0215422361076632e-2, 9.9999999967900164e-1, 4.1162605069715794e-2}, {2.5039151308143198e+0, 1.7252943163704668e-1, 4.0555508274982676e-1}, {1.2820500368096939e-1, 4.9006917754146734e+7, 3.7022826625789078e-3}},
      // exact_least_squares.py tinyy.csv --doubles y x
      {"responses of about 1e-160", kTinyY, "", {2.7209225087292686e-160, 1.9280483513549295e-160}, 1.6556624963925243e-160, 9.1587535811669452e-1, {2.6933889122135625e-1, 1.3574409735146333e-1, 1.0989722007239021e-1}, {3.0008884550257088e+0, 1.5984597075075309e-1, 4.3957894758635751e-1}, {1.1488488574015003e+0, 2.1214037235346268e-3, 1.2488358704842651e-2}},
      // exact_least_squares.py hugey.csv --doubles y x
      {"responses of about 1e155: SSE 5.5e310", kHugeY, "", {2.9069741695764230e+155, 1.9760161171183098e+155}, 5.5188749879750809e+154, 9.9037723520915078e-1, {2.6933889122135625e-1, 1.3574409735146333e-1, 1.0989722007239021e-1}, {3.0008884550257064e+0, 1.5984597075075302e-1, 4.3957894758635797e-1}, {1.1488488574014991e+0, 2.1214037235346249e-3, 1.2488358704842677e-2}},
      // exact_least_squares.py overflow.csv --doubles --weight w y x
      {"weights 1e300, residuals 1e5: SSE 1.6e311", kOverflow, "w", {-2.7907749127073136e+4, -7.1941648645070366e+3}, 1.6556624963925244e+155, 1.4931536215699322e-2, {2.6933889122135625e-1, 1.3574409735146333e-1, 1.0989722007239021e-1}, {3.0008884550257094e+0, 1.5984597075075297e-1, 4.3957894758635776e-1}, {1.1488488574015006e+0, 2.1214037235346236e-3, 1.2488358704842665e-2}},
  };
  const size_t rows[] = {0, 7, 19};
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FitRequest r = y_on_x(c.csv, c.weight);
    fit_test::DiagnosticsSetup setup;
    setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
      const zav::ModelFit fit = zav::solve_model_fit(request, 0);
      for (size_t j = 0; j < fit.estimates.size(); ++j) {
        seen["b" + std::to_string(j)] = fit.estimates[j];
        seen["estimated" + std::to_string(j)] = fit.estimated[j] ? 1 : 0;
      }
    };
    const DiagnosticsRun run = run_diagnostics(r, setup);
    ASSERT_EQ(run.result, 0);
    for (size_t j = 0; j < 2; ++j) {
      EXPECT_EQ(run.seen.at("estimated" + std::to_string(j)), 1) << "estimate " << j << " aliased";
      EXPECT_LE(relative(run.seen.at("b" + std::to_string(j)), c.estimates[j]), 1e-13) << "estimate " << j;
    }
    EXPECT_LE(relative(run.statistics.at("_RMSE"), c.root_mse), 1e-13) << "root MSE " << run.statistics.at("_RMSE");
    EXPECT_LE(relative(run.statistics.at("_RSQUARE"), c.rsquare), 1e-13) << "R-square " << run.statistics.at("_RSQUARE");
    ASSERT_EQ(run.obs().rows.size(), 20u);
    for (size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("row " + std::to_string(rows[k] + 1));
      EXPECT_LE(relative(run.number(rows[k], "Leverage"), c.leverage[k]), 1e-9) << run.number(rows[k], "Leverage");
      EXPECT_LE(relative(run.number(rows[k], "RStudent"), c.rstudent[k]), 1e-9) << run.number(rows[k], "RStudent");
      EXPECT_LE(relative(run.number(rows[k], "CooksD"), c.cooks_d[k]), 1e-9) << run.number(rows[k], "CooksD");
    }
  }
}

// Where the error sum of squares is beyond the largest double (responses of
// 1e155: 5.5e310; weights of 1e300 with residuals of 1e5: 1.6e311) the fit
// is still found (above), the MSE and the total sum of squares are shown
// missing with a note, and the statistics made of their ratio or their
// logarithm are computed: R-square, root MSE and AIC. A fit within the
// range has no note.
TEST(FitRange, StatisticsBeyondTheLargestDoubleAreMissingWithANote) {
  struct Case {
    const char* what;
    const char* csv;
    const char* weight;
    bool beyond;
    double aic;  // n ln(SSE / n) + 2p, SSE from exact_least_squares.py (its "sse" line)
  };
  const Case cases[] = {
      // sse 5.4824366039214508e+310 (exact_least_squares.py hugey.csv --doubles y x)
      {"responses of 1e155", kHugeY, "", true, 20 * (std::log(5.4824366039214508 / 20) + 310 * std::log(10.0)) + 4},
      // sse 4.9341929435293067e+311 (exact_least_squares.py overflow.csv --doubles --weight w y x)
      {"weights of 1e300, residuals of 1e5", kOverflow, "w", true,
       20 * (std::log(4.9341929435293067 / 20) + 311 * std::log(10.0)) + 4},
      // sse 4.6530367082554692e+280 (exact_least_squares.py hugew.csv --doubles --weight w y x)
      {"weights of 1e155 to 1e300", kHugeWeights, "w", false,
       20 * (std::log(4.6530367082554692 / 20) + 280 * std::log(10.0)) + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FitRequest r = y_on_x(c.csv, c.weight);
    const DiagnosticsRun run = run_diagnostics(r);
    ASSERT_EQ(run.result, 0);
    int notes = 0;
    for (const platform::LogEntry& e : run.fit.step.log)
      notes += e.catalog == zav::CATALOG_GRAPH_LIBRARY && e.number == 641;
    EXPECT_EQ(notes, c.beyond ? 1 : 0);
    const auto& st = run.statistics;
    EXPECT_EQ(fit_test::is_missing(st.at("_MSE")), c.beyond);
    EXPECT_EQ(fit_test::is_missing(st.at("_SST")), c.beyond);
    EXPECT_FALSE(fit_test::is_missing(st.at("_RSQUARE")));
    EXPECT_FALSE(fit_test::is_missing(st.at("_RMSE")));
    EXPECT_LE(relative(st.at("_AIC"), c.aic), 1e-13) << st.at("_AIC");
  }
}

// A numeric CLASS variable whose values differ past their 8th character
// keeps one parameter per value: y = a with a = 123456789 (y 1.0, 1.2) and
// 123456788 (y 3.0, 3.1) has SSE 0.1^2 * 2 + 0.05^2 * 2 = 0.025 on 2 df,
// root MSE sqrt(0.0125) (by hand); with the two values one level it was
// the SD of the four responses, 1.1295279...
TEST(FitRange, NumericClassValuesPastEightCharactersAreTheirOwnLevels) {
  FitRequest r;
  r.csv = "y,a\n1.0,123456789\n1.2,123456789\n3.0,123456788\n3.1,123456788\n";
  r.model = "y = a";
  r.classes = {"a"};
  const DiagnosticsRun run = run_diagnostics(r);
  ASSERT_EQ(run.result, 0);
  EXPECT_EQ(run.statistics.at("_NPARM"), 2);
  EXPECT_EQ(run.statistics.at("_EDF"), 2);
  EXPECT_LE(relative(run.statistics.at("_RMSE"), std::sqrt(0.0125)), 1e-14) << run.statistics.at("_RMSE");
}

}  // namespace
