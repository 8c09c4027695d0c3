// Table entries whose operations come with the observation-label side
// records, which this build does not have yet: each
// reports through the host's internal-error service that it was called and
// changes nothing, so that a caller reaching one is seen in the log instead
// of jumping through an empty slot.
#include "graphrequest/graph_request.h"
#include "host/host_services.h"

namespace {

void report_unbuilt(const char* operation) {
  host_internal_error("graph request: %s is not available in this build", operation);
}

}  // namespace

ExternalCoefficients* set_coefficient_vector(GraphRequest*, double*) {
  report_unbuilt("set_coefficient_vector");
  return nullptr;
}

ExternalCoefficients* set_coefficient_constant(GraphRequest*, double) {
  report_unbuilt("set_coefficient_constant");
  return nullptr;
}

void set_id_variables(GraphRequest*, int32_t, int32_t*) { report_unbuilt("set_id_variables"); }
void set_obs_label_pointer(GraphRequest*, const char*, void*) { report_unbuilt("set_obs_label_pointer"); }
void set_obs_cutoff(GraphRequest*, const char*, double) { report_unbuilt("set_obs_cutoff"); }

uint8_t* get_id_values(GraphRequest*) {
  report_unbuilt("get_id_values");
  return nullptr;
}

ObsStatistics* get_obs_statistics(GraphRequest*) {
  report_unbuilt("get_obs_statistics");
  return nullptr;
}
