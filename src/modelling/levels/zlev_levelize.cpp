// The levelization steps of zlev (see zlev_levelize.h). Levelization runs on
// worker threads when the model asks for it and the host allows it
// (levelize_pool.h), else on the calling thread.
#include "modelling/levels/zlev_levelize.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "host/module_entry.h"
#include "modelling/design/balanced_tree.h"
#include "modelling/levels/data_access.h"
#include "modelling/levels/level_lists.h"
#include "modelling/levels/levelize_context.h"
#include "modelling/levels/levelize_pool.h"
#include "modelling/levels/thread_settings.h"

namespace zav {

namespace {

template <class F>
void bind(F* function, F** slot) {
  host_bind_function(reinterpret_cast<void*>(function), reinterpret_cast<void**>(slot),
                     host_root->step_context->context_handle, module_handle);
}

void lookup_again(DatasetHandle* ds, ContVarSpec* entry) {
  if (!entry || !entry->variable || entry->variable->number < 0) return;
  std::int32_t number = -1;
  if (host_find_variable(ds, entry->variable->name, entry->variable->name_length, &number, 0) == 0)
    entry->variable->number = number;
}

void release_context(ZlevContext* c) {
  host_release_function(reinterpret_cast<void*>(c->start_pass));
  host_release_function(reinterpret_cast<void*>(c->next_obs));
  host_release_function(reinterpret_cast<void*>(c->get_values));
  if (c->filter) host_release_function(reinterpret_cast<void*>(c->filter));
  zlev_destroy_context(c);
}

// True when the reference text of a class variable names one of the levels
// of its tree (walked in ascending order). A text of blanks only matches a
// blank level.
bool reference_text_found(const ClassVarSpec& cls, ZlevContext* c, std::int32_t i) {
  auto* root = static_cast<TreeNode*>(c->level_trees[i]);
  for (TreeNode* t = ZTREORD(root); t; t = ZTREORD(root)) {
    if (is_reference_level_text(cls, reinterpret_cast<const LevelNode*>(t)->text)) {
      end_ztreord_walk(root);
      return true;
    }
  }
  return false;
}

// Mixed-radix weights of one effect: the class variables from last to first,
// crossed members first, then nested members, each weight the running
// product of the level counts after it. A product that would pass the int32
// range drops the weights of the effect.
void compute_radix_weights(const ModelSpec* spec, EffectSpec& e) {
  std::int64_t product = 1;
  auto walk = [&](const std::int32_t* members, std::int32_t count, std::int32_t base) {
    for (std::int32_t v = spec->class_count - 1; v >= 0 && e.radix_weights; --v) {
      for (std::int32_t m = 0; m < count && e.radix_weights; ++m) {
        if (members[m] != v) continue;
        e.radix_weights[base + m] = static_cast<std::int32_t>(product);
        const std::int32_t levels = spec->class_vars[v].level_count;
        const std::int64_t limit = product > 0 ? 2147483647 / product - 1 : 2147483646;
        if (levels > limit) {
          e.radix_weights = nullptr;
          break;
        }
        product *= levels;
      }
    }
  };
  walk(e.crossed, e.crossed_count, 0);
  walk(e.nested, e.nested_count, e.crossed_count);
}

// The moments' sums start from 0 for this levelization.
void clear_moment_sums(const ModelSpec* spec) {
  for (MomentRecord* m : {spec->unweighted_stats, spec->weighted_stats}) {
    if (!m) continue;
    std::memset(m->sums, 0, 8 * static_cast<std::size_t>(spec->cont_count));
    std::memset(m->sums_of_squares, 0, 8 * static_cast<std::size_t>(spec->cont_count));
  }
}

// The model's pass functions the caller left unset: those of the data set,
// or of the caller's data where SPEC_DIRECT_DATA.
void bind_model_pass_functions(ModelState* model) {
  const bool direct = (model->spec->flags & SPEC_DIRECT_DATA) != 0;
  if (!model->start_pass) bind<std::int32_t(ModelState*)>(direct ? &start_data_pass_direct : &start_data_pass, &model->start_pass);
  if (!model->next_obs) bind<std::int32_t(ModelState*)>(direct ? &read_next_obs_direct : &read_next_obs, &model->next_obs);
  if (!model->get_values) bind<std::int32_t(ModelState*, const char*, ...)>(&get_model_values, &model->get_values);
}

// The responses, weights and frequency looked up again by name, for the
// data set's variable numbers may have changed.
void find_model_variables_again(ModelState* model, DatasetHandle* ds) {
  for (std::int32_t r = 0; r < model->response_count; ++r) lookup_again(ds, &model->responses[r]);
  for (std::int32_t w = 0; w < model->weight_count; ++w) lookup_again(ds, &model->weights[w]);
  lookup_again(ds, model->spec->freq_var);
}

// The context of the levelization pass, reading the model's observations
// through the model's own pass functions (and its level filter).
ZlevContext* open_levelize_context(ModelState* model, DatasetHandle* ds) {
  ZlevContext* c = zlev_create_context(ds, model->spec);
  host_release_function(reinterpret_cast<void*>(c->start_pass));
  host_release_function(reinterpret_cast<void*>(c->next_obs));
  host_release_function(reinterpret_cast<void*>(c->get_values));
  bind(&zlev_forward_start_pass, &c->start_pass);
  bind(&zlev_forward_next_obs, &c->next_obs);
  bind(&zlev_get_class_values, &c->get_values);
  if (model->filter_levels) bind(&zlev_forward_filter, &c->filter);
  c->source = model;
  c->model = model;
  return c;
}

// Threaded where the model asks for it (or the test setting says so) and
// the pool opens: the workers format through the pool's format instances;
// otherwise the formats are prepared for the calling thread's pass.
void choose_levelize_threads(ModelState* model, ZlevContext* c, DatasetHandle* ds) {
  const ModelSpec* spec = model->spec;
  const std::int32_t test = read_testthread_setting("zlev", 4);
  if (test >= 0) model->threaded = test;
  const bool pooled = model->threaded && open_levelize_pool(model, c) == 1;
  if (pooled) return;
  // Trees that kept threads hold from an earlier levelization do not map
  // to the levels made now on the calling thread.
  if (model->levelize_pool) model->levelize_pool->ready = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    VariableInfo* v = spec->class_vars[i].variable;
    if (!is_dataset_variable(v) || !ds) continue;
    std::int32_t number = v->number;
    host_prepare_variable_formats(ds, PREPARE_FORMATS_CODE, &number, 1);
  }
}

// Each class variable's reference level as first asked for (kept from the
// first levelization for the next); false, with the message logged and
// the group's return code raised, where a reference text is no level.
bool settle_reference_levels(ModelSpec* spec, ZlevContext* c) {
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    if (cls.requested_reference == 0) {
      cls.requested_reference = cls.reference_level;
    } else {
      cls.reference_level = cls.requested_reference;
    }
    if (cls.reference_level == REFERENCE_TEXT && c->level_counts[i] > 0 && !reference_text_found(cls, c, i)) {
      log_message(msg::REFERENCE_NOT_A_LEVEL, static_cast<std::int32_t>(cls.variable->name_length),
                  cls.variable->name);
      if (spec->return_code < RC_GROUP_ERROR) spec->return_code = RC_GROUP_ERROR;
      return false;
    }
  }
  return true;
}

