// Level combinations of the effects (see level_combinations.h).
//
// A combination node holds, after the 24-byte tree header, the effect's
// level indices (nested members first, then crossed members) as keys that
// compare bytewise in the order of the signed indices: each index biased by
// 2^31 and stored with its most significant byte first.
#include "modelling/levels/level_combinations.h"

#include <cstring>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "modelling/design/model_obs.h"

namespace zav {

namespace {

constexpr std::int32_t kHeader = 24;

void put_key(std::uint8_t* at, std::int32_t index) {
  const std::uint32_t u = static_cast<std::uint32_t>(index) ^ 0x80000000u;
  at[0] = static_cast<std::uint8_t>(u >> 24);
  at[1] = static_cast<std::uint8_t>(u >> 16);
  at[2] = static_cast<std::uint8_t>(u >> 8);
  at[3] = static_cast<std::uint8_t>(u);
}

std::int32_t get_key(const std::uint8_t* at) {
  const std::uint32_t u = (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
                          (static_cast<std::uint32_t>(at[2]) << 8) | at[3];
  return static_cast<std::int32_t>(u ^ 0x80000000u);
}

// Fills the node's key from the current levels; false when an index is
// negative (the effect cannot take this observation).
bool fill_key(const EffectSpec& e, const std::int32_t* levels, std::uint8_t* node) {
  std::uint8_t* key = node + kHeader;
  bool known = true;
  for (std::int32_t k = 0; k < e.nested_count; ++k, key += 4) {
    put_key(key, levels[e.nested[k]]);
    known = known && levels[e.nested[k]] >= 0;
  }
  for (std::int32_t k = 0; k < e.crossed_count; ++k, key += 4) {
    put_key(key, levels[e.crossed[k]]);
    known = known && levels[e.crossed[k]] >= 0;
  }
  return known;
}

}  // namespace

void collect_level_combinations(ModelState* model) {
  ModelSpec* spec = model->spec;
  for (std::int32_t e = 0; e < spec->effect_count; ++e)
    spec->effects[e].combination_count = spec->effects[e].class_member_count == 0 ? 1 : 0;
  if (spec->class_count == 0) return;
  HostAllocator* pool = host_pool_create(0, 1024, 0x1006);
  auto alloc = [&](std::int64_t size, std::uint32_t flags) {
    return pool->allocate(pool, static_cast<std::uint64_t>(size), flags, 0);
  };
  auto* roots = static_cast<void**>(alloc(8 * spec->effect_count, ALLOC_PROCEDURE));
  auto* spares = static_cast<std::uint8_t**>(alloc(8 * spec->effect_count, ALLOC_PROCEDURE));
  double* responses = nullptr;
  double weight = 0, frequency = 0;
  const bool ywf = !(spec->flags & SPEC_COMBOS_IGNORE_YWF);
  if (ywf && model->response_count > 0) responses = static_cast<double*>(alloc(8 * model->response_count, ALLOC_PROCEDURE));
  const bool partial = (spec->flags2 & SPEC_PARTIAL_MISSING_OK) != 0;

  // Combination passes run on the calling thread.
  for (std::int32_t e = 0; e < spec->effect_count; ++e) spec->effects[e].combinations = nullptr;
  model->start_pass(model);
  while (model->next_obs(model)) {
    std::int32_t flags = ywf ? prepare_model_obs(model, responses, &weight, &frequency)
                             : prepare_model_obs(model, nullptr, nullptr, nullptr);
    flags &= ~(OBS_UNKNOWN_LEVEL | OBS_MEMBER_MISSING_OK);
    if (flags != 0 && !partial) continue;
    for (std::int32_t e = 0; e < spec->effect_count; ++e) {
      EffectSpec& effect = spec->effects[e];
      if (effect.class_member_count == 0) continue;
      const std::int32_t key_length = 4 * effect.class_member_count;
      if (!spares[e]) spares[e] = static_cast<std::uint8_t*>(alloc(kHeader + key_length, ALLOC_MODEL_SCRATCH));
      if (!fill_key(effect, model->level_index, spares[e]) && partial) continue;
      if (ztrebld_fixed_key(&roots[e], spares[e], key_length, kHeader) == spares[e]) {
        ++effect.combination_count;
        spares[e] = nullptr;
      }
    }
  }
  HostAllocator* a = model->host_context->allocator;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    if (effect.class_member_count == 0) continue;
    host_tree_prepare(&roots[e]);
    const std::int32_t m = effect.class_member_count;
    if (effect.combination_count > 0)
      effect.combinations = static_cast<std::int32_t*>(
          a->allocate(a, 4 * static_cast<std::uint64_t>(effect.combination_count) * static_cast<std::uint64_t>(m),
                      ALLOC_MODEL_CLEAR, 0));
    std::int32_t r = 0;
    for (auto* node = static_cast<std::uint8_t*>(roots[e]); node && r < effect.combination_count; ++r) {
      std::int32_t* row = effect.combinations + static_cast<std::int64_t>(r) * m;
      const std::uint8_t* key = node + kHeader;
      for (std::int32_t k = 0; k < effect.nested_count; ++k) row[effect.crossed_count + k] = get_key(key + 4 * k);
      key += 4 * effect.nested_count;
      for (std::int32_t k = 0; k < effect.crossed_count; ++k) row[k] = get_key(key + 4 * k);
      void* next;
      std::memcpy(&next, node, sizeof next);
      node = static_cast<std::uint8_t*>(next);
    }
  }
  host_pool_destroy(pool);
}

}  // namespace zav
