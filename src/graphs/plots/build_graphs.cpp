// build_graphs: the graphs of one analysis. Picks the design's graphs, makes
// its texts, creates one graph request on the product path for all of them,
// builds each requested graph in the design's order and destroys the
// request.
#include "graphs/graph_output.h"
#include "graphs/plots/graph_builder.h"
#include "host/text_session.h"
#include "module_messages.h"

namespace zav {

namespace {

const DesignGraphs& design_graphs(int32_t kind) {
  switch (kind) {
    case KIND_TWO_SAMPLE: return kTwoSampleGraphs;
    case KIND_PAIRED: return kPairedGraphs;
    case KIND_CROSSOVER: return kCrossoverGraphs;
    default: return kOneSampleGraphs;
  }
}

}  // namespace

void build_graphs(BorvaState* state) {
  if (state->obs_used < 1) return;
  const DesignGraphs& design = design_graphs(state->analysis_kind);
  if (!design.any_requested(state)) return;

  // The texts remembered for the graphs count for this step only.
  enter_text_session(state, state->output_manager);
  AnalysisGraphs g;
  g.state = state;
  g.number = state->current_analysis + 1;
  design.prepare_texts(g);

  // Without a request no graph of the analysis is made and the step goes
  // on; nothing below is reached with the missing request.
  g.request = create_graph_request(graph_literal("Quor.Borva"));
  if (!g.request) {
    zav::log_message(msg::GRAPH_REQUEST_NOT_MADE);
    return;
  }
  g.request->methods->set_graph_output(g.request, state->output_manager);
  design.build(g);
  destroy_graph_request(g.request);
  note_left_out_graphs(g);
}

}  // namespace zav
