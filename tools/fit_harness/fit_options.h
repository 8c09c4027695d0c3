// The graph options of the fit step (--options WORD ...): which fit plot
// and panels the graph request makes and how.
#pragma once

#include <string>
#include <vector>

#include "graphrequest/graph_request.h"

using namespace zav;

namespace fit_harness {

struct FitOptions {
  int fit_style = -1;    // fitstyle=N: 0 conditional or two-regressor style 1-6
  bool class_box = false;  // classbox: a box plot for a class-only model
  int box_code = 0;      // boxcode=N: the box form of the box plot
  bool combine = false;  // combine: two class variables on one axis
  bool clm = false, cli = false;  // mean and prediction limits
  bool unpack = false;   // unpack: single graphs instead of panels
  bool label_outliers = false;
  bool no_panels = false;
  bool standardize = false;  // standardize: fit on standardised regressors
  bool alpha_given = false;
  double alpha = 0.05;   // alpha=A
};

// The help text of --options.
std::string fit_options_help();
// Reads the words into *options; the problem, or empty when all were read.
std::string parse_fit_options(const std::vector<std::string>& words, FitOptions* options);
// Sets the options on the request through its method table.
void apply_fit_options(GraphRequest* request, const FitOptions& options);

}  // namespace fit_harness
