// PAIRED lists: pairs in their order for "*" and ":" requests, counting,
// pairs of a variable with itself, empty sides, the dense index and the
// rewritten VAR slot, long lists, and the step's ends on unequal ":" sides
// and failed allocations. The lists are written into a ParsedStatements
// block directly, as the host parser leaves them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fake_host.h"
#include "procedure/pair_lists.h"
#include "zav/parse_records.h"

using namespace zav;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The fields of the step record the PAIRED entry points use.
struct StepState {
  int32_t error_flag = 0;
  int32_t return_code = 0;
  PairIterator* pair_iterator = nullptr;
};

// Request builders: -3, left, operator, -4, right; list() adds -5.
std::vector<int32_t> cross(std::vector<int32_t> left, std::vector<int32_t> right) {
  std::vector<int32_t> out{-3};
  out.insert(out.end(), left.begin(), left.end());
  out.push_back(-2);
  out.push_back(-4);
  out.insert(out.end(), right.begin(), right.end());
  return out;
}
std::vector<int32_t> elementwise(std::vector<int32_t> left, std::vector<int32_t> right) {
  std::vector<int32_t> out = cross(std::move(left), std::move(right));
  for (auto& v : out) {
    if (v == -2) v = -1;
  }
  return out;
}
std::vector<int32_t> list(std::vector<std::vector<int32_t>> requests) {
  std::vector<int32_t> out;
  for (auto& r : requests) out.insert(out.end(), r.begin(), r.end());
  out.push_back(-5);
  return out;
}

class PairLists : public ::testing::Test {
 protected:
  PairLists() {
    parsed.value_slots = slots;
    host.statement_record.parse_state = &parse_state;
    parse_state.parsed_statements = &parsed;
  }
  ~PairLists() override { release_pair_iterator(state.pair_iterator); }

  void set_paired(std::vector<int32_t> items) {
    paired = std::move(items);
    slots[zav::SLOT_PAIRED].given = 1;
    slots[zav::SLOT_PAIRED].item_count = static_cast<int32_t>(paired.size());
    slots[zav::SLOT_PAIRED].item_list = paired.data();
  }

  // Builds the iterator as set-up does and returns the pair count.
  int32_t build(std::vector<int32_t> items) {
    set_paired(std::move(items));
    state.pair_iterator = allocate_pair_iterator(&state);
    return build_pair_list(&state);
  }

  Pairs walk() {
    Pairs out;
    int32_t a = -99, b = -99;
    for (int32_t rc = get_first_pair(state.pair_iterator, &a, &b); rc == 0;
         rc = get_next_pair(state.pair_iterator, &a, &b)) {
      out.push_back({a, b});
    }
    return out;
  }

  fake_host::FakeHost host;
  zav::ParseState parse_state{};
  zav::ParsedStatements parsed{};
  zav::ValueSlot slots[zav::kSlotCount]{};
  std::vector<int32_t> paired;
  StepState state;
};

// Pairs in walking order with their count; letters a, b, c, d are
// variables 1, 2, 3, 4 (and 0 for z, the first variable of a data set).
struct WalkCase {
  const char* name;
  std::vector<int32_t> items;
  Pairs pairs;
};

