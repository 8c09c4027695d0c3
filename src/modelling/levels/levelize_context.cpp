// The levelization context and its sequential pass (see levelize_context.h).
#include "modelling/levels/levelize_context.h"

#include <cmath>
#include <cstring>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/levels/data_access.h"
#include "modelling/levels/format_pool.h"
#include "modelling/levels/levelize_blocks.h"

namespace zav {

namespace {

// Collects, for each class variable, the distinct formatted values (levels) with their weights,
// first appearance and smallest raw value, and tracks the range of each continuous variable.
// Creating the context fixes the level widths, allocates the arrays from one pool and binds the
// start, read and fetch slots to the context's own data set; the forwarding functions have
// matching signatures and go to a model instead. A pass starts the data, then for each observation
// fetches values, filters, rejects and inserts. The row-wise helpers are shared with the threaded
// pass, so both apply the same missing and weight rules.
constexpr double kHuge = 1.7976931348623157e308;

// A size of zero yields null, so a model without, say, continuous variables has null arrays; loops
// bounded by the matching count never touch them. Blocks are not freed singly but go with the
// pool.
void* levelize_context_alloc(ZlevContext* c, std::int64_t size) {
  if (size <= 0) return nullptr;
  return c->pool->allocate(c->pool, static_cast<std::uint64_t>(size), ALLOC_PROCEDURE, 0);
}

DatasetHandle* context_dataset(ZlevContext* c) { return static_cast<DatasetHandle*>(c->source); }

// Default slots: the context reads its data set itself.
std::int32_t zlev_default_start_pass(ZlevContext* c, ModelSpec* spec) {
  // Returns 1 when the rewind fails, else 0.
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    VariableInfo* v = spec->class_vars[i].variable;
    if (!is_dataset_variable(v)) continue;
    std::int32_t number = v->number;
    host_prepare_variable_formats(context_dataset(c), PREPARE_FORMATS_CODE, &number, 1);
  }
  return host_rewind_by_group(context_dataset(c), REWIND_BY_GROUP_CODE, nullptr) != 0 ? 1 : 0;
}

std::int32_t zlev_read_next_obs(ZlevContext* c, ModelSpec*) { return read_dataset_inline(context_dataset(c)) ? 1 : 0; }

std::int32_t zlev_bind_vars(ZlevContext* c, ModelSpec* spec) {
  DatasetHandle* ds = context_dataset(c);
  for (std::int32_t j = 0; j < spec->cont_count; ++j)
    if (spec->cont_vars[j].variable) host_get_numeric_value(ds, spec->cont_vars[j].variable->number, &c->cont_values[j]);
  // Values are packed by type, not by class index: for class variables numeric, character,
  // numeric, the slots filled are numeric_values[0], character_values[0], numeric_values[1]. A
  // class entry without a variable uses up no slot. Each loop that reads these arrays must advance
  // its counters in the same way.
  std::int32_t numeric = 0, character = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    if (!cls.variable) continue;
    note_narrow_format(cls);
    host_get_formatted_value(ds, cls.variable->number, cls.format_width, c->formatted_values[i]);
    if (cls.variable->type == VARIABLE_NUMERIC) {
      host_get_numeric_value(ds, cls.variable->number, &c->numeric_values[numeric++]);
    } else {
      host_get_character_value(ds, cls.variable->number, cls.variable->length,
                               c->character_values[character++].value.text);
    }
  }
  if (spec->freq_var && spec->freq_var->variable)
    host_get_numeric_value(ds, spec->freq_var->variable->number, &spec->freq_value);
  return 1;
}

}  // namespace

// The caller passes both packed positions, and only the one for the variable's type is read. A
// text counts as missing when its trimmed length is 0.
bool class_value_missing(const ClassVarSpec& cls, const ZlevContext* c, std::int32_t numeric, std::int32_t character) {
  if (cls.variable->type == VARIABLE_NUMERIC) return is_model_missing(c->numeric_values[numeric]);
  return get_trimmed_length(c->character_values[character].value.text, cls.variable->length) == 0;
}

// Whether a missing value leaves this variable out of an accepted observation.
bool missing_left_out(const ClassVarSpec& cls, const ModelSpec* spec) {
  return cls.missing_ignored || ((spec->flags2 & SPEC_PARTIAL_MISSING_OK) && !cls.missing_is_level);
}

