// The sessions of the texts the module remembers (see text_session.h).
#include "host/text_session.h"

namespace zav {

constinit std::uint64_t text_session_detail::number = 1;

namespace {

// The step of the current session.
struct SessionStep {
  const void* step_state = nullptr;
  const void* output_manager = nullptr;
};

constinit SessionStep session;

}  // namespace

void enter_text_session(const void* step_state, const void* output_manager) {
  if (step_state == session.step_state && output_manager == session.output_manager) return;
  ++text_session_detail::number;
  session.step_state = step_state;
  session.output_manager = output_manager;
}

void new_text_session() {
  ++text_session_detail::number;
  session.step_state = nullptr;
  session.output_manager = nullptr;
}

}  // namespace zav
