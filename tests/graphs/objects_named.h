// The data objects of one name that a recorded step output, in order.
#pragma once

#include <string>
#include <vector>

#include "common/step_run.h"
#include "output/data_objects.h"
#include "output/output_system.h"

namespace graph_tests {

inline std::vector<const platform::output::DataObjectRecord*> objects_named(const step_test::StepRun& step,
                                                                       const std::string& name) {
  std::vector<const platform::output::DataObjectRecord*> out;
  for (const platform::output::DataObjectRecord* d : platform::output::step_data_objects(step.result.step_number))
    if (d->name == name) out.push_back(d);
  return out;
}

}  // namespace graph_tests
