// The module's side of the host statement parser: running it over the
// step's statements with the module's grammar, and binding the parser
// call-backs.
#pragma once

#include "zav/parse_records.h"

// Runs the host parser over the step's statements with the grammar: binds
// the default call-backs and creates the parser handle where the
// descriptor has none yet, then calls host_run_parser with the trace level
// of the step's ParseState (2 for the syntax trace plus 1 for the semantic
// trace). The outcome is left in the ParseState (parse_status,
// parsed_statements). A call-back that fails to bind logs (129, 54) and
// ends the step with RC_SYSTEM_ERROR.
namespace zav {

void run_statement_parser(zav::GrammarDescriptor* grammar, void* argument);

// Make function host-callable and store it as the first or second parser
// call-back, replacing what run_statement_parser would bind; same failure
// path as there.
void bind_parser_callback_a(zav::GrammarDescriptor* grammar, void* function);
void bind_parser_callback_b(zav::GrammarDescriptor* grammar, void* function);

// Stores a parser handle in the descriptor.
void set_parser_handle(zav::GrammarDescriptor* grammar, void* handle);

}  // namespace zav
