// The shared test main runs every test with the host's floating-point traps.
#include <gtest/gtest.h>

#include "common/fp_traps.h"

TEST(TestHarness, RunsWithHostTrapsUnmasked) {
  EXPECT_EQ(fegetexcept() & zav_test::kHostTraps, zav_test::kHostTraps);
  {
    zav_test::TrapsOff off;
    EXPECT_EQ(fegetexcept(), 0);
  }
  EXPECT_EQ(fegetexcept() & zav_test::kHostTraps, zav_test::kHostTraps);
}
