// The host's trees and kernel: host_tree_insert against std::map with the
// AVL invariants and a ZTREORD walk over the host-built tree,
// host_tree_prepare's ordered list, the vqeavl extension loaded through the
// kernel with its three key types, and host-callable function handles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "host/host_services.h"
#include "kernel/modelling_host.h"
#include "modelling/design/balanced_tree.h"
#include "common/step_run.h"

namespace {

using zav::TreeNode;

// The TreeNode fields by hand, so that the key starts at byte 18, right
// after the balance word.
struct Node {
  // The two pointers fill bytes 0 to 15 and the balance word bytes 16 and 17, so the key runs from
  // byte 18 to 23. Order and types must stay in step with TreeNode, because head() reinterprets
  // the same memory.
  TreeNode* left;
  TreeNode* right;
  std::int16_t balance;
  char key[6];
  std::int32_t serial;
  TreeNode* head() { return reinterpret_cast<TreeNode*>(this); }
};
// Guards the literal 18 that the test passes to host_tree_insert as the key offset. If the layout
// shifted, the tree would compare the wrong bytes.
static_assert(offsetof(Node, key) == 18);

// Counts levels: 0 for an empty tree and 1 for a single node, so a leaf has balance 0.
int height(const TreeNode* n) { return n ? 1 + std::max(height(n->left), height(n->right)) : 0; }
// Returns the number of nodes while checking that each stored balance equals right height minus
// left height. The caller compares the count with the map, so a lost node is noticed as well.
int check_balance(const TreeNode* n) {
  if (!n) return 0;
  EXPECT_EQ(n->balance, height(n->right) - height(n->left));
  return 1 + check_balance(n->left) + check_balance(n->right);
}

TEST(HostTrees, InsertMatchesStdMapAndPrepareListsInOrder) {
  step_test::run_as_step([] {
    std::vector<Node> nodes(20000);
    std::map<std::string, Node*> reference;
    std::mt19937 rng(3);
    void* root = nullptr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // Six letters out of four give at most 4096 different keys for 20000 nodes, so most inserts
      // meet a key that is already there.
      for (char& c : nodes[i].key) c = static_cast<char>('a' + rng() % 4);
      nodes[i].serial = static_cast<std::int32_t>(i);
      void* held = host_tree_insert(&root, &nodes[i], 6, 18);
      auto [it, inserted] = reference.emplace(std::string(nodes[i].key, 6), &nodes[i]);
      // For a new key the insert returns the node just passed in, for a known key the node that
      // already holds it. std::map::emplace likewise keeps the first entry, so one comparison
      // covers both cases.
      ASSERT_EQ(held, it->second);
    }
    EXPECT_EQ(check_balance(static_cast<TreeNode*>(root)), static_cast<int>(reference.size()));
    // The height limit of an AVL tree. With all 4096 keys present it comes to about 17.3, so at
    // most 17 levels; a tree that was not rebalanced could match its balance words and still fail
    // here.
    EXPECT_LT(height(static_cast<TreeNode*>(root)), 1.4405 * std::log2(reference.size() + 2.0));
    // The module walks the host's tree.
    auto it = reference.begin();
    // Each call gets the same root and returns the next node in key order, then null. The caller
    // holds no position, so the walk is taken to its end here.
    for (TreeNode* n = zav::ZTREORD(static_cast<TreeNode*>(root)); n; n = zav::ZTREORD(static_cast<TreeNode*>(root))) {
      ASSERT_EQ(n, it->second->head());
      ++it;
    }
    EXPECT_EQ(it, reference.end());
    // Turns the tree into a list in key order, linked through left, and sets root to its first
    // node. The balance check and the tree walk have to come before it, because the tree shape is
    // gone afterwards.
    host_tree_prepare(&root);
    it = reference.begin();
    for (auto* n = static_cast<TreeNode*>(root); n; n = n->left, ++it) ASSERT_EQ(n, it->second->head());
    EXPECT_EQ(it, reference.end());
    void* empty = nullptr;
    host_tree_prepare(&empty);
    EXPECT_EQ(empty, nullptr);
    platform::end_step(0);
  });
}

