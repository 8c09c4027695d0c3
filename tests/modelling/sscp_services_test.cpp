// Crossproducts, sweeps, estimates and hypotheses of fitted models against
// R's lm on public data (R 4.x run here; each call beside its numbers), and
// the cache of get_model_quantity: what it keeps, returns and releases; a
// caller's crossproducts observation by observation, and the sweep's user
// tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "modelling/design/model_obs.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/lm_data.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/sscp_services.h"
#include "modelling/numeric/vector_kernels.h"
#include "modelling/model_fixtures.h"
#include "modelling/warpbreaks.h"

namespace {

using zav::get_model_quantity;
using zav_test::FitRequest;

double at(const double* S, int i, int j) { return S[zav::compute_packed_index(i, j)]; }

// Runs the model through zlev and hands the completed model to body inside
// the step.
zav_test::FitResult fit(FitRequest r, const std::function<void(zav::ModelState*)>& body) {
  r.after = [&body](zav::ModelState* m) { body(m); };
  auto res = zav_test::run_zlev(r);
  EXPECT_EQ(res.status, 0);
  EXPECT_TRUE(res.step.leftovers.empty());
  return res;
}

// A full-rank model with reference-first coding (R's contr.treatment) of
// every CLASS variable, continuous values as they are.
FitRequest treatment(const char* csv, const char* model, std::vector<std::string> classes) {
  FitRequest r;
  r.csv = csv;
  r.model = model;
  r.classes = classes;
  for (const std::string& c : classes) {
    std::string u = c;
    for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    r.class_options[u].param = zav::PARAM_REFERENCE;
    r.class_options[u].reference = zav::REFERENCE_FIRST;
    r.class_options[u].order = 'D';
  }
  r.flags = zav::SPEC_FULL_RANK | zav::SPEC_NO_STANDARDIZE;
  return r;
}

std::vector<double> estimates(zav::ModelState* m, int response = 0) {
  const auto* b = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_ESTIMATES, response));
  return b ? std::vector<double>(b, b + m->column_count) : std::vector<double>{};
}

void expect_near_all(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << i;
}

std::size_t cache_length(const zav::ModelState* m) {
  std::size_t n = 0;
  for (const zav::QuantityNode* q = m->quantities; q; q = q->next_entry) ++n;
  return n;
}

std::size_t cache_count(const zav::ModelState* m, std::uint32_t kind) {
  std::size_t n = 0;
  for (const zav::QuantityNode* q = m->quantities; q; q = q->next_entry) n += q->kind == static_cast<std::int32_t>(kind);
  return n;
}

TEST(SscpServices, OneWayModelMatchesLm) {
  fit(treatment(zav_test::kPlantGrowth, "weight = group", {"group"}), [](zav::ModelState* m) {
    const auto* S = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SSCP));
    ASSERT_NE(S, nullptr);
    ASSERT_EQ(m->column_count, 3);
    EXPECT_EQ(m->rows_used, 30);
    // R: X <- model.matrix(lm(weight ~ group, PlantGrowth)); crossprod(X);
    //    crossprod(X, PlantGrowth$weight); sum(PlantGrowth$weight^2)
    const double want[4][4] = {{30, 10, 10, 152.19}, {10, 10, 0, 46.61}, {10, 0, 10, 55.26}, {152.19, 46.61, 55.26, 786.3183}};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j <= i; ++j) EXPECT_NEAR(at(S, i, j), want[i][j], 1e-12 * std::fabs(want[i][j])) << i << j;
    // R: coef(lm(weight ~ group, PlantGrowth))
    expect_near_all(estimates(m), {5.032, -0.371, 0.494}, 1e-12);
    // R: deviance(...) 10.49209; sum(weight^2) - deviance 775.82621
    EXPECT_NEAR(*static_cast<double*>(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, 0)), 10.49209, 1e-10);
    EXPECT_NEAR(*static_cast<double*>(get_model_quantity(m, zav::QUANTITY_RESPONSE_SSCP, 0)), 786.3183, 1e-10);
    EXPECT_NEAR(*static_cast<double*>(get_model_quantity(m, zav::QUANTITY_MODEL_SSCP, 0)), 775.82621, 1e-10);
  });
}