// The levelization pass over the data, then the class variables' level
// lists and the continuous variables' ranges. 2 where a reference text is
// no level, else 0.
std::int32_t levelize_model_data(ModelState* model, DatasetHandle* ds) {
  ModelSpec* spec = model->spec;
  ZlevContext* c = open_levelize_context(model, ds);
  choose_levelize_threads(model, c, ds);
  zlev_run_levelize_pass(ds, c, spec);
  if (c->levelize_pool && c->levelize_pool->worker_count == 0) model->threaded = 0;
  if (!settle_reference_levels(spec, c)) {
    release_context(c);
    return 2;
  }
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    if (c->level_counts[i] > 0 && spec->class_vars[i].variable)
      spec->class_vars[i].level_count =
          build_class_levels(model->host_context->allocator, c, spec, i, &spec->class_vars[i].level_texts);
  }
  for (std::int32_t j = 0; j < spec->cont_count; ++j)
    spec->cont_vars[j].range_status = compute_level_interval_center(c, spec, j);
  release_context(c);
  return 0;
}

// True when every class variable has levels (unless a level filter may
// leave some without) and every continuous variable a range.
bool levels_and_ranges_complete(const ModelState* model) {
  const ModelSpec* spec = model->spec;
  if (!model->filter_levels)
    for (std::int32_t i = 0; i < spec->class_count; ++i)
      if (spec->class_vars[i].level_count == 0) return false;
  for (std::int32_t j = 0; j < spec->cont_count; ++j)
    if (spec->cont_vars[j].variable && spec->cont_vars[j].range_status == RANGE_NONE) return false;
  return true;
}

}  // namespace

std::int32_t zlev_levelize_model(ModelState* model) {
  ModelSpec* spec = model->spec;
  clear_moment_sums(spec);
  if (model->frequency && !spec->freq_var) spec->freq_var = model->frequency;
  normalize_weight_count(model);
  bind_model_pass_functions(model);
  DatasetHandle* ds = model->host_context->dataset;
  if (ds) find_model_variables_again(model, ds);

  // Levelized where the first class variable has no levels or the first
  // continuous variable no range: never made, or released since.
  const bool levelize = (spec->class_count > 0 && spec->class_vars[0].level_count == 0) ||
                        (spec->cont_count > 0 && spec->cont_vars[0].range_status == RANGE_NONE);
  if (levelize && levelize_model_data(model, ds) != 0) return 2;

  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    if (effect.class_member_count > 0 && effect.radix_weights) compute_radix_weights(spec, effect);
  }
  if (!(spec->flags2 & SPEC_PARTIAL_MISSING_OK) && !levels_and_ranges_complete(model)) return 1;
  return 0;
}

}  // namespace zav
