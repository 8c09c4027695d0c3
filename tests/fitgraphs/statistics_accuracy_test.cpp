// The accuracy of a fit's estimates, their standard deviations, statistics
// and residuals on the NIST StRD's linear regression problems, against
// their certified values and exact least-squares solutions
// (certified_fits.h), on the regressors' own scale and standardised:
// Norris, Pontius, Longley and Wampler1-3 to the tolerances the peers'
// tests of them use (1e-10 relative; Longley's residuals to 1e-8), and
// Wampler4-5 and Filip to the accuracy the fit reaches. A frequency-weighted fit meets
// the reference package's values and R's fit of the replicated rows.
#include <gtest/gtest.h>

#include <algorithm>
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

// The coefficients that carry estimates of the model's design columns to
// the regressors' own scale: T[k][j] is what design column j adds to the
// estimate of column k. Unless the model keeps the regressors' own scale,
// a continuous value x enters as u = (x - centre) / scale, so a column that
// is a product of u's expands into products of x's, each the column of the
// effect with those members (the intercept's is the empty product).
std::vector<std::vector<long double>> to_own_scale(const zav::ModelSpec* spec) {
  const int32_t p = spec->column_count;
  std::vector<std::vector<long double>> T(static_cast<size_t>(p), std::vector<long double>(static_cast<size_t>(p), 0));
  using Members = std::vector<int32_t>;
  std::map<Members, int32_t> column_of;
  if (!(spec->flags & zav::SPEC_NO_INTERCEPT)) column_of[{}] = 0;
  for (int32_t e = 0; e < spec->effect_count; ++e) {
    const zav::EffectSpec& effect = spec->effects[e];
    if (effect.class_member_count != 0 || effect.column_count != 1) continue;
    Members members(effect.cont_members, effect.cont_members + effect.cont_member_count);
    std::sort(members.begin(), members.end());
    column_of[members] = effect.first_column;
  }
  const bool standardized = !(spec->flags & zav::SPEC_NO_STANDARDIZE);
  for (const auto& [members, j] : column_of) {
    std::map<Members, long double> terms = {{{}, 1.0L}};
    for (const int32_t v : members) {
      const double c = standardized ? spec->cont_vars[v].centre : 0.0;
      const double scale = standardized ? spec->cont_vars[v].scale : 1.0;
      std::map<Members, long double> next;
      for (const auto& [term, coefficient] : terms) {
        if (!(scale > 0)) continue;  // u is 0
        Members longer = term;
        longer.insert(std::upper_bound(longer.begin(), longer.end(), v), v);
        next[longer] += coefficient / scale;
        next[term] -= coefficient * c / scale;
      }
      terms = std::move(next);
    }
    for (const auto& [term, coefficient] : terms) {
      const auto k = column_of.find(term);
      if (k == column_of.end()) {
        ADD_FAILURE() << "the model has no column of a term of column " << j;
        continue;
      }
      T[static_cast<size_t>(k->second)][static_cast<size_t>(j)] += coefficient;
    }
  }
  return T;
}

// The estimates of the model's first response on the regressors' own
// scale, as the fit graphs predict with them, and their standard
// deviations, the root of the MSE times the diagonal of the swept
// crossproducts' inverse (carried to the own scale by to_own_scale), into
// seen "b0", "b1", ... and "sd0", "sd1", ... by design column, with
// "estimated0", ... 1 for a column the fit estimated and "estimated" their
// number.
fit_test::DiagnosticsSetup read_estimates() {
  fit_test::DiagnosticsSetup setup;
  setup.inspect = [](GraphRequest* request, std::map<std::string, double>& seen) {
    zav::ModelState* model = reinterpret_cast<zav::ModelState*>(request->model);
    const zav::ModelFit fit = zav::solve_model_fit(request, 0);
    const size_t p = fit.estimates.size();
    if (p == 0) return;
    // The inverse of the fit's crossproducts by design column, 0 outside
    // the columns it estimated.
    std::vector<std::vector<long double>> G(p, std::vector<long double>(p, 0));
    for (size_t c = 0; c < p; ++c)
      for (size_t d = 0; d < p; ++d)
        if (fit.estimated[c] && fit.estimated[d])
          G[c][d] = zav::centred_inverse_entry(*fit.solution, fit.column_of[c], fit.column_of[d]);
    const auto T = to_own_scale(model->spec);
    double swept = 0;
    for (size_t k = 0; k < p; ++k) {
      long double b = 0, variance = 0;
      for (size_t j = 0; j < p; ++j) {
        b += T[k][j] * fit.estimates[j];
        for (size_t l = 0; l < p; ++l) variance += T[k][j] * G[j][l] * T[k][l];
      }
      seen["b" + std::to_string(k)] = static_cast<double>(b);
      seen["sd" + std::to_string(k)] = std::sqrt(zav::fit_mse(fit) * static_cast<double>(variance));
      seen["estimated" + std::to_string(k)] = fit.estimated[k] ? 1 : 0;
      swept += fit.estimated[k] ? 1 : 0;
    }
    seen["estimated"] = swept;
  };
  return setup;
}

