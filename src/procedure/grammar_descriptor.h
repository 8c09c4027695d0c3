// The statement grammar as the host parser receives it: building the
// GrammarDescriptor from the image record's template and the generated
// tables, running the host parser over the step's statements, and binding
// the parser call-backs.
#pragma once

#include "zav/parse_records.h"

// Returns a new descriptor: a copy of the image record's grammar template
// with the fifteen table pointers set. Ends the step with RC_OUT_OF_MEMORY
// when the block cannot be allocated. The caller frees it with
// free_grammar_descriptor once the parser has run.
zav::GrammarDescriptor* build_grammar_descriptor();
// The same, but null after a failed allocation (the host's condition
// cleared), for a caller that ends the step itself.
zav::GrammarDescriptor* try_build_grammar_descriptor();

// Returns a descriptor of build_grammar_descriptor to the host; null is
// ignored. The call-back handles and the parser handle stay the host's.
void free_grammar_descriptor(zav::GrammarDescriptor* grammar);

// Runs the host parser over the step's statements with the grammar: binds
// the default call-backs and creates the parser handle where the
// descriptor has none yet, then calls host_run_parser with the trace level
// of the step's ParseState (2 for the syntax trace plus 1 for the semantic
// trace). The outcome is left in the ParseState (parse_status,
// parsed_statements). A call-back that fails to bind logs (129, 54) and
// ends the step with RC_SYSTEM_ERROR.
void run_statement_parser(zav::GrammarDescriptor* grammar, void* argument);

// Make function host-callable and store it as the first or second parser
// call-back, replacing what run_statement_parser would bind; same failure
// path as there.
void bind_parser_callback_a(zav::GrammarDescriptor* grammar, void* function);
void bind_parser_callback_b(zav::GrammarDescriptor* grammar, void* function);

// Stores a parser handle in the descriptor.
void set_parser_handle(zav::GrammarDescriptor* grammar, void* handle);
