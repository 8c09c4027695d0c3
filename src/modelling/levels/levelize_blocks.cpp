// Threaded levelization's rows, block levelization and merge (see
// levelize_blocks.h).
//
// A worker meets each distinct raw value once: the raw-value node then
// points to the level its text formed, so a raw value met again only adds
// its row's weight to that level (its first row and smallest raw value are
// already there). The levels therefore carry the same frequencies as in
// the calling thread's pass, whatever the ORDER letter.
#include "modelling/levels/levelize_blocks.h"

#include <cstring>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "zav/verify.h"

namespace zav {

namespace {

bool is_numeric(const ClassVarSpec& cls) { return cls.variable->type == VARIABLE_NUMERIC; }

void* context_alloc(ZlevContext* c, std::int64_t size) {
  return c->pool->allocate(c->pool, static_cast<std::uint64_t>(size > 0 ? size : 8), ALLOC_PROCEDURE, 0);
}

// The calling thread's pass rule for a raw value met again: a missing value
// always replaces, a smaller number replaces a number, a lower raw text
// replaces a text.
bool number_replaces(double now, double stored) {
  if (is_model_missing(now)) return true;
  return !is_model_missing(stored) && now < stored;
}

struct RowSource {
  ZlevContext* context;
  ModelSpec* spec;
};

std::int32_t fill_levelize_row(void* argument, LevelizeBuffer* block) {
  auto* s = static_cast<RowSource*>(argument);
  return zlev_copy_obs_to_buffer(nullptr, s->context, s->spec, block);
}

}  // namespace

char* raw_node_text(const LevelizePool* pool, const ClassVarSpec& cls, std::uint8_t* node) {
  return reinterpret_cast<char*>(node + (is_numeric(cls) ? RAW_NUMBER_TEXT_OFFSET : RAW_TEXT_KEY_OFFSET + pool->max_raw_length));
}

std::int32_t zlev_copy_obs_to_buffer(DatasetHandle*, ZlevContext* c, ModelSpec* spec, LevelizeBuffer* block) {
  // The hand-over asks for a row only while the block has room for one.
  ZAV_ASSERT(block->row_count < block->capacity);
  if (!c->next_obs(c, spec)) return 1;
  c->get_values(c, spec);
  LevelizePool* pool = c->levelize_pool;
  const std::uint64_t counter = ++pool->obs_counter;
  if (c->filter && c->filter(c) == 0) return 0;
  if (observation_rejected(c, spec)) return 0;
  std::uint8_t* row = block->write;
  std::memcpy(row + LEVELIZE_ROW_COUNTER_OFFSET, &counter, 8);
  if (spec->freq_var) std::memcpy(row + LEVELIZE_ROW_FREQUENCY_OFFSET, &spec->freq_value, 8);
  if (block->filter_flags) {
    std::uint8_t* flags = block->filter_flags + static_cast<std::int64_t>(block->row_count) * spec->class_count;
    for (std::int32_t i = 0; i < spec->class_count; ++i) flags[i] = c->use_flags[i] != 0 ? 1 : 0;
  }
  std::int32_t numeric = 0, character = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    if (is_numeric(cls)) {
      std::memcpy(row + block->row_offsets[i], &c->numeric_values[numeric++], 8);
    } else {
      std::memcpy(row + block->row_offsets[i], c->character_values[character++].value.text,
                  static_cast<std::size_t>(block->row_lengths[i]));
    }
  }
  ++block->row_count;
  block->write += block->row_bytes;
  for (std::int32_t j = 0; j < spec->cont_count; ++j) {
    const double v = c->cont_values[j];
    if (!spec->cont_vars[j].variable || is_model_missing(v)) continue;
    if (v < c->cont_min[j]) c->cont_min[j] = v;
    if (v > c->cont_max[j]) c->cont_max[j] = v;
  }
  return 0;
}

