// Shared helpers of the procedure step: return codes, the fatal paths,
// step memory, and the host root's missing value and character classes.
#include "procedure/step_support.h"

#include "host/host_services.h"
#include "host/module_entry.h"
#include "procedure/borva_state.h"
#include "procedure/parse_state.h"
#include "procedure/parsed_statements.h"
#include "procedure/step_driver.h"

namespace zav {

void raise_return_code(BorvaState* state, int32_t code) {
  if (code > state->return_code) state->return_code = code;
}

namespace {

// Ends the step with `code` after giving back everything the step holds,
// so that an early end leaves nothing behind.
[[noreturn]] void end_step_released(BorvaState* state, int32_t code) {
  release_step_resources(state);
  host_end_step(code, 0);
}

}  // namespace

void end_step_with_error(BorvaState* state, MessageId<> message, int32_t floor) {
  log_message(message);
  state->error_flag = 1;
  raise_return_code(state, floor);
  end_step_released(state, state->return_code);
}

void end_step_quietly(BorvaState* state) {
  state->error_flag = 1;
  end_step_released(state, state->return_code);
}

void end_step_with_status(BorvaState* state, int32_t status) { end_step_released(state, status); }

void end_step_with_system_error(BorvaState* state, int32_t status) {
  host_log_status(0, status);
  state->error_flag = 1;
  raise_return_code(state, RC_SYSTEM_ERROR);
  end_step_released(state, state->return_code);
}

void end_step_out_of_memory(BorvaState* state) {
  state->error_flag = 1;
  raise_return_code(state, RC_OUT_OF_MEMORY);
  end_step_released(state, state->return_code);
}

void check_allocation(BorvaState* state) {
  if (host_condition_pending() > 0) {
    host_clear_condition(0);
    end_step_out_of_memory(state);
  }
}

void* allocate_step_block(BorvaState* state, size_t size, bool work) {
  HostAllocator* allocator = work ? host_root->work_allocator : host_root->allocator;
  void* block = allocator->allocate(allocator, size, ALLOC_PROCEDURE, size);
  check_allocation(state);
  if (block == nullptr) {
    // A host that failed without raising its condition still ends the step
    // here rather than letting the caller write through a null block.
    end_step_out_of_memory(state);
  }
  return block;
}

void free_step_block(void* block, bool work) {
  if (block == nullptr) return;
  HostAllocator* allocator = work ? host_root->work_allocator : host_root->allocator;
  allocator->free(allocator, block, 0, 4);
}

double standard_missing() { return host_root->constants->standard_missing_value; }

bool is_host_blank(unsigned char byte) { return (host_root->char_class_table[byte] & CHAR_CLASS_BLANK) != 0; }

const char* group_subject() {
  const ParsedStatements* parsed = current_parsed_statements();
  return parsed != nullptr && slot_item_count(*parsed, SLOT_BY) > 0 ? "this BY group" : "the data";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += k + 1 == parts.size() ? " and " : ", ";
    out += parts[k];
  }
  return out;
}

const VariableInfo* variable_info(BorvaState* state, int32_t number) {
  VariableInfo* info = nullptr;
  host_get_variable_info(state->dataset, number, &info);
  return info;
}

}  // namespace zav
