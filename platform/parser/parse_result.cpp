// ParseResult: storage of the parsed-statements block and its lists.
#include "parser/parse_result.h"

namespace platform::parser {

// Holds the value slots and their lists side by side, entry n of one belonging to entry n of the
// other; the block points into the slots, and finish makes filled slots point into their lists, so
// lists must not grow after it.
ParseResult::ParseResult() { block_.value_slots = nullptr; }

bool ParseResult::set_slot_count(int count) {
  if (count < 1 || count > 256) return false;
  if (static_cast<int>(slots_.size()) == count) return true;
  slots_.assign(static_cast<std::size_t>(count), zav::ValueSlot{});
  lists_.assign(static_cast<std::size_t>(count), {});
  block_.value_slots = slots_.data();
  return true;
}

void ParseResult::finish() {
  for (std::size_t n = 0; n < slots_.size(); ++n) {
    // A slot with an empty list keeps what was stored in it directly.
    if (lists_[n].empty()) continue;
    slots_[n].item_count = static_cast<std::int32_t>(lists_[n].size());
    slots_[n].distinct_count = 0;
    slots_[n].item_list = lists_[n].data();
  }
}

void ParseResult::set_flag(int n) { zav::set_option_flag(block_, n); }

bool ParseResult::flag(int n) const { return zav::option_flag_set(block_, n); }

}  // namespace platform::parser
