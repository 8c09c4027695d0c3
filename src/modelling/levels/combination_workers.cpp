// The level-combination workers (see combination_workers.h).
//
// A combination node holds, after a 24-byte header, the effect's level
// indices: nested members first, then crossed members. In a worker's tree
// the key is those indices as bytes (the worker trees only have to tell
// combinations apart; the pass's own trees order them as int32 arrays).
//
// A block row holds one int32 level index per class variable of the model,
// so its size comes from the class-variable count, not from the number of
// effects with class members that the pool counts during this pass.
#include "modelling/levels/combination_workers.h"

#include <cstring>
#include <initializer_list>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/design/balanced_tree.h"
#include "modelling/design/model_obs.h"
#include "modelling/design/model_obs_services.h"
#include "modelling/levels/level_combinations.h"
#include "modelling/levels/levelize_blocks.h"
#include "zav/verify.h"

namespace zav {

namespace {

constexpr std::int32_t kCombinationHeader = COMBINATION_KEY_OFFSET;
constexpr std::int32_t kNodesPerBlock = 50;

std::int32_t combination_node_size(const EffectSpec& e) { return round_up8(4 * e.class_member_count + 32); }

void release_effect_trees(LevelizePool* p) {
  if (!p->workers || !p->combination_effects) return;
  for (std::int32_t w = 0; w < p->worker_count; ++w) {
    LevelizeWorker& worker = p->workers[w];
    for (std::int32_t q = 0; q < p->class_count; ++q) {
      if (worker.level_trees && worker.level_trees[q]) {
        worker.level_trees[q]->operations->destroy(worker.level_trees[q]);
        worker.level_trees[q] = nullptr;
      }
      if (worker.level_pools && worker.level_pools[q]) {
        worker.level_pools[q]->destroy(worker.level_pools[q]);
        worker.level_pools[q] = nullptr;
      }
    }
  }
}

struct PassSource {
  ModelState* model;
  double* responses;
  double* weight;
  double* frequency;
};

std::int32_t fill_combination_row(void* argument, LevelizeBuffer* block) {
  auto* s = static_cast<PassSource*>(argument);
  return zlev_prepare_obs_pooled(s->model, s->responses, s->weight, s->frequency, block);
}

// The effects with class members, whose combinations the pass finds.
std::int32_t combination_effect_count(const ModelSpec& spec) {
  std::int32_t effects = 0;
  for (std::int32_t e = 0; e < spec.effect_count; ++e) effects += spec.effects[e].class_member_count > 0 ? 1 : 0;
  return effects;
}

// Kept threads serve this pass as they are: only the pass's trees, node
// pools and blocks are made, from memory of the pass's own. New threads
// are all to start. False where that memory cannot be had.
bool open_pass_memory(LevelizePool* p, bool reuse) {
  if (!reuse) {
    p->threads_started = 0;
    return true;
  }
  HostKernel* k = host_root->kernel;
  std::uint32_t attributes = 0;
  p->combination_memory = k->create_named_pool(k, &attributes, 0, nullptr);
  return p->combination_memory != nullptr;
}

// The pass's effects and threads: the levelization's tree arrays (their
// trees are gone) are as long as the class variables; the pass's own are
// as long as its effects.
bool lay_out_pass(LevelizePool* p, ModelState* model, std::int32_t effects, bool reuse) {
  const ModelSpec* spec = model->spec;
  p->running = 0;
  p->model = model;
  for (std::int32_t w = 0; w < p->worker_count; ++w) {
    p->workers[w].level_trees = nullptr;
    p->workers[w].level_pools = nullptr;
    p->workers[w].level_nodes = nullptr;
  }
  p->class_count = effects;
  p->combination_effects = levelize_array<std::int32_t>(p, effects);
  if (!reuse) p->threads = levelize_array<HostThread*>(p, p->worker_count);
  if (!p->combination_effects || !p->threads) return false;
  for (std::int32_t e = 0, q = 0; e < spec->effect_count; ++e)
    if (spec->effects[e].class_member_count > 0) p->combination_effects[q++] = e;
  return true;
}

// Each worker's block, its arrays of node pools, trees and node carvers (one
// per effect), its jump context, scratch row and a node pool per effect.
bool make_worker_arrays(LevelizePool* p, const ModelSpec* spec, std::int32_t effects, bool reuse) {
  HostKernel* k = host_root->kernel;
  for (std::int32_t w = 0; w < p->worker_count; ++w) {
    LevelizeWorker& worker = p->workers[w];
    worker.block = &p->buffers[w];
    worker.level_pools = levelize_array<KernelPool*>(p, effects);
    worker.level_trees = levelize_array<AvlTree*>(p, effects);
    worker.level_nodes = levelize_array<NodeCarver>(p, effects);
    if (!reuse || !worker.jump_context)
      worker.jump_context = static_cast<std::jmp_buf*>(levelize_alloc(p, sizeof(std::jmp_buf)));
    worker.scratch_row = levelize_array<std::int32_t>(p, spec->class_count);
    worker.error_code = 0;
    if (!reuse) worker.registration = nullptr;
    if (!worker.level_pools || !worker.level_trees || !worker.level_nodes || !worker.jump_context ||
        !worker.scratch_row)
      return false;
    for (std::int32_t q = 0; q < effects; ++q) {
      std::uint32_t attributes = LEVELIZE_NODE_POOL_ATTRIBUTES;
      worker.level_pools[q] = k->create_named_pool(k, &attributes, 0, nullptr);
      if (!worker.level_pools[q]) return false;
    }
  }
  return true;
}

// Each worker's tree of each effect's combinations, keyed by the effect's
// level indices as bytes, with the first block of its nodes.
bool make_effect_trees(LevelizePool* p, const ModelSpec* spec, std::int32_t effects) {
  for (std::int32_t q = 0; q < effects; ++q) {
    const EffectSpec& effect = spec->effects[p->combination_effects[q]];
    const AvlTreeAttributes key{4 * effect.class_member_count, kCombinationHeader, AVL_KEY_BYTES, 1};
    for (std::int32_t w = 0; w < p->worker_count; ++w) {
      LevelizeWorker& worker = p->workers[w];
      worker.level_trees[q] = p->tree_extension->create(p->tree_extension, &key, 0, 0);
      worker.level_nodes[q] = NodeCarver{nullptr, 0, combination_node_size(effect), kNodesPerBlock, 0};
      if (!worker.level_trees[q] || !take_first_block(worker.level_pools[q], &worker.level_nodes[q])) return false;
    }
  }
  return true;
}

// The raw values of the "zubywf" request, and a key record for lookups in
// worker 0's raw-value trees.
bool make_raw_value_records(LevelizePool* p, const ModelSpec* spec) {
  std::int32_t numeric = 0, character = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const VariableInfo* v = spec->class_vars[i].variable;
    if (v) (v->type == VARIABLE_NUMERIC ? numeric : character)++;
  }
  p->raw_numbers = levelize_array<double>(p, numeric);
  p->raw_texts = levelize_array<LevelRawValue>(p, character);
  // Worker 0's text buffer becomes the key record of character lookups.
  p->workers[0].text_buffer = static_cast<char*>(levelize_alloc(p, RAW_TEXT_KEY_OFFSET + p->max_raw_length));
  if (!p->raw_numbers || !p->raw_texts || !p->workers[0].text_buffer) return false;
  std::int32_t ch = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const VariableInfo* v = spec->class_vars[i].variable;
    if (!v || v->type != VARIABLE_CHARACTER) continue;
    p->raw_texts[ch].length = v->length;
    p->raw_texts[ch].value.text = static_cast<char*>(levelize_alloc(p, v->length));
    if (!p->raw_texts[ch++].value.text) return false;
  }
  return true;
}