struct LevelNode {
  // Keeps the first 16 bytes clear of keys. The attributes given to create name the key fields by
  // byte offset: 16 for number, 24 for count and 28 for text, so moving a field means changing
  // those numbers too.
  char reserved[16];
  double number;  // at 16
  std::int32_t count;
  char text[8];   // at 28
};

// The name is UTF-16 and its length is counted in characters, 6 here. The caller has to release
// the extension through its head; an unknown name gives null.
zav::AvlExtension* load_vqeavl() {
  const std::u16string name = u"vqeavl";
  auto* e = host_root->kernel->load_extension(host_root->kernel, name.data(), 6, 0);
  return reinterpret_cast<zav::AvlExtension*>(e);
}

TEST(AvlExtension, TypedKeysThroughTheKernel) {
  const platform::StepResult r = step_test::run_as_step([] {
    ASSERT_NE(host_root->kernel, nullptr);
    const std::u16string other = u"nothere";
    EXPECT_EQ(host_root->kernel->load_extension(host_root->kernel, other.data(), 7, 0), nullptr);
    zav::AvlExtension* avl = load_vqeavl();
    ASSERT_NE(avl, nullptr);

    // Doubles: missing values before numbers, by code; -0 equals 0.
    const zav::AvlTreeAttributes by_number{8, 16, zav::AVL_KEY_DOUBLE, 1};
    zav::AvlTree* t = avl->create(avl, &by_number, 0, 0);
    ASSERT_NE(t, nullptr);
    const double keys[] = {2.5,  std::bit_cast<double>(0xFFFFD10000000000ull), -1e308, 0.0,
                           -0.0, std::bit_cast<double>(0xFFFFD20000000000ull), 1e308,  2.5,
                           std::bit_cast<double>(0xFFFFBE0000000000ull)};
    std::vector<LevelNode> nodes(std::size(keys));
    int stored = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].number = keys[i];
      // Insert returns the node that holds the key, so getting the same address back means the
      // node was stored. Of the nine keys the second 2.5 and the -0.0 are duplicates, which leaves
      // 7.
      if (t->operations->insert(t, &nodes[i]) == &nodes[i]) ++stored;
    }
    EXPECT_EQ(stored, 7);
    std::vector<std::uint64_t> order;
    for (void* n = t->operations->first(t); n; n = t->operations->next(t, n)) {
      // Collected as bit patterns because the missing values are NaNs and would not compare equal
      // as doubles. The zero shows as 0, not as the bits of -0, since 0.0 was inserted first and
      // kept its place.
      order.push_back(std::bit_cast<std::uint64_t>(static_cast<LevelNode*>(n)->number));
    }
    const std::vector<std::uint64_t> expected = {0xFFFFD20000000000ull, 0xFFFFD10000000000ull, 0xFFFFBE0000000000ull,
                                                 std::bit_cast<std::uint64_t>(-1e308), 0, std::bit_cast<std::uint64_t>(2.5),
                                                 std::bit_cast<std::uint64_t>(1e308)};
    EXPECT_EQ(order, expected);
    LevelNode probe{};
    probe.number = -0.0;
    // Only the key field of the probe matters. Searching for -0.0 finds nodes[3], the node stored
    // with 0.0.
    EXPECT_EQ(t->operations->find(t, &probe), &nodes[3]);
    probe.number = 7;
    EXPECT_EQ(t->operations->find(t, &probe), nullptr);
    t->operations->destroy(t);

    // int32 and bytes.
    const zav::AvlTreeAttributes by_count{4, 24, zav::AVL_KEY_INT32, 1};
    const zav::AvlTreeAttributes by_text{8, 28, zav::AVL_KEY_BYTES, 1};
    zav::AvlTree* ti = avl->create(avl, &by_count, 0, 0);
    zav::AvlTree* tb = avl->create(avl, &by_text, 0, 0);
    std::vector<LevelNode> more(5);
    const std::int32_t counts[] = {3, -2, 3, 100, -2000000000};
    const char* texts[] = {"b       ", "a       ", "\xF0       ", "a       ", "ab      "};
    for (std::size_t i = 0; i < more.size(); ++i) {
      more[i].count = counts[i];
      std::memcpy(more[i].text, texts[i], 8);
      // The same node enters two trees, one keyed by count and one by text, so an insert into one
      // must not disturb the other. A node can also be a duplicate in one tree only: the third
      // count repeats 3 while its text is new.
      ti->operations->insert(ti, &more[i]);
      tb->operations->insert(tb, &more[i]);
    }
    std::vector<std::int32_t> ints;
    for (void* n = ti->operations->first(ti); n; n = ti->operations->next(ti, n)) ints.push_back(static_cast<LevelNode*>(n)->count);
    EXPECT_EQ(ints, (std::vector<std::int32_t>{-2000000000, -2, 3, 100}));
    std::vector<std::string> strings;
    for (void* n = tb->operations->first(tb); n; n = tb->operations->next(tb, n)) strings.emplace_back(static_cast<LevelNode*>(n)->text, 2);
    // Bytes compare as unsigned, so 0xF0 comes after the letters. Two characters are copied from
    // each text because the field has no terminating zero.
    EXPECT_EQ(strings, (std::vector<std::string>{"a ", "ab", "b ", "\xF0 "}));
    ti->operations->destroy(ti);
    EXPECT_EQ(platform::live_avl_trees(), 1u);  // tb is left to the step's end
    // A key length of 0 is refused, and create answers with null.
    const zav::AvlTreeAttributes bad{0, 0, zav::AVL_KEY_BYTES, 1};
    EXPECT_EQ(avl->create(avl, &bad, 0, 0), nullptr);
    avl->head.release(&avl->head);
    platform::end_step(0);
  });
  EXPECT_EQ(r.return_code, 0);
  // The tree keyed by text was never destroyed in the test, so a count of zero shows that the end
  // of the step freed it.
  EXPECT_EQ(platform::live_avl_trees(), 0u);
}