// The rejection rule: a class variable without either missing flag, or a
// continuous variable, with a missing value rejects the observation.
bool observation_rejected(const ZlevContext* c, const ModelSpec* spec) {
  // With this flag no observation is rejected as a whole; missing_left_out then decides variable
  // by variable.
  if (spec->flags2 & SPEC_PARTIAL_MISSING_OK) return false;
  std::int32_t numeric = 0, character = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    if (!cls.variable) continue;
    const bool missing = class_value_missing(cls, c, numeric, character);
    (cls.variable->type == VARIABLE_NUMERIC ? numeric : character)++;
    if (missing && !cls.missing_is_level && !cls.missing_ignored) return true;
  }
  for (std::int32_t j = 0; j < spec->cont_count; ++j)
    if (spec->cont_vars[j].variable && is_model_missing(c->cont_values[j])) return true;
  return false;
}

namespace {

// True when the current raw value should replace the stored one.
bool raw_value_smaller(const ClassVarSpec& cls, const LevelNode* node, const ZlevContext* c, std::int32_t numeric,
                       std::int32_t character) {
  // Same rule as number_replaces in the threaded pass; the two must stay in step or the kept raw
  // value would depend on which pass ran. With 3 stored, 2 replaces it, a missing value then
  // replaces 2, and a later 1 changes nothing.
  if (cls.variable->type == VARIABLE_NUMERIC) {
    const double now = c->numeric_values[numeric];
    if (is_model_missing(now)) return true;
    return !is_model_missing(node->raw.number) && now < node->raw.number;
  }
  return std::memcmp(c->character_values[character].value.text, node->raw.text,
                     static_cast<std::size_t>(cls.variable->length)) < 0;
}

// One observation of the sequential pass.
void zlev_insert_obs(ZlevContext* c, ModelSpec* spec, LevelNode** spare) {
  // The values are fetched first because the filter and the rejection test work on the current
  // observation. Both tests return before a tree or a range is touched, so a dropped observation
  // leaves no trace in them.
  if (c->get_values) {
    c->get_values(c, spec);
  } else {
    zlev_bind_vars(c, spec);
  }
  if (c->filter && c->filter(c) == 0) return;
  if (observation_rejected(c, spec)) return;
  // A weight of 0 does not stop the observation: it can still create a level, with frequency 0,
  // and widen a range.
  const std::int64_t weight = spec->freq_var ? observation_frequency(spec, spec->freq_value) : 1;
  std::int32_t numeric = 0, character = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    if (!cls.variable) continue;
    // The positions are saved and the counters advanced before any skip below; otherwise a
    // variable switched off by its use flag would shift the values of those after it.
    const std::int32_t n = numeric, ch = character;
    (cls.variable->type == VARIABLE_NUMERIC ? numeric : character)++;
    if (c->use_flags[i] == 0) continue;
    if (class_value_missing(cls, c, n, ch) && missing_left_out(cls, spec)) continue;
    // One spare node serves all variables and observations. A new one is allocated only after a
    // tree has taken the last, so repeated texts cost no memory.
    if (!*spare) *spare = static_cast<LevelNode*>(levelize_context_alloc(c, c->node_size));
    LevelNode* node = *spare;
    std::memcpy(node->text, c->formatted_values[i], static_cast<std::size_t>(cls.format_width));
    auto* held = static_cast<LevelNode*>(host_tree_insert(&c->level_trees[i], node, cls.format_width, c->key_offset));
    // Getting the same pointer back means the text was new and the tree now holds the node;
    // otherwise the spare stays free for the next value.
    if (held == node) {
      if (cls.variable->type == VARIABLE_NUMERIC) {
        node->raw.number = c->numeric_values[n];
      } else {
        const std::int32_t len = cls.variable->length;
        node->raw.text = static_cast<char*>(levelize_context_alloc(c, len));
        std::memcpy(node->raw.text, c->character_values[ch].value.text, static_cast<std::size_t>(len));
        node->raw_length = len;
      }
      node->frequency = weight;
      // Numbers the levels from 0 in order of appearance: texts B, A, B give B 0 and A 1, with a
      // count of 2. The threaded merge stores observation counters here instead, which rise in the
      // same order but are not consecutive.
      node->first_appearance = c->level_counts[i]++;
      *spare = nullptr;
    } else {
      held->frequency += weight;
      if (raw_value_smaller(cls, held, c, n, ch)) {
        if (cls.variable->type == VARIABLE_NUMERIC) {
          held->raw.number = c->numeric_values[n];
        } else {
          std::memcpy(held->raw.text, c->character_values[ch].value.text,
                      static_cast<std::size_t>(cls.variable->length));
        }
      }
    }
  }
  // A missing value can get this far only under SPEC_PARTIAL_MISSING_OK; it must not enter the
  // range.
  for (std::int32_t j = 0; j < spec->cont_count; ++j) {
    const double v = c->cont_values[j];
    if (!spec->cont_vars[j].variable || is_model_missing(v)) continue;
    if (v < c->cont_min[j]) c->cont_min[j] = v;
    if (v > c->cont_max[j]) c->cont_max[j] = v;
  }
}

}  // namespace