namespace {

// A class variable's raw value in a block row.
struct RowClassValue {
  bool numeric;
  const std::uint8_t* bytes;
  std::int32_t length;
  double number;  // of a numeric variable
};

RowClassValue row_class_value(const LevelizeBuffer* b, const ClassVarSpec& cls, const std::uint8_t* row,
                              std::int32_t i) {
  RowClassValue v{is_numeric(cls), row + b->row_offsets[i], b->row_lengths[i], 0};
  if (v.numeric) std::memcpy(&v.number, v.bytes, 8);
  return v;
}

// The node of the value in the variable's raw-value tree, new or met
// before (then the node taken is given back). Null where no node can be had.
std::uint8_t* find_raw_value_node(LevelizeWorker* w, std::int32_t i, const RowClassValue& v, bool* met_before) {
  std::uint8_t* raw = take_node(w->raw_pools[i], &w->raw_nodes[i]);
  if (!raw) return nullptr;
  if (v.numeric) {
    std::memcpy(raw + RAW_NUMBER_KEY_OFFSET, &v.number, 8);
  } else {
    std::memcpy(raw + RAW_TEXT_KEY_OFFSET, v.bytes, static_cast<std::size_t>(v.length));
    const std::int32_t blanks = w->pool->max_raw_length - v.length;
    std::memset(raw + RAW_TEXT_KEY_OFFSET + v.length, ' ', static_cast<std::size_t>(blanks));
  }
  AvlTree* raw_tree = w->raw_trees[i];
  auto* held = static_cast<std::uint8_t*>(raw_tree->operations->insert(raw_tree, raw));
  *met_before = held != raw;
  if (*met_before) put_back_node(&w->raw_nodes[i]);
  return held;
}

// A new raw value's formatted text, in the worker's format instance, cut to
// the variable's format width; kept beside the raw value where the raw
// trees are kept. -1 where the value cannot be formatted.
std::int32_t format_new_raw_value(LevelizeWorker* w, const ClassVarSpec& cls, std::int32_t i, const RowClassValue& v,
                                  std::uint8_t* raw) {
  FormatInstance* format = w->format;
  if (v.numeric) {
    format->numeric_value = v.number;
  } else {
    std::memcpy(format->raw_text, v.bytes, static_cast<std::size_t>(v.length));
    format->raw_length = v.length;
  }
  if (format_value_in_pool(format, i) != 0) return -1;
  std::int32_t text_length = format->text_length;
  if (text_length > cls.format_width) text_length = cls.format_width;
  if (w->pool->keep_raw_trees) {
    char* kept = raw_node_text(w->pool, cls, raw);
    std::memcpy(kept, format->text, static_cast<std::size_t>(text_length));
    std::memset(kept + text_length, ' ', static_cast<std::size_t>(cls.format_width - text_length));
    if (!cls.keep_leading_blanks) left_justify_field(kept, cls.format_width);
  }
  return text_length;
}

// The level of the formatted text: a new one with the row's value, weight
// and observation counter, or the one met before, which adds the weight and
// keeps the smaller raw value. Null where no node can be had.
WorkerLevelNode* add_raw_value_level(LevelizeWorker* w, std::int32_t i, const RowClassValue& v,
                                     std::int32_t text_length, std::int64_t weight, std::uint64_t counter) {
  const std::int32_t max_width = w->block->spec->max_level_width;
  const FormatInstance* format = w->format;
  auto* level = reinterpret_cast<WorkerLevelNode*>(take_node(w->level_pools[i], &w->level_nodes[i]));
  if (!level) return nullptr;
  std::memcpy(level->text, format->text, static_cast<std::size_t>(text_length));
  std::memset(level->text + text_length, ' ', static_cast<std::size_t>(max_width - text_length));
  AvlTree* level_tree = w->level_trees[i];
  auto* at = static_cast<WorkerLevelNode*>(level_tree->operations->insert(level_tree, level));
  if (at == level) {
    if (v.numeric) {
      level->raw.number = v.number;
    } else {
      level->raw.text = level->text + max_width;
      std::memcpy(level->raw.text, v.bytes, static_cast<std::size_t>(v.length));
      level->raw_length = v.length;
    }
    level->frequency = weight;
    level->first_appearance = counter;
    return at;
  }
  put_back_node(&w->level_nodes[i]);
  at->frequency += weight;
  if (v.numeric) {
    if (number_replaces(v.number, at->raw.number)) at->raw.number = v.number;
  } else if (std::memcmp(v.bytes, at->raw.text, static_cast<std::size_t>(v.length)) < 0) {
    std::memcpy(at->raw.text, v.bytes, static_cast<std::size_t>(v.length));
  }
  return at;
}

// One row's class values into the worker's trees. 1 where a node or a
// formatted text cannot be had, else 0.
std::int32_t levelize_row(LevelizeWorker* w, const std::uint8_t* row, const std::uint8_t* use_flags) {
  const LevelizeBuffer* b = w->block;
  const ModelSpec* spec = b->spec;
  std::uint64_t counter;
  std::memcpy(&counter, row + LEVELIZE_ROW_COUNTER_OFFSET, 8);
  double frequency = 1;
  if (spec->freq_var) std::memcpy(&frequency, row + LEVELIZE_ROW_FREQUENCY_OFFSET, 8);
  const std::int64_t weight = observation_frequency(spec, frequency);
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    if (use_flags && !use_flags[i]) continue;
    const ClassVarSpec& cls = spec->class_vars[i];
    const RowClassValue v = row_class_value(b, cls, row, i);
    const bool missing = v.numeric ? is_model_missing(v.number)
                                   : get_trimmed_length(reinterpret_cast<const char*>(v.bytes), v.length) == 0;
    if (missing && missing_left_out(cls, spec)) continue;
    bool met_before = false;
    std::uint8_t* raw = find_raw_value_node(w, i, v, &met_before);
    if (!raw) return 1;
    if (met_before) {
      reinterpret_cast<RawValueNode*>(raw)->level->frequency += weight;
      continue;
    }
    const std::int32_t text_length = format_new_raw_value(w, cls, i, v, raw);
    if (text_length < 0) return 1;
    WorkerLevelNode* level = add_raw_value_level(w, i, v, text_length, weight, counter);
    if (!level) return 1;
    reinterpret_cast<RawValueNode*>(raw)->level = level;
  }
  return 0;
}

}  // namespace

