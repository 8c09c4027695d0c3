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
//
// A graph whose label and title follow from the analysis's names as well
// (a remembered graph) is kept whole once it was sent with remembered
// dynamics: the same graph of the next BY group sends that message again
// with the group's data objects (kept_graph.h), without building it.
#pragma once

#include "graphs/plots/graph_builder.h"

namespace zav {

// Adds the dynamics `add` builds for the graph at hand: the items
// remembered for `add`, the analysis number and the variable's texts in
// this step, else those `add` builds now (remembered when they may be).
using DynamicsBuilder = void (*)(AnalysisGraphs& g);
void add_remembered_dynamics(AnalysisGraphs& g, DynamicsBuilder add);

// A graph of one analysis whose label, title and dynamics follow from the
// step's options and the analysis's names alone: `begin` starts it under
// `name` (its label, reset, name and titles: begin_with_name), `dynamics`
// adds its dynamics, and it is emitted under the template's short name
// with the data objects `data` at indexes 0, 1, ...
struct RememberedGraph {
  const char* name;
  void (*begin)(AnalysisGraphs& g, const char* name);
  DynamicsBuilder dynamics;
  const char* template_name;
  GraphDataRef data[2];
  int32_t data_count;
};
// Builds and emits the graph as begin, add_remembered_dynamics and
// finish_graph would, or sends its message kept from an earlier BY group
// of the step with this group's data objects; a graph whose data objects
// were not written is left out as finish_graph leaves it out.
void build_remembered_graph(AnalysisGraphs& g, const RememberedGraph& graph);

// Forgets what the step remembered (its end).
void forget_remembered_dynamics();

}  // namespace zav
