// fit_harness STEP [OPTIONS]: drives the fit graph builders of the shared
// graph library from CSV files, so that each of their graphs can be made
// and looked at. It is a development tool built with the tests, not a
// procedure of the host.
#include <cstdio>
#include <cstring>

#include "steps.h"

namespace {

struct Step {
  const char* name;
  int (*run)(const fit_harness::Args&);
  const char* summary;
};

constexpr Step kSteps[] = {
    {"fit", fit_harness::fit_step, "fit a model and write its fit graphs and panels"},
    {"oddsratio", fit_harness::oddsratio_step, "draw an odds-ratio plot from a CSV of odds ratios"},
    {"effect", fit_harness::effect_step, "draw an effect plot from a CSV of x, y and limits"},
};

int usage() {
  std::fprintf(stderr, "usage: fit_harness STEP [OPTIONS]   (STEP --help for its options)\n");
  for (const Step& step : kSteps) std::fprintf(stderr, "  %-10s %s\n", step.name, step.summary);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  for (const Step& step : kSteps)
    if (std::strcmp(argv[1], step.name) == 0) return step.run(fit_harness::Args(argv + 2, argv + argc));
  return usage();
}
