// Regression diagnostics of ObsStatistics on fits made through the model
// quantities (x'(X'WX)^- x from the swept crossproducts, the prediction from
// the estimates) against R's influence measures and predict.lm (R 4.x run
// here, each call beside its numbers), and the guards of the record itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "host/module_entry.h"
#include "modelling/design/model_obs.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/lm_data.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/obs_statistics.h"
#include "common/step_run.h"

namespace {

// ORDER=D (data order) with the parameterization and reference level.
zav_test::ClassOptions class_options(std::int32_t param, std::int32_t reference) {
  zav_test::ClassOptions o;
  o.order = 'D';
  o.param = param;
  o.reference = reference;
  return o;
}

using zav::ObsStatistics;
using zav_test::FitRequest;

// Every group of statistics asked for, completed.
void request_all(ObsStatistics* r) {
  r->requests[0] = 0x32 | 0x08 | 0x01;
  r->requests[1] = 0x04 | 0x01;
  r->requests[2] = 0x80;
  zav::set_obs_statistics_input(zav::OBS_SET_REQUESTS, r);
}

// Fits the model and computes the statistics of the listed observations
// (0-based), with the t quantile given.
std::vector<ObsStatistics> diagnose(FitRequest r, const std::set<int>& wanted, double t_quantile) {
  std::vector<ObsStatistics> out;
  r.flags |= zav::SPEC_FULL_RANK | zav::SPEC_NO_STANDARDIZE;
  r.after = [&](zav::ModelState* m) {
    const auto* G = static_cast<const double*>(zav::get_model_quantity(m, zav::QUANTITY_SWEPT_SSCP));
    const auto* b = static_cast<const double*>(zav::get_model_quantity(m, zav::QUANTITY_ESTIMATES, 0));
    const auto* record = static_cast<const zav::SweepRecord*>(zav::get_model_quantity(m, zav::QUANTITY_SWEEP_RECORD));
    const double sse = *static_cast<double*>(zav::get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, 0));
    const int p = m->column_count;
    int rank = 0;
    for (int j = 0; j < p; ++j) rank += record->swept_flags[j];
    const double df = m->rows_used - rank;
    ObsStatistics s{};
    request_all(&s);
    zav::set_obs_statistics_input(zav::OBS_SET_FIT, &s, t_quantile, df, static_cast<double>(rank));
    std::vector<double> x(static_cast<std::size_t>(p));
    double y = 0, w = 1;
    m->start_pass(m);
    for (int obs = 0; m->next_obs(m); ++obs) {
      zav::prepare_model_obs(m, &y, m->weight_count > 0 ? &w : nullptr, nullptr);
      if (!wanted.count(obs)) continue;
      zav::build_design_row(m, nullptr, nullptr, x.data());
      double xgx = 0, predicted = 0;
      for (int i = 0; i < p; ++i) {
        predicted += x[static_cast<std::size_t>(i)] * b[i];
        for (int j = 0; j < p; ++j) xgx += x[static_cast<std::size_t>(i)] * G[zav::compute_packed_index(i, j)] * x[static_cast<std::size_t>(j)];
      }
      zav::set_obs_statistics_input(zav::OBS_SET_LEVERAGE, &s, xgx, w, 1.0);
      zav::set_obs_statistics_input(zav::OBS_SET_VALUES, &s, y, predicted, sse / df);
      zav::compute_obs_statistics(&s);
      out.push_back(s);
    }
  };
  const auto res = zav_test::run_zlev(r);
  EXPECT_EQ(res.status, 0);
  return out;
}

using Field = double ObsStatistics::*;

void expect_field(const std::vector<ObsStatistics>& got, Field f, const std::vector<double>& want, const char* name,
                  double tol = 1e-10) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i].*f, want[i], tol * std::max(1.0, std::fabs(want[i]))) << name << " " << i;
}

bool is_missing(double v) { return zav::is_model_missing(v); }

