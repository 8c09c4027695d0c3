// The statement grammar as the host parser receives it: building the
// GrammarDescriptor from the image record's template and the generated
// tables, and returning it.
#pragma once

#include "zav/parse_records.h"

// Returns a new descriptor: a copy of the image record's grammar template
// with the fifteen table pointers set. Ends the step with RC_OUT_OF_MEMORY
// when the block cannot be allocated. The caller frees it with
// free_grammar_descriptor once the parser has run.
namespace zav {

zav::GrammarDescriptor* build_grammar_descriptor();
// The same, but null after a failed allocation (the host's condition
// cleared), for a caller that ends the step itself.
zav::GrammarDescriptor* try_build_grammar_descriptor();

// Returns a descriptor of build_grammar_descriptor to the host; null is
// ignored. The call-back handles and the parser handle stay the host's.
void free_grammar_descriptor(zav::GrammarDescriptor* grammar);

}  // namespace zav
