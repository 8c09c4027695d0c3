// Test fixture for table output: a BorvaState filled directly (options,
// row cells of the capacities set-up gives them, accumulator and results
// records), run inside a real host step so that the module's messages reach
// the stand-in host's output manager and tables, whose recording the tests
// then read.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_api.h"
#include "output/output_system.h"
#include "procedure/borva_state.h"

using namespace zav;

namespace table_test {

// The variable names the fake host_get_variable_info hands out: variable
// number k has the name kVariableNames[k].
inline const char* const kVariableNames[] = {"weight", "height", "before", "after", "x", "LongerName"};

class TableFixture {
 public:
  // paired: allocate the paired row cells (2: 33, 3: 68, 4: 68) and the
  // paired accumulator arrays; analyses: number of analyses.
  explicit TableFixture(bool paired, int32_t analyses = 1);
  ~TableFixture();

  BorvaState* state() { return state_.get(); }

  // Runs body inside one host step whose output manager has been created on
  // the output root (state()->output_manager). Returns the step's result.
  platform::StepResult run(const std::function<void(BorvaState*)>& body, bool strict = true);

  // The recording of the last run.
  const platform::output::StepRecording& recording() const;

 private:
  std::unique_ptr<BorvaState> state_;
  std::vector<std::vector<char>> cells_;
  std::vector<AnalysisAccumulator> acc_main_, acc_ratio_;
  std::vector<AnalysisResults> results_;
  int32_t variable_numbers_[4] = {0, 1, 4, 5};
  platform::StepResult last_;
};

// Bits of a double, for exact comparisons.
inline uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

}  // namespace table_test
