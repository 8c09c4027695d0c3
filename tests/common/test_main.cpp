// Shared main of every test program: the host runs procedure steps with the
// invalid-operation, divide-by-zero and overflow exceptions unmasked, so the
// tests do too. Code that must compute past such an exception (a reference
// library, say) masks them for the moment with zav_test::TrapsOff.
#include <gtest/gtest.h>

#include "common/fp_traps.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zav_test::enable_traps();
  return RUN_ALL_TESTS();
}