// The blocks of all workers together stay within this many times the
// host's memory budget.
constexpr std::int64_t kBlocksPerBudget = 102;

// Each worker's block of rows, a row one int32 per class variable, as many
// rows as the pool asks for within kBlocksPerBudget times the memory
// budget for all blocks, at least one.
bool make_blocks(LevelizePool* p, ModelSpec* spec) {
  p->row_bytes = round_up8(4 * spec->class_count);
  std::int32_t budget = 0;
  host_memory_budget(&budget, 0);
  const std::int64_t limit = static_cast<std::int64_t>(budget) * kBlocksPerBudget;
  const std::int64_t all = static_cast<std::int64_t>(p->worker_count) * p->row_bytes;
  std::int64_t rows = p->rows_per_block > 0 ? p->rows_per_block : 1;
  if (all * rows > limit) rows = limit / all;
  if (rows < 1) rows = 1;
  p->rows_per_block = static_cast<std::int32_t>(rows);
  for (std::int32_t w = 0; w < p->worker_count; ++w) {
    LevelizeBuffer& b = p->buffers[w];
    b.capacity = p->rows_per_block;
    b.row_bytes = p->row_bytes;
    b.spec = spec;
    b.context = nullptr;
    b.filter_flags = nullptr;
    b.data = static_cast<std::uint8_t*>(levelize_alloc(p, rows * p->row_bytes));
    b.write = b.data;
    if (!b.data) return false;
  }
  return true;
}