double relative_error(double got, double want) { return std::fabs(got - want) / std::fabs(want); }
// Relative to a value that is not 0, else absolute.
double error_of(double got, double want) { return want != 0 ? relative_error(got, want) : std::fabs(got); }

// A problem with its certified (or exact) values (certified_fits.h).
struct CertifiedProblem {
  const char* name;
  std::string csv;
  const char* model;
  std::vector<double> estimates;
  std::vector<double> sds;  // empty: every one 0 (an exact fit)
  double residual_sd, rsquare, regression_ss, residual_ss;
  int residual_df;
  std::vector<double> residuals;  // empty: not known
};

// The worst errors of a fit against its problem's values: relative for the
// estimates (of the columns the sweep estimated), their standard deviations,
// the residual SD and the sums of squares; absolute for R-square and the
// residuals. Estimates and SDs are compared on the regressors' own scale.
struct Reached {
  double estimate = 0, sd = 0, residual_sd = 0, rsquare = 0, regression_ss = 0, residual_ss = 0, residual = 0;
};

std::string describe(const Reached& r) {
  char text[256];
  std::snprintf(text, sizeof text, "estimates %.2g, SDs %.2g, residual SD %.2g, R-square %.2g, regression SS %.2g, "
                "error SS %.2g, residuals %.2g", r.estimate, r.sd, r.residual_sd, r.rsquare, r.regression_ss,
                r.residual_ss, r.residual);
  return text;
}

// The fit of the problem, standardised or on its own scale: its run, with
// the worst errors into *reached.
DiagnosticsRun fit_certified(const CertifiedProblem& problem, bool standardized, Reached* reached) {
  FitRequest r;
  r.csv = problem.csv;
  r.model = problem.model;
  r.flags = standardized ? 0 : zav::SPEC_NO_STANDARDIZE;
  DiagnosticsRun run = run_diagnostics(r, read_estimates());
  if (run.result != 0 || !run.seen.count("estimated")) return run;
  const auto& st = run.statistics;
  const double sse = st.at("_MSE") * st.at("_EDF");
  reached->residual_ss = error_of(sse, problem.residual_ss);
  reached->regression_ss = error_of(st.at("_SST") - sse, problem.regression_ss);
  reached->residual_sd = error_of(st.at("_RMSE"), problem.residual_sd);
  reached->rsquare = std::fabs(st.at("_RSQUARE") - problem.rsquare);
  for (size_t c = 0; c < problem.estimates.size(); ++c) {
    if (run.seen.at("estimated" + std::to_string(c)) == 0) continue;
    const double b = run.seen.at("b" + std::to_string(c)), sd = run.seen.at("sd" + std::to_string(c));
    reached->estimate = std::max(reached->estimate, error_of(b, problem.estimates[c]));
    reached->sd = std::max(reached->sd, error_of(sd, problem.sds.empty() ? 0.0 : problem.sds[c]));
  }
  if (!problem.residuals.empty()) {
    EXPECT_EQ(run.obs().rows.size(), problem.residuals.size());
    for (size_t i = 0; i < run.obs().rows.size() && i < problem.residuals.size(); ++i)
      reached->residual = std::max(reached->residual, std::fabs(run.number(i, "Residual") - problem.residuals[i]));
  }
  return run;
}

template <class A>
std::vector<double> all_of(const A& a) {
  return std::vector<double>(std::begin(a), std::end(a));
}

const char* const kQuintic = "y = x x*x x*x*x x*x*x*x x*x*x*x*x";

// Wampler3, 4 or 5 (k = 0, 1, 2): their residuals are 100^k times those of
// Wampler3.
CertifiedProblem wampler(int k) {
  using namespace fit_accuracy;
  const char* const csv[] = {kWampler3, kWampler4, kWampler5};
  std::vector<double> residuals = all_of(kWampler3Residuals);
  for (double& e : residuals) e *= std::pow(100.0, k);
  return {"", csv[k], kQuintic, std::vector<double>(6, 1.0), all_of(kWamplerEstimateSds[k]), kWamplerResidualSd[k],
          kWamplerRsquare[k], kWamplerRegressionSs[k], kWamplerResidualSs[k], kWamplerResidualDf, residuals};
}

// Tolerances of one problem: relative, but absolute for R-square and the
// residuals (as in Reached).
struct Tolerances {
  double estimate, sd, residual_sd, rsquare, regression_ss, residual_ss, residual;
};

