// current_step_context: the context binding and pool services are given.
#include "host/step_context.h"

#include "host/module_entry.h"

namespace zav {

StepContext* current_step_context() {
  StepContext* step = host_root->step_context;
  void* chosen = host_root->context_override != nullptr ? static_cast<void*>(*host_root->context_override)
                                                        : step->current_context;
  if (chosen == reinterpret_cast<void*>(1) || chosen == nullptr) return step;
  return static_cast<StepContext*>(chosen);
}

}  // namespace zav