// The Cholesky root's response row holds the sequential (type I) effects:
// the squares of its entries in an effect's columns sum to the effect's
// sequential sum of squares, and its last diagonal is the root of the error
// sum of squares.
std::vector<double> sequential_ss(zav::ModelState* m, const std::vector<int>& effect_ends) {
  const auto* R = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_CHOLESKY));
  const int p = m->column_count;
  std::vector<double> ss;
  int start = 1;  // after the intercept
  for (int end : effect_ends) {
    double s = 0;
    for (int j = start; j < end; ++j) s += at(R, p, j) * at(R, p, j);
    ss.push_back(s);
    start = end;
  }
  ss.push_back(at(R, p, p) * at(R, p, p));
  return ss;
}

TEST(SscpServices, TwoWayModelWithInteractionMatchesAnova) {
  FitRequest r = treatment(zav_test::kWarpbreaks, "breaks = wool tension wool*tension", {"wool", "tension"});
  fit(r, [](zav::ModelState* m) {
    // R: coef(lm(breaks ~ wool * tension, warpbreaks))
    expect_near_all(estimates(m), {44.5555555555555, -16.3333333333333, -20.5555555555555, -20.0, 21.1111111111111,
                                   10.5555555555555},
                    1e-12);
    // R: anova(lm(breaks ~ wool * tension, warpbreaks))[, 2]
    expect_near_all(sequential_ss(m, {2, 4, 6}), {450.666666666667, 2034.259259259258, 1002.777777777776, 5745.111111111113},
                    1e-11);
    EXPECT_NEAR(*static_cast<double*>(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, -1)), 5745.111111111113, 1e-9);

    // The interaction: L picks its two coefficients.
    // R: G <- solve(crossprod(model.matrix(f))); G[5:6, 5:6]; coef(f)[5:6];
    //    anova(f)[3, 2] (the last term: its sequential and partial SS agree)
    const std::vector<double> L = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    zav::HypothesisRequest request{2, 0, L.data()};
    auto* h = static_cast<zav::HypothesisResult*>(get_model_quantity(m, zav::QUANTITY_HYPOTHESIS, &request, 0, "sdev"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->rank, 2);
    EXPECT_EQ(h->estimate_count, 2);
    expect_near_all({h->estimates[0], h->estimates[1]}, {21.1111111111111, 10.5555555555555}, 1e-12);
    expect_near_all({h->covariance[0], h->covariance[1], h->covariance[2]},
                    {0.444444444444444, 0.222222222222222, 0.444444444444444}, 1e-12);
    EXPECT_NEAR(h->quad_forms[0], 1002.777777777776, 1e-9);
    // Not cached: every request computes afresh.
    EXPECT_EQ(cache_count(m, zav::QUANTITY_HYPOTHESIS), 0u);

    // Two identical rows: the second pivot of L G L' is not swept; the form is
    // that of the one row. R: coef(f)[5]^2 / G[5, 5]
    const std::vector<double> twice = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    zav::HypothesisRequest repeated{2, 0, twice.data()};
    auto* h2 = static_cast<zav::HypothesisResult*>(get_model_quantity(m, zav::QUANTITY_HYPOTHESIS, &repeated, 0, "sd"));
    EXPECT_EQ(h2->rank, 1);
    EXPECT_NEAR(h2->quad_forms[0], 1002.77777777778, 1e-9);
    // Letters that were not asked for leave their fields clear.
    EXPECT_EQ(h2->estimates, nullptr);
    EXPECT_EQ(h2->covariance, nullptr);
    EXPECT_EQ(h2->estimate_count, 0);
    zav::HostAllocator* a = m->host_context->allocator;
    for (void* block : {static_cast<void*>(h->quad_forms), static_cast<void*>(h->estimates),
                        static_cast<void*>(h->covariance), static_cast<void*>(h), static_cast<void*>(h2->quad_forms),
                        static_cast<void*>(h2)})
      a->free(a, block, -1, 4);
  });
}

