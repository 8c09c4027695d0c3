// The effect step of the fit harness (stand-in until it is written).
#include <cstdio>

#include "steps.h"

namespace fit_harness {

int effect_step(const Args&) {
  std::fprintf(stderr, "fit_harness: the effect step is not available in this build\n");
  return 2;
}

}  // namespace fit_harness