// What a worker of the pass uses: its block with room, its jump context and
// its scratch row.
[[maybe_unused]] bool combination_worker_equipped(const LevelizePool* p, const LevelizeWorker& worker) {
  return worker.block == &p->buffers[worker.index] && worker.block->data && worker.jump_context && worker.scratch_row;
}

}  // namespace

std::int32_t start_combination_workers(ModelState* model) {
  ModelSpec* spec = model->spec;
  LevelizePool* p = model->levelize_pool;
  if (!p || !model->threaded || spec->class_count <= 0 || p->worker_count <= 0 || !p->ready || !p->memory ||
      !p->raw_trees_kept)
    return 0;
  const std::int32_t effects = combination_effect_count(*spec);
  if (effects == 0) return 0;
  const bool reuse = pool_threads_kept(p);
  if (!open_pass_memory(p, reuse)) return 0;
  const bool ok = lay_out_pass(p, model, effects, reuse) && make_worker_arrays(p, spec, effects, reuse) &&
                  make_effect_trees(p, spec, effects) && make_raw_value_records(p, spec) && make_blocks(p, spec) &&
                  start_pool_workers(p, reuse, &insert_combination_block, &run_combination_worker,
                                     &combination_worker_equipped);
  if (!ok) {
    stop_combination_workers(model);
    return 0;
  }
  p->combinations_ready = 1;
  return 1;
}

void stop_combination_workers(ModelState* model) {
  LevelizePool* p = model ? model->levelize_pool : nullptr;
  if (!p) return;
  ModelSpec* spec = model->spec;
  if (p->error == 0 && pool_threads_kept(p)) {
    // Kept threads, idle after a pass that ended well: only the pass's
    // trees, node pools and blocks go; worker 0's raw-value trees stay for
    // the next pass over the same levels.
    release_effect_trees(p);
    p->running = 0;
    if (p->combination_memory) {
      p->combination_memory->destroy(p->combination_memory);
      p->combination_memory = nullptr;
      for (std::int32_t w = 0; w < p->worker_count; ++w) {
        LevelizeWorker& worker = p->workers[w];
        worker.level_trees = nullptr;
        worker.level_pools = nullptr;
        worker.level_nodes = nullptr;
        worker.scratch_row = nullptr;
        if (w == 0) worker.text_buffer = nullptr;
        p->buffers[w].data = p->buffers[w].write = nullptr;
      }
      p->combination_effects = nullptr;
      p->raw_numbers = nullptr;
      p->raw_texts = nullptr;
    }
    return;
  }
  // Workers still at their blocks stop (and a failure is reported) before
  // their trees go.
  stop_pool_workers(p, spec);
  release_effect_trees(p);
  release_levelize_pool(p, spec);
}

std::int32_t run_combination_worker(void* worker) {
  return run_pool_worker(static_cast<LevelizeWorker*>(worker), &insert_combination_block);
}

