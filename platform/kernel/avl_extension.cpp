// The balanced-tree extension "vqeavl": trees of the caller's nodes keyed by
// bytes, a double or an int32 at a fixed offset. The tree keeps its own
// ordered index of the nodes and never writes into them. Double keys order
// every NaN (the host's missing values) before every number, NaNs among
// themselves by their missing code (._ first, then ., then .A to .Z) and by
// their bits after that, and numbers by value (so -0 equals 0); no
// comparison ever touches a NaN. Trees a step leaves are destroyed at its end.
// Worker threads each use trees of their own; the registry of live trees is
// shared: looked up under a shared lock, changed under an exclusive one.
#include <bit>
#include <mutex>
#include <shared_mutex>
#include <cmath>
#include <cstring>
#include <set>

#include "data/values.h"
#include "host_api.h"
#include "kernel/modelling_host.h"

namespace platform {

namespace {

struct KeyOrder {
  zav::AvlTreeAttributes attributes;

  static int rank(std::uint64_t bits) {
    return platform::data::missing_rank(std::bit_cast<double>(bits));
  }

  // -1, 0, 1 for the keys of two nodes.
  int compare(const void* a, const void* b) const {
    const char* ka = static_cast<const char*>(a) + attributes.key_offset;
    const char* kb = static_cast<const char*>(b) + attributes.key_offset;
    if (attributes.key_type == zav::AVL_KEY_INT32) {
      std::int32_t x, y;
      std::memcpy(&x, ka, 4);
      std::memcpy(&y, kb, 4);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (attributes.key_type == zav::AVL_KEY_DOUBLE) {
      std::uint64_t bx, by;
      std::memcpy(&bx, ka, 8);
      std::memcpy(&by, kb, 8);
      const double x = std::bit_cast<double>(bx), y = std::bit_cast<double>(by);
      const bool nx = std::isnan(x), ny = std::isnan(y);
      if (nx || ny) {
        if (!nx || !ny) return nx ? -1 : 1;
        const int rx = rank(bx), ry = rank(by);
        if (rx != ry) return rx < ry ? -1 : 1;
        return bx < by ? -1 : (bx > by ? 1 : 0);
      }
      return std::isless(x, y) ? -1 : (std::isgreater(x, y) ? 1 : 0);
    }
    const int c = std::memcmp(ka, kb, static_cast<std::size_t>(attributes.key_length));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  bool operator()(const void* a, const void* b) const { return compare(a, b) < 0; }
};

struct Tree {
  zav::AvlTree head;  // first: the module holds a pointer to it
  std::set<const void*, KeyOrder> nodes;
};

std::set<Tree*>& live_trees() {
  static std::set<Tree*> t;
  return t;
}

std::shared_mutex& registry_lock() {
  static std::shared_mutex m;
  return m;
}

Tree* tree_of(zav::AvlTree* t) {
  auto* tree = reinterpret_cast<Tree*>(t);
  std::shared_lock<std::shared_mutex> guard(registry_lock());
  return live_trees().count(tree) ? tree : nullptr;
}

void* insert_op(zav::AvlTree* t, void* node) {
  Tree* tree = tree_of(t);
  if (!tree || !node) return nullptr;
  return const_cast<void*>(*tree->nodes.insert(node).first);
}
void* find_op(zav::AvlTree* t, const void* key_node) {
  Tree* tree = tree_of(t);
  if (!tree || !key_node) return nullptr;
  auto it = tree->nodes.find(key_node);
  return it == tree->nodes.end() ? nullptr : const_cast<void*>(*it);
}
void* first_op(zav::AvlTree* t) {
  Tree* tree = tree_of(t);
  return tree && !tree->nodes.empty() ? const_cast<void*>(*tree->nodes.begin()) : nullptr;
}
void* next_op(zav::AvlTree* t, const void* node) {
  Tree* tree = tree_of(t);
  if (!tree || !node) return nullptr;
  auto it = tree->nodes.upper_bound(node);
  return it == tree->nodes.end() ? nullptr : const_cast<void*>(*it);
}
void destroy_op(zav::AvlTree* t) {
  auto* tree = reinterpret_cast<Tree*>(t);
  {
    std::lock_guard<std::shared_mutex> guard(registry_lock());
    if (!live_trees().erase(tree)) return;
  }
  delete tree;
}

const zav::AvlTreeOperations kOperations = {&insert_op, &find_op, &first_op, &next_op, &destroy_op};

zav::AvlTree* create_entry(zav::AvlExtension*, const zav::AvlTreeAttributes* attributes, std::int32_t,
                           std::int32_t) {
  if (!attributes || attributes->key_offset < 0) return nullptr;
  zav::AvlTreeAttributes a = *attributes;
  if (a.key_type == zav::AVL_KEY_DOUBLE) a.key_length = 8;
  else if (a.key_type == zav::AVL_KEY_INT32) a.key_length = 4;
  else if (a.key_type != zav::AVL_KEY_BYTES || a.key_length <= 0) return nullptr;
  auto* tree = new Tree{{&kOperations}, std::set<const void*, KeyOrder>(KeyOrder{a})};
  std::lock_guard<std::shared_mutex> guard(registry_lock());
  live_trees().insert(tree);
  return &tree->head;
}

void release_entry(zav::HostExtension*) {}

zav::AvlExtension& extension() {
  static zav::AvlExtension e{{&release_entry}, &create_entry};
  return e;
}

const ServiceRegistrar registrar([] {
  register_kernel_extension(u"vqeavl", &extension().head);
  add_step_hook({"vqeavl trees", nullptr, [](const StepRequest&, StepResult&) {
                   for (;;) {
                     Tree* left = nullptr;
                     {
                       std::lock_guard<std::shared_mutex> guard(registry_lock());
                       if (live_trees().empty()) break;
                       left = *live_trees().begin();
                     }
                     destroy_op(&left->head);
                   }
                 }});
});

}  // namespace

std::size_t live_avl_trees() {
  std::lock_guard<std::shared_mutex> guard(registry_lock());
  return live_trees().size();
}

}  // namespace platform
