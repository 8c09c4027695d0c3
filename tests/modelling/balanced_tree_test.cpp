// Balanced trees: insertion and walks against std::map on random keys with
// duplicates, the AVL height bound, walks resumed from any point, double and
// byte key conventions, and the two internal-error paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "modelling/design/balanced_tree.h"
#include "common/step_run.h"

namespace {

using zav::TreeNode;

struct IntNode {
  TreeNode head;
  std::int32_t pad;
  std::uint8_t key[4];  // big-endian, so bytewise order is numeric order
  std::int32_t value;
};
constexpr std::int32_t kIntKeyOffset = offsetof(IntNode, key);

void set_key(IntNode& n, std::uint32_t k) {
  for (int i = 0; i < 4; ++i) n.key[i] = static_cast<std::uint8_t>(k >> (24 - 8 * i));
}
std::uint32_t key_of(const TreeNode* n) {
  const auto* p = reinterpret_cast<const IntNode*>(n);
  return (std::uint32_t{p->key[0]} << 24) | (std::uint32_t{p->key[1]} << 16) | (std::uint32_t{p->key[2]} << 8) |
         p->key[3];
}

int height(const TreeNode* n) { return n ? 1 + std::max(height(n->left), height(n->right)) : 0; }

// Checks balance factors against heights; returns the node count.
int check_balance(const TreeNode* n) {
  if (!n) return 0;
  EXPECT_EQ(n->balance, height(n->right) - height(n->left));
  return 1 + check_balance(n->left) + check_balance(n->right);
}

// Every test runs inside a host step: the walk block comes from the host's
// work allocator and errors go to its log.
class BalancedTree : public ::testing::Test {};

TEST_F(BalancedTree, RandomInsertsMatchStdMapAndStayBalanced) {
  const platform::StepResult r = step_test::run_as_step([] {
    constexpr int kCount = 100000;
    std::vector<IntNode> nodes(kCount);
    std::map<std::uint32_t, IntNode*> reference;
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<std::uint32_t> pick(0, 60000);  // many duplicates
    TreeNode* root = nullptr;
    for (int i = 0; i < kCount; ++i) {
      IntNode& n = nodes[static_cast<std::size_t>(i)];
      set_key(n, pick(rng));
      n.value = i;
      TreeNode* held = zav::ztrebld(&root, &n.head, 4, kIntKeyOffset, nullptr);
      auto [it, inserted] = reference.emplace(key_of(&n.head), &n);
      ASSERT_EQ(held, &it->second->head) << "insert " << i;
      if (!inserted) {
        ASSERT_NE(held, &n.head);
      }
    }
    EXPECT_EQ(check_balance(root), static_cast<int>(reference.size()));
    // AVL bound: h < 1.4405 log2(n + 2) - 0.3277.
    const double bound = 1.4405 * std::log2(static_cast<double>(reference.size()) + 2) - 0.3277;
    EXPECT_LT(height(root), bound);

    // Every key is found; absent keys are not.
    IntNode probe{};
    for (std::uint32_t k = 0; k <= 60000; k += 7) {
      set_key(probe, k);
      TreeNode* found = zav::find_ztree_node(&root, &probe, 4, kIntKeyOffset, nullptr);
      auto it = reference.find(k);
      EXPECT_EQ(found, it == reference.end() ? nullptr : &it->second->head);
    }

    // A whole walk gives the keys in order, and then restores the root.
    const std::int16_t root_balance = root->balance;
    TreeNode* const root_left = root->left;
    auto it = reference.begin();
    for (TreeNode* n = zav::ZTREORD(root); n; n = zav::ZTREORD(root), ++it) {
      ASSERT_NE(it, reference.end());
      ASSERT_EQ(n, &it->second->head);
    }
    EXPECT_EQ(it, reference.end());
    EXPECT_EQ(root->balance, root_balance);
    EXPECT_EQ(root->left, root_left);

    // Walks stopped at many points resume in order from there, and ending
    // them early leaves the tree as it was.
    for (int stop : {1, 2, 17, 1000, 30000}) {
      auto ref = reference.begin();
      TreeNode* n = zav::ZTREORD(root);
      for (int i = 1; i < stop && n; ++i) {
        ++ref;
        n = zav::ZTREORD(root);
      }
      ASSERT_EQ(n, &ref->second->head) << "stop " << stop;
      zav::end_ztreord_walk(root);
      EXPECT_EQ(root->balance, root_balance);
      EXPECT_EQ(root->left, root_left);
    }
    EXPECT_EQ(check_balance(root), static_cast<int>(reference.size()));
    platform::end_step(0);
  });
  EXPECT_TRUE(r.leftovers.empty());
  EXPECT_EQ(r.return_code, 0);
}

TEST_F(BalancedTree, AscendingKeysWalkInOrderWithTheRootInPlace) {
  step_test::run_as_step([] {
    std::vector<IntNode> nodes(31);
    TreeNode* root = nullptr;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
      set_key(nodes[i], i);
      ASSERT_EQ(zav::ztrebld(&root, &nodes[i].head, 4, kIntKeyOffset, nullptr), &nodes[i].head);
    }
    EXPECT_EQ(height(root), 5);  // a perfect tree
    std::uint32_t expected = 0;
    for (TreeNode* n = zav::ZTREORD(root); n; n = zav::ZTREORD(root)) EXPECT_EQ(key_of(n), expected++);
    EXPECT_EQ(expected, 31u);
    // An equal key returns the stored node and changes nothing.
    IntNode again{};
    set_key(again, 12);
    EXPECT_EQ(zav::ztrebld(&root, &again.head, 4, kIntKeyOffset, nullptr), &nodes[12].head);
    EXPECT_EQ(again.head.left, nullptr);
    EXPECT_EQ(check_balance(root), 31);
    platform::end_step(0);
  });
}

