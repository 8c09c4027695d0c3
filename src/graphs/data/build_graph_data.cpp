// The graph data of a BY group: the statistics object, then, for raw
// observations, the observation objects of the design.
#include "graphs/data/graph_data_writers.h"
#include "graphs/graph_output.h"
#include "host/text_session.h"
#include "procedure/borva_state.h"

namespace zav {

void build_graph_data(BorvaState* state) {
  // The column names and literals remembered count for this step only.
  enter_text_session(state, state->output_manager);
  for (void*& reference : state->graph_data_refs) reference = nullptr;
  for (zav::HostObject*& object : state->graph_obs_objects) object = nullptr;
  for (zav::HostObject*& output : state->graph_obs_outputs) output = nullptr;
  graph_data::write_stats_object(state);
  // Summary statistics stand in for the observations: there is nothing to
  // draw observation by observation, and a second pass would read the
  // statistic rows as if they were data.
  if (state->summary_input != SUMMARY_NONE) return;
  graph_data::write_observation_objects(state);
}

}  // namespace zav
