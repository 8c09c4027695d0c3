// The steps of the fit harness program: each takes the words after the
// step name and returns the program's exit status.
#pragma once

#include <string>
#include <vector>

namespace fit_harness {

using Args = std::vector<std::string>;

// Fits a response on a model and writes its fit graphs and panels.
int fit_step(const Args& args);
// Draws the odds-ratio plot of a CSV of odds ratios with their limits.
int oddsratio_step(const Args& args);
// Draws an effect plot of a CSV of x, y and limits.
int effect_step(const Args& args);

}  // namespace fit_harness
