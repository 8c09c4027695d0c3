// The notes that name the FREQ and WEIGHT variables in every block of
// output: one MSG_ADD_NOTE each to the output manager, with catalogue 181
// texts that carry the variable's name and, when it has one, its label.
#include "host/host_services.h"
#include "host/object_messages.h"
#include "procedure/borva_state.h"
#include "procedure/setup_analysis.h"
#include "procedure/step_support.h"

using namespace zav;

namespace {

constexpr int32_t MSG_WEIGHT_NOTE_LABEL = 54;
constexpr int32_t MSG_FREQ_NOTE_LABEL = 55;
constexpr int32_t MSG_WEIGHT_NOTE = 56;
constexpr int32_t MSG_FREQ_NOTE = 57;

bool has_label(BorvaState* state, int32_t variable) {
  const VariableInfo* info = variable_info(state, variable);
  return info != nullptr && info->label_length > 0;
}

}  // namespace

void emit_variable_note(BorvaState* state, int32_t variable, int32_t message) {
  if (message < MSG_WEIGHT_NOTE_LABEL || message > MSG_FREQ_NOTE) return;
  const VariableInfo* info = variable_info(state, variable);
  const bool freq_note = message == MSG_FREQ_NOTE_LABEL || message == MSG_FREQ_NOTE;
  const bool with_label = message == MSG_WEIGHT_NOTE_LABEL || message == MSG_FREQ_NOTE_LABEL;
  const TextHandle name = freq_note ? host_text_from_chars("BorvaFreqNote", 13) : host_text_from_chars("BorvaWtNote", 11);
  const int32_t name_length = info->name_length;
  const TextHandle text =
      with_label ? host_text_from_message_args(CATALOG_PROCEDURE, message, name_length, info->name,
                                               static_cast<int32_t>(info->label_length), info->label)
                 : host_text_from_message_args(CATALOG_PROCEDURE, message, name_length, info->name);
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

void emit_freq_weight_notes(BorvaState* state) {
  if (state->freq_variable != -1)
    emit_variable_note(state, state->freq_variable,
                       has_label(state, state->freq_variable) ? MSG_FREQ_NOTE_LABEL : MSG_FREQ_NOTE);
  if (state->weight_variable != -1)
    emit_variable_note(state, state->weight_variable,
                       has_label(state, state->weight_variable) ? MSG_WEIGHT_NOTE_LABEL : MSG_WEIGHT_NOTE);
}

