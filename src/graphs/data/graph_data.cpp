// Graph data of the step. The graph data objects of a BY group are not
// built yet: the entry keeps the contract its caller relies on (it returns
// nothing and ends no step) so that the step runs with graphics on.
#include "graphs/graph_output.h"
#include "procedure/borva_state.h"

void build_graph_data(BorvaState* /*state*/) {}
