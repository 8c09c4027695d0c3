// The request-block protocol checks that the F, t and chi-square engines
// share: bad flags leave the block untouched, quantile flags run the
// quantile alone and restore the flags word, the probability cap.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "probability/distribution_request.h"

using namespace zav;

namespace zav_test {

// Runs the shared protocol cases on a block that `prepare` fills with valid
// parameters (and a probability of 0.3) for the engine `eval`.
template <class Request, class Eval, class Prepare>
void check_request_protocol(Eval eval, Prepare prepare) {
  struct FlagCase {
    int32_t flags;
    bool ok;
    bool quantile;
  };
  const FlagCase flag_cases[] = {
      {0, false, false},  // no step asked
      {8, false, false},  // a bit beyond the three flags
      {9, false, false},  // a valid bit with an invalid one
      {-1, false, false},
      {1, true, false},   // log CDF
      {3, true, false},   // log CDF and density
      {4, true, true},    // quantile
      {5, true, true},    // quantile wins over the other bits
      {6, true, true},
      {7, true, true},
  };
  for (const FlagCase& c : flag_cases) {
    Request r;
    std::memset(&r, 0, sizeof r);
    prepare(&r);
    r.flags = c.flags;
    Request before = r;
    const int status = eval(&r);
    if (!c.ok) {
      EXPECT_EQ(status, 1) << "flags " << c.flags;
      EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "block changed, flags " << c.flags;
      continue;
    }
    EXPECT_EQ(status, 0) << "flags " << c.flags;
    EXPECT_EQ(r.flags, c.flags) << "flags word restored";
    if (c.quantile) {
      EXPECT_NE(r.x_value, before.x_value) << "quantile computed, flags " << c.flags;
      EXPECT_EQ(r.log_density, 0.0) << "no density with the quantile, flags " << c.flags;
    }
  }
  // The probability cap of the quantile search: (0, 1 - 2^-26.5].
  const struct {
    double p;
    int status;
  } cap_cases[] = {{0.0, 1}, {-0.25, 1}, {0.99999999, 1}, {1.0, 1}, {QUANTILE_PROBABILITY_CAP, 0}, {1e-300, 0}};
  for (const auto& c : cap_cases) {
    Request r;
    std::memset(&r, 0, sizeof r);
    prepare(&r);
    r.flags = DIST_QUANTILE;
    r.probability = c.p;
    EXPECT_EQ(eval(&r), c.status) << "p = " << c.p;
  }
}

}  // namespace zav_test
