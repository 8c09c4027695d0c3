// Host sort runs with call-backs (see host_sort_run.h).
#include "modelling/design/host_sort_run.h"

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/step_context.h"

namespace zav {

namespace {

void bind(void* routine, void** handle_slot) {
  host_bind_function(routine, handle_slot, current_step_context()->context_handle, module_handle);
}

void release(void** handle_slot) {
  if (!*handle_slot) return;
  host_release_function(*handle_slot);
  *handle_slot = nullptr;
}

}  // namespace

std::int32_t run_host_service_with_callbacks(SortControlBlock* block) {
  block->record.handles[0] = block->first_routine;
  bind(reinterpret_cast<void*>(&run_callback_trampoline), &block->trampoline_handle);
  if (block->second_routine) bind(block->second_routine, &block->second_handle);
  const std::int32_t status = host_sort_run(block);
  // A host that never called back leaves the first routine's copy in slot
  // 0: it is no handle, so it is cleared, not released.
  if (block->record.handles[0] == block->first_routine) block->record.handles[0] = nullptr;
  release_callback_handles(&block->record);
  release(&block->second_handle);
  release(&block->trampoline_handle);
  return status;
}

std::int32_t run_callback_trampoline(SortCallbackRecord* record, void* a, void* b, void* c) {
  const auto first = reinterpret_cast<SortCallback>(record->handles[0]);
  record->handles[0] = nullptr;
  const std::int32_t result = first ? first(record, a, b, c) : 0;
  for (int i = 0; i < 8; ++i) {
    if (record->callbacks[i]) bind(record->callbacks[i], &record->handles[i]);
  }
  return result;
}

void release_callback_handles(SortCallbackRecord* record) {
  for (int i = 7; i >= 0; --i) release(&record->handles[i]);
}

}  // namespace zav
