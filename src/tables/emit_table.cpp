// emit_table: one table slot's output for the current analysis (open,
// rows, end and close), with the alpha heading before the first
// equivalence table of the design.
#include <cstring>

#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "module_messages.h"
#include "tables/column_spec.h"
#include "tables/table_output.h"
#include "tables/table_protocol.h"

namespace zav {

using zav::tables::end_step_on_refusal;
using zav::tables::host_object;
using zav::tables::store_object;

namespace {

// The first equivalence table of the step's design: the first table it
// lists that only TOST calls for (EquivLimits), or -1.
int32_t first_equivalence_slot(const BorvaState* state) {
  const zav::tables::DesignSpec* design = step_design(state);
  if (design == nullptr) return -1;
  for (int32_t k = 0; k < design->tables_listed; ++k)
    if (design->tables[k].condition & zav::tables::TABLE_ONLY_TOST) return design->tables[k].slot;
  return -1;
}

void send_alpha_heading(BorvaState* state) {
  zav::HostObject* manager = host_object(state->output_manager);
  ObjectItem clear[2] = {make_item(TAG_NONE, 0), item_int(TAG_CLEAR_LINE, 4)};
  send_message(manager, nullptr, MSG_SET_TITLE, 2, clear);
  ObjectItem heading[8] = {
      make_item(TAG_NONE, 0),
      item_int(TAG_LINE, 4),
      item_bool(TAG_SUBTITLE, true),
      item_int(TAG_POSITION, -1),
      item_text(TAG_TEXT, text_from_message(msg::TOST_HEADING, state->alpha)),
      item_char(TAG_JUSTIFY, 'c'),
      item_int(TAG_UPDATE_MODE, 1),
      item_int(TAG_HEADING_STYLE, 3),
  };
  send_message(manager, nullptr, MSG_SET_TITLE, 8, heading);
}

// The two texts every MSG_OPEN_OUTPUT of a table names, its template and
// the TOPSPACE attribute: asked of the host at the first output of a table
// object and kept while the slot holds that object under the same template
// name. The host owns every text handle and never takes one back; the kept
// handles are forgotten at the start of each step (forget_step_texts).
struct OpenTexts {
  const zav::HostObject* table;
  char template_name[TEMPLATE_NAME_SIZE];
  TextHandle template_handle;
  TextHandle topspace;
};
OpenTexts open_texts[TABLE_SLOT_COUNT];

const OpenTexts& open_texts_of(const BorvaState* state, int32_t slot) {
  OpenTexts& texts = open_texts[slot];
  const zav::HostObject* table = host_object(state->table_objects[slot]);
  const char* name = state->template_names[slot];
  if (texts.table != table || table == nullptr || std::strncmp(texts.template_name, name, TEMPLATE_NAME_SIZE) != 0) {
    texts.table = table;
    std::memcpy(texts.template_name, name, TEMPLATE_NAME_SIZE);
    texts.template_handle = host_text_from_chars(name, -1);
    texts.topspace = host_text_from_chars("TOPSPACE", 8);
  }
  return texts;
}

}  // namespace

void forget_step_texts() {
  for (OpenTexts& texts : open_texts) texts.table = nullptr;
  zav::tables::forget_variable_names();
}

void emit_table(BorvaState* state, int32_t slot, int32_t first, int32_t last) {
  zav::HostObject* manager = host_object(state->output_manager);
  if (first) {
    if (slot == first_equivalence_slot(state)) send_alpha_heading(state);
    const OpenTexts& texts = open_texts_of(state, slot);
    ObjectItem open[5] = {
        item_pointer(TAG_NONE, ITEM_OBJECT, nullptr),
        item_pointer(TAG_NONE, ITEM_OBJECT, host_object(state->table_objects[slot])),
        item_text(TAG_TEMPLATE, texts.template_handle),
        item_text(TAG_ATTR_NAME, texts.topspace),
        item_int(TAG_ATTR_VALUE, 1),
    };
    const int32_t status = send_message(manager, nullptr, MSG_OPEN_OUTPUT, 5, open);
    store_object(state->output_objects[slot], open[0].value.ptr);
    if (status < 0) end_step_on_refusal(state, status);
  }
  write_design_rows(state, slot);
  if (last) {
    ObjectItem end[1] = {item_int(TAG_END_FLAG, 1)};
    send_message(host_object(state->table_objects[slot]), nullptr, MSG_END_OBJECT, 1, end);
    ObjectItem close[1] = {item_pointer(TAG_NONE, ITEM_OBJECT, host_object(state->output_objects[slot]))};
    send_message(manager, nullptr, MSG_CLOSE_OUTPUT, 1, close);
  }
}

}  // namespace zav
