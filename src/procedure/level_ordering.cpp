// Ordering of the two CLASS levels or crossover treatments of a BY group.
// The levels keep their order of first appearance for now; what every
// design relies on already is that the level texts lose their trailing
// blanks here, which the output uses from then on.
#include <cstdint>

#include "procedure/borva_state.h"
#include "procedure/read_observations.h"
#include "procedure/step_support.h"

using namespace zav;

namespace {

// Puts a NUL behind the last non-blank of the first `width` bytes.
void cut_trailing_blanks(char* text, int32_t width) {
  int32_t end = width;
  while (end > 0 && is_host_blank(static_cast<unsigned char>(text[end - 1]))) --end;
  text[end] = '\0';
}

}  // namespace

int32_t order_levels(BorvaState* state) {
  if (state->analysis_kind == KIND_TWO_SAMPLE) {
    for (char* text : state->class_level_text) cut_trailing_blanks(text, state->class_format_length);
  } else if (state->analysis_kind == KIND_CROSSOVER) {
    for (char* text : state->treatment_level_text) cut_trailing_blanks(text, state->treatment_format_length);
  }
  return 0;
}

