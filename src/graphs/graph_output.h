// The graph output that the procedure step drives: the plot requests made
// once per step, the graph data objects of a BY group, and the graphs of
// one analysis.
#pragma once

#include <cstdint>

namespace zav {

struct BorvaState;

// Indices of the plot request bytes of BorvaState.
enum PlotRequest : int32_t {
  PLOT_REQ_GIVEN = 0,
  PLOT_REQ_ALL = 1,
  PLOT_REQ_NONE = 2,
  PLOT_REQ_ONLY = 3,
  PLOT_REQ_UNPACK = 4,
  PLOT_REQ_SHOWH0 = 5,
  PLOT_REQ_HISTOGRAM = 6,
  PLOT_REQ_BOX = 7,
  PLOT_REQ_INTERVAL = 8,
  PLOT_REQ_SUMMARY = 9,
  PLOT_REQ_QQ = 10,
  PLOT_REQ_PROFILES = 11,
  PLOT_REQ_AGREEMENT = 12,
  PLOT_REQ_INTERVAL_PERGROUP = 14,
  PLOT_REQ_INTERVAL_TEST = 15,
  PLOT_REQ_INTERVAL_TREATMENT = 16,
  PLOT_REQ_INTERVAL_PERIOD = 17,
  PLOT_REQ_SUMMARY_UNPACK = 18,
  PLOT_REQ_PROFILES_TREATMENT = 19,
  PLOT_REQ_PROFILES_PERIOD = 20,
  PLOT_REQ_AGREEMENT_TREATMENT = 21,
  PLOT_REQ_AGREEMENT_PERIOD = 22,
};

// Asks the output manager whether graphics are on, turns the PLOTS option
// flags into the plot request bytes with the design's defaults, logs the
// warnings and ends the step on a request the design cannot draw. Called
// once per step, after the output manager exists.
void setup_plot_requests(BorvaState* state);

// Writes the BY group's graph data objects; called once per BY group after
// the analyses, only with graphics on.
void build_graph_data(BorvaState* state);

// Emits the requested graphs of the analysis in `current_analysis`; called
// only with graphics on. Returns at once when no observation was used.
void build_graphs(BorvaState* state);

// Destroys the step's graph request, which build_graphs keeps from the
// first analysis with graphs to the step's end, and forgets the graphs and
// graph data columns kept for the step's BY groups; called once as the
// step's resources are released (no request is destroyed when none was
// made).
void release_graph_request(BorvaState* state);

}  // namespace zav