// Mixes floating-point and integer arguments, so the handle has to pass both kinds through
// unchanged, along with a double result.
double add_three(double a, std::int32_t b, double c) { return a + b + c; }
std::int32_t count_args(std::int32_t n, ...) { return n; }

TEST(FunctionHandles, CallableWithTheirArgumentsAndReleased) {
  step_test::run_as_step([] {
    // Handles may already be live when the step starts, so the later counts are taken relative to
    // this one.
    const std::size_t before = platform::live_function_handles();
    void* h1 = nullptr;
    void* h2 = nullptr;
    ASSERT_EQ(host_bind_function(reinterpret_cast<void*>(&add_three), &h1, nullptr, module_handle), 0);
    ASSERT_EQ(host_bind_function(reinterpret_cast<void*>(&count_args), &h2, nullptr, module_handle), 0);
    EXPECT_NE(h1, reinterpret_cast<void*>(&add_three));  // a handle of the host's own
    EXPECT_NE(h1, h2);
    EXPECT_EQ(reinterpret_cast<double (*)(double, std::int32_t, double)>(h1)(1.5, 2, 0.25), 3.75);
    EXPECT_EQ(reinterpret_cast<std::int32_t (*)(std::int32_t, ...)>(h2)(4, 1.0, 2.0, 3, 4), 4);
    EXPECT_EQ(platform::bound_function(h1), reinterpret_cast<void*>(&add_three));
    EXPECT_EQ(platform::live_function_handles(), before + 2);
    host_release_function(h1);
    host_release_function(h2);
    // The second release must not lower the count again, or the next check would find before - 1.
    // The variables keep their old values after a release, which lets the test ask for h1 once
    // more and get null.
    host_release_function(h2);  // twice: ignored
    EXPECT_EQ(platform::live_function_handles(), before);
    EXPECT_EQ(platform::bound_function(h1), nullptr);
    platform::end_step(0);
  });
}

}  // namespace
