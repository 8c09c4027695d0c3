// Level combinations of the effects (see level_combinations.h): on the
// calling thread, or on the levelize pool's workers (combination_workers.h).
//
// A combination node holds, after the 24-byte tree header, the effect's
// level indices (nested members first, then crossed members), compared as
// int32 arrays.
#include "modelling/levels/level_combinations.h"

#include <cstring>

#include "host/host_services.h"
#include "modelling/design/balanced_tree.h"
#include "modelling/design/model_obs.h"
#include "modelling/design/model_obs_services.h"
#include "modelling/levels/combination_workers.h"

namespace zav {

namespace {

constexpr std::int32_t kCombinationKeyHeader = COMBINATION_KEY_OFFSET;

}  // namespace

// The caller supplies room for the header plus four bytes per member. The whole key is written
// even when an index is negative, so a rejected node holds a complete but unusable key and can
// simply be refilled.
bool fill_combination_key(const EffectSpec& e, const std::int32_t* levels, std::uint8_t* node) {
  auto* key = reinterpret_cast<std::int32_t*>(node + kCombinationKeyHeader);
  bool known = true;
  for (std::int32_t k = 0; k < e.nested_count; ++k) {
    *key++ = levels[e.nested[k]];
    known = known && levels[e.nested[k]] >= 0;
  }
  for (std::int32_t k = 0; k < e.crossed_count; ++k) {
    *key++ = levels[e.crossed[k]];
    known = known && levels[e.crossed[k]] >= 0;
  }
  return known;
}

// ztrebld hands back the node it was given when the key was new, and a different one when an equal
// key is already in the tree. On false the caller still owns the node and may reuse it.
bool add_combination(void** root, std::uint8_t* node, EffectSpec& effect) {
  auto* tree_node = reinterpret_cast<TreeNode*>(node);
  if (ztrebld(reinterpret_cast<TreeNode**>(root), tree_node, 4 * effect.class_member_count, kCombinationKeyHeader,
              &compare_int_keys) != tree_node)
    return false;
  ++effect.combination_count;
  return true;
}

void collect_level_combinations(ModelState* model) {
  ModelSpec* spec = model->spec;
  // An effect without class members has exactly one combination and gets no tree; the others count
  // up from 0 as keys are inserted.
  for (std::int32_t e = 0; e < spec->effect_count; ++e)
    spec->effects[e].combination_count = spec->effects[e].class_member_count == 0 ? 1 : 0;
  if (spec->class_count == 0) return;
  HostAllocator* pool = host_pool_create(0, 1024, 0x1006);
  auto alloc = [&](std::int64_t size, std::uint32_t flags) {
    return pool->allocate(pool, static_cast<std::uint64_t>(size), flags, 0);
  };
  // Both arrays are read before they are written, so they must start as nulls: a null root is an
  // empty tree, a null spare means no node is waiting.
  auto* roots = static_cast<void**>(alloc(8 * spec->effect_count, ALLOC_PROCEDURE));
  auto* spares = static_cast<std::uint8_t**>(alloc(8 * spec->effect_count, ALLOC_PROCEDURE));
  double* responses = nullptr;
  double weight = 0, frequency = 0;
  const bool ywf = !(spec->flags & SPEC_COMBOS_IGNORE_YWF);
  if (ywf && model->response_count > 0) responses = static_cast<double*>(alloc(8 * model->response_count, ALLOC_PROCEDURE));
  const bool partial = (spec->flags2 & SPEC_PARTIAL_MISSING_OK) != 0;

  // With the levelization's workers the pass runs threaded (a worker
  // failure is reported and leaves the counts 0); otherwise here.
  bool threaded = false;
  if (model->threaded) {
    // A start that does not return 1 is undone, and the pass then runs on this thread.
    threaded = start_combination_workers(model) == 1;
    if (!threaded) stop_combination_workers(model);
  }
  if (threaded) {
    run_threaded_combination_pass(model, roots, pool, ywf ? responses : nullptr, ywf ? &weight : nullptr,
                                  ywf ? &frequency : nullptr);
  } else {
    for (std::int32_t e = 0; e < spec->effect_count; ++e) spec->effects[e].combinations = nullptr;
    model->start_pass(model);
  }
  while (!threaded && model->next_obs(model)) {
    std::int32_t flags = ywf ? prepare_model_obs(model, responses, &weight, &frequency)
                             : prepare_model_obs(model, nullptr, nullptr, nullptr);
    // These two flags do not drop the observation as a whole; the key check decides per effect.
    // With levels A = 2 and B = -1, effect A still records its combination while A*B skips it.
    flags &= ~(OBS_UNKNOWN_LEVEL | OBS_MEMBER_MISSING_OK);
    if (flags != 0 && !partial) continue;
    for (std::int32_t e = 0; e < spec->effect_count; ++e) {
      EffectSpec& effect = spec->effects[e];
      if (effect.class_member_count == 0) continue;
      const std::int32_t key_length = 4 * effect.class_member_count;
      // One node per effect is kept for reuse, so repeated combinations cost no further memory.
      if (!spares[e]) spares[e] = static_cast<std::uint8_t*>(alloc(kCombinationKeyHeader + key_length, ALLOC_MODEL_SCRATCH));
      // A level index of -1 (a value the filter left out, or one outside the
      // levels under SPEC_PARTIAL_MISSING_OK) is no level: the effect takes no
      // combination from this observation.
      if (!fill_combination_key(effect, model->level_index, spares[e])) continue;
      // The tree now holds this node; keeping it as the spare would let the next observation
      // overwrite a key inside the tree.
      if (add_combination(&roots[e], spares[e], effect)) spares[e] = nullptr;
    }
  }
  HostAllocator* a = model->host_context->allocator;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    if (effect.class_member_count == 0) continue;
    // Turns the tree into an ascending list linked through the first pointer of each header.
    host_tree_prepare(&roots[e]);
    const std::int32_t m = effect.class_member_count;
    if (effect.combination_count > 0)
      effect.combinations = static_cast<std::int32_t*>(
          a->allocate(a, 4 * static_cast<std::uint64_t>(effect.combination_count) * static_cast<std::uint64_t>(m),
                      ALLOC_MODEL_CLEAR, 0));
    std::int32_t r = 0;
    // The count bound keeps the rows inside the array sized from it.
    for (auto* node = static_cast<std::uint8_t*>(roots[e]); node && r < effect.combination_count; ++r) {
      std::int32_t* row = effect.combinations + static_cast<std::int64_t>(r) * m;
      const auto* key = reinterpret_cast<const std::int32_t*>(node + kCombinationKeyHeader);
      // Nested levels lead the key, so rows ascend by them first, although they stand last in the
      // row. With one nested and two crossed members, key 3,0,1 becomes row 0,1,3.
      std::memcpy(row + effect.crossed_count, key, 4 * static_cast<std::size_t>(effect.nested_count));
      std::memcpy(row, key + effect.nested_count, 4 * static_cast<std::size_t>(effect.crossed_count));
      void* next;
      std::memcpy(&next, node, sizeof next);
      node = static_cast<std::uint8_t*>(next);
    }
  }
  // Frees the nodes, so it must follow the copying; the rows come from the host context's
  // allocator and outlive the pool.
  host_pool_destroy(pool);
}

}  // namespace zav
