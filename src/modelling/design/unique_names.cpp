// Unique design-column names: one tree of the names seen so far; a name met
// again takes the repeat count of the node it collides with, written after
// the name (or over its last characters when the name would pass the key
// width), until it is new. The tree is O(n log n) in the number of columns.
#include <cmath>
#include <cstring>

#include "host/host_services.h"
#include "modelling/design/balanced_tree.h"
#include "modelling/design/design_columns.h"
#include "modelling/design/model_obs_services.h"

namespace zav {

namespace {

constexpr std::int32_t kHeader = 24;  // tree links and balance

struct NameNode {
  std::uint8_t links[kHeader];
  std::int32_t count;
  char name[1];  // K + 4 bytes: the NUL-terminated name, blank-filled after it
};
static_assert(offsetof(NameNode, count) == kHeader);
constexpr std::int32_t kNameOffset = offsetof(NameNode, name);

std::int32_t digits(std::int32_t v) {
  std::int32_t d = 1;
  while (v >= 10) {
    v /= 10;
    ++d;
  }
  return d;
}

}  // namespace

void make_column_names_unique(ModelState* model) {
  ModelSpec* spec = model->spec;
  const std::int32_t n = spec->column_count;
  if (n == 0 || !spec->column_names) return;
  std::int32_t longest = 0;
  for (std::int32_t g = 0; g < n; ++g) {
    const auto len = static_cast<std::int32_t>(std::strlen(spec->column_names[g]));
    if (len > longest) longest = len;
  }
  std::int32_t width = longest + digits(n + 1);
  if (width > 32) width = 32;
  const std::int32_t key = width + 4;
  HostAllocator* pool = host_pool_create(0, 1024, 0);
  HostAllocator* a = model->host_context->allocator;
  TreeNode* root = nullptr;
  for (std::int32_t g = 0; g < n; ++g) {
    auto* node = static_cast<NameNode*>(pool->allocate(pool, static_cast<std::uint64_t>(kNameOffset + key), ALLOC_PROCEDURE, 0));
    std::memset(node->name, ' ', static_cast<std::size_t>(key));
    const std::int32_t original = static_cast<std::int32_t>(std::strlen(spec->column_names[g]));
    std::int32_t length = original < width ? original : width;
    const std::int32_t kept = length;  // the name's length before any number
    std::memcpy(node->name, spec->column_names[g], static_cast<std::size_t>(length));
    node->name[length] = '\0';
    node->count = 1;
    bool changed = false;
    while (g > 0) {
      auto* held = reinterpret_cast<NameNode*>(find_ztree_node(&root, node, key, kNameOffset, &compare_padded_names));
      if (!held) break;
      // Collides: take the held node's count, written after the name.
      node->count = ++held->count;
      char number[16];
      const std::int32_t d = host_format_to_buffer(number, sizeof number, "%d", node->count);
      // The number goes at the name's own length, not after an earlier
      // number: A met again as A2 becomes A3, not A22.
      const std::int32_t at = width - kept < d ? width - d : kept;
      std::memset(node->name + at, ' ', static_cast<std::size_t>(key - at));
      std::memcpy(node->name + at, number, static_cast<std::size_t>(d));
      length = at + d;
      node->name[length] = '\0';
      changed = true;
    }
    ztrebld(&root, reinterpret_cast<TreeNode*>(node), key, kNameOffset, &compare_padded_names);
    if (!changed) continue;
    // The tree holds the node now; the column takes its new name.
    if (length > original) {
      a->free(a, spec->column_names[g], -1, 4);
      spec->column_names[g] = static_cast<char*>(a->allocate(a, static_cast<std::uint64_t>(length + 1), ALLOC_MODEL_CLEAR, 0));
    }
    std::memcpy(spec->column_names[g], node->name, static_cast<std::size_t>(length));
    spec->column_names[g][length] = '\0';
    spec->flags2 |= SPEC_NAMES_CHANGED;
  }
  host_pool_destroy(pool);
}

}  // namespace zav