std::int32_t levelize_block(LevelizeWorker* w) {
  const LevelizeBuffer* b = w->block;
  const std::int32_t classes = b->spec->class_count;
  for (std::int32_t r = 0; r < b->row_count; ++r) {
    const std::uint8_t* row = b->data + static_cast<std::int64_t>(r) * b->row_bytes;
    const std::uint8_t* use_flags =
        b->filter_flags ? b->filter_flags + static_cast<std::int64_t>(r) * classes : nullptr;
    if (levelize_row(w, row, use_flags) != 0) return 1;
  }
  return 0;
}

std::int32_t zlev_merge_worker_trees(ZlevContext* c, ModelSpec* spec) {
  LevelizePool* p = c->levelize_pool;
  const std::int32_t classes = spec->class_count;
  for (std::int32_t i = 0; i < classes; ++i) c->level_counts[i] = 0;
  if (p->keep_raw_trees) {
    LevelizeWorker& first = p->workers[0];
    for (std::int32_t i = 0; i < classes; ++i) {
      AvlTree* into = first.raw_trees[i];
      for (std::int32_t w = 1; w < p->worker_count; ++w) {
        LevelizeWorker& worker = p->workers[w];
        AvlTree* from = worker.raw_trees[i];
        for (void* node = from->operations->first(from); node; node = from->operations->next(from, node)) {
          if (into->operations->find(into, node)) continue;
          std::uint8_t* copy = take_node(first.raw_pools[i], &first.raw_nodes[i]);
          if (!copy) return 1;
          std::memcpy(copy, node, static_cast<std::size_t>(first.raw_nodes[i].node_size));
          into->operations->insert(into, copy);
        }
        from->operations->destroy(from);
        worker.raw_trees[i] = nullptr;
        worker.raw_pools[i]->destroy(worker.raw_pools[i]);
        worker.raw_pools[i] = nullptr;
      }
    }
  }
  for (std::int32_t i = 0; i < classes; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    const bool numeric = is_numeric(cls);
    const auto width = static_cast<std::size_t>(cls.format_width);
    LevelNode* spare = nullptr;
    for (std::int32_t w = 0; w < p->worker_count; ++w) {
      LevelizeWorker& worker = p->workers[w];
      AvlTree* t = worker.level_trees[i];
      for (void* v = t->operations->first(t); v; v = t->operations->next(t, v)) {
        const auto* node = static_cast<const WorkerLevelNode*>(v);
        if (!spare) spare = static_cast<LevelNode*>(context_alloc(c, c->node_size));
        if (!spare) return 1;
        std::memcpy(spare->text, node->text, width);
        auto* held = static_cast<LevelNode*>(host_tree_insert(&c->level_trees[i], spare, cls.format_width, c->key_offset));
        if (held == spare) {
          if (numeric) {
            spare->raw.number = node->raw.number;
          } else {
            spare->raw.text = static_cast<char*>(context_alloc(c, node->raw_length));
            if (!spare->raw.text) return 1;
            std::memcpy(spare->raw.text, node->raw.text, static_cast<std::size_t>(node->raw_length));
            spare->raw_length = node->raw_length;
          }
          spare->frequency = node->frequency;
          spare->first_appearance = static_cast<std::int32_t>(node->first_appearance);
          ++c->level_counts[i];
          spare = nullptr;
          continue;
        }
        held->frequency += node->frequency;
        const auto first = static_cast<std::int32_t>(node->first_appearance);
        if (first < held->first_appearance) held->first_appearance = first;
        if (numeric) {
          if (number_replaces(node->raw.number, held->raw.number)) held->raw.number = node->raw.number;
        } else if (std::memcmp(node->raw.text, held->raw.text, static_cast<std::size_t>(node->raw_length)) < 0) {
          std::memcpy(held->raw.text, node->raw.text, static_cast<std::size_t>(node->raw_length));
        }
      }
      t->operations->destroy(t);
      worker.level_trees[i] = nullptr;
      worker.level_pools[i]->destroy(worker.level_pools[i]);
      worker.level_pools[i] = nullptr;
    }
  }
  return 0;
}

