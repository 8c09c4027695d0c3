// The dynamics and statistics lists: growth by 20 items with the old items
// copied, clearing, repeated names, item types, and the 16-bit limit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphrequest/attribute_list.h"
#include "graphrequest/graph_fixture.h"

using namespace zav;

using graph_test::run_with_request;
using graph_test::text;
using graph_test::text_of;
using zav::ObjectItem;

namespace {

// True when the buffer is a live host block of exactly `items` items.
bool holds_exactly(const ObjectItem* buffer, int32_t items) {
  const uint64_t bytes = static_cast<uint64_t>(items) * sizeof(ObjectItem);
  return platform::inside_host_block(buffer, bytes) && !platform::inside_host_block(buffer, bytes + 1);
}

TEST(AttributeList, GrowsByTwentyItemsAndCopiesTheOldOnes) {
  auto run = run_with_request([](GraphRequest* request) {
    const zav::TextHandle name = text("_X");
    add_graph_dynamic_number(request, name, 0.0);
    const ObjectItem* first = request->dynamic_items;
    EXPECT_TRUE(holds_exactly(first, 20));
    for (int32_t p = 1; p < 10; ++p) add_graph_dynamic_number(request, name, p);
    EXPECT_EQ(request->dynamic_items, first);  // the 10th pair fills the buffer
    EXPECT_EQ(request->dynamic_count, 20);
    std::vector<ObjectItem> before(first, first + 20);

    add_graph_dynamic(request, text("_Y"), text("eleventh"));
    EXPECT_EQ(request->dynamic_count, 22);
    EXPECT_TRUE(holds_exactly(request->dynamic_items, 40));
    EXPECT_EQ(std::memcmp(request->dynamic_items, before.data(), 20 * sizeof(ObjectItem)), 0);
    EXPECT_EQ(request->dynamic_items[21].type, zav::ITEM_TEXT);
    EXPECT_EQ(text_of(request->dynamic_items[21].value.text), "eleventh");

    clear_graph_dynamics(request);
    EXPECT_EQ(request->dynamic_count, 0);
    EXPECT_EQ(request->dynamic_items, nullptr);
    add_graph_dynamic_number(request, name, 1.0);
    EXPECT_TRUE(holds_exactly(request->dynamic_items, 20));
  });
  EXPECT_TRUE(run.clean());
}

TEST(AttributeList, PairsKeepTheirTypesAndRepeatedNames) {
  run_with_request([](GraphRequest* request) {
    request->methods->set_legend_title(request, text("First"));
    request->methods->set_legend_title(request, text("Second"));
    add_graph_statistic(request, text("_MEAN"), 1.5);
    add_graph_statistic_text(request, text("_NOTE"), text("n"));
    ASSERT_EQ(request->dynamic_count, 4);
    for (int32_t k : {0, 2}) {
      EXPECT_EQ(request->dynamic_items[k].tag, zav::TAG_ATTR_NAME);
      EXPECT_EQ(request->dynamic_items[k].type, zav::ITEM_TEXT);
      EXPECT_EQ(text_of(request->dynamic_items[k].value.text), "_LEGENDTITLE");
      EXPECT_EQ(request->dynamic_items[k + 1].tag, zav::TAG_ATTR_VALUE);
    }
    EXPECT_EQ(text_of(request->dynamic_items[3].value.text), "Second");
    ASSERT_EQ(request->stat_count, 4);
    EXPECT_EQ(request->stat_items[1].type, zav::ITEM_DOUBLE);
    EXPECT_EQ(request->stat_items[1].value.d, 1.5);
    EXPECT_EQ(request->stat_items[3].type, zav::ITEM_TEXT);
    EXPECT_EQ(text_of(request->stat_items[3].value.text), "n");

    clear_graph_statistics(request);
    EXPECT_EQ(request->stat_count, 0);
    EXPECT_EQ(request->stat_items, nullptr);
    clear_graph_statistics(request);  // an empty list stays as it is
    EXPECT_EQ(request->stat_count, 0);
  });
}

TEST(AttributeList, ListsPastTheSixteenBitCountAreCappedAndReported) {
  constexpr int32_t kPairs = 20000;  // 40000 items, past 32767
  auto run = run_with_request([](GraphRequest* request) {
    const zav::TextHandle name = text("_V");
    for (int32_t p = 0; p < kPairs; ++p) {
      add_graph_dynamic_number(request, name, p);
      add_graph_statistic(request, name, p);
    }
    EXPECT_EQ(request->dynamic_count, ATTRIBUTE_LIST_MAX_ITEMS);
    EXPECT_EQ(request->stat_count, ATTRIBUTE_LIST_MAX_ITEMS);
    EXPECT_EQ(request->dynamic_items[ATTRIBUTE_LIST_MAX_ITEMS - 1].value.d, ATTRIBUTE_LIST_MAX_ITEMS / 2 - 1);
    EXPECT_EQ(emit_graph(request, text("Graphics.Summary1")), 0);
    EXPECT_EQ(request->dropped_pairs, 0);
  });
  EXPECT_TRUE(run.clean());
  EXPECT_TRUE(run.recording->violations.empty());
  ASSERT_EQ(run.graphs().size(), 1u);
  const auto& graph = *run.graphs()[0];
  EXPECT_EQ(graph.dynamics.size(), static_cast<size_t>(ATTRIBUTE_LIST_MAX_ITEMS / 2));
  EXPECT_EQ(graph.statistics.size(), static_cast<size_t>(ATTRIBUTE_LIST_MAX_ITEMS / 2));
  EXPECT_EQ(graph.dynamics.back().value.number, ATTRIBUTE_LIST_MAX_ITEMS / 2 - 1);
  // Both lists' refused pairs and the refused title pair, reported once.
  const int32_t dropped = 2 * (kPairs - ATTRIBUTE_LIST_MAX_ITEMS / 2) + 1;
  EXPECT_EQ(run.internal_errors(std::to_string(dropped) + " attribute pairs were not sent"), 1);
}

// The buffers a graph lets go serve the next graph of the request: a buffer
// taken again is zero-filled past what the new graph appends and holds
// exactly the items the rule gives it, so that nothing of a graph before
// (more pairs, other texts, attached data objects) reaches the next one.
TEST(AttributeList, BuffersTakenAgainHoldNothingOfTheGraphBefore) {
  auto run = run_with_request([](GraphRequest* request) {
    const zav::TextHandle name = text("_X"), value = text("first graph");
    HostObject* const someone = reinterpret_cast<HostObject*>(&request->spare);  // any non-null address
    struct Graph {
      int32_t pairs;
      int32_t statistics;
      int32_t attached;  // data objects attached at 0, 1, ...
    };
    for (const Graph& g : {Graph{15, 3, 3}, Graph{2, 0, 0}, Graph{11, 1, 5}, Graph{1, 1, 1}}) {
      SCOPED_TRACE(g.pairs);
      reset_graph_request(request);
      EXPECT_EQ(request->dynamic_count, 0);
      EXPECT_EQ(request->stat_count, 0);
      ASSERT_EQ(request->data_object_capacity, 3);
      for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(request->data_objects[k], nullptr);
      for (int32_t k = 0; k < g.pairs; ++k) add_graph_dynamic(request, name, value);
      for (int32_t k = 0; k < g.statistics; ++k) add_graph_statistic(request, name, k);
      for (int32_t k = 0; k < g.attached; ++k) request->methods->attach_graph_data(request, someone, k);
      const int32_t items = (g.pairs * 2 + 19) / 20 * 20;
      EXPECT_TRUE(holds_exactly(request->dynamic_items, items));
      const std::vector<char> zeros(static_cast<size_t>(items - 2 * g.pairs) * sizeof(ObjectItem), 0);
      EXPECT_EQ(std::memcmp(request->dynamic_items + 2 * g.pairs, zeros.data(), zeros.size()), 0);
      if (g.statistics > 0) {
        EXPECT_TRUE(holds_exactly(request->stat_items, 20));
      }
      EXPECT_EQ(request->data_object_count, g.attached);
    }
  });
  EXPECT_TRUE(run.clean());
}

}  // namespace