TEST(SscpServices, LessThanFullRankGeneralisedInverseGivesTheReferenceLastCoding) {
  FitRequest r = zav_test::warpbreaks_in_data_order("breaks = wool tension wool*tension");
  const auto res = fit(r, [](zav::ModelState* m) {
    // Intercept, wool A B, tension L M H, the six combinations.
    ASSERT_EQ(m->spec->column_count, 12);
    // R: wb <- warpbreaks; contrasts(wb$wool) <- contr.treatment(2, base = 2);
    //    contrasts(wb$tension) <- contr.treatment(3, base = 3);
    //    coef(lm(breaks ~ wool * tension, wb)), the last levels 0
    expect_near_all(estimates(m), {18.77777777777779, 5.77777777777777, 0, 9.44444444444444, 10.0, 0,
                                   10.55555555555559, -10.55555555555555, 0, 0, 0, 0},
                    1e-11);
    const auto* record = static_cast<const zav::SweepRecord*>(get_model_quantity(m, zav::QUANTITY_SWEEP_RECORD));
    ASSERT_NE(record, nullptr);
    const std::vector<int> swept(record->swept_flags, record->swept_flags + 12);
    EXPECT_EQ(swept, (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0}));
    // Column B is the intercept minus column A (the record is g x g, g the
    // design columns and the response).
    const int s = m->column_count + m->fit_response_count;
    EXPECT_NEAR(record->dependency_matrix[0 * s + 2], 1.0, 1e-12);
    EXPECT_NEAR(record->dependency_matrix[1 * s + 2], -1.0, 1e-12);
    // The sequential sums of squares do not depend on the coding.
    expect_near_all(sequential_ss(m, {3, 6, 12}), {450.666666666667, 2034.259259259258, 1002.777777777776, 5745.111111111113},
                    1e-10);
    // The unswept rows and columns of the swept matrix are 0.
    const auto* G = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SWEPT_SSCP));
    for (int i = 0; i < 13; ++i) EXPECT_EQ(at(G, 2, i), 0.0);
  });
  // Combination order of wool*tension: A-L A-M A-H B-L B-M B-H.
  ASSERT_EQ(res.effects.size(), 4u);
  EXPECT_EQ(res.effects[3].combinations,
            (std::vector<std::vector<std::int32_t>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
}

// mtcars with cyl as a CLASS variable ordered by value (4, 6, 8), as
// factor(cyl) orders it.
FitRequest mtcars_by_cyl(const char* model) {
  FitRequest r = treatment(zav_test::kMtcars, model, {"cyl"});
  r.class_options["CYL"].order = 'I';
  return r;
}

TEST(SscpServices, CovariateAndClassEffect) {
  fit(mtcars_by_cyl("mpg = wt cyl"), [](zav::ModelState* m) {
    // R: f <- lm(mpg ~ wt + factor(cyl), mtcars); coef(f); anova(f)[, 2]
    expect_near_all(estimates(m), {33.99079400913246, -3.20561325619286, -4.25558240197129, -6.07085968049089}, 1e-12);
    expect_near_all(sequential_ss(m, {2, 4}), {847.7252499567, 95.2632898750, 183.058647668378}, 1e-10);
  });
}

TEST(SscpServices, WeightedFit) {
  FitRequest r = treatment(zav_test::kMtcars, "mpg = wt", {});
  r.weights = {"qsec"};
  fit(r, [](zav::ModelState* m) {
    // R: g <- lm(mpg ~ wt, mtcars, weights = qsec); coef(g); deviance(g)
    expect_near_all(estimates(m), {37.58384671069964, -5.38902362879015}, 1e-12);
    EXPECT_NEAR(*static_cast<double*>(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, 0)), 4979.13065620104, 1e-9);
    // The swept design block is (X'WX)^-1. R: vcov(g) / summary(g)$sigma^2
    const auto* G = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SWEPT_SSCP));
    expect_near_all({at(G, 0, 0), at(G, 1, 0), at(G, 1, 1)},
                    {0.0210169396420298, -0.0060194014939543, 0.0018806693017420}, 1e-12);
  });
}

