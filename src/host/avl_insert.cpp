// The single-pass AVL insertion shared by the module's trees (see
// avl_insert.h).
#include "host/avl_insert.h"

#include "host/host_services.h"
#include "zav/verify.h"

namespace zav {

namespace {

void clear_node(void* node) {
  set_avl_link(node, -1, nullptr);
  set_avl_link(node, 1, nullptr);
  set_avl_balance(node, 0);
}

void* invalid_compare() {
  host_internal_error("ztrebld: invalid compare");
  return nullptr;
}

}  // namespace

void* insert_avl_node(void** root_slot, void* node, AvlCompare compare, const void* context) {
  ZAV_ASSERT(root_slot && node && compare);
  if (!*root_slot) {
    clear_node(node);
    *root_slot = node;
    return node;
  }
  // Descend, remembering the last node S with a nonzero balance and its parent.
  void* s_parent = nullptr;  // null: S is the root
  void* s = *root_slot;
  void* p = s;
  for (;;) {
    const int c = compare(node, p, context);
    if (c == 0) return p;
    const int direction = c < 0 ? -1 : 1;
    void* child = avl_link(p, direction);
    if (!child) {
      clear_node(node);
      set_avl_link(p, direction, node);
      break;
    }
    if (avl_balance(child) != 0) {
      s_parent = p;
      s = child;
    }
    p = child;
  }
  // Set the balances between S and the new node.
  const int cs = compare(node, s, context);
  if (cs == 0) return invalid_compare();
  const int a = cs < 0 ? -1 : 1;
  void* r = avl_link(s, a);
  for (p = r; p != node;) {
    const int c = compare(node, p, context);
    if (c == 0) return invalid_compare();
    set_avl_balance(p, c < 0 ? -1 : 1);
    p = avl_link(p, c < 0 ? -1 : 1);
  }
  // Rebalance at S.
  if (avl_balance(s) == 0) {
    set_avl_balance(s, a);
    return node;
  }
  if (avl_balance(s) == -a) {
    set_avl_balance(s, 0);
    return node;
  }
  if (avl_balance(r) == a) {  // single rotation
    p = r;
    set_avl_link(s, a, avl_link(r, -a));
    set_avl_link(r, -a, s);
    set_avl_balance(s, 0);
    set_avl_balance(r, 0);
  } else {  // double rotation
    p = avl_link(r, -a);
    set_avl_link(r, -a, avl_link(p, a));
    set_avl_link(p, a, r);
    set_avl_link(s, a, avl_link(p, -a));
    set_avl_link(p, -a, s);
    const int pb = avl_balance(p);
    set_avl_balance(s, pb == a ? -a : 0);
    set_avl_balance(r, pb == -a ? a : 0);
    set_avl_balance(p, 0);
  }
  // The subtree's new root takes S's place.
  if (!s_parent) {
    *root_slot = p;
  } else if (avl_link(s_parent, -1) == s) {
    set_avl_link(s_parent, -1, p);
  } else {
    set_avl_link(s_parent, 1, p);
  }
  return node;
}

}  // namespace zav
