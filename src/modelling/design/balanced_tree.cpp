// Balanced trees of the modelling library (see balanced_tree.h). The
// insertion is the shared single-pass AVL insertion of host/avl_insert.h.
#include "modelling/design/balanced_tree.h"

#include <cmath>
#include <cstring>

#include "host/avl_insert.h"
#include "host/host_services.h"
#include "host/module_entry.h"

namespace zav {

namespace {

struct KeyConvention {
  std::int32_t length;
  std::int32_t offset;
  TreeComparator comparator;
};

// Doubles by quiet comparisons: no subtraction (which overflows for keys of
// opposite sign near the largest double, and traps under the host's
// exception mode) and no ordered comparison that signals on a NaN.
int compare_double_keys(const char* a, const char* b) {
  double x;
  double y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  if (std::isgreater(x, y)) return 1;
  if (!std::isunordered(x, y) && x == y) return 0;
  return -1;
}

int compare_by_convention(const void* record, const void* node, const void* context) {
  const auto* key = static_cast<const KeyConvention*>(context);
  if (key->comparator) return key->comparator(record, node, key->length, key->offset);
  if (key->length > 0) return compare_at_offset(record, node, key->length, key->offset);
  return compare_double_keys(static_cast<const char*>(record) + key->offset,
                             static_cast<const char*>(node) + key->offset);
}

// The walk block: the root's own links while the walk runs, then the stack
// of nodes still to be returned (entry 0 a null sentinel) and its top.
struct WalkBlock {
  TreeNode* left;
  TreeNode* right;
  std::int16_t balance;
  TreeNode* stack[ZTREE_WALK_DEPTH + 1];
  TreeNode** top;
};
static_assert(offsetof(WalkBlock, left) == offsetof(TreeNode, left));
static_assert(offsetof(WalkBlock, right) == offsetof(TreeNode, right));
static_assert(offsetof(WalkBlock, balance) == offsetof(TreeNode, balance));

// Walk blocks come from the work allocator, not cleared.
constexpr std::uint32_t kWalkBlockFlags = 0x2004;

WalkBlock* walk_block(TreeNode* root) { return reinterpret_cast<WalkBlock*>(avl_link(root, -1)); }

// Pushes node and its left spine; false after a stack overflow.
bool push_left_spine(WalkBlock* block, TreeNode* node) {
  for (; node; node = static_cast<TreeNode*>(avl_link(node, -1))) {
    if (block->top == &block->stack[ZTREE_WALK_DEPTH]) {
      host_internal_error("ZTREORD: overflow stack");
      block->top = &block->stack[0];
      return false;
    }
    *++block->top = node;
  }
  return true;
}

}  // namespace

TreeNode* ztrebld(TreeNode** root_slot, TreeNode* node, std::int32_t key_length, std::int32_t key_offset,
                  TreeComparator comparator) {
  const KeyConvention key{key_length, key_offset, comparator};
  return static_cast<TreeNode*>(
      insert_avl_node(reinterpret_cast<void**>(root_slot), node, &compare_by_convention, &key));
}

TreeNode* find_ztree_node(TreeNode** root_slot, const void* key_record, std::int32_t key_length,
                          std::int32_t key_offset, TreeComparator comparator) {
  const KeyConvention key{key_length, key_offset, comparator};
  TreeNode* p = *root_slot;
  while (p) {
    const int c = compare_by_convention(key_record, p, &key);
    if (c == 0) return p;
    p = static_cast<TreeNode*>(avl_link(p, c < 0 ? -1 : 1));
  }
  return nullptr;
}

TreeNode* ZTREORD(TreeNode* root) {
  if (!root) return nullptr;
  WalkBlock* block;
  TreeNode* start;
  if (avl_balance(root) != ZTREE_WALKING) {
    HostAllocator* allocator = host_root->work_allocator;
    block = static_cast<WalkBlock*>(allocator->allocate(allocator, sizeof(WalkBlock), kWalkBlockFlags,
                                                        sizeof(WalkBlock)));
    if (!block) return nullptr;
    block->left = static_cast<TreeNode*>(avl_link(root, -1));
    block->right = static_cast<TreeNode*>(avl_link(root, 1));
    block->balance = static_cast<std::int16_t>(avl_balance(root));
    block->stack[0] = nullptr;
    block->top = &block->stack[0];
    set_avl_balance(root, ZTREE_WALKING);
    set_avl_link(root, -1, block);
    start = reinterpret_cast<TreeNode*>(block);
  } else {
    block = walk_block(root);
    TreeNode* last = *block->top;
    if (block->top != &block->stack[0]) --block->top;
    start = last ? static_cast<TreeNode*>(avl_link(last, 1)) : nullptr;
  }
  if (push_left_spine(block, start) && block->top != &block->stack[0]) {
    TreeNode* top = *block->top;
    return top == reinterpret_cast<TreeNode*>(block) ? root : top;
  }
  end_ztreord_walk(root);
  return nullptr;
}

void end_ztreord_walk(TreeNode* root) {
  if (!root || avl_balance(root) != ZTREE_WALKING) return;
  WalkBlock* block = walk_block(root);
  set_avl_link(root, -1, block->left);
  set_avl_balance(root, block->balance);
  HostAllocator* allocator = host_root->work_allocator;
  allocator->free(allocator, block, -1, 4);
}

std::int32_t compare_at_offset(const void* a, const void* b, std::int32_t length, std::int32_t offset) {
  if (length <= 0) return 0;
  const int c = std::memcmp(static_cast<const char*>(a) + offset, static_cast<const char*>(b) + offset,
                            static_cast<std::size_t>(length));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace zav
