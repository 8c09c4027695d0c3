// The statement parser as a host service (vector 31): host_run_parser and
// its companions installed into the host root, the step's parse results
// kept until the step ends, and the hooks other host areas use: the source
// of data sets for DATA= and the default data set, and the BY statement of
// the running step.
#pragma once

#include "parser/dataset_variables.h"
#include "parser/parse_result.h"
#include "zav/parse_records.h"

namespace platform::parser {

// The data sets the parser opens: the host's data session unless another
// source is set (tests); null puts the host's back. A source set here
// outlives every step it serves.
void set_dataset_source(DatasetSource* source);

// The result the parser left in a parse record, or null.
const ParseResult* parse_result_of(const zav::ParseState* state);

// The last result of the running step, or null.
const ParseResult* current_parse_result();

// The entries installed at vector 31 (callable directly in tests).
void run_parser_entry(void* grammar, void* parse_state, std::int32_t trace_level, void* argument,
                      std::int32_t reserved, std::int32_t reserved2);
void* create_parser_handle_entry();

}  // namespace platform::parser
