// The notes that name the FREQ and WEIGHT variables in every block of
// output: one MSG_ADD_NOTE each to the output manager, with catalogue 181
// texts that carry the variable's name and, when it has one, its label.
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "host/object_messages.h"
#include "procedure/borva_state.h"
#include "procedure/setup_analysis.h"
#include "procedure/step_support.h"

namespace zav {

namespace {

// Sends the FREQ (freq_note) or WEIGHT note of `variable`, with its label
// when it has one.
void emit_variable_note(BorvaState* state, int32_t variable, bool freq_note) {
  const VariableInfo* info = variable_info(state, variable);
  const bool with_label = info->label_length > 0;
  const TextHandle name = freq_note ? host_text_from_chars("BorvaFreqNote", 13) : host_text_from_chars("BorvaWtNote", 11);
  const int32_t name_length = info->name_length;
  const int32_t label_length = info->label_length;
  TextHandle text;
  if (with_label) {
    text = text_from_message(freq_note ? msg::FREQ_NOTE_LABEL : msg::WEIGHT_NOTE_LABEL, name_length, info->name,
                             label_length, info->label);
  } else {
    text = text_from_message(freq_note ? msg::FREQ_NOTE : msg::WEIGHT_NOTE, name_length, info->name);
  }
  int32_t update_mode;
  if (freq_note) {
    update_mode = state->current_analysis != 0 ? 1 : 0;
  } else {
    update_mode = state->freq_variable != -1 ? 0 : (state->current_analysis > 0 ? 1 : 0);
  }
  ObjectItem items[4] = {
      item_text(TAG_NAME, name),
      item_text(TAG_TEXT, text),
      item_int(TAG_UPDATE_MODE, update_mode),
      item_char(TAG_JUSTIFY, 'l'),
  };
  send_message(state->output_manager, nullptr, MSG_ADD_NOTE, 4, items);
}

}  // namespace

void emit_freq_weight_notes(BorvaState* state) {
  if (state->freq_variable != -1) emit_variable_note(state, state->freq_variable, true);
  if (state->weight_variable != -1) emit_variable_note(state, state->weight_variable, false);
}

}  // namespace zav
