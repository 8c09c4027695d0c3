// Appending to and clearing the dynamics and statistics lists of a
// GraphRequest.
#include "graphrequest/attribute_list.h"

#include <cstring>

#include "zav/verify.h"

namespace zav {

namespace {

uint64_t buffer_bytes(int32_t items) { return static_cast<uint64_t>(items) * sizeof(ObjectItem); }

// The items of the buffer of a list of n > 0 items.
int32_t capacity_of(int32_t n) { return (n + ATTRIBUTE_LIST_STEP - 1) / ATTRIBUTE_LIST_STEP * ATTRIBUTE_LIST_STEP; }

}  // namespace

AttributeList dynamics_list(GraphRequest* request) { return {&request->dynamic_items, &request->dynamic_count}; }

AttributeList statistics_list(GraphRequest* request) { return {&request->stat_items, &request->stat_count}; }

bool append_attribute_pair(GraphRequest* request, AttributeList list, TextHandle name, const ObjectItem& value) {
  const int32_t n = *list.count;
  // Name and value pairs, in a buffer whenever there is one.
  ZAV_ASSERT(n >= 0 && n % 2 == 0 && (n == 0 || *list.items != nullptr));
  if (n + 2 > ATTRIBUTE_LIST_MAX_ITEMS) {
    ++request->dropped_pairs;
    return false;
  }
  if (n % ATTRIBUTE_LIST_STEP == 0) {
    // A buffer not had is memory running out (graph_pool_allocate marks
    // the request), not a pair refused for the list's limit.
    auto* grown = static_cast<ObjectItem*>(graph_block_of_size(request, buffer_bytes(n + ATTRIBUTE_LIST_STEP)));
    if (!grown) return false;
    if (n > 0) std::memcpy(grown, *list.items, static_cast<size_t>(n) * sizeof(ObjectItem));
    graph_block_given_back(request, *list.items, buffer_bytes(n));
    *list.items = grown;
  }
  (*list.items)[n] = zav::item_text(zav::TAG_ATTR_NAME, name);
  zav::copy_item((*list.items)[n + 1], value);
  (*list.items)[n + 1].tag = zav::TAG_ATTR_VALUE;
  *list.count = n + 2;
  return true;
}

bool append_attribute_items(GraphRequest* request, AttributeList list, const ObjectItem* items, int32_t count) {
  const int32_t n = *list.count;
  ZAV_ASSERT(n >= 0 && n % 2 == 0 && count >= 0 && count % 2 == 0 && (n == 0 || *list.items != nullptr));
  if (count == 0) return true;
  if (n + count > ATTRIBUTE_LIST_MAX_ITEMS) return false;
  if (n == 0 || capacity_of(n) < n + count) {
    auto* grown = static_cast<ObjectItem*>(graph_block_of_size(request, buffer_bytes(capacity_of(n + count))));
    if (!grown) return false;
    if (n > 0) std::memcpy(grown, *list.items, static_cast<size_t>(n) * sizeof(ObjectItem));
    graph_block_given_back(request, *list.items, n > 0 ? buffer_bytes(capacity_of(n)) : 0);
    *list.items = grown;
  }
  std::memcpy(*list.items + n, items, static_cast<size_t>(count) * sizeof(ObjectItem));
  *list.count = n + count;
  return true;
}

void clear_attribute_list(GraphRequest* request, AttributeList list) {
  const int32_t n = *list.count;
  ZAV_ASSERT(n >= 0 && n <= ATTRIBUTE_LIST_MAX_ITEMS);
  *list.count = 0;
  if (*list.items) {
    // A buffer holds its items rounded up to the step; one without items
    // has no size known here and goes back to the pool.
    if (n > 0) {
      graph_block_given_back(request, *list.items, buffer_bytes(capacity_of(n)));
    } else {
      graph_pool_release(request, *list.items);
    }
    *list.items = nullptr;
  }
}

ObjectItem attribute_list_item(AttributeList list) {
  ZAV_ASSERT(*list.count >= 0 && *list.count <= ATTRIBUTE_LIST_MAX_ITEMS);  // the count fits the item's int16
  return zav::item_counted(zav::TAG_ATTRIBUTE_LIST, zav::ITEM_LIST, *list.items, static_cast<int16_t>(*list.count));
}

void add_graph_dynamic(GraphRequest* request, TextHandle name, TextHandle text) {
  append_attribute_pair(request, dynamics_list(request), name, zav::item_text(0, text));
}

void add_graph_dynamic_number(GraphRequest* request, TextHandle name, double value) {
  append_attribute_pair(request, dynamics_list(request), name, zav::item_double(0, value));
}

void clear_graph_dynamics(GraphRequest* request) { clear_attribute_list(request, dynamics_list(request)); }

void add_graph_statistic(GraphRequest* request, TextHandle name, double value) {
  append_attribute_pair(request, statistics_list(request), name, zav::item_double(0, value));
}

void add_graph_statistic_text(GraphRequest* request, TextHandle name, TextHandle text) {
  append_attribute_pair(request, statistics_list(request), name, zav::item_text(0, text));
}

void clear_graph_statistics(GraphRequest* request) {
  if (request->stat_count != 0) clear_attribute_list(request, statistics_list(request));
}

}  // namespace zav