TEST(ObsStatistics, SmallFitWorkedByHand) {
  FitRequest r;
  r.csv = "y,x\n1,1\n3,2\n2,3\n5,4\n4,5\n";
  r.model = "y = x";
  // t quantile of 3 df: qt(0.975, 3) = 3.18244630528371
  const auto s = diagnose(r, {0, 1, 2, 3, 4}, 3.18244630528371);
  // R: s <- lm(y ~ x, data.frame(x = 1:5, y = c(1, 3, 2, 5, 4)));
  //    hatvalues(s); cooks.distance(s); rstudent(s); rstandard(s); covratio(s); dffits(s);
  //    2 * pt(-abs(rstudent(s)), 2)
  expect_field(s, &ObsStatistics::leverage, {0.6, 0.3, 0.2, 0.3, 0.6}, "leverage");
  expect_field(s, &ObsStatistics::cooks_d, {0.25, 0.163265306122449, 0.130208333333333, 0.36734693877551, 0.5625},
               "cooks_d");
  expect_field(s, &ObsStatistics::rstudent, {-0.5, 0.825136997007035, -1.031421246258793, 1.632993161855452, -0.816496580927727},
               "rstudent");
  expect_field(s, &ObsStatistics::student,
               {-0.577350269189626, 0.87287156094397, -1.020620726159657, 1.309307341415954, -0.866025403784439}, "student");
  expect_field(s, &ObsStatistics::covratio,
               {4.444444444444446, 1.788953676708778, 1.19845920138889, 0.590379008746356, 3.164062499999997}, "covratio");
  expect_field(s, &ObsStatistics::dffits,
               {-0.612372435695794, 0.540178963927612, -0.515710623129397, 1.069044967649698, -1.000000000000001}, "dffits");
  expect_field(s, &ObsStatistics::rstudent_p,
               {0.666666666666667, 0.49604736932103, 0.41074434901121, 0.244071053981545, 0.5}, "rstudent_p", 1e-9);
  // The residuals: y - (0.6 + 0.8 x).
  expect_field(s, &ObsStatistics::residual, {-0.4, 0.8, -1.0, 1.2, -0.6}, "residual");
}

TEST(ObsStatistics, CovariateAndClassModelMatchesR) {
  FitRequest r;
  r.csv = zav_test::kMtcars;
  r.model = "mpg = wt cyl";
  r.classes = {"cyl"};
  r.class_options["CYL"] = class_options(zav::PARAM_REFERENCE, zav::REFERENCE_FIRST);
  r.class_options["CYL"].order = 'I';  // 4, 6, 8 as factor(cyl)
  // R: qt(0.975, 28)
  const auto s = diagnose(r, {0, 2, 16, 19}, 2.04840714179524);
  // R: f <- lm(mpg ~ wt + factor(cyl), mtcars); i <- c(1, 3, 17, 20)
  //    hatvalues(f)[i]; rstandard(f)[i]; rstudent(f)[i]; dffits(f)[i];
  //    cooks.distance(f)[i]; covratio(f)[i]; (resid(f) / (1 - hatvalues(f)))[i]
  expect_field(s, &ObsStatistics::leverage, {0.1643429993184333, 0.0910112054507323, 0.2288783629656766, 0.1085701985197589},
               "leverage");
  expect_field(s, &ObsStatistics::student, {-0.143966426360099, -1.539828772316022, 1.743214665802664, 2.399008853056417},
               "student");
  expect_field(s, &ObsStatistics::rstudent, {-0.141424576987399, -1.580480338148532, 1.81300916781563, 2.6430166828454},
               "rstudent");
  expect_field(s, &ObsStatistics::dffits, {-0.0627171716619801, -0.5001004737562759, 0.9877360956716074, 0.9223837557554292},
               "dffits");
  expect_field(s, &ObsStatistics::cooks_d,
               {0.00101902681053438, 0.05935006603065468, 0.22548808588411767, 0.17523755818869236}, "cooks_d");
  expect_field(s, &ObsStatistics::covratio, {1.379947716789559, 0.893116543316532, 0.947292452908564, 0.516854641623168},
               "covratio");
  expect_field(s, &ObsStatistics::press, {-0.402683009490111, -4.12961224304902, 5.075812086874492, 6.496873120423499},
               "press");
  // R: 2 * pt(-abs(rstudent(f)[i]), df.residual(f) - 1)
  expect_field(s, &ObsStatistics::rstudent_p,
               {0.8885844788287112, 0.1256421979882786, 0.0809632680852708, 0.0135113880321803}, "rstudent_p", 1e-9);
  // R: p <- predict(f, interval = "confidence", se.fit = TRUE); p$se.fit[i]; p$fit[i, ]
  expect_field(s, &ObsStatistics::stdp, {1.036553478893904, 0.771371417682261, 1.223259165465194, 0.842502940183813}, "stdp");
  expect_field(s, &ObsStatistics::predicted, {21.3365048759359, 26.553771254765, 10.7859314742907, 28.1084936840186},
               "predicted");
  expect_field(s, &ObsStatistics::lclm, {19.21322132691689, 24.97368853380796, 8.28019866348533, 26.38270464436255}, "lclm");
  expect_field(s, &ObsStatistics::uclm, {23.4597884249548, 28.1338539757221, 13.2916642850961, 29.8342827236746}, "uclm");
  // R: predict(f, interval = "prediction")[i, ]; sqrt(p$se.fit[i]^2 + summary(f)$sigma^2)
  expect_field(s, &ObsStatistics::stdi, {2.759030982049, 2.67073448873458, 2.83446147110766, 2.69214042158235}, "stdi");
  expect_field(s, &ObsStatistics::lcl, {15.68488610787235, 21.08301965420224, 4.97980035373033, 22.59389401773362}, "lcl");
  expect_field(s, &ObsStatistics::ucl, {26.9881236439994, 32.0245228553278, 16.5920625948511, 33.6230933503035}, "ucl");
}