std::int32_t insert_combination_block(LevelizeWorker* w) {
  LevelizeBuffer* b = w->block;
  const ModelSpec* spec = b->spec;
  const LevelizePool* p = w->pool;
  for (std::int32_t r = 0; r < b->row_count; ++r) {
    std::memcpy(w->scratch_row, b->data + static_cast<std::int64_t>(r) * b->row_bytes,
                4 * static_cast<std::size_t>(spec->class_count));
    for (std::int32_t q = 0; q < p->class_count; ++q) {
      const EffectSpec& effect = spec->effects[p->combination_effects[q]];
      NodeCarver& carver = w->level_nodes[q];
      std::uint8_t* node = take_node(w->level_pools[q], &carver);
      if (!node) return 1;
      // A level index of -1 (a value the filter left out, or one outside the
      // levels under SPEC_PARTIAL_MISSING_OK) is no level: the effect takes
      // no combination from this row, as on the calling thread.
      const bool known = fill_combination_key(effect, w->scratch_row, node);
      AvlTree* t = w->level_trees[q];
      if (!known || t->operations->insert(t, node) != node) put_back_node(&carver);
    }
  }
  return 0;
}

namespace {

// The tests of the observation's values before its levels: a missing
// response, a bad weight or frequency, a missing continuous value (0: none
// fails).
std::int32_t observation_value_tests(const ModelState* model, const double* y, const double* w, const double* f) {
  const ModelSpec* spec = model->spec;
  for (std::int32_t r = 0; y && r < model->response_count; ++r)
    if (is_model_missing(y[r])) return OBS_MISSING_RESPONSE;
  if (w && model->weight_count > 0 && weight_is_bad(spec, *w)) return OBS_BAD_WEIGHT;
  if (f && spec->freq_var && weight_is_bad(spec, *f)) return OBS_BAD_WEIGHT;
  std::int32_t c = 0;
  for (std::int32_t j = 0; j < spec->cont_count; ++j)
    if (spec->cont_vars[j].variable && is_model_missing(model->cont_values[j])) c = OBS_INCOMPLETE;
  return c;
}

// The level index of class variable j's raw value (the next of the pass's
// numbers or texts) in worker 0's raw-value tree, or -1 where it has none.
std::int32_t raw_value_level_index(LevelizePool* p, std::int32_t j, const ClassVarSpec& cls, std::int32_t* numeric,
                                   std::int32_t* character) {
  LevelizeWorker& first = p->workers[0];
  // A key record for worker 0's raw-value tree: the double at its key
  // offset, or the text blank-filled to the pool's largest raw length.
  alignas(8) std::uint8_t number_key[RAW_NUMBER_KEY_OFFSET + 8];
  const void* key = number_key;
  if (cls.variable->type == VARIABLE_NUMERIC) {
    std::memcpy(number_key + RAW_NUMBER_KEY_OFFSET, &p->raw_numbers[(*numeric)++], 8);
  } else {
    const LevelRawValue& raw = p->raw_texts[(*character)++];
    char* text = first.text_buffer + RAW_TEXT_KEY_OFFSET;
    std::memcpy(text, raw.value.text, static_cast<std::size_t>(raw.length));
    if (raw.length < p->max_raw_length)
      std::memset(text + raw.length, ' ', static_cast<std::size_t>(p->max_raw_length - raw.length));
    key = first.text_buffer;
  }
  AvlTree* t = first.raw_trees[j];
  const auto* found = static_cast<const RawValueNode*>(t ? t->operations->find(t, key) : nullptr);
  return found && found->level_index >= 0 ? found->level_index : -1;
}

// Each class variable's level index into the model's row; a value of no
// level fails the observation unless the level filter left the variable
// out. Without SPEC_PARTIAL_MISSING_OK and constructed effects the first
// failure ends the look-up. The tests' flags, c's with these added.
std::int32_t find_level_indices(ModelState* model, const std::int32_t* filter, bool partial, std::int32_t c) {
  const ModelSpec* spec = model->spec;
  LevelizePool* p = model->levelize_pool;
  std::int32_t numeric = 0, character = 0;
  for (std::int32_t j = 0; j < spec->class_count; ++j) {
    const ClassVarSpec& cls = spec->class_vars[j];
    if (!cls.variable) {
      model->level_index[j] = -1;
      continue;
    }
    model->level_index[j] = raw_value_level_index(p, j, cls, &numeric, &character);
    if (model->level_index[j] < 0 && (!filter || filter[j] != 0)) c |= OBS_INCOMPLETE;
    if (!partial && spec->constructed_count == 0 && c != 0) break;
  }
  return c;
}

// The tests of the constructed members after the levels, with c the flags
// so far: an observation incomplete only in effects whose members all
// have levels (and whose constructed members accept what they lack) is
// complete; then the constructed members' own test, as prepare_model_obs
// makes it for the calling thread's pass: a collection with a member that
// has no level (one the filter left out included) fails the observation; a
// multimember whose members all lack a level and that accepts it does not.
std::int32_t constructed_member_tests(ModelState* model, std::int32_t c) {
  ModelSpec* spec = model->spec;
  if (spec->constructed_count > 0 && (c & OBS_INCOMPLETE) && every_effect_served(&c, model))
    c &= ~(OBS_INCOMPLETE | OBS_MEMBER_MISSING_OK);
  for (std::int32_t e = 0; (c & ~OBS_MEMBER_MISSING_OK) == 0 && e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    if (effect.constructed_member_count > 0) check_member_missing(&c, model, spec, &effect);
  }
  return c & ~OBS_MEMBER_MISSING_OK;
}

}  // namespace