std::int64_t observation_frequency(const ModelSpec* spec, double frequency) {
  if (!spec->freq_var) return 1;
  if (is_model_missing(frequency) || !(frequency >= 1) || frequency > 2147483647.0) return 0;
  return static_cast<std::int64_t>(std::trunc(frequency));
}

// Returns the number of leading blanks, keeping the field's length: "  12 " becomes "12   " and
// gives 2. An all-blank field is left as it is and gives its full length. The move needs memmove
// because source and target overlap.
std::int32_t left_justify_field(char* text, std::int32_t length) {
  std::int32_t lead = 0;
  while (lead < length && text[lead] == ' ') ++lead;
  if (lead == 0 || lead == length) return lead == length ? length : 0;
  std::memmove(text, text + lead, static_cast<std::size_t>(length - lead));
  std::memset(text + length - lead, ' ', static_cast<std::size_t>(lead));
  return lead;
}

// The context itself lives in the pool it owns. Nothing here clears the type counts, level counts
// or tree pointers, so they rely on zero-filled memory from the pool.
ZlevContext* zlev_create_context(DatasetHandle* dataset, ModelSpec* spec) {
  HostAllocator* pool = host_pool_create(0, 1024, 0x1006);
  auto* c = static_cast<ZlevContext*>(pool->allocate(pool, sizeof(ZlevContext), ALLOC_PROCEDURE, 0));
  c->pool = pool;
  spec->level_row_width = 0;
  spec->max_level_width = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    if (cls.format_width == 0) {
      cls.format_width = 16;
    } else if (cls.format_width == -1 && cls.variable) {
      // Without a format of its own a variable's levels are its values in
      // its default format (a numeric variable's 8 bytes of storage would
      // cut 123456789 and 123456788 to one text).
      cls.format_width =
          cls.variable->format_handle != 0 ? cls.variable->formatted_width : default_format_width(cls.variable);
    }
    // Offsets are running sums of the settled widths: widths 8, 16 and 4 give offsets 0, 8 and 24,
    // a row width of 28 and a maximum of 16.
    cls.row_offset = spec->level_row_width;
    spec->level_row_width += cls.format_width;
    if (cls.format_width > spec->max_level_width) spec->max_level_width = cls.format_width;
    if (cls.variable) (cls.variable->type == VARIABLE_NUMERIC ? c->numeric_count : c->character_count)++;
  }
  c->key_offset = LEVEL_KEY_OFFSET;
  // Sized for the widest level of all class variables, which is what lets the pass reuse one spare
  // node for any of them.
  c->node_size = spec->max_level_width + 55;
  const std::int32_t k = spec->class_count;
  c->level_counts = static_cast<std::int32_t*>(levelize_context_alloc(c, 4 * k));
  c->level_trees = static_cast<void**>(levelize_context_alloc(c, 8 * k));
  c->use_flags = static_cast<std::int32_t*>(levelize_context_alloc(c, 4 * k));
  c->formatted_values = static_cast<char**>(levelize_context_alloc(c, 8 * k));
  c->cont_min = static_cast<double*>(levelize_context_alloc(c, 8 * spec->cont_count));
  c->cont_max = static_cast<double*>(levelize_context_alloc(c, 8 * spec->cont_count));
  c->cont_values = static_cast<double*>(levelize_context_alloc(c, 8 * spec->cont_count));
  // Inverted extremes let the first nonmissing value set both ends: 5 gives 5 and 5. A variable
  // with no such value keeps its minimum above its maximum.
  for (std::int32_t j = 0; j < spec->cont_count; ++j) {
    c->cont_min[j] = kHuge;
    c->cont_max[j] = -kHuge;
  }
  c->numeric_classes = static_cast<std::int32_t*>(levelize_context_alloc(c, 4 * c->numeric_count));
  c->character_classes = static_cast<std::int32_t*>(levelize_context_alloc(c, 4 * c->character_count));
  c->numeric_values = static_cast<double*>(levelize_context_alloc(c, 8 * c->numeric_count));
  c->character_values = static_cast<LevelRawValue*>(levelize_context_alloc(c, 16 * c->character_count));
  std::int32_t numeric = 0, character = 0;
  // Fills the maps from packed position back to class index, in the order the values are fetched:
  // numeric, character, numeric gives numeric_classes 0, 2 and character_classes 1.
  for (std::int32_t i = 0; i < k; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    // All variables take part unless a filter clears their flag.
    c->use_flags[i] = 1;
    c->formatted_values[i] = static_cast<char*>(levelize_context_alloc(c, cls.format_width));
    if (!cls.variable) continue;
    if (cls.variable->type == VARIABLE_NUMERIC) {
      c->numeric_classes[numeric++] = i;
    } else {
      c->character_classes[character] = i;
      c->character_values[character].length = cls.variable->length;
      c->character_values[character++].value.text = static_cast<char*>(levelize_context_alloc(c, cls.variable->length));
    }
  }
  c->source = dataset;
  host_bind_function(reinterpret_cast<void*>(&zlev_default_start_pass), reinterpret_cast<void**>(&c->start_pass),
                     host_root->step_context->context_handle, module_handle);
  host_bind_function(reinterpret_cast<void*>(&zlev_read_next_obs), reinterpret_cast<void**>(&c->next_obs),
                     host_root->step_context->context_handle, module_handle);
  host_bind_function(reinterpret_cast<void*>(&zlev_bind_vars), reinterpret_cast<void**>(&c->get_values),
                     host_root->step_context->context_handle, module_handle);
  return c;
}

