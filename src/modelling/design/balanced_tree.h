// Height-balanced (AVL) binary search trees on caller-allocated nodes in the
// TreeNode layout (zav/modelling_records.h): insertion or lookup of an equal
// key (ztrebld), search (find_ztree_node) and an in-order walk one node per
// call whose stack hangs on the root (ZTREORD). Nodes carry no parent links
// and are never deleted; a tree is discarded with the memory of its nodes.
//
// Keys, given by (key length, key offset, comparator):
//  - a comparator: comparator(record, node, key length, key offset) is
//    negative, 0 or positive for record below, equal to or above node;
//  - no comparator, key length > 0: key length bytes at the offset, unsigned;
//  - no comparator, key length <= 0: a double at the offset; record above
//    node gives 1, equal (so -0 = 0, and equal infinities) 0, anything else
//    (below, or either one not a number) -1, so NaN keys are never equal to
//    a key and are all inserted. The doubles are compared, never subtracted.
#pragma once

#include <cstdint>

#include "zav/modelling_records.h"

namespace zav {

using TreeComparator = std::int32_t (*)(const void* record, const void* node, std::int32_t key_length,
                                        std::int32_t key_offset);

// Inserts node, or finds the node with an equal key. Returns node when it
// was inserted, the node already in the tree otherwise (node stays the
// caller's), or null after "ztrebld: invalid compare" (a comparator that
// contradicts itself).
TreeNode* ztrebld(TreeNode** root_slot, TreeNode* node, std::int32_t key_length, std::int32_t key_offset,
                  TreeComparator comparator);

// The node whose key equals the key of key_record (the key at the same
// offset as in a node), or null.
TreeNode* find_ztree_node(TreeNode** root_slot, const void* key_record, std::int32_t key_length,
                          std::int32_t key_offset, TreeComparator comparator);

// The next node of the walk in ascending key order, or null when the walk is
// over (the root is then restored). The first call on a root starts a walk:
// the root's balance becomes ZTREE_WALKING and its left link the walk block
// (from the work allocator) until the walk ends. While a walk is in progress
// the tree must not be searched or extended. Null also when the walk block
// cannot be had (the root is then unchanged) and after "ZTREORD: overflow
// stack" (a tree deeper than ZTREE_WALK_DEPTH).
TreeNode* ZTREORD(TreeNode* root);

// Ends a walk early and restores the root; nothing when no walk runs.
void end_ztreord_walk(TreeNode* root);

// Bytewise unsigned comparison of the length bytes at offset of a and b.
std::int32_t compare_at_offset(const void* a, const void* b, std::int32_t length, std::int32_t offset);

inline constexpr std::int16_t ZTREE_WALKING = 17;
inline constexpr std::int32_t ZTREE_WALK_DEPTH = 960;

}  // namespace zav