TEST_F(BalancedTree, OneNodeWalkAndEmptyTree) {
  step_test::run_as_step([] {
    IntNode only{};
    only.head.balance = 0;
    TreeNode* root = nullptr;
    EXPECT_EQ(zav::ZTREORD(root), nullptr);
    zav::ztrebld(&root, &only.head, 4, kIntKeyOffset, nullptr);
    EXPECT_EQ(zav::ZTREORD(root), &only.head);
    EXPECT_EQ(root->balance, zav::ZTREE_WALKING);
    EXPECT_EQ(zav::ZTREORD(root), nullptr);
    EXPECT_EQ(root->balance, 0);
    EXPECT_EQ(root->left, nullptr);
    zav::end_ztreord_walk(root);  // no walk: nothing happens
    EXPECT_EQ(root->balance, 0);
    platform::end_step(0);
  });
}

struct DoubleNode {
  TreeNode head;
  double key;  // at 24
};

TEST_F(BalancedTree, DoubleKeysCompareWithoutSubtracting) {
  const platform::StepResult r = step_test::run_as_step([] {
    const double big = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Keys of opposite sign near the largest double: their difference
    // overflows, which traps under the host's exception mode.
    std::vector<double> keys = {big, -big, 0.0, -0.0, 1.0, -1.0, inf, -inf, inf, big * 0.5, -big, nan, nan};
    std::vector<DoubleNode> nodes(keys.size());
    TreeNode* root = nullptr;
    int inserted = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      nodes[i].key = keys[i];
      if (zav::ztrebld(&root, &nodes[i].head, 0, offsetof(DoubleNode, key), nullptr) == &nodes[i].head) ++inserted;
    }
    // -0 equals 0, the second inf and -big are found equal; both NaNs go in.
    EXPECT_EQ(inserted, 10);
    std::vector<double> walked;
    for (TreeNode* n = zav::ZTREORD(root); n; n = zav::ZTREORD(root)) {
      walked.push_back(reinterpret_cast<DoubleNode*>(n)->key);
    }
    ASSERT_EQ(walked.size(), 10u);
    std::vector<double> numbers;
    int nans = 0;
    for (double d : walked) {
      if (std::isnan(d)) ++nans;
      else numbers.push_back(d);
    }
    EXPECT_EQ(nans, 2);
    EXPECT_EQ(numbers, (std::vector<double>{-inf, -big, -1.0, 0.0, 1.0, big * 0.5, big, inf}));
    DoubleNode probe{};
    probe.key = -big;
    EXPECT_EQ(zav::find_ztree_node(&root, &probe, 0, offsetof(DoubleNode, key), nullptr), &nodes[1].head);
    probe.key = nan;
    EXPECT_EQ(zav::find_ztree_node(&root, &probe, 0, offsetof(DoubleNode, key), nullptr), nullptr);
    platform::end_step(0);
  });
  EXPECT_FALSE(r.trapped);
  EXPECT_EQ(r.return_code, 0);
}

// A comparator that answers "equal" from its second call on, so that the
// rebalancing path sees a contradiction.
int g_calls = 0;
std::int32_t contradicting(const void* record, const void* node, std::int32_t length, std::int32_t offset) {
  const int c = zav::compare_at_offset(record, node, length, offset);
  return ++g_calls >= 2 ? 0 : c;
}

TEST_F(BalancedTree, ContradictingComparatorIsReported) {
  const platform::StepResult r = step_test::run_as_step([] {
    std::vector<IntNode> nodes(3);
    TreeNode* root = nullptr;
    set_key(nodes[0], 10);
    set_key(nodes[1], 20);
    set_key(nodes[2], 30);
    zav::ztrebld(&root, &nodes[0].head, 4, kIntKeyOffset, nullptr);
    // Insert 20 beside 10: the descent compares once and is told the truth;
    // the rebalancing path compares again and is told "equal".
    g_calls = 0;
    EXPECT_EQ(zav::ztrebld(&root, &nodes[1].head, 4, kIntKeyOffset, &contradicting), nullptr);
    platform::end_step(0);
  });
  EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_INTERNAL_ERROR,
                                     "ztrebld: invalid compare"));
}

TEST_F(BalancedTree, WalkDeeperThanItsStackIsReported) {
  const platform::StepResult r = step_test::run_as_step([] {
    // A chain of left children built by hand, deeper than any AVL tree.
    std::vector<IntNode> chain(zav::ZTREE_WALK_DEPTH + 5);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) chain[i].head.left = &chain[i + 1].head;
    TreeNode* root = &chain[0].head;
    EXPECT_EQ(zav::ZTREORD(root), nullptr);
    EXPECT_EQ(root->balance, 0);
    EXPECT_EQ(root->left, &chain[1].head);
    platform::end_step(0);
  });
  EXPECT_TRUE(step_test::log_has(r, zav::CATALOG_HOST, platform::HOST_MSG_INTERNAL_ERROR,
                                     "ZTREORD: overflow stack"));
  EXPECT_TRUE(r.leftovers.empty());
}

TEST_F(BalancedTree, CompareAtOffsetIsUnsignedBytewise) {
  const unsigned char a[] = {0, 0, 0x80, 1};
  const unsigned char b[] = {9, 9, 0x7F, 1};
  EXPECT_EQ(zav::compare_at_offset(a, b, 2, 2), 1);
  EXPECT_EQ(zav::compare_at_offset(b, a, 2, 2), -1);
  EXPECT_EQ(zav::compare_at_offset(a, b, 1, 3), 0);
}

}  // namespace