void expect_within(const Reached& reached, const Tolerances& tol) {
  EXPECT_LE(reached.residual_ss, tol.residual_ss) << "error SS";
  EXPECT_LE(reached.regression_ss, tol.regression_ss) << "regression SS";
  EXPECT_LE(reached.residual_sd, tol.residual_sd) << "residual SD";
  EXPECT_LE(reached.rsquare, tol.rsquare) << "R-square";
  EXPECT_LE(reached.estimate, tol.estimate) << "estimates";
  EXPECT_LE(reached.sd, tol.sd) << "standard deviations";
  EXPECT_LE(reached.residual, tol.residual) << "largest residual error";
}

// Every column estimated: the parameter count and error df of the whole
// design.
void expect_full_rank(const DiagnosticsRun& run, const CertifiedProblem& problem) {
  const auto& st = run.statistics;
  EXPECT_EQ(run.seen.at("estimated"), problem.estimates.size()) << "nothing aliased";
  EXPECT_EQ(st.at("_NPARM"), problem.estimates.size());
  EXPECT_EQ(st.at("_EDF"), problem.residual_df);
  EXPECT_EQ(run.obs().rows.size(), st.at("_NOBS"));
}

// The StRD's problems whose values a fit in double precision can meet,
// against their certified values to the tolerances the peers' tests of
// them use (1e-10 relative for the estimates, their SDs and the error SS;
// Longley's residuals to 1e-8), on the regressors' own scale and
// standardised: Norris (a straight line, R-square 1 - 6e-6), Pontius (a
// quadratic in x up to 3e6, R-square 1 - 1e-7), Longley (six economic
// series, nearly collinear) and Wampler1-3 (polynomials of degree 5 in
// x = 0..20, the first two exact). With the swept matrix's estimates and
// its y'y - b'X'y as the error SS, Pontius's error SS was 8.8e-9 off,
// Longley's estimates 3.5e-9 and Wampler1's 1.5e-7.
TEST(FitAccuracy, StrdProblemsMeetTheirCertifiedValues) {
  using namespace fit_accuracy;
  // The StRD's certified regression SS of Wampler1 and Wampler2, whose
  // residuals, SDs and residual SD are 0 and R-square 1.
  auto exact = [](const char* name, const std::string& csv, std::vector<double> estimates, double regression_ss) {
    return CertifiedProblem{name, csv, kQuintic, estimates, {}, 0, 1, regression_ss, 0, 15, std::vector<double>(21)};
  };
  CertifiedProblem wampler3 = wampler(0);
  wampler3.name = "Wampler3";
  struct Case {
    CertifiedProblem problem;
    Tolerances tolerances;
  };
  const std::vector<Case> cases = {
      {{"Norris", kNorris, "y = x", all_of(kNorrisEstimates), all_of(kNorrisEstimateSds), kNorrisResidualSd,
        kNorrisRsquare, kNorrisRegressionSs, kNorrisResidualSs, kNorrisResidualDf, all_of(kNorrisResiduals)},
       {1e-12, 1e-12, 1e-12, 1e-14, 1e-13, 1e-10, 1e-11}},
      {{"Pontius", kPontius, "y = x x*x", all_of(kPontiusEstimates), all_of(kPontiusEstimateSds), kPontiusResidualSd,
        kPontiusRsquare, kPontiusRegressionSs, kPontiusResidualSs, kPontiusResidualDf, all_of(kPontiusResiduals)},
       {1e-10, 1e-10, 1e-10, 1e-13, 1e-13, 1e-10, 1e-13}},
      {{"Longley", kLongley, "y = x1 x2 x3 x4 x5 x6", all_of(kLongleyEstimates), all_of(kLongleyEstimateSds),
        kLongleyRootMse, kLongleyRsquare, kLongleyRegressionSs, kLongleySse, 9, all_of(kLongleyResiduals)},
       {1e-10, 1e-10, 1e-10, 1e-13, 1e-13, 1e-10, 1e-8}},
      // The residuals of Wampler1 are those of y up to 3.4e6 in double.
      {exact("Wampler1", wampler_csv(false), std::vector<double>(6, 1.0), 18814317208116.7),
       {1e-10, 0, 0, 1e-13, 1e-13, 0, 1e-8}},
      {exact("Wampler2", wampler_csv(true), {1, 0.1, 0.01, 0.001, 0.0001, 0.00001}, 6602.91858365167),
       {1e-10, 0, 0, 1e-13, 1e-13, 0, 1e-12}},
      {wampler3, {1e-10, 1e-10, 1e-10, 1e-13, 1e-13, 1e-10, 1e-8}},
  };
  for (const Case& c : cases)
    for (const bool standardized : {false, true}) {
      SCOPED_TRACE(std::string(c.problem.name) + (standardized ? " standardised" : " on its own scale"));
      Reached reached;
      const DiagnosticsRun run = fit_certified(c.problem, standardized, &reached);
      ASSERT_EQ(run.result, 0);
      SCOPED_TRACE(describe(reached));
      expect_full_rank(run, c.problem);
      if (c.problem.residual_ss == 0) {
        EXPECT_EQ(run.statistics.at("_MSE"), 0);
        EXPECT_EQ(run.statistics.at("_RMSE"), 0);
      }
      expect_within(reached, c.tolerances);
    }
}

