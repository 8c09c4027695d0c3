// The host's balanced trees of vector 10 on the module's TreeNode layout
// (left at 0, right at 8, int16 balance at 16, the caller's key after):
// host_tree_insert keeps an AVL tree keyed by bytes at a fixed offset, and
// host_tree_prepare turns it into a list in ascending key order, threaded
// through each node's first word from the root slot. Only bytes 0 to 17 of
// a node are written.
#include <cstring>
#include <vector>

#include "host_api.h"
#include "zav/modelling_records.h"

namespace platform {

namespace {

using zav::TreeNode;

// Byte-exact field access: the caller's key may start at byte 18.
TreeNode* get_child(const TreeNode* n, int side) {
  TreeNode* c;
  std::memcpy(&c, reinterpret_cast<const char*>(n) + (side < 0 ? 0 : 8), sizeof c);
  return c;
}
void put_child(TreeNode* n, int side, TreeNode* c) {
  std::memcpy(reinterpret_cast<char*>(n) + (side < 0 ? 0 : 8), &c, sizeof c);
}
int get_balance(const TreeNode* n) {
  std::int16_t b;
  std::memcpy(&b, reinterpret_cast<const char*>(n) + 16, sizeof b);
  return b;
}
void put_balance(TreeNode* n, int b) {
  const auto v = static_cast<std::int16_t>(b);
  std::memcpy(reinterpret_cast<char*>(n) + 16, &v, sizeof v);
}

// Rotates the subtree at *slot towards -side (its child on side comes up)
// and fixes the balances after an insertion made it two higher on side.
void rebalance(TreeNode** slot, int side) {
  TreeNode* top = *slot;
  TreeNode* c = get_child(top, side);
  if (get_balance(c) == side) {  // single rotation
    put_child(top, side, get_child(c, -side));
    put_child(c, -side, top);
    put_balance(top, 0);
    put_balance(c, 0);
    *slot = c;
    return;
  }
  TreeNode* g = get_child(c, -side);  // double rotation through the grandchild
  put_child(c, -side, get_child(g, side));
  put_child(g, side, c);
  put_child(top, side, get_child(g, -side));
  put_child(g, -side, top);
  const int gb = get_balance(g);
  put_balance(top, gb == side ? -side : 0);
  put_balance(c, gb == -side ? side : 0);
  put_balance(g, 0);
  *slot = g;
}

void* tree_insert_entry(void** root_slot, void* node, std::int32_t key_length, std::int32_t key_offset) {
  auto** root = reinterpret_cast<TreeNode**>(root_slot);
  auto* fresh = static_cast<TreeNode*>(node);
  const char* key = static_cast<const char*>(node) + key_offset;
  const auto length = static_cast<std::size_t>(key_length > 0 ? key_length : 0);
  // Descend, keeping the link slots and the sides taken.
  std::vector<TreeNode**> slots;
  std::vector<int> sides;
  TreeNode** slot = root;
  while (*slot) {
    const int c = std::memcmp(key, reinterpret_cast<const char*>(*slot) + key_offset, length);
    if (c == 0) return *slot;
    const int side = c < 0 ? -1 : 1;
    slots.push_back(slot);
    sides.push_back(side);
    TreeNode* here = *slot;
    slot = reinterpret_cast<TreeNode**>(reinterpret_cast<char*>(here) + (side < 0 ? 0 : 8));
  }
  put_child(fresh, -1, nullptr);
  put_child(fresh, 1, nullptr);
  put_balance(fresh, 0);
  std::memcpy(slot, &fresh, sizeof fresh);
  // Back up: the subtree on sides[i] of *slots[i] grew by one.
  for (std::size_t i = slots.size(); i-- > 0;) {
    TreeNode* n = *slots[i];
    const int b = get_balance(n);
    if (b == 0) {
      put_balance(n, sides[i]);
      continue;
    }
    if (b == -sides[i]) {
      put_balance(n, 0);
    } else {
      rebalance(slots[i], sides[i]);
    }
    break;
  }
  return node;
}

void tree_prepare_entry(void** root_slot) {
  auto** root = reinterpret_cast<TreeNode**>(root_slot);
  std::vector<TreeNode*> order;
  std::vector<TreeNode*> pending;
  for (TreeNode* n = *root; n || !pending.empty();) {
    if (n) {
      pending.push_back(n);
      n = get_child(n, -1);
      continue;
    }
    n = pending.back();
    pending.pop_back();
    order.push_back(n);
    n = get_child(n, 1);
  }
  *root = order.empty() ? nullptr : order.front();
  for (std::size_t i = 0; i < order.size(); ++i) put_child(order[i], -1, i + 1 < order.size() ? order[i + 1] : nullptr);
}

const ServiceRegistrar registrar([] {
  install<service::host_tree_insert>(&tree_insert_entry);
  install<service::host_tree_prepare>(&tree_prepare_entry);
});

}  // namespace

}  // namespace platform
