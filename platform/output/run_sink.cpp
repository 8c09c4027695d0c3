// A run's outputs to its document and page (see run_sink.h).
#include "output/run_sink.h"

#include <new>

namespace platform::output {

void RunSink::output(const OutputEntry& entry) {
  try {
    if (document_) document_->output(entry);
  } catch (const std::bad_alloc&) {
    // The document broke off inside an output: it is given up, and the
    // step ends with the memory error.
    document_ = nullptr;
    failed_ = true;
    throw;
  }
  if (page_) page_->output(entry);
}

bool RunSink::end_step(const std::string& procedure, const platform::StepResult& result) {
  if (!document_) return true;
  try {
    document_->end_step(procedure, result);
  } catch (const std::bad_alloc&) {
    document_ = nullptr;
    failed_ = true;
    return false;
  }
  return true;
}

}  // namespace platform::output
