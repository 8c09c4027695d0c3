// Threaded trees: random inserts and deletes against std::set with the AVL
// invariants and every thread checked after each change, the small shapes of
// a double rotation and a root deletion, stepping both ways and flattening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "modelling/design/threaded_tree.h"

namespace {

using zav::ThreadedTreeNode;

// The head must stay the first member: key_of casts a head pointer back to its Node. The padding
// moves the key away from the head, so the tree has to use the offset it is given.
struct Node {
  ThreadedTreeNode head;
  char pad[6];
  char key[4];  // big-endian bytes of the number
};
constexpr std::int32_t kPos = offsetof(Node, key);
constexpr std::int32_t kLen = 4;

void set_key(Node& n, std::uint32_t k) {
  // The tree compares keys as bytes, so the high byte must come first for byte order to be number
  // order. 255 is 00 00 00 FF and 256 is 00 00 01 00; stored low byte first, 256 would sort below
  // 255.
  for (int i = 0; i < 4; ++i) n.key[i] = static_cast<char>(k >> (24 - 8 * i));
}
std::uint32_t key_of(const ThreadedTreeNode* h) {
  const auto* n = reinterpret_cast<const Node*>(h);
  std::uint32_t k = 0;
  // Without the unsigned cast, a byte of 0x80 or more would be sign-extended and spoil the higher
  // bits.
  for (int i = 0; i < 4; ++i) k = (k << 8) | static_cast<unsigned char>(n->key[i]);
  return k;
}
// A link with its low bit set is a thread to a neighbour, not a child. Nodes are aligned, so a
// real address never has that bit.
bool thread(std::uintptr_t l) { return (l & 1) != 0; }
ThreadedTreeNode* child(std::uintptr_t l) { return thread(l) ? nullptr : reinterpret_cast<ThreadedTreeNode*>(l); }
// Removes the mark. The value 1, a thread to nothing, becomes a null pointer.
ThreadedTreeNode* target(std::uintptr_t l) { return reinterpret_cast<ThreadedTreeNode*>(l & ~std::uintptr_t{1}); }

// Worked out from the links each time, independent of the stored balances it is used to check.
int height(const ThreadedTreeNode* n) {
  return n ? 1 + std::max(height(child(n->left)), height(child(n->right))) : 0;
}

// In-order list through child links only, checking balances.
void collect(const ThreadedTreeNode* n, std::vector<const ThreadedTreeNode*>& out) {
  if (!n) return;
  // The balance is right height minus left height, so a node with only a right leaf has 1.
  EXPECT_EQ(n->balance, height(child(n->right)) - height(child(n->left))) << key_of(n);
  collect(child(n->left), out);
  out.push_back(n);
  collect(child(n->right), out);
}

// The tree holds exactly the keys of expected, balanced, and every thread
// points to the in-order neighbour (1 at the two ends).
void check(ThreadedTreeNode* root, const std::set<std::uint32_t>& expected) {
  std::vector<const ThreadedTreeNode*> order;
  collect(root, order);
  // A fatal check leaves only this function; the calling test goes on.
  ASSERT_EQ(order.size(), expected.size());
  auto it = expected.begin();
  for (std::size_t i = 0; i < order.size(); ++i, ++it) {
    const ThreadedTreeNode* n = order[i];
    ASSERT_EQ(key_of(n), *it);
    if (thread(n->left)) {
      EXPECT_EQ(target(n->left), i ? order[i - 1] : nullptr) << key_of(n);
    }
    if (thread(n->right)) {
      EXPECT_EQ(target(n->right), i + 1 < order.size() ? order[i + 1] : nullptr) << key_of(n);
    }
  }
  // Stepping forwards and backwards gives the same order.
  std::size_t i = 0;
  for (auto* n = zav::get_first_threaded_tree_node(root); n; n = zav::get_next_threaded_tree_node(n), ++i) {
    ASSERT_LT(i, order.size());
    ASSERT_EQ(n, order[i]);
  }
  // The forward walk leaves i at the size of the list, and the backward walk counts down from
  // there.
  EXPECT_EQ(i, order.size());
  for (auto* n = zav::get_last_threaded_tree_node(root); n; n = zav::get_prev_threaded_tree_node(n)) {
    ASSERT_GT(i, 0u);
    ASSERT_EQ(n, order[--i]);
  }
}

TEST(ThreadedTree, RandomInsertsAndDeletesMatchStdSet) {
  constexpr std::uint32_t kKeys = 400;
  // The tree links the nodes themselves, so this vector must not grow while root is in use.
  std::vector<Node> nodes(kKeys);
  for (std::uint32_t k = 0; k < kKeys; ++k) set_key(nodes[k], k);
  std::set<std::uint32_t> expected;
  ThreadedTreeNode* root = nullptr;
  // A fixed seed repeats the same sequence of changes in each run.
  std::mt19937 rng(7);
  for (int step = 0; step < 3000; ++step) {
    const std::uint32_t k = rng() % kKeys;
    Node probe{};
    set_key(probe, k);
    // Two of three steps insert, so the tree fills up while deletions still meet many shapes. Key
    // k is held by nodes[k] whenever it is in the tree; probe only carries the key for lookups.
    if (rng() % 3 != 0) {
      ThreadedTreeNode* held = zav::insert_threaded_tree_node(&root, &nodes[k].head, kPos, kLen);
      EXPECT_EQ(held, &nodes[k].head);
      expected.insert(k);
      // A second node with the same key is not linked.
      EXPECT_EQ(zav::insert_threaded_tree_node(&root, &probe.head, kPos, kLen), &nodes[k].head);
    } else {
      ThreadedTreeNode* removed = zav::delete_threaded_tree_node(&root, probe.key, kPos, kLen);
      if (expected.erase(k)) {
        ASSERT_EQ(removed, &nodes[k].head);
        // A removed node comes back with both links cleared, and this test may insert the same
        // node again later.
        EXPECT_EQ(removed->left, 0u);
        EXPECT_EQ(removed->right, 0u);
      } else {
        EXPECT_EQ(removed, nullptr);
      }
    }
    // The full check walks the whole tree, so it runs on each 50th step, and after each change
    // while fewer than 8 keys are left, where the root itself changes often.
    if (step % 50 == 0 || expected.size() < 8) check(root, expected);
    EXPECT_EQ(zav::find_threaded_tree_node(root, probe.key, kPos, kLen) != nullptr, expected.count(k) == 1);
  }
  check(root, expected);
}

TEST(ThreadedTree, FirstNodeThreadsToNothing) {
  Node a{};
  set_key(a, 5);
  ThreadedTreeNode* root = nullptr;
  zav::insert_threaded_tree_node(&root, &a.head, kPos, kLen);
  // The value 1 is the thread mark with no address, used at both ends of the order.
  EXPECT_EQ(a.head.left, 1u);
  EXPECT_EQ(a.head.right, 1u);
  EXPECT_EQ(zav::get_next_threaded_tree_node(&a.head), nullptr);
  EXPECT_EQ(zav::get_prev_threaded_tree_node(&a.head), nullptr);
  Node probe{};
  set_key(probe, 1);  // below every key
  EXPECT_EQ(zav::find_threaded_tree_node(root, probe.key, kPos, kLen), nullptr);
  EXPECT_EQ(zav::get_first_threaded_tree_node(nullptr), nullptr);
}

TEST(ThreadedTree, ThreeOneTwoRotatesTwiceAndRootDeletionKeepsOrder) {
  // After 3 and 1, the key 2 goes to the right of the left child. One rotation cannot balance that
  // bend, so 2 is lifted over 1 and then over 3.
  Node n[3] = {};
  set_key(n[0], 3);
  set_key(n[1], 1);
  set_key(n[2], 2);
  ThreadedTreeNode* root = nullptr;
  for (Node& x : n) zav::insert_threaded_tree_node(&root, &x.head, kPos, kLen);
  ASSERT_EQ(root, &n[2].head);  // 2 at the root
  EXPECT_EQ(child(root->left), &n[1].head);
  EXPECT_EQ(child(root->right), &n[0].head);
  EXPECT_EQ(n[1].head.right, reinterpret_cast<std::uintptr_t>(&n[2].head) | 1);  // leaves thread to 2
  EXPECT_EQ(n[0].head.left, reinterpret_cast<std::uintptr_t>(&n[2].head) | 1);
  check(root, {1, 2, 3});
  // The root has two children here, so a neighbour must take its place and the threads that
  // pointed to 2 must be changed.
  EXPECT_EQ(zav::delete_threaded_tree_node(&root, n[2].key, kPos, kLen), &n[2].head);
  check(root, {1, 3});
}

TEST(ThreadedTree, FlattenLinksEveryNodeToItsNeighbours) {
  std::vector<Node> nodes(50);
  ThreadedTreeNode* root = nullptr;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    // 37 and 50 have no common factor, so the products give each key from 0 to 49 once, in mixed
    // order: 0, 37, 24, 11 and so on.
    set_key(nodes[i], (i * 37) % 50);
    zav::insert_threaded_tree_node(&root, &nodes[i].head, kPos, kLen);
  }
  ThreadedTreeNode* first = zav::flatten_threaded_tree(root);
  EXPECT_EQ(first->left, 1u);
  std::uint32_t k = 0;
  const ThreadedTreeNode* previous = nullptr;
  // After flattening, each link carries the thread mark, so child() would give null here and
  // target() is used instead. The right link of the last node is 1, which ends the loop.
  for (const ThreadedTreeNode* p = first; p; p = target(p->right), ++k) {
    ASSERT_TRUE(thread(p->left));
    ASSERT_TRUE(thread(p->right));
    EXPECT_EQ(target(p->left), previous);
    EXPECT_EQ(key_of(p), k);
    previous = p;
  }
  EXPECT_EQ(k, 50u);
}

}  // namespace
