// The graphs of an analysis are not built yet: the entry keeps the contract
// its callers rely on (it returns nothing and ends no step) so that the
// step runs with graphics on. The graph data of a BY group are written by
// build_graph_data in graphs/data/.
#include "graphs/graph_output.h"
#include "procedure/borva_state.h"

using namespace zav;

void build_graphs(BorvaState* state) {
  if (state->obs_used < 1) return;
}