TEST(SscpServices, TwoResponsesHypothesisAndErrorCrossproducts) {
  fit(mtcars_by_cyl("mpg qsec = wt cyl"), [](zav::ModelState* m) {
    const auto* E = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, -1));
    // R: m2 <- lm(cbind(mpg, qsec) ~ wt + factor(cyl), mtcars); crossprod(resid(m2))
    expect_near_all({E[0], E[1], E[2]}, {183.0586476683777, 21.7483640063544, 43.2006917723133}, 1e-11);
    // Response 1's diagonal: element (1, 1) of the packed block.
    EXPECT_EQ(static_cast<double*>(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, 1)), E + 2);
    // Past the last response there is no element.
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, 2), nullptr);
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_ESTIMATES, 5), nullptr);

    // The cyl rows on both responses. R: B <- coef(m2); G <- solve(crossprod(model.matrix(m2)));
    //    L <- rbind(c(0,0,1,0), c(0,0,0,1)); LB <- L %*% B;
    //    t(LB) %*% solve(L %*% G %*% t(L)) %*% LB; LB; L %*% G %*% t(L)
    const std::vector<double> L = {0, 0, 1, 0, 0, 0, 0, 1};
    zav::HypothesisRequest request{2, 0, L.data()};
    auto* h = static_cast<zav::HypothesisResult*>(get_model_quantity(m, zav::QUANTITY_HYPOTHESIS, &request, -1, "sdxev"));
    EXPECT_EQ(h->rank, 2);
    EXPECT_EQ(h->estimate_count, 2);
    expect_near_all({h->quad_forms[0], h->quad_forms[1], h->quad_forms[2]},
                    {95.2632898749663, 67.4234893129724, 52.7657817673154}, 1e-10);
    expect_near_all({h->estimates[0], h->estimates[1], h->estimates[2], h->estimates[3]},
                    {-4.25558240197129, -6.07085968049089, -2.28834975367988, -4.69030894361998}, 1e-11);
    expect_near_all({h->covariance[0], h->covariance[1], h->covariance[2]},
                    {0.293859607117594, 0.214757160074783, 0.417579519811500}, 1e-12);
    auto* empty = static_cast<zav::HypothesisResult*>(get_model_quantity(m, zav::QUANTITY_HYPOTHESIS, &request, -1, ""));
    EXPECT_EQ(empty->quad_forms, nullptr);
    EXPECT_EQ(empty->rank, 0);
    EXPECT_EQ(empty->estimate_count, 0);
  });
}

TEST(ModelQuantities, CacheKeepsOneEntryPerKindAndReleasesAll) {
  fit(treatment(zav_test::kPlantGrowth, "weight = group", {"group"}), [](zav::ModelState* m) {
    void* first = get_model_quantity(m, zav::QUANTITY_SSCP);
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_SSCP), first);
    // Response index -1 means response 0.
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, -1), get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, 0));
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_ESTIMATES, -3), get_model_quantity(m, zav::QUANTITY_ESTIMATES, 0));
    const std::size_t entries = cache_length(m);
    for (std::uint32_t kind : {11u, 13u, static_cast<std::uint32_t>(-1)}) EXPECT_EQ(get_model_quantity(m, kind), nullptr);
    EXPECT_EQ(cache_length(m), entries);
    // Installing the value already cached releases nothing.
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_SET_VALUE, 0, first), first);
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_SSCP), first);
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_RELEASE_ALL), nullptr);
    EXPECT_EQ(m->quantities, nullptr);
    m->rows_used = -1;
    ASSERT_NE(get_model_quantity(m, zav::QUANTITY_SSCP), nullptr);
    EXPECT_EQ(m->rows_used, 30);  // the pass ran again
  });
}

TEST(ModelQuantities, SweepInPlaceLeavesOneOwner) {
  fit(treatment(zav_test::kPlantGrowth, "weight = group", {"group"}), [](zav::ModelState* m) {
    m->sweep_flags = zav::SWEEP_IN_PLACE;
    void* sscp = get_model_quantity(m, zav::QUANTITY_SSCP);
    void* swept = get_model_quantity(m, zav::QUANTITY_SWEPT_SSCP);
    EXPECT_EQ(swept, sscp);  // swept in place
    EXPECT_EQ(cache_count(m, zav::QUANTITY_SWEPT_SSCP), 1u);
    EXPECT_EQ(cache_count(m, zav::QUANTITY_SSCP), 0u);
    auto* again = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SSCP));
    EXPECT_NE(again, swept);
    EXPECT_EQ(at(again, 0, 0), 30.0);  // freshly accumulated
    expect_near_all(estimates(m), {5.032, -0.371, 0.494}, 1e-12);
    // Each matrix has one entry: releasing frees each once (the sanitizer
    // build would see a second free).
    get_model_quantity(m, zav::QUANTITY_RELEASE_ALL);
  });
}

