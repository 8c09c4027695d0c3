// The single-pass AVL insertion (Knuth's Algorithm A, The Art of Computer
// Programming, section 6.2.3) on caller-allocated nodes in the TreeNode
// layout (left at 0, right at 8, int16 balance at 16), shared by every tree
// of the module that is keyed by a comparison. Only bytes 0 to 17 of a node
// are touched, since a caller's key may start right after the balance word.
#pragma once

#include <cstdint>
#include <cstring>

namespace zav {

// Compares the key of record with that of node: negative, 0 or positive.
using AvlCompare = int (*)(const void* record, const void* node, const void* context);

// Inserts node into the tree at root_slot, or returns the node that already
// holds its key (node is then not linked). Returns null after a comparison
// on the rebalancing path gave 0 (the comparator contradicts itself), having
// reported "ztrebld: invalid compare" through host_internal_error; node may
// then be linked and balances on its path changed.
void* insert_avl_node(void** root_slot, void* node, AvlCompare compare, const void* context);

// Byte-exact access to the link and balance fields of a node.
inline void* avl_link(const void* node, int direction) {
  void* child;
  std::memcpy(&child, static_cast<const char*>(node) + (direction < 0 ? 0 : 8), sizeof child);
  return child;
}
inline void set_avl_link(void* node, int direction, void* child) {
  std::memcpy(static_cast<char*>(node) + (direction < 0 ? 0 : 8), &child, sizeof child);
}
inline int avl_balance(const void* node) {
  std::int16_t b;
  std::memcpy(&b, static_cast<const char*>(node) + 16, sizeof b);
  return b;
}
inline void set_avl_balance(void* node, int balance) {
  const auto b = static_cast<std::int16_t>(balance);
  std::memcpy(static_cast<char*>(node) + 16, &b, sizeof b);
}

}  // namespace zav
