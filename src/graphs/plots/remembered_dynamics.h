// The dynamics of a graph that follow from the step's options and the
// analysis's variable alone (the one-sample graphs: column names filled
// with the analysis number, the variable's name and label, flags and the
// confidence texts of the step's alpha). Every BY group of a step builds
// them again for the same analysis from the same inputs; they are built
// once for each graph and analysis of the step and their items appended
// again as they were from then on, so that the request sends the same
// items in the same order.
//
// A list that holds a number (a far limit of a one-sided band, which
// changes from BY group to BY group), or one whose pairs were not all
// taken, is never remembered: it is built every time.
#pragma once

#include "graphs/plots/graph_builder.h"

namespace zav {

// Adds the dynamics `add` builds for the graph at hand: the items
// remembered for `add`, the analysis number and the variable's texts in
// this step, else those `add` builds now (remembered when they may be).
using DynamicsBuilder = void (*)(AnalysisGraphs& g);
void add_remembered_dynamics(AnalysisGraphs& g, DynamicsBuilder add);

// Forgets what the step remembered (its end).
void forget_remembered_dynamics();

}  // namespace zav