TEST(ModelQuantities, RepeatedColumnIsLeftUnswept) {
  const char* csv = "y,x,z\n1,1,1\n3,2,2\n2,3,3\n5,4,4\n4,5,5\n";
  FitRequest r = treatment(csv, "y = x z", {});
  fit(r, [](zav::ModelState* m) {
    const auto* record = static_cast<const zav::SweepRecord*>(get_model_quantity(m, zav::QUANTITY_SWEEP_RECORD));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->swept_flags[2], 0);
    const int s = m->column_count + m->fit_response_count;
    // z on (intercept, x): coefficients 0 and 1; only x's is recorded.
    EXPECT_EQ(record->dependency_matrix[0 * s + 2], 0.0);
    EXPECT_NEAR(record->dependency_matrix[1 * s + 2], 1.0, 1e-12);
    EXPECT_EQ(record->dependency_matrix[2 * s + 2], 0.0);
    const auto* G = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SWEPT_SSCP));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(G, 2, i), 0.0);
    // b = (0.6, 0.8, 0) as for y on x alone.
    expect_near_all(estimates(m), {0.6, 0.8, 0}, 1e-12);
  });
}

TEST(ModelQuantities, SweptCholeskyInvertsTheDesignTriangle) {
  fit(mtcars_by_cyl("mpg = wt cyl"), [](zav::ModelState* m) {
    const auto* R = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_CHOLESKY));
    const auto* Ri = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SWEPT_CHOLESKY));
    const int p = m->column_count;
    for (int i = 0; i < p; ++i)
      for (int j = 0; j <= i; ++j) {
        double s = 0;
        for (int t = j; t <= i; ++t) s += at(Ri, i, t) * at(R, t, j);
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << j;
      }
    // The response row keeps the root's values.
    for (int j = 0; j <= p; ++j) EXPECT_EQ(at(Ri, p, j), at(R, p, j));
  });
}

TEST(ModelQuantities, ModelWithoutResponsesHasNoResponseBlocks) {
  FitRequest r = treatment("x\n1\n2\n4\n", " = x", {});
  fit(r, [](zav::ModelState* m) {
    const auto* S = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SSCP));
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(m->column_count, 2);
    expect_near_all({S[0], S[1], S[2]}, {3, 7, 21}, 0);
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_ERROR_SSCP, 0), nullptr);
    EXPECT_EQ(get_model_quantity(m, zav::QUANTITY_ESTIMATES, 0), nullptr);
  });
}

TEST(SscpServices, ColumnMapKeepsTheLargestEntryAndAnyOrder) {
  FitRequest r;
  r.csv = zav_test::kPlantGrowth;
  r.model = "weight = group";
  r.classes = {"group"};
  r.class_options["GROUP"].order = 'D';
  // Intercept to row 2, ctrl to row 1, trt1 left out, trt2 to row 0.
  std::vector<std::int32_t> map = {2, 1, -1, 0};
  fit(r, [&map](zav::ModelState* m) {
    m->column_map = map.data();
    const auto* S = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SSCP));
    ASSERT_EQ(m->column_count, 3);
    // Rows: 0 trt2, 1 ctrl, 2 intercept, 3 the response.
    expect_near_all({at(S, 0, 0), at(S, 1, 0), at(S, 1, 1), at(S, 2, 0), at(S, 2, 1), at(S, 2, 2), at(S, 3, 2)},
                    {10, 0, 10, 10, 10, 30, 152.19}, 1e-12);
    // Rows are counted only once each; none carries a zero weight here.
    EXPECT_EQ(m->rows_used, 30);
    m->column_map = nullptr;
  });
}

TEST(SscpServices, ZeroWeightRowsAreNotCounted) {
  const char* csv = "y,g,w\n1,a,1\n2,a,0\n3,b,2\n4,b,1\n";
  for (std::uint8_t flags : {std::uint8_t{0}, zav::SPEC_FULL_RANK}) {
    FitRequest r;
    r.csv = csv;
    r.model = "y = g";
    r.classes = {"g"};
    r.weights = {"w"};
    r.flags = flags;
    r.flags2 = zav::SPEC_ZERO_WEIGHTS_OK;
    fit(r, [](zav::ModelState* m) {
      const auto* S = static_cast<const double*>(get_model_quantity(m, zav::QUANTITY_SSCP));
      EXPECT_EQ(at(S, 0, 0), 4.0);  // weights 1 + 2 + 1
      EXPECT_EQ(m->rows_used, 3);
    });
  }
}


