// run_statement_parser and the call-back binding entry points: what the
// procedure does to have the host parser read its statements.
#include "procedure/module_statement_parser.h"

#include "host/host_services.h"
#include "host/message_id.h"
#include "host/module_entry.h"
#include "host/step_context.h"
#include "module_messages.h"
#include "procedure/parse_state.h"

namespace zav {

namespace {

// Makes function host-callable into *slot; a failure has no procedure
// state at hand, so it logs and ends the step itself.
void bind_into(void* function, void** slot) {
  if (host_bind_function(function, slot, zav::current_step_context()->context_handle, module_handle) != 0) {
    zav::log_message(msg::BIND_FAILED);
    host_end_step(zav::RC_SYSTEM_ERROR, 0);
  }
}

}  // namespace

void bind_parser_callback_a(GrammarDescriptor* grammar, void* function) {
  bind_into(function, &grammar->parser_callback_a);
}

void bind_parser_callback_b(GrammarDescriptor* grammar, void* function) {
  bind_into(function, &grammar->parser_callback_b);
}

void set_parser_handle(GrammarDescriptor* grammar, void* handle) { grammar->parser_handle = handle; }

void run_statement_parser(GrammarDescriptor* grammar, void* argument) {
  zav::ParseState* state = current_parse_state();
  if (grammar->parser_callback_a == nullptr) {
    bind_parser_callback_a(grammar, reinterpret_cast<void*>(&host_parser_callback_a));
  }
  if (grammar->parser_callback_b == nullptr) {
    bind_parser_callback_b(grammar, reinterpret_cast<void*>(&host_parser_callback_b));
  }
  if (grammar->parser_handle == nullptr) grammar->parser_handle = host_create_parser_handle();
  int32_t trace = (state->trace_syntax ? zav::kTraceSyntax : 0) + (state->trace_semantics ? zav::kTraceSemantics : 0);
  host_run_parser(grammar, state, trace, argument, 0, 0);
}

}  // namespace zav
