// Readers of the ParsedStatements block the host parser leaves for the step:
// option flags, value slots, the numbers, data set and item lists they hold,
// and the ORDER= code in force. The block is the host's; these only read.
#pragma once

#include <cstdint>

#include "zav/parse_records.h"

// The slot's entry of the value slot array.
namespace zav {

inline const zav::ValueSlot& parsed_slot(const zav::ParsedStatements& parsed, zav::SlotIndex slot) {
  return parsed.value_slots[slot];
}

// True when the statement or option that fills the slot was given.
inline bool slot_given(const zav::ParsedStatements& parsed, zav::SlotIndex slot) {
  return parsed_slot(parsed, slot).given != 0;
}

// The number of a number slot (H0, ALPHA, TOST bounds, SIDES).
inline double slot_number(const zav::ParsedStatements& parsed, zav::SlotIndex slot) {
  return parsed_slot(parsed, slot).numeric_value;
}

// The data set of SLOT_DATA (null when none was opened).
inline void* slot_dataset(const zav::ParsedStatements& parsed) {
  return parsed_slot(parsed, zav::SLOT_DATA).dataset_handle;
}

// Entries of a list slot, markers included; 0 for a slot not given.
inline int32_t slot_item_count(const zav::ParsedStatements& parsed, zav::SlotIndex slot) {
  const zav::ValueSlot& s = parsed_slot(parsed, slot);
  return s.given != 0 && s.item_list != nullptr ? s.item_count : 0;
}

// The item list of a list slot (variable numbers and negative markers).
inline const int32_t* slot_items(const zav::ParsedStatements& parsed, zav::SlotIndex slot) {
  return parsed_slot(parsed, slot).item_list;
}

// True when option flag n is set.
inline bool parsed_flag(const zav::ParsedStatements& parsed, zav::OptionFlag flag) {
  return zav::option_flag_set(parsed, flag);
}

// The ORDER= code in force: the last marker of SLOT_ORDER, or ORDER_MIXED
// when ORDER= was not given.
inline zav::OrderCode parsed_order_code(const zav::ParsedStatements& parsed) {
  int32_t n = slot_item_count(parsed, zav::SLOT_ORDER);
  if (n <= 0) return zav::ORDER_MIXED;
  return static_cast<zav::OrderCode>(-slot_items(parsed, zav::SLOT_ORDER)[n - 1]);
}

}  // namespace zav