TEST_F(PairLists, PairsComeRequestByRequestInTheirOrder) {
  const int z = 0, a = 1, b = 2, c = 3, d = 4;
  const WalkCase cases[] = {
      {"a*b", list({cross({a}, {b})}), {{a, b}}},
      {"(a b)*(c d): right side fastest", list({cross({a, b}, {c, d})}), {{a, c}, {a, d}, {b, c}, {b, d}}},
      {"a:b", list({elementwise({a}, {b})}), {{a, b}}},
      {"(a b):(c d)", list({elementwise({a, b}, {c, d})}), {{a, c}, {b, d}}},
      {"(a b)*c", list({cross({a, b}, {c})}), {{a, c}, {b, c}}},
      {"(a b)*(a b): no pair of a variable with itself", list({cross({a, b}, {a, b})}), {{a, b}, {b, a}}},
      {"(a b):(a c)", list({elementwise({a, b}, {a, c})}), {{b, c}}},
      {"a*a then b*c: first pair skipped", list({cross({a}, {a}), cross({b}, {c})}), {{b, c}}},
      {"a*b c:d", list({cross({a}, {b}), elementwise({c}, {d})}), {{a, b}, {c, d}}},
      {"z*a: variable number 0", list({cross({z}, {a})}), {{z, a}}},
      {"a*a", list({cross({a}, {a})}), {}},
      {"()*b then a*d: empty left side", list({cross({}, {b, c}), cross({a}, {d})}), {{a, d}}},
      {"a*() then c:d: empty right side", list({cross({a}, {}), elementwise({c}, {d})}), {{c, d}}},
      {"(a b)*() alone", list({cross({a, b}, {})}), {}},
      {"():()", list({elementwise({}, {})}), {}},
  };
  for (const auto& c : cases) {
    release_pair_iterator(state.pair_iterator);
    state.pair_iterator = nullptr;
    int32_t count = build(c.items);
    EXPECT_EQ(walk(), c.pairs) << c.name;
    EXPECT_EQ(count, static_cast<int32_t>(c.pairs.size())) << c.name;
    EXPECT_EQ(state.pair_iterator->pair_count, count) << c.name;
    EXPECT_EQ(count_pairs(&state), count) << c.name;
    // After the last pair the walk stays at its end.
    int32_t x = 0, y = 0;
    EXPECT_EQ(get_next_pair(state.pair_iterator, &x, &y), 1) << c.name;
  }
  EXPECT_EQ(state.error_flag, 0);
}

// Two requests a*b and a*c: the distinct variables a, b, c, in increasing
// variable number, become the VAR list; each has its dense index.
TEST_F(PairLists, DenseIndexAndRewrittenVarSlot) {
  const int a = 7, b = 3, c = 12;
  ASSERT_EQ(build(list({cross({a}, {b}), cross({a}, {c})})), 2);
  const PairIterator* it = state.pair_iterator;
  EXPECT_EQ(it->mark, 32123);
  EXPECT_EQ(it->map_size, 13);
  EXPECT_EQ(get_pair_variable_index(it, b), 0);
  EXPECT_EQ(get_pair_variable_index(it, a), 1);
  EXPECT_EQ(get_pair_variable_index(it, c), 2);
  EXPECT_EQ(get_pair_variable_index(it, 5), -1);  // not in the list
  // Outside the map: no read past it.
  EXPECT_EQ(get_pair_variable_index(it, 13), -1);
  EXPECT_EQ(get_pair_variable_index(it, 1000000), -1);
  EXPECT_EQ(get_pair_variable_index(it, -4), -1);
  EXPECT_EQ(get_pair_variable_index(nullptr, a), -1);

  const zav::ValueSlot& var = slots[zav::SLOT_VAR];
  EXPECT_EQ(var.given, 1);
  EXPECT_EQ(var.item_count, 3);
  EXPECT_EQ(var.distinct_count, 3);
  ASSERT_NE(var.item_list, nullptr);
  EXPECT_EQ(std::vector<int32_t>(var.item_list, var.item_list + 3), (std::vector<int32_t>{b, a, c}));
  EXPECT_EQ(find_max_pair_variable(), c);
}

TEST_F(PairLists, ListWithoutVariablesHasNoMap) {
  ASSERT_EQ(build(list({cross({}, {})})), 0);
  EXPECT_EQ(find_max_pair_variable(), -1);
  EXPECT_EQ(state.pair_iterator->map_size, 0);
  EXPECT_EQ(get_pair_variable_index(state.pair_iterator, 0), -1);
  EXPECT_EQ(slots[zav::SLOT_VAR].item_count, 0);
  int32_t x = 0, y = 0;
  EXPECT_EQ(get_first_pair(state.pair_iterator, &x, &y), 1);
}