std::int32_t zlev_prepare_obs_pooled(ModelState* model, double* y, double* w, double* f, LevelizeBuffer* block) {
  // The hand-over asks for a row only while the block has room for one.
  ZAV_ASSERT(block->row_count < block->capacity);
  if (!model->next_obs(model)) return 1;
  ModelSpec* spec = model->spec;
  LevelizePool* p = model->levelize_pool;
  model->get_values(model, "zubywf", model->cont_values, p->raw_numbers, p->raw_texts, y, w, f);
  ++p->obs_counter;
  std::int32_t c = observation_value_tests(model, y, w, f);
  const bool partial = (spec->flags2 & SPEC_PARTIAL_MISSING_OK) != 0;
  if (c != 0 && !partial) return 0;
  std::int32_t* filter = nullptr;
  if (spec->class_count > 0 && model->filter_levels) {
    filter = p->filter_flags;
    model->filter_levels(filter, spec->filter_arg);
  }
  c = find_level_indices(model, filter, partial, c);
  // Under SPEC_PARTIAL_MISSING_OK the calling thread's pass takes every
  // observation and leaves out only the effects with a member of no level
  // (index -1), which the workers skip as well: the row goes to the block
  // whatever the observation lacks.
  if (!partial && constructed_member_tests(model, c) != 0) return 0;
  std::memcpy(block->write, model->level_index, 4 * static_cast<std::size_t>(spec->class_count));
  ++block->row_count;
  block->write += block->row_bytes;
  return 0;
}

void run_threaded_combination_pass(ModelState* model, void** roots, HostAllocator* pass_pool, double* y, double* w,
                                   double* f) {
  ModelSpec* spec = model->spec;
  LevelizePool* p = model->levelize_pool;
  reset_pool_blocks(p);
  model->start_pass(model);
  PassSource source{model, y, w, f};
  if (hand_over_blocks(p, &fill_combination_row, &source)) {
    for (std::int32_t q = 0; q < p->class_count; ++q) {
      const std::int32_t e = p->combination_effects[q];
      EffectSpec& effect = spec->effects[e];
      const std::int32_t key_length = 4 * effect.class_member_count;
      std::uint8_t* spare = nullptr;
      for (std::int32_t k = 0; k < p->worker_count; ++k) {
        AvlTree* t = p->workers[k].level_trees[q];
        for (void* v = t->operations->first(t); v; v = t->operations->next(t, v)) {
          if (!spare)
            spare = static_cast<std::uint8_t*>(
                pass_pool->allocate(pass_pool, static_cast<std::uint64_t>(kCombinationHeader + key_length), ALLOC_MODEL_SCRATCH, 0));
          std::memcpy(spare + kCombinationHeader, static_cast<const std::uint8_t*>(v) + kCombinationHeader, static_cast<std::size_t>(key_length));
          if (add_combination(&roots[e], spare, effect)) spare = nullptr;
        }
        t->operations->destroy(t);
        p->workers[k].level_trees[q] = nullptr;
        p->workers[k].level_pools[q]->destroy(p->workers[k].level_pools[q]);
        p->workers[k].level_pools[q] = nullptr;
      }
    }
  }
  stop_combination_workers(model);
}

}  // namespace zav