bool run_threaded_levelize_pass(ZlevContext* c, ModelSpec* spec) {
  LevelizePool* p = c->levelize_pool;
  c->formatted_pass = 0;
  reset_pool_blocks(p);
  c->start_pass(c, spec);
  RowSource source{c, spec};
  if (hand_over_blocks(p, &fill_levelize_row, &source) && zlev_merge_worker_trees(c, spec) == 0) {
    close_levelize_pool(p, spec, 0);
    return true;
  }
  // Other workers may still be at their blocks: they stop (and the failure
  // is reported) before the pool changes under them.
  stop_pool_workers(p, spec);
  p->keep_raw_trees = 0;
  close_levelize_pool(p, spec, 1);
  p->worker_count = 0;
  // The calling thread's pass starts from empty trees (a merge may have
  // begun); the continuous ranges keep their extremes.
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    c->level_trees[i] = nullptr;
    c->level_counts[i] = 0;
  }
  return false;
}

void map_raw_values_to_levels(LevelizePool* p, const ModelSpec* spec, std::int32_t i) {
  ZAV_ASSERT(i >= 0 && i < spec->class_count);
  const ClassVarSpec& cls = spec->class_vars[i];
  if (!p || !p->raw_trees_kept || !p->workers || !p->table_extension) return;
  AvlTree* t = p->workers[0].raw_trees[i];
  if (!t) return;
  std::int32_t budget = 0;
  host_memory_budget(&budget, 0);
  const AssociativeTableAttributes attributes{4, cls.format_width, 12, 2, 5, budget};
  AssociativeTable* table = p->table_extension->create(p->table_extension, &attributes, 0, 0);
  if (!table) return;
  for (std::int32_t k = 0; k < cls.level_count; ++k)
    table->operations->insert(table, &k, cls.level_texts[k], cls.format_width);
  for (void* v = t->operations->first(t); v; v = t->operations->next(t, v)) {
    auto* node = static_cast<std::uint8_t*>(v);
    void* found = nullptr;
    std::int32_t index = -1;
    if (table->operations->lookup(table, raw_node_text(p, cls, node), cls.format_width, &found) == 0 && found)
      std::memcpy(&index, found, 4);
    reinterpret_cast<RawValueNode*>(node)->level_index = index;
  }
  table->operations->destroy(table);
}

}  // namespace zav