// Release undoes the VAR rewrite and returns every block.
TEST_F(PairLists, ReleaseFreesEverythingAndRestoresTheVarSlot) {
  int32_t host_list[1] = {0};
  slots[zav::SLOT_VAR].item_list = host_list;
  slots[zav::SLOT_VAR].item_count = 0;
  build(list({cross({1, 2}, {3})}));
  EXPECT_EQ(host.live_blocks(), 3u);  // iterator, index map, VAR list
  release_pair_iterator(state.pair_iterator);
  state.pair_iterator = nullptr;
  EXPECT_EQ(host.live_blocks(), 0u);
  EXPECT_EQ(slots[zav::SLOT_VAR].item_list, host_list);
  EXPECT_EQ(slots[zav::SLOT_VAR].given, 0);
}

// A request longer than 32767 entries: list positions beyond the range of
// a 16-bit position are walked like any other.
TEST_F(PairLists, LongListsAreWalkedToTheirEnd) {
  std::vector<int32_t> left;
  for (int32_t v = 0; v < 40000; ++v) left.push_back(v);
  const int32_t last = 40000;
  ASSERT_EQ(build(list({cross(left, {last}), elementwise({5}, {6})})), 40001);
  Pairs pairs = walk();
  ASSERT_EQ(pairs.size(), 40001u);
  EXPECT_EQ(pairs[0], std::make_pair(0, last));
  EXPECT_EQ(pairs[39999], std::make_pair(39999, last));
  EXPECT_EQ(pairs[40000], std::make_pair(5, 6));
  EXPECT_EQ(get_pair_variable_index(state.pair_iterator, last), 40000);
}

// (a b):(c) ends the step with message 36 (2, 1) and RC_OPTION_ERROR,
// before anything is allocated for the map.
TEST_F(PairLists, ElementwiseSidesOfDifferentLengthsEndTheStep) {
  set_paired(list({cross({1}, {2}), elementwise({1, 2}, {3})}));
  state.return_code = 4;
  state.pair_iterator = allocate_pair_iterator(&state);
  size_t allocations = host.allocations.size();
  try {
    build_pair_list(&state);
    FAIL() << "the step goes on";
  } catch (const fake_host::StepEnded& e) {
    EXPECT_EQ(e.code, 3000);
  }
  EXPECT_EQ(host.allocations.size(), allocations);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].catalog, zav::CATALOG_PROCEDURE);
  EXPECT_EQ(host.messages[0].number, 36);
  EXPECT_EQ(host.messages[0].args, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(state.error_flag, 1);
  EXPECT_EQ(state.return_code, 3000);

  state.error_flag = 0;
  state.return_code = 3000;
  EXPECT_THROW(count_pairs(&state), fake_host::StepEnded);
  EXPECT_EQ(state.return_code, 3000);
}

// Each allocation of the PAIRED set-up failing in turn ends the step with
// RC_OUT_OF_MEMORY and no message: the iterator, the index map, the VAR list.
TEST_F(PairLists, FailedAllocationsEndTheStep) {
  for (int32_t n = 1; n <= 3; ++n) {
    release_pair_iterator(state.pair_iterator);
    state = StepState{};
    slots[zav::SLOT_VAR] = zav::ValueSlot{};
    host.fail_allocation(n);
    try {
      build(list({cross({1, 2}, {3})}));
      FAIL() << "allocation " << n << " failed and the step went on";
    } catch (const fake_host::StepEnded& e) {
      EXPECT_EQ(e.code, 1016) << n;
    }
    EXPECT_EQ(state.error_flag, 1) << n;
    EXPECT_EQ(host.condition, 0) << "condition cleared, allocation " << n;
    EXPECT_EQ(slots[zav::SLOT_VAR].item_list, nullptr) << "VAR slot untouched, allocation " << n;
  }
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
