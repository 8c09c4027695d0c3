// init_parse_state and the accessors of the step's ParseState and
// ParsedStatements (see parse_state.h).
#include "procedure/parse_state.h"

#include <cstring>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "procedure/parse_memory.h"

namespace zav {

namespace {

// DEBUG texts up to this length are upper-cased in a local buffer; longer
// ones in an allocated one, so that nothing of the text is cut.
constexpr int32_t kLocalDebugBuffer = 200;

// The step context's statement record, which holds the ParseState pointer.
zav::StatementRecord* statement_record() {
  zav::StepContext* context = host_root->step_context;
  if (context == nullptr || context->statement_area == nullptr) return nullptr;
  return context->statement_area->record;
}

bool is_blank_byte(unsigned char byte) {
  const uint8_t* classes = host_root->char_class_table;
  return classes != nullptr ? (classes[byte] & 0x08) != 0 : byte == ' ';
}

// Upper-cases length bytes of text into out: through the session's
// encoding service when there is one, else by the root's upcase table.
void upcase_into(const char* text, int32_t length, char* out) {
  zav::EncodingRecord* encoding = host_root->encoding;
  if (encoding != nullptr && encoding->service != nullptr) {
    host_upcase_text(text, length, out, encoding->service);
    return;
  }
  const uint8_t* table = host_root->upcase_table;
  for (int32_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out[i] = static_cast<char>(table != nullptr ? table[c] : (c >= 'a' && c <= 'z' ? c - 32 : c));
  }
}

}  // namespace

DebugTraceFlags read_debug_setting(const char* text, int32_t length) {
  DebugTraceFlags flags{false, false};
  if (text == nullptr || length <= 0) return flags;
  bool all_blank = true;
  for (int32_t i = 0; i < length && all_blank; ++i) all_blank = is_blank_byte(static_cast<unsigned char>(text[i]));
  if (all_blank) return flags;

  char local[kLocalDebugBuffer];
  char* buffer = local;
  if (length > kLocalDebugBuffer) {
    buffer = static_cast<char*>(zav::allocate_root_block(static_cast<uint64_t>(length), zav::ALLOC_PROCEDURE));
    if (zav::allocation_pending_failure(buffer)) host_end_step(zav::RC_OUT_OF_MEMORY, 0);
  }
  upcase_into(text, length, buffer);
  flags.syntax = zav::find_substring(buffer, length, "SYN", 3) >= 0;
  flags.semantics = zav::find_substring(buffer, length, "SEM", 3) >= 0;
  if (buffer != local) zav::free_root_block(buffer);
  return flags;
}

void init_parse_state(void*, void*, void*, void*) {
  auto* state = static_cast<ParseState*>(zav::allocate_root_block(sizeof(ParseState), zav::kParseStateAllocFlags));
  // No procedure state exists yet: a failed allocation ends the step directly.
  if (zav::allocation_pending_failure(state)) host_end_step(zav::RC_OUT_OF_MEMORY, 0);

  statement_record()->parse_state = state;
  void* context_handle = host_root->step_context->context_handle;
  host_step_start(context_handle);
  host_step_register(context_handle, reinterpret_cast<void**>(&state->step_slot));
  state->start_value_a = static_cast<uint64_t>(host_step_value_a(0));
  state->start_value_b = static_cast<uint64_t>(host_step_value_b(0));
  state->start_value_c = static_cast<uint64_t>(host_step_value_c(0));
  host_log_line_control(0, -2);

  int32_t ignored_length = 0;
  const char* debug = host_get_setting("DEBUG", &ignored_length);
  if (debug == nullptr) return;
  DebugTraceFlags flags = read_debug_setting(debug, static_cast<int32_t>(std::strlen(debug)));
  state->trace_syntax = flags.syntax ? 1 : 0;
  state->trace_semantics = flags.semantics ? 1 : 0;
}

ParseState* current_parse_state() {
  zav::StatementRecord* record = statement_record();
  return record != nullptr ? static_cast<ParseState*>(record->parse_state) : nullptr;
}

ParsedStatements* current_parsed_statements() {
  ParseState* state = current_parse_state();
  return state != nullptr ? state->parsed_statements : nullptr;
}

}  // namespace zav
