// Threaded AVL trees: empty child links are threads to the in-order
// predecessor (left) and successor (right), so that a tree can be stepped in
// either direction without a stack or an allocation. Keys are key_length
// bytes at key_position in the node, compared with memcmp. A tree is a slot
// holding the root (null when empty); the caller allocates the nodes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav {

// The first fields of every node (the caller's data and key follow). A link
// with the low bit set is a thread whose target is the link with the bit
// cleared; the value 1 is a thread to nothing. Nodes are at least 2-byte
// aligned.
struct ThreadedTreeNode {
  std::uintptr_t left;   // 0
  std::uintptr_t right;  // 8
  std::int16_t balance;  // 16: right height minus left height
};
static_assert(offsetof(ThreadedTreeNode, left) == 0);
static_assert(offsetof(ThreadedTreeNode, right) == 8);
static_assert(offsetof(ThreadedTreeNode, balance) == 16);

// Descending operations keep their path in a local stack of this many
// entries, more than the height of any AVL tree that fits in memory.
inline constexpr int THREADED_TREE_DEPTH = 91;

// Inserts node, or returns the node already holding an equal key (node is
// then not linked).
ThreadedTreeNode* insert_threaded_tree_node(ThreadedTreeNode** root_slot, ThreadedTreeNode* node,
                                            std::int32_t key_position, std::int32_t key_length);
// The node whose key equals the key_length bytes at key, or null.
ThreadedTreeNode* find_threaded_tree_node(ThreadedTreeNode* root, const void* key, std::int32_t key_position,
                                          std::int32_t key_length);
// Removes the node with that key and returns it with left and right cleared,
// or null when no node has the key.
ThreadedTreeNode* delete_threaded_tree_node(ThreadedTreeNode** root_slot, const void* key,
                                            std::int32_t key_position, std::int32_t key_length);
ThreadedTreeNode* get_first_threaded_tree_node(ThreadedTreeNode* root);
ThreadedTreeNode* get_last_threaded_tree_node(ThreadedTreeNode* root);
// In-order successor and predecessor, null at the ends.
ThreadedTreeNode* get_next_threaded_tree_node(const ThreadedTreeNode* node);
ThreadedTreeNode* get_prev_threaded_tree_node(const ThreadedTreeNode* node);
// Turns the tree into a doubly linked list in key order (every left a
// thread to the previous node, every right to the next) and returns the
// smallest node; the tree can no longer be searched.
ThreadedTreeNode* flatten_threaded_tree(ThreadedTreeNode* root);

}  // namespace zav
