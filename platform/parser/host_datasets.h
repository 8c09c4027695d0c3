// The host's data sets as the statement parser sees them: DATA= and the
// default data set opened through the host's data session, the variables
// of each opened data set, and the BY statement handed to the data set for
// its BY groups.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "parser/dataset_variables.h"
#include "parser/parse_result.h"

namespace platform::parser {

class HostDatasetSource final : public DatasetSource {
 public:
  Result<OpenedDataset> open(const std::string& name, const std::string& options) override;
  bool default_dataset(OpenedDataset& out) override;
  // Forgets the variable views of the step's data sets (at the step's end).
  void end_step() { views_.clear(); }

 private:
  bool wrap(void* handle, OpenedDataset& out);
  std::vector<std::unique_ptr<DatasetVariables>> views_;
};

// Hands the BY statement of `result` to the data set of its data set slot;
// false, with the error logged by the data set, when its BY groups are out
// of order. True when there is no BY statement.
bool apply_by_statement(const ParseResult& result);

}  // namespace platform::parser
