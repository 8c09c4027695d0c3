// Coding rows of the orthogonal and polynomial parameterizations, against R:
// the raw contrasts of R (contr.sum, contr.treatment, contr.poly) or the
// cumulative coding written out, centred and orthonormalised by R's QR with
// the signs of a Gram-Schmidt (positive diagonal of R), times sqrt(n):
//   orth <- function(C) { S <- scale(C, scale = FALSE); q <- qr(S)
//     Q <- qr.Q(q) %*% diag(sign(diag(qr.R(q))), ncol(C)); Q * sqrt(nrow(C)) }
#include <gtest/gtest.h>

#include <cmath>

#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"

namespace {

using Rows = std::vector<std::vector<double>>;

struct CodingCase {
  const char* name;
  std::int32_t param;
  std::int32_t levels;
  std::int32_t reference;  // index, or REFERENCE_*
  Rows expected;
};

class CodingRows : public ::testing::TestWithParam<CodingCase> {};

INSTANTIATE_TEST_SUITE_P(
    Params, CodingRows,
    ::testing::Values(
        // R: orth(contr.sum(3))
        CodingCase{"effect", zav::PARAM_ORTH_EFFECT, 3, zav::REFERENCE_LAST,
                   {{1.2247448713915889, -0.70710678118654746},
                    {0.0, 1.41421356237309537},
                    {-1.2247448713915889, -0.70710678118654768}}},
        // R: orth(contr.treatment(4, base = 2))
        CodingCase{"reference", zav::PARAM_ORTH_REFERENCE, 4, 1,
                   {{1.73205080756887764, 0, 0},
                    {-0.57735026918962584, -0.81649658092772626, -1.4142135623730949},
                    {-0.57735026918962584, 1.6329931618554518, 0},
                    {-0.57735026918962584, -0.81649658092772603, 1.4142135623730949}}},
        // R: contr.poly(4) * 2 (contr.poly is orthonormal already)
        CodingCase{"polynomial", zav::PARAM_ORTH_POLYNOMIAL, 4, zav::REFERENCE_LAST,
                   {{-1.34164078649987384, 1, -0.44721359549995782},
                    {-0.44721359549995793, -1, 1.34164078649987362},
                    {0.44721359549995793, -1, -1.34164078649987384},
                    {1.34164078649987384, 1, 0.44721359549995798}}},
        // R: cum <- matrix(c(0, 1, 1, 0, 0, 1), 3); orth(cum)
        CodingCase{"cumulative", zav::PARAM_ORTH_CUMULATIVE, 3, zav::REFERENCE_LAST,
                   {{-1.41421356237309448, 0}, {0.70710678118654746, -1.2247448713915889},
                    {0.70710678118654746, 1.2247448713915889}}},
        // Two levels: the rows -1 and 1.
        CodingCase{"signed cumulative", zav::PARAM_ORTH_SIGNED_CUMULATIVE, 2, zav::REFERENCE_LAST, {{-1}, {1}}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n) c = c == ' ' ? '_' : c;
      return n;
    });

TEST_P(CodingRows, MatchR) {
  const CodingCase& c = GetParam();
  zav_test::FitRequest r;
  r.csv = "y,g\n";
  for (int k = 0; k < c.levels; ++k) r.csv += std::to_string(k) + "," + std::string(1, static_cast<char>('a' + k)) + "\n";
  r.model = "y = g";
  r.classes = {"g"};
  r.class_options["G"].order = 'M';
  r.class_options["G"].param = c.param;
  r.class_options["G"].reference = c.reference;
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  const Rows& got = res.classes.at("G").coding;
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t v = 0; v < got.size(); ++v) {
    ASSERT_EQ(got[v].size(), c.expected[v].size());
    for (std::size_t k = 0; k < got[v].size(); ++k) EXPECT_NEAR(got[v][k], c.expected[v][k], 1e-12) << v << "," << k;
  }
}

TEST(CodingRows, NoneForParameterizationsCodedFromTheLevels) {
  zav_test::FitRequest r;
  r.csv = "y,g\n1,a\n2,b\n3,c\n";
  r.model = "y = g";
  r.classes = {"g"};
  r.class_options["G"].param = zav::PARAM_REFERENCE;
  const auto res = zav_test::run_zlev(r);
  ASSERT_EQ(res.status, 0);
  EXPECT_TRUE(res.classes.at("G").coding.empty());
}

}  // namespace