TEST(ObsStatistics, WeightedFitMatchesR) {
  FitRequest r;
  r.csv = zav_test::kMtcars;
  r.model = "mpg = wt";
  r.weights = {"qsec"};
  // R: qt(0.975, 30)
  const auto s = diagnose(r, {0, 14, 17}, 2.04227245630124);
  // R: g <- lm(mpg ~ wt, mtcars, weights = qsec); j <- c(1, 15, 18)
  //    hatvalues(g)[j]; rstandard(g)[j]; rstudent(g)[j]; cooks.distance(g)[j];
  //    covratio(g)[j]; dffits(g)[j]
  expect_field(s, &ObsStatistics::leverage, {0.0392561480949434, 0.1734921050942294, 0.070754223162041}, "leverage");
  expect_field(s, &ObsStatistics::student, {-0.791848803879782, 0.401329991111115, 2.370598059808859}, "student");
  expect_field(s, &ObsStatistics::rstudent, {-0.786805328924747, 0.395647987292955, 2.585459350801214}, "rstudent");
  expect_field(s, &ObsStatistics::cooks_d, {0.0128101614647871, 0.0169046407417828, 0.2139477012518584}, "cooks_d");
  expect_field(s, &ObsStatistics::covratio, {1.067805800013926, 1.280924736166853, 0.760589360746007}, "covratio");
  expect_field(s, &ObsStatistics::dffits, {-0.159044013755079, 0.18126974169921, 0.713425452857939}, "dffits");
  // R: pg <- predict(g, se.fit = TRUE, interval = "confidence"); pg$se.fit[j]; pg$fit[j, ];
  //    predict(g, interval = "prediction", weights = mtcars$qsec)[j, ]
  expect_field(s, &ObsStatistics::stdp, {0.62915124479674, 1.265497083424667, 0.776621378993802}, "stdp");
  expect_field(s, &ObsStatistics::lclm, {22.17970654517343, 6.70698282254362, 24.14192227606759}, "lclm");
  expect_field(s, &ObsStatistics::uclm, {24.7495030613655, 11.8759624965591, 27.314067178655}, "uclm");
  expect_field(s, &ObsStatistics::lcl, {16.85346715006632, 2.56983563387042, 19.55790135426304}, "lcl");
  expect_field(s, &ObsStatistics::ucl, {30.0757424564726, 16.0131096852323, 31.8980881004596}, "ucl");
}

