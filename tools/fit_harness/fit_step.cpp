// The fit step of the fit harness (stand-in until it is written).
#include <cstdio>

#include "steps.h"

namespace fit_harness {

int fit_step(const Args&) {
  std::fprintf(stderr, "fit_harness: the fit step is not available in this build\n");
  return 2;
}

}  // namespace fit_harness
