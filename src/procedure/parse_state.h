// The step's parse record: init_parse_state creates and registers the
// ParseState at the start of a step and reads the DEBUG setting into its
// trace flags; the accessors find the ParseState and the ParsedStatements
// block of the running step through the host's step context.
#pragma once

#include "zav/parse_records.h"

// Creates the step's zero-filled ParseState, stores it in the step context,
// makes the host's start-up calls and sets trace_syntax / trace_semantics
// when the DEBUG setting holds "SYN" / "SEM" in any letter case. The four
// handler arguments are not read. Ends the step with RC_OUT_OF_MEMORY when
// the record (or the buffer for a long DEBUG text) cannot be allocated.
namespace zav {

void init_parse_state(void* a, void* b, void* c, void* d);

// The running step's ParseState (as init_parse_state stored it), or null
// when the step context holds none.
zav::ParseState* current_parse_state();

// The ParsedStatements block the host parser left in the running step's
// ParseState, or null before the parser ran.
zav::ParsedStatements* current_parsed_statements();

// True when the DEBUG text (length bytes, not NUL-terminated) asks for the
// syntax trace ("SYN") or the semantic trace ("SEM"), in any letter case.
// Exposed for tests; init_parse_state uses it.
struct DebugTraceFlags {
  bool syntax;
  bool semantics;
};
DebugTraceFlags read_debug_setting(const char* text, int32_t length);

}  // namespace zav
