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

using zav::ObjectItem;
using zav::tables::end_step_on_refusal;
using zav::tables::host_object;
using zav::tables::store_object;
using namespace zav;  // message ids, tags and item builders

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

}  // namespace

void emit_table(BorvaState* state, int32_t slot, int32_t first, int32_t last) {
  zav::HostObject* manager = host_object(state->output_manager);
  if (first) {
    if (slot == first_equivalence_slot(state)) send_alpha_heading(state);
    ObjectItem open[5] = {
        item_pointer(TAG_NONE, ITEM_OBJECT, nullptr),
        item_pointer(TAG_NONE, ITEM_OBJECT, host_object(state->table_objects[slot])),
        item_text(TAG_TEMPLATE, host_text_from_chars(state->template_names[slot], -1)),
        item_text(TAG_ATTR_NAME, host_text_from_chars("TOPSPACE", 8)),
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
