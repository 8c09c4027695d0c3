// Graph data and graphs of the step. The graph data objects of a BY group
// and the graphs of an analysis are not built yet: both entries keep the
// contract their callers rely on (they return nothing and end no step) so
// that the step runs with graphics on.
#include "graphs/graph_output.h"
#include "procedure/borva_state.h"

using namespace zav;

void build_graph_data(BorvaState* /*state*/) {}

void build_graphs(BorvaState* state) {
  if (state->obs_used < 1) return;
}