// A caller's crossproducts of the design and two responses of its own (y
// and the constant 10), observation by observation with weights 1, 2 and
// 0.5, under both codings; rows_used is left alone.
TEST(SscpServices, ObservationsAddedToTheCallersCrossproducts) {
  struct Coding {
    const char* what;
    std::uint8_t flags;
    std::vector<std::vector<double>> want;  // the whole symmetric matrix
  };
  // R: d <- data.frame(y = c(1, 3, 2), a = factor(c("p", "q", "p")), x = c(1, 2, 4)); w <- c(1, 2, 0.5)
  const Coding codings[] = {
      // X <- cbind(model.matrix(~ a + x, d), d$y, 10); crossprod(X * sqrt(w))
      {"full rank", zav::SPEC_FULL_RANK,
       {{3.5, 2, 7, 8, 35}, {2, 2, 4, 6, 20}, {7, 4, 17, 17, 70}, {8, 6, 17, 21, 80}, {35, 20, 70, 80, 350}}},
      // X <- cbind(model.matrix(~ a + x, d, contrasts.arg = list(a = contrasts(d$a, FALSE))), d$y, 10)
      {"less than full rank", 0,
       {{3.5, 1.5, 2, 7, 8, 35},
        {1.5, 1.5, 0, 3, 2, 15},
        {2, 0, 2, 4, 6, 20},
        {7, 3, 4, 17, 17, 70},
        {8, 2, 6, 17, 21, 80},
        {35, 15, 20, 70, 80, 350}}},
  };
  for (const Coding& c : codings) {
    SCOPED_TRACE(c.what);
    FitRequest r = treatment("y,a,x\n1,p,1\n3,q,2\n2,p,4\n", "y = a x", {"a"});
    r.flags = static_cast<std::uint8_t>(c.flags | zav::SPEC_NO_STANDARDIZE);
    fit(r, [&](zav::ModelState* m) {
      const int s = m->spec->column_count;
      ASSERT_EQ(static_cast<std::size_t>(s + 2), c.want.size());
      std::vector<double> S(static_cast<std::size_t>((s + 2) * (s + 3) / 2));
      const double weights[] = {1, 2, 0.5};
      std::vector<double> y(1);
      m->rows_used = 7;
      m->start_pass(m);
      for (int obs = 0; m->next_obs(m); ++obs) {
        ASSERT_EQ(zav::prepare_model_obs(m, y.data(), nullptr, nullptr), 0);
        const double responses[] = {y[0], 10};
        zav::add_obs_to_sscp(m, S.data(), weights[obs], 2, responses);
      }
      EXPECT_EQ(m->rows_used, 7);
      for (int i = 0; i < s + 2; ++i)
        for (int j = 0; j <= i; ++j) EXPECT_DOUBLE_EQ(at(S.data(), i, j), c.want[i][j]) << i << ", " << j;
    });
  }
}

// The pivot tolerances of the sweep: z = x + 0.01 e3 leaves a pivot of
// 0.01^2 (1 - 1/5) = 8e-5 after the intercept and x (e3's residual on 1 and
// x = 1..5 has the sum of squares 4/5). The relative tolerance sweeps it; a
// user tolerance above the pivot, under SWEEP_USER_TOLERANCE, does not, and
// z then takes no part (y on x alone).
TEST(ModelQuantities, UserToleranceBoundsThePivots) {
  struct Case {
    const char* what;
    std::uint8_t flags;
    double tolerance;
    std::int32_t z_swept;
    std::vector<double> b;
  };
  const Case cases[] = {
      // R: x <- 1:5; z <- x + c(0, 0, .01, 0, 0); y <- c(1, 3, 2, 5, 4); coef(lm(y ~ x + z))
      //    0.85 125.8 -125
      {"relative tolerance", 0, 1e-3, 1, {0.85, 125.8, -125}},
      {"user tolerance below the pivot", zav::SWEEP_USER_TOLERANCE, 1e-6, 1, {0.85, 125.8, -125}},
      // R: coef(lm(y ~ x)): 0.6 0.8
      {"user tolerance above the pivot", zav::SWEEP_USER_TOLERANCE, 1e-3, 0, {0.6, 0.8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fit(treatment("y,x,z\n1,1,1\n3,2,2\n2,3,3.01\n5,4,4\n4,5,5\n", "y = x z", {}), [&](zav::ModelState* m) {
      m->sweep_flags = c.flags;
      m->user_tolerance = c.tolerance;
      const auto* record = static_cast<const zav::SweepRecord*>(get_model_quantity(m, zav::QUANTITY_SWEEP_RECORD));
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->swept_flags[2], c.z_swept);
      expect_near_all(estimates(m), c.b, 1e-9);
    });
  }
}

}  // namespace
