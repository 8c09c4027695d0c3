// build_graphs: the graphs of one analysis. Picks the design's graphs, makes
// its texts and builds each requested graph in the design's order on the
// step's graph request: one request on the product path, made at the first
// analysis with graphs and kept until the step's end (release_graph_request),
// each graph starting from a reset of it (start_graph), so that no request
// is made and torn down for every analysis of every BY group.
#include "graphs/data/graph_data_support.h"
#include "graphs/graph_output.h"
#include "graphs/plots/graph_builder.h"
#include "graphs/plots/remembered_dynamics.h"
#include "host/text_session.h"
#include "module_messages.h"
#include "procedure/step_support.h"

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

// The running step's graph request and the step it belongs to, known as
// the text session knows it (its state, its output manager and the
// session's number). A step runs its analyses one after another on one
// thread.
struct StepGraphRequest {
  const BorvaState* state = nullptr;
  const zav::HostObject* output_manager = nullptr;
  std::uint64_t session = 0;
  GraphRequest* request = nullptr;
};

bool held_for(const StepGraphRequest& held, const BorvaState* state) {
  return held.request && held.state == state && held.output_manager == state->output_manager &&
         held.session == text_session();
}
StepGraphRequest step_graph_request;

// The step's request, made on first use; null when it cannot be made (the
// next analysis tries again).
GraphRequest* graph_request_of(BorvaState* state) {
  StepGraphRequest& held = step_graph_request;
  if (held_for(held, state)) return held.request;
  held = {};
  GraphRequest* request = create_graph_request(graph_literal("Quor.Borva"));
  if (!request) return nullptr;
  request->methods->set_graph_output(request, state->output_manager);
  held = {state, state->output_manager, text_session(), request};
  return request;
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

  // A request is not made only for want of memory (its pool could not be
  // had): the graphs of the analysis are left out and the step ends as
  // when memory runs out anywhere in it, never as though it had its graphs.
  g.request = graph_request_of(state);
  if (!g.request) {
    zav::log_message(msg::GRAPH_REQUEST_NOT_MADE);
    end_step_out_of_memory(state);
  }
  design.build(g);
  // A graph not sent for want of memory ends the step as memory running out
  // anywhere in it does: the graphs are never reported as made.
  if (g.request->out_of_memory) {
    host_clear_condition(0);
    end_step_out_of_memory(state);
  }
  // What the analysis's last graph left in the request goes now, as when
  // the request was destroyed after each analysis; the next graph starts
  // from a reset all the same.
  reset_graph_request(g.request);
  note_left_out_graphs(g);
}

void release_graph_request(BorvaState* state) {
  StepGraphRequest& held = step_graph_request;
  if (held_for(held, state)) destroy_graph_request(held.request);
  held = {};
  forget_remembered_dynamics();
  graph_data::forget_kept_columns();
}

}  // namespace zav
