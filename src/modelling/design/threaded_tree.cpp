// Threaded AVL trees (see threaded_tree.h). Insertion and deletion keep the
// path from the root in a local stack and rebalance on the way back up with
// the rotations of an ordinary AVL tree, moving links between nodes so that
// a moved link that was a thread stays a thread to the in-order neighbour on
// its side.
#include "modelling/design/threaded_tree.h"
#include "zav/verify.h"

#include <cstring>

namespace zav {

namespace {

using Node = ThreadedTreeNode;

constexpr std::uintptr_t kThreadBit = 1;
constexpr std::uintptr_t kThreadToNothing = 1;

bool is_thread(std::uintptr_t link) { return (link & kThreadBit) != 0; }
std::uintptr_t thread_to(const Node* node) { return reinterpret_cast<std::uintptr_t>(node) | kThreadBit; }
std::uintptr_t child_link(const Node* node) { return reinterpret_cast<std::uintptr_t>(node); }
Node* target(std::uintptr_t link) { return reinterpret_cast<Node*>(link & ~kThreadBit); }

// Side d is -1 (left) or +1 (right).
std::uintptr_t& link(Node* node, int d) { return d < 0 ? node->left : node->right; }
std::uintptr_t link(const Node* node, int d) { return d < 0 ? node->left : node->right; }
Node* child(const Node* node, int d) {
  const std::uintptr_t l = link(node, d);
  return is_thread(l) ? nullptr : target(l);
}

int compare_key(const void* key, const Node* node, std::int32_t position, std::int32_t length) {
  return std::memcmp(key, reinterpret_cast<const char*>(node) + position, static_cast<std::size_t>(length));
}

// The link that takes the place of link l of a node moving under parent:
// a thread stays a thread, now to parent.
std::uintptr_t moved_link(std::uintptr_t l, const Node* parent) { return is_thread(l) ? thread_to(parent) : l; }

// Single rotation of y towards -e (its child x on side e comes up).
Node* rotate_single(Node* y, int e) {
  Node* x = child(y, e);
  link(y, e) = moved_link(link(x, -e), x);
  link(x, -e) = child_link(y);
  return x;
}

// Double rotation of y through the grandchild w = y.e.-e.
Node* rotate_double(Node* y, int e) {
  Node* x = child(y, e);
  Node* w = child(x, -e);
  link(x, -e) = moved_link(link(w, e), w);
  link(w, e) = child_link(x);
  link(y, e) = moved_link(link(w, -e), w);
  link(w, -e) = child_link(y);
  return w;
}

// Balances after a double rotation from the grandchild's old balance.
void settle_double(Node* y, Node* x, Node* w, int e) {
  y->balance = static_cast<std::int16_t>(w->balance == e ? -e : 0);
  x->balance = static_cast<std::int16_t>(w->balance == -e ? e : 0);
  w->balance = 0;
}

// Path from the root: the nodes passed and the side taken at each.
struct Path {
  Node* nodes[THREADED_TREE_DEPTH];
  int sides[THREADED_TREE_DEPTH];
  int count = 0;
};

// Makes replacement the child of path entry i - 1 (or the root).
void attach(Node** root_slot, Path& path, int i, Node* replacement) {
  if (i == 0) {
    *root_slot = replacement;
  } else {
    link(path.nodes[i - 1], path.sides[i - 1]) = child_link(replacement);
  }
}

Node* extreme(Node* node, int d) {
  while (Node* c = child(node, d)) node = c;
  return node;
}

}  // namespace

ThreadedTreeNode* insert_threaded_tree_node(ThreadedTreeNode** root_slot, ThreadedTreeNode* node,
                                            std::int32_t key_position, std::int32_t key_length) {
  // A link's low bit marks a thread, so a node's address must leave it clear.
  ZAV_ASSERT(root_slot && node && (reinterpret_cast<std::uintptr_t>(node) & 1) == 0);
  ZAV_ASSERT(key_position >= 0 && key_length >= 0);
  const char* key = reinterpret_cast<const char*>(node) + key_position;
  if (!*root_slot) {
    node->balance = 0;
    node->left = kThreadToNothing;
    node->right = kThreadToNothing;
    *root_slot = node;
    return node;
  }
  Path path;
  Node* p = *root_slot;
  for (;;) {
    const int c = compare_key(key, p, key_position, key_length);
    if (c == 0) return p;
    const int d = c < 0 ? -1 : 1;
    path.nodes[path.count] = p;
    path.sides[path.count] = d;
    ++path.count;
    Node* next = child(p, d);
    if (!next) {
      // The new node takes over the parent's thread on side d and threads
      // back to the parent on the other side.
      link(node, d) = link(p, d);
      link(node, -d) = thread_to(p);
      node->balance = 0;
      link(p, d) = child_link(node);
      break;
    }
    p = next;
  }
  for (int i = path.count - 1; i >= 0; --i) {
    Node* y = path.nodes[i];
    const int d = path.sides[i];
    if (y->balance == 0) {
      y->balance = static_cast<std::int16_t>(d);
      continue;  // this subtree grew
    }
    if (y->balance == -d) {
      y->balance = 0;
      break;
    }
    Node* x = child(y, d);
    Node* top;
    if (x->balance == d) {
      top = rotate_single(y, d);
      y->balance = 0;
      x->balance = 0;
    } else {
      Node* w = child(x, -d);
      top = rotate_double(y, d);
      settle_double(y, x, w, d);
    }
    attach(root_slot, path, i, top);
    break;
  }
  return node;
}

ThreadedTreeNode* find_threaded_tree_node(ThreadedTreeNode* root, const void* key, std::int32_t key_position,
                                          std::int32_t key_length) {
  Node* p = root;
  while (p) {
    const int c = compare_key(key, p, key_position, key_length);
    if (c == 0) return p;
    p = child(p, c < 0 ? -1 : 1);
  }
  return nullptr;
}

namespace {

// The node of the key, with the path to it (the node itself not on it);
// null where no node has the key.
Node* find_with_path(Node* root, const void* key, std::int32_t key_position, std::int32_t key_length, Path& path) {
  Node* q = root;
  while (q) {
    const int c = compare_key(key, q, key_position, key_length);
    if (c == 0) return q;
    const int d = c < 0 ? -1 : 1;
    path.nodes[path.count] = q;
    path.sides[path.count] = d;
    ++path.count;
    q = child(q, d);
  }
  return nullptr;
}

// q, with two children and at q_index on the path, replaced by its
// in-order neighbour m on its heavier side (the successor when balanced),
// which has no child towards q; the path goes on down to m's old place,
// with m standing where q stood.
void replace_by_neighbour(Node** root_slot, Path& path, int q_index, Node* q) {
  const int s = q->balance >= 1 ? 1 : -1;
  path.nodes[path.count] = q;  // becomes the replacement below
  path.sides[path.count] = s;
  ++path.count;
  Node* m = child(q, s);
  Node* m_parent = nullptr;
  while (Node* next = child(m, -s)) {
    path.nodes[path.count] = m;
    path.sides[path.count] = -s;
    ++path.count;
    m_parent = m;
    m = next;
  }
  // The neighbour on q's other side threads to q: it will thread to m.
  Node* other = extreme(child(q, -s), s);
  link(other, s) = thread_to(m);
  if (m_parent) {
    // m leaves m_parent's -s side: its s subtree (or a thread to m, which
    // takes q's place) stays there.
    link(m_parent, -s) = is_thread(link(m, s)) ? thread_to(m) : link(m, s);
    link(m, s) = link(q, s);
  }
  link(m, -s) = link(q, -s);
  m->balance = q->balance;
  path.nodes[q_index] = m;
  attach(root_slot, path, q_index, m);
}

// q, with at most one child c, taken out: c takes q's place, and the
// thread in its subtree that pointed to q now points to q's neighbour on
// the other side; a leaf leaves its parent the thread it had on that side.
void splice_out(Node** root_slot, Path& path, int q_index, Node* q) {
  Node* const l = child(q, -1);
  Node* c = l ? l : child(q, 1);
  if (c) {
    const int t = l ? -1 : 1;
    Node* neighbour_thread = extreme(c, -t);
    link(neighbour_thread, -t) = link(q, -t);
    attach(root_slot, path, q_index, c);
  } else if (q_index == 0) {
    *root_slot = nullptr;
  } else {
    const int d = path.sides[q_index - 1];
    link(path.nodes[q_index - 1], d) = link(q, d);
  }
}

// Back up the path after a removal: the subtree on side sides[i] of
// nodes[i] got lower; each node's balance is mended, rotating where it
// leans two, until a subtree keeps its height.
void rebalance_after_removal(Node** root_slot, Path& path) {
  for (int i = path.count - 1; i >= 0; --i) {
    Node* y = path.nodes[i];
    const int d = path.sides[i];
    if (y->balance == 0) {
      y->balance = static_cast<std::int16_t>(-d);
      break;  // height unchanged
    }
    if (y->balance == d) {
      y->balance = 0;
      continue;  // lower by one
    }
    const int e = -d;
    Node* x = child(y, e);
    Node* top;
    bool lower = true;
    if (x->balance == e) {
      top = rotate_single(y, e);
      y->balance = 0;
      x->balance = 0;
    } else if (x->balance == 0) {
      top = rotate_single(y, e);
      y->balance = static_cast<std::int16_t>(e);
      x->balance = static_cast<std::int16_t>(-e);
      lower = false;
    } else {
      Node* w = child(x, -e);
      top = rotate_double(y, e);
      settle_double(y, x, w, e);
    }
    attach(root_slot, path, i, top);
    if (!lower) break;
  }
}

}  // namespace

ThreadedTreeNode* delete_threaded_tree_node(ThreadedTreeNode** root_slot, const void* key,
                                            std::int32_t key_position, std::int32_t key_length) {
  Path path;
  Node* q = find_with_path(*root_slot, key, key_position, key_length, path);
  if (!q) return nullptr;
  const int q_index = path.count;  // where q stands on the path
  if (child(q, -1) && child(q, 1)) {
    replace_by_neighbour(root_slot, path, q_index, q);
  } else {
    splice_out(root_slot, path, q_index, q);
  }
  rebalance_after_removal(root_slot, path);
  q->left = 0;
  q->right = 0;
  return q;
}

ThreadedTreeNode* get_first_threaded_tree_node(ThreadedTreeNode* root) { return root ? extreme(root, -1) : nullptr; }

ThreadedTreeNode* get_last_threaded_tree_node(ThreadedTreeNode* root) { return root ? extreme(root, 1) : nullptr; }

ThreadedTreeNode* get_next_threaded_tree_node(const ThreadedTreeNode* node) {
  if (is_thread(node->right)) return target(node->right);
  return extreme(target(node->right), -1);
}

ThreadedTreeNode* get_prev_threaded_tree_node(const ThreadedTreeNode* node) {
  if (is_thread(node->left)) return target(node->left);
  return extreme(target(node->left), 1);
}

ThreadedTreeNode* flatten_threaded_tree(ThreadedTreeNode* root) {
  if (!root) return nullptr;
  Node* first = extreme(root, -1);
  Node* previous = nullptr;
  for (Node* p = first; p;) {
    Node* next = get_next_threaded_tree_node(p);
    p->left = previous ? thread_to(previous) : kThreadToNothing;
    p->right = next ? thread_to(next) : kThreadToNothing;
    previous = p;
    p = next;
  }
  return first;
}

}  // namespace zav