// Destroying the pool also frees the context, its arrays and its level nodes, so no pointer into
// them may be used afterwards.
void zlev_destroy_context(ZlevContext* context) {
  if (context) host_pool_destroy(context->pool);
}

void zlev_run_levelize_pass(DatasetHandle*, ZlevContext* c, ModelSpec* spec) {
  // With a ready worker pool the workers levelize blocks of the data; when
  // that fails the pass runs again here, on the calling thread.
  if (c->levelize_pool && c->levelize_pool->worker_count > 0 && c->levelize_pool->ready &&
      run_threaded_levelize_pass(c, spec))
    return;
  // Asks for formatted texts along with the raw values, as this pass uses them as tree keys; the
  // threaded pass sets 0 because its workers do the formatting.
  c->formatted_pass = 1;
  // Restarts the data, which a failed threaded attempt may have partly read. The ranges it left
  // behind do no harm, since meeting the same values again cannot change a minimum or maximum.
  c->start_pass(c, spec);
  LevelNode* spare = nullptr;
  while (c->next_obs(c, spec)) zlev_insert_obs(c, spec, &spare);
}

std::int32_t zlev_forward_start_pass(ZlevContext* c, ModelSpec*) {
  // Handed over before the model starts, so that its start routine already sees which kind of pass
  // this is.
  c->model->formatted_pass = c->formatted_pass;
  return c->model->start_pass(c->model);
}

std::int32_t zlev_forward_next_obs(ZlevContext* c, ModelSpec*) { return c->model->next_obs(c->model); }

std::int32_t zlev_get_class_values(ZlevContext* c, ModelSpec* spec) {
  ModelState* model = c->model;
  // The calls differ in the letter c and the formatted_values array; letters and arguments must be
  // changed together.
  std::int32_t ok = c->formatted_pass
                        ? model->get_values(model, "zcub", c->cont_values, c->formatted_values, c->numeric_values,
                                            c->character_values)
                        : model->get_values(model, "zub", c->cont_values, c->numeric_values, c->character_values);
  // The frequency is fetched by a call of its own, and only if the first one succeeded.
  if (spec->freq_var && ok) ok = model->get_values(model, "f", &spec->freq_value);
  return ok != 0 ? 1 : 0;
}

// The use flags go to the model along with the filter argument. A result of 0 drops the whole
// observation, while a flag of 0 leaves out just that class variable.
std::int32_t zlev_forward_filter(ZlevContext* c) {
  return c->model->filter_levels(c->use_flags, c->model->spec->filter_arg);
}

}  // namespace zav