// The StRD's hardest linear problems, to the accuracy the fit reaches:
// Wampler4 and Wampler5 (Wampler3 with the perturbation 100 and 10000 times
// larger, R-square 0.957 and 0.0022) and Filip (a polynomial of degree 10).
// On Wampler4-5 the statistics hold to 1e-14 on both scales and the
// estimates on the own scale to 1.1e-10. Standardised, each u = (x - 10) / 10
// is rounded, and the exact least-squares fit of the rounded columns already
// has Wampler5's B1 3.1e-9 from 1 (its residuals being large, the estimates
// follow the columns' rounding), which the fit reaches. Filip is estimated
// whole on both scales: on its own scale, where its crossproducts' condition
// is near 1e30, the estimates within 1.3e-8 of the certified ones, their
// SDs (from the long double inverse) within 1.6e-2 and the statistics within
// 3.4e-9 (the model's swept crossproducts aliased x^9 and x^10 there);
// standardised, the estimates and their SDs within 3e-14 and the statistics
// within 5e-15.
TEST(FitAccuracy, HardStrdProblemsReachTheirRecordedAccuracy) {
  using namespace fit_accuracy;
  std::string filip_model = "y =", power;
  for (int k = 1; k <= 10; ++k) {
    power += power.empty() ? "x" : "*x";
    filip_model += " " + power;
  }
  CertifiedProblem wampler4 = wampler(1), wampler5 = wampler(2);
  wampler4.name = "Wampler4";
  wampler5.name = "Wampler5";
  const CertifiedProblem filip{"Filip", kFilip, filip_model.c_str(), all_of(kFilipEstimates),
                               all_of(kFilipEstimateSds), kFilipResidualSd, kFilipRsquare, kFilipRegressionSs,
                               kFilipResidualSs, kFilipResidualDf, {}};
  struct Case {
    const CertifiedProblem& problem;
    bool standardized;
    Tolerances tolerances;
  };
  // The worst errors reached when this was written, own scale then
  // standardised (estimates, SDs, residual SD, R-square, regression SS,
  // error SS, residuals):
  //   Wampler4 1.9e-12 8.9e-15 1.5e-15 1.1e-16 0 0 0; 1.5e-10 1.9e-16 1.6e-15 1.1e-16 0 1.5e-16 2.9e-10
  //   Wampler5 1e-10 8.8e-15 1.6e-15 4.2e-17 1.8e-14 0 0; 3.1e-9 2.3e-16 1.6e-15 4.2e-17 1.8e-14 0 3.7e-9
  //   Filip 1.3e-8 1.6e-2 3.4e-9 2.2e-11 2.2e-11 6.8e-9; 4.7e-15 2.8e-14 3.1e-15 2.2e-16 1.1e-16 5e-15
  const std::vector<Case> cases = {
      {wampler4, false, {1e-10, 1e-10, 1e-13, 1e-14, 1e-13, 1e-13, 1e-8}},
      {wampler4, true, {1e-9, 1e-10, 1e-13, 1e-14, 1e-13, 1e-13, 1e-8}},
      {wampler5, false, {2e-10, 1e-10, 1e-13, 1e-14, 1e-13, 1e-13, 1e-6}},
      {wampler5, true, {1e-8, 1e-10, 1e-13, 1e-14, 1e-13, 1e-13, 1e-6}},
      {filip, false, {1e-7, 0.05, 1e-8, 1e-10, 1e-10, 1e-7, 0}},
      {filip, true, {1e-13, 1e-13, 1e-13, 1e-14, 1e-13, 1e-13, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.problem.name) + (c.standardized ? " standardised" : " on its own scale"));
    Reached reached;
    const DiagnosticsRun run = fit_certified(c.problem, c.standardized, &reached);
    ASSERT_EQ(run.result, 0);
    SCOPED_TRACE(describe(reached));
    expect_full_rank(run, c.problem);
    expect_within(reached, c.tolerances);
  }
}

// A frequency-weighted fit (statsmodels' cpunish data with frequencies,
// certified_fits.h) against the reference package's fit and R's lm on the
// 33 replicated rows: a frequency counts as that many observations, so
// the error df is 33 - 7 = 26 and the root MSE and adjusted R-square are
// those of 33 observations (with the rows counted, df 10, they were
// 7.2035 and 0.35287 for 4.4674 and 0.50221). The estimates and their SDs
// are those of the regressors on their own scale, the standardised fit's
// carried back to it.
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
