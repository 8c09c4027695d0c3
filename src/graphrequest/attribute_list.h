// The two attribute lists of a GraphRequest, the dynamics and the
// statistics: growable arrays of name/value ObjectItem pairs from the
// request's pool, sent whole as one ITEM_LIST item each.
//
// A list holds its items and an item count (always even); its capacity is
// the count rounded up to the next multiple of ATTRIBUTE_LIST_STEP, so a
// full buffer is replaced by one 20 items larger at the next append. The
// buffers a list lets go (grown out of, or cleared) are given back to the
// request's spares, from which the next graph's lists take theirs.
#pragma once

#include <cstdint>

#include "graphrequest/graph_request.h"

namespace zav {

inline constexpr int32_t ATTRIBUTE_LIST_STEP = 20;
// The list travels with a 16-bit item count: it holds at most this many
// items (the largest even count that fits), and pairs past it are refused.
inline constexpr int32_t ATTRIBUTE_LIST_MAX_ITEMS = 32766;

// One of the two lists of a request: its buffer and count fields.
struct AttributeList {
  zav::ObjectItem** items;
  int32_t* count;
};
AttributeList dynamics_list(GraphRequest* request);
AttributeList statistics_list(GraphRequest* request);

// Appends (TAG_ATTR_NAME name, value retagged TAG_ATTR_VALUE). A list at
// its limit, or a pool that refuses a larger buffer, leaves the list as it
// was and counts the pair in dropped_pairs; returns false then.
bool append_attribute_pair(GraphRequest* request, AttributeList list, zav::TextHandle name,
                           const zav::ObjectItem& value);
// Appends `count` items (name and value pairs as append_attribute_pair
// makes them) at once, in a buffer of the size that appending them pair by
// pair would give. A list that would pass its limit, or a pool that refuses
// the buffer, leaves the list as it was and returns false (nothing is
// counted as dropped: the caller appends the pairs one by one instead).
bool append_attribute_items(GraphRequest* request, AttributeList list, const zav::ObjectItem* items, int32_t count);
// Sets the count to 0 and releases the buffer.
void clear_attribute_list(GraphRequest* request, AttributeList list);
// The list as one message item: TAG_ATTRIBUTE_LIST, ITEM_LIST, its 16-bit
// count and its buffer.
zav::ObjectItem attribute_list_item(AttributeList list);

void add_graph_dynamic(GraphRequest* request, zav::TextHandle name, zav::TextHandle text);
void add_graph_dynamic_number(GraphRequest* request, zav::TextHandle name, double value);
void clear_graph_dynamics(GraphRequest* request);
void add_graph_statistic(GraphRequest* request, zav::TextHandle name, double value);
void add_graph_statistic_text(GraphRequest* request, zav::TextHandle name, zav::TextHandle text);
// Empties the statistics list; a list that is already empty is left alone.
void clear_graph_statistics(GraphRequest* request);

}  // namespace zav
