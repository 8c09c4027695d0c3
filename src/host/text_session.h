// The span over which the module may use a text handle it made before
// instead of asking the host for the same text again: one step of one host.
// Texts the module remembers (graph_literal, the graphs' column names,
// labels and confidence texts, template names, message texts and texts of
// characters) carry the session they were made in and count only in that
// session.
#pragma once

#include <cstdint>

namespace zav {

namespace text_session_detail {
// The current session's number (see text_session).
extern constinit std::uint64_t number;
}  // namespace text_session_detail

// The current session: a number that is never 0, so that an entry that was
// never filled (session 0) counts in none. Inline: every remembered text
// asks for it.
inline std::uint64_t text_session() { return text_session_detail::number; }

// Starts a new session when the step is not the one of the current
// session: the step is known by its state record and its output manager.
// Called as the graphs of each analysis are built.
void enter_text_session(const void* step_state, const void* output_manager);

// Starts a new session whatever the step (mcn_main: a new host).
void new_text_session();

}  // namespace zav