TEST(ObsStatistics, AnscombeExtremes) {
  FitRequest third;
  third.csv =
      "y,x\n7.46,10\n6.77,8\n12.74,13\n7.11,9\n7.81,11\n8.84,14\n6.08,6\n5.39,4\n8.15,12\n6.42,7\n5.73,5\n";
  third.model = "y = x";
  // R: a3 <- lm(y3 ~ x3, anscombe); rstudent(a3)[3]; cooks.distance(a3)[3]; hatvalues(a3)[3]
  const auto s3 = diagnose(third, {2}, 2.262157162740992);
  expect_field(s3, &ObsStatistics::rstudent, {1203.53946383249}, "rstudent", 1e-8);
  expect_field(s3, &ObsStatistics::cooks_d, {1.39284945025107}, "cooks_d", 1e-9);
  expect_field(s3, &ObsStatistics::leverage, {0.236363636363636}, "leverage");

  FitRequest fourth;
  fourth.csv =
      "y,x\n6.58,8\n5.76,8\n7.71,8\n8.84,8\n8.47,8\n7.04,8\n5.25,8\n12.5,19\n5.56,8\n7.91,8\n6.89,8\n";
  fourth.model = "y = x";
  const auto s4 = diagnose(fourth, {0, 7}, 2.262157162740992);
  // R: a4 <- lm(y4 ~ x4, anscombe); hatvalues(a4)[8] 1; rstandard(a4)[1];
  //    cooks.distance(a4)[1]; rstudent(a4)[1]; at 8 R gives NaN where the
  //    record leaves the statistics missing.
  expect_field({s4[1]}, &ObsStatistics::leverage, {1.0}, "leverage", 1e-12);
  expect_field({s4[0]}, &ObsStatistics::student, {-0.359128094355921}, "student");
  expect_field({s4[0]}, &ObsStatistics::cooks_d, {0.00716516600865085}, "cooks_d");
  expect_field({s4[0]}, &ObsStatistics::rstudent, {-0.341041652265676}, "rstudent");
  for (double v : {s4[1].press, s4[1].cooks_d, s4[1].stdr, s4[1].student, s4[1].rstudent, s4[1].dffits, s4[1].covratio,
                   s4[1].rstudent_p})
    EXPECT_TRUE(is_missing(v)) << v;
}

// The studentized residual of an observation that carries almost all of the
// fit's residual sum of squares: the deleted sum of squares is 1.8e5 times
// smaller than the two terms it is the difference of, so the rounding of the
// inputs is magnified that much, and the record must add no more than that.
// The exact value, from the data's decimal values in rational arithmetic
// (Python's fractions; 50 digits for the square root):
//   e3 = 3.24109090909090909..., h3 = 13/55, SSE = 13.7561918181818181...,
//   SSE(3) = SSE - e3^2 / (1 - h3) = 0.0000759740259740259740...,
//   rstudent = e3 / sqrt(SSE(3) / 8 x (1 - h3)) = 1203.5394638422294067858...
// R: print(rstudent(lm(y3 ~ x3, anscombe))[3], digits = 17) gives
//   1203.5394638324858, 8.1e-12 from it.
TEST(ObsStatistics, RStudentOfALargeResidualFromCorrectlyRoundedInputs) {
  constexpr double kExact = 1203.5394638422294;
  ObsStatistics s{};
  request_all(&s);
  zav::set_obs_statistics_input(zav::OBS_SET_FIT, &s, 2.262157162740992, 9.0, 2.0);
  zav::set_obs_statistics_input(zav::OBS_SET_LEVERAGE, &s, 13.0 / 55.0, 1.0, 1.0);
  // observed 12.74, predicted 12.74 - e3 = 9.49890909..., mse = SSE / 9
  zav::set_obs_statistics_input(zav::OBS_SET_VALUES, &s, 12.74, 9.4989090909090909, 1.5284657575757576);
  step_test::run_as_step([&] { zav::compute_obs_statistics(&s); });
  // Half an ulp on each input, times 1.8e5 and halved by the square root,
  // is about 1e-11.
  EXPECT_NEAR(s.rstudent, kExact, 1.5e-11 * kExact);
  // The deleted statistics that share the deleted variance, exact in the
  // same way: dffits = rstudent x sqrt(h3 / (1 - h3)) = 669.5875442129127338...,
  // covratio = (s(3)^2 / mse)^2 / (1 - h3) = 5.05536223374139060877e-11
  // (R: print(dffits(a3)[3], digits = 17) 669.58754420749187,
  //     print(covratio(a3)[3], digits = 17) 5.055362233905098e-11).
  EXPECT_NEAR(s.dffits, 669.58754421291273, 1.5e-11 * 669.58754421291273);
  EXPECT_NEAR(s.covratio, 5.0553622337413906e-11, 5e-11 * 5.0553622337413906e-11);
}

// The guards of the record, on hand-set inputs.
struct GuardRun {
  double xgx = 0.25, weight = 1, in_fit = 1, observed = 3, predicted = 2, mse = 4, error_df = 10;
};

