// The host's tree service (vector 10): AVL trees whose nodes the caller
// allocates, keyed by the bytes at a fixed offset. A node keeps the layout
// the modelling library walks: left child at byte 0, right child at 8, an
// int16 balance at 16. host_tree_prepare turns a tree into its ascending
// list: the root slot points to the smallest node and each node's first
// word to the next larger one.
#include <cstring>
#include <vector>

#include "host_api.h"

namespace platform {

namespace {

struct Node {
  Node* left;
  Node* right;
  std::int16_t balance;  // height of the subtree, kept here
};

std::int16_t height(const Node* n) { return n ? n->balance : 0; }
void update(Node* n) {
  const std::int16_t l = height(n->left), r = height(n->right);
  n->balance = static_cast<std::int16_t>((l > r ? l : r) + 1);
}
Node* rotate_right(Node* n) {
  Node* l = n->left;
  n->left = l->right;
  l->right = n;
  update(n);
  update(l);
  return l;
}
Node* rotate_left(Node* n) {
  Node* r = n->right;
  n->right = r->left;
  r->left = n;
  update(n);
  update(r);
  return r;
}
Node* rebalance(Node* n) {
  update(n);
  const int diff = height(n->left) - height(n->right);
  if (diff > 1) {
    if (height(n->left->left) < height(n->left->right)) n->left = rotate_left(n->left);
    return rotate_right(n);
  }
  if (diff < -1) {
    if (height(n->right->right) < height(n->right->left)) n->right = rotate_right(n->right);
    return rotate_left(n);
  }
  return n;
}

int compare(const Node* a, const Node* b, std::int32_t length, std::int32_t offset) {
  return std::memcmp(reinterpret_cast<const char*>(a) + offset, reinterpret_cast<const char*>(b) + offset,
                     static_cast<std::size_t>(length));
}

// Inserts node below n; found receives the node that holds the key.
Node* insert(Node* n, Node* node, std::int32_t length, std::int32_t offset, Node** found) {
  if (!n) {
    node->left = node->right = nullptr;
    node->balance = 1;
    *found = node;
    return node;
  }
  const int c = compare(node, n, length, offset);
  if (c == 0) {
    *found = n;
    return n;
  }
  if (c < 0) {
    n->left = insert(n->left, node, length, offset, found);
  } else {
    n->right = insert(n->right, node, length, offset, found);
  }
  return *found == node ? rebalance(n) : n;
}

void* tree_insert(void** root_slot, void* node, std::int32_t key_length, std::int32_t key_offset) {
  Node* found = nullptr;
  *root_slot = insert(static_cast<Node*>(*root_slot), static_cast<Node*>(node), key_length, key_offset, &found);
  return found;
}

void tree_prepare(void** root_slot) {
  std::vector<Node*> stack;
  Node* head = nullptr;
  Node** link = &head;
  for (Node* n = static_cast<Node*>(*root_slot); n || !stack.empty();) {
    while (n) {
      stack.push_back(n);
      n = n->left;
    }
    n = stack.back();
    stack.pop_back();
    Node* right = n->right;
    *link = n;
    link = &n->left;  // the first word becomes the link to the next node
    n = right;
  }
  *link = nullptr;
  *root_slot = head;
}

const ServiceRegistrar registrar([] {
  install<service::host_tree_insert>(&tree_insert);
  install<service::host_tree_prepare>(&tree_prepare);
});

}  // namespace

}  // namespace platform
