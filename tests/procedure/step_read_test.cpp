// Reading a BY group against a data set handle whose read fails: the step
// ends with RC_SYSTEM_ERROR instead of analysing the group on the records
// read so far or reading the stale record again.
#include <gtest/gtest.h>

#include <cstring>

#include "host/module_entry.h"
#include "host_api.h"
#include "procedure/borva_state.h"
#include "procedure/read_observations.h"

using namespace zav;

namespace {

int32_t reads = 0;

// A direct read that delivers one record and then fails with status 5.
int32_t failing_read(zav::DatasetRequest* request) {
  static double record = 0;
  if (++reads == 1) {
    request->record = &record;
    return 0;
  }
  return 5;
}

constexpr zav::DatasetFunctionTable kFailing = {failing_read, nullptr, nullptr, nullptr};

TEST(StepRead, FailedReadEndsTheStep) {
  zav::HostRoot* saved = ::host_root;
  ::host_root = platform::host_root();
  zav::HostAllocator* root = platform::root_allocator();
  zav::HostAllocator* work = platform::work_allocator();
  auto* state = static_cast<BorvaState*>(platform::allocate(root, sizeof(BorvaState), zav::ALLOC_PROCEDURE));
  state->analysis_kind = KIND_ONE_SAMPLE;
  state->analysis_count = state->variable_count = 1;
  state->freq_variable = state->weight_variable = state->summary_type_variable = -1;
  state->alpha = 0.05;
  state->observation_values = static_cast<double*>(platform::allocate(root, sizeof(double), zav::ALLOC_PROCEDURE));
  state->acc_main = static_cast<AnalysisAccumulator*>(
      platform::allocate(work, sizeof(AnalysisAccumulator), zav::ALLOC_PROCEDURE));
  state->results =
      static_cast<AnalysisResults*>(platform::allocate(work, sizeof(AnalysisResults), zav::ALLOC_PROCEDURE));
  // The handle record with room behind it, as the host's handles have: the
  // host's status service looks past the record to tell its own handles.
  struct {
    zav::DatasetHandle record;
    uint8_t host_area[64];
  } handle{};
  handle.record.functions = &kFailing;
  state->dataset = &handle.record;

  reads = 0;
  int32_t code = 0;
  try {
    read_observations(state);
    ADD_FAILURE() << "the pass ended as if the group were complete";
  } catch (const platform::StepEnded& ended) {
    code = ended.code;
  }
  EXPECT_EQ(code, zav::RC_SYSTEM_ERROR);
  EXPECT_EQ(reads, 2);  // the stale record was not read again
  ::host_root = saved;
  platform::take_session_log();
}

}  // namespace