ObsStatistics compute(const GuardRun& g, std::uint8_t b0 = 0x32 | 0x08 | 0x01, std::uint8_t b1 = 0x05,
                      std::uint8_t b2 = 0x80) {
  ObsStatistics s{};
  s.requests[0] = b0;
  s.requests[1] = b1;
  s.requests[2] = b2;
  zav::set_obs_statistics_input(zav::OBS_SET_REQUESTS, &s);
  zav::set_obs_statistics_input(zav::OBS_SET_FIT, &s, 2.0, g.error_df, 2.0);
  zav::set_obs_statistics_input(zav::OBS_SET_LEVERAGE, &s, g.xgx, g.weight, g.in_fit);
  zav::set_obs_statistics_input(zav::OBS_SET_VALUES, &s, g.observed, g.predicted, g.mse);
  zav::compute_obs_statistics(&s);
  return s;
}

TEST(ObsStatistics, Guards) {
  step_test::run_as_step([] {
    const double M = host_root->constants->standard_missing_value;
    // A missing prediction: every output missing.
    {
      GuardRun g;
      g.predicted = M;
      const ObsStatistics s = compute(g);
      for (const double* v = &s.residual; v <= &s.rstudent_p; ++v) EXPECT_TRUE(is_missing(*v));
    }
    // A missing observation: leverage and limits, no residual statistics.
    {
      GuardRun g;
      g.observed = M;
      const ObsStatistics s = compute(g);
      EXPECT_EQ(s.leverage, 0.25);
      EXPECT_EQ(s.stdp, 1.0);  // sqrt(0.25 * 4)
      EXPECT_EQ(s.lclm, 0.0);
      EXPECT_NEAR(s.stdi, std::sqrt(5.0), 1e-15);
      EXPECT_TRUE(is_missing(s.residual));
      EXPECT_TRUE(is_missing(s.press));
      EXPECT_TRUE(is_missing(s.student));
    }
    // Outside the fit: stdr from 1/w + h, a standardised residual, nothing deleted.
    {
      GuardRun g;
      g.in_fit = -1;
      const ObsStatistics s = compute(g);
      EXPECT_TRUE(is_missing(s.in_fit));
      EXPECT_NEAR(s.stdr, std::sqrt(1.25 * 4), 1e-15);
      EXPECT_NEAR(s.student, 1 / std::sqrt(5.0), 1e-15);
      for (double v : {s.press, s.cooks_d, s.rstudent, s.dffits, s.covratio, s.rstudent_p}) EXPECT_TRUE(is_missing(v));
    }
    // Weight 0: leverage 0, mean limits only.
    {
      GuardRun g;
      g.weight = 0;
      const ObsStatistics s = compute(g);
      EXPECT_EQ(s.leverage, 0.0);
      EXPECT_EQ(s.one_minus_leverage, 1.0);
      EXPECT_EQ(s.stdp, 1.0);
      EXPECT_TRUE(is_missing(s.stdi));
      EXPECT_TRUE(is_missing(s.press));
    }
    // One error degree of freedom: no deleted-observation statistics.
    {
      GuardRun g;
      g.error_df = 1;
      const ObsStatistics s = compute(g);
      EXPECT_FALSE(is_missing(s.student));
      EXPECT_TRUE(is_missing(s.rstudent));
      EXPECT_TRUE(is_missing(s.covratio));
    }
    // Only the p-value asked for: completing the requests brings rstudent.
    {
      GuardRun g;
      const ObsStatistics s = compute(g, 0, 0, 0x80);
      EXPECT_FALSE(is_missing(s.rstudent));
      EXPECT_FALSE(is_missing(s.dffits));
      EXPECT_GE(s.rstudent_p, 0.0);
      EXPECT_LE(s.rstudent_p, 1.0);
    }
    // The p-value of an observation outside the fit has no studentized
    // residual to come from: it stays missing (no NaN reaches the beta).
    {
      GuardRun g;
      g.in_fit = 0;
      const ObsStatistics s = compute(g, 0, 0, 0x80);
      EXPECT_TRUE(is_missing(s.rstudent));
      EXPECT_TRUE(is_missing(s.rstudent_p));
    }
    platform::end_step(0);
  });
}

}  // namespace
