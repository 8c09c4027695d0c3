// Model observation services (see model_obs_services.h).
#include "modelling/design/model_obs_services.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "host/module_entry.h"
#include "modelling/design/model_obs.h"
#include "modelling/levels/combination_workers.h"
#include "modelling/numeric/text_utilities.h"

namespace zav {

namespace {

// Supplies the default response and weight getters, two key comparers, a warning for one-level
// classes, and the release of a model's parts chosen by flag bits. The getters run the shared
// observation preparation and reduce its flag word to 1 for usable or 0 for not. The release goes
// from dependent to owner: levels and buffers return to the data context's allocator before that
// pool is destroyed. Pointers are set to null as their blocks go, so releasing the same part again
// finds nothing to free.
void release_block(HostAllocator* a, void* block) {
  if (block) a->free(a, block, -1, 4);
}

// Takes the pointer by reference so the owner's own field becomes null, and casts away const
// because some of the tables may be held through pointers to const.
template <class T>
void release_ptr(HostAllocator* a, T*& p) {
  release_block(a, const_cast<void*>(static_cast<const void*>(p)));
  p = nullptr;
}

void release_handle(void* handle) {
  if (handle) host_release_function(handle);
}

}  // namespace

std::int32_t prepare_model_obs_responses(ModelState* model, double* responses, void*) {
  return prepare_model_obs_tests(model, responses, nullptr, nullptr, ObsTests::ResponsesOnly) == 0 ? 1 : 0;
}

std::int32_t prepare_model_obs_weight(ModelState* model, double* weight, void*) {
  const ModelSpec* spec = model->spec;
  // Both start at 1, the neutral factor, so a value the getter leaves unwritten does not change
  // the weight.
  double w = 1;
  double f = 1;
  const std::int32_t flags =
      prepare_model_obs_tests(model, nullptr, &w, spec->freq_var ? &f : nullptr, ObsTests::WeightOnly);
  if (flags != 0) return 0;
  if (model->weight_count == 0) w = 1;
  // The frequency counts in the crossproducts as it counts in the levels:
  // an observation of frequency f stands for floor(f) observations.
  if (spec->freq_var) {
    // Written as !(f >= 1) so that a NaN is refused as well. A frequency of 0.5 drops the
    // observation; 2.7 with weight 1.5 gives 2 * 1.5 = 3.
    if (is_model_missing(f) || !(f >= 1)) return 0;
    w *= std::floor(f);
  }
  *weight = w;
  return 1;
}

// The length is in bytes, so 8 compares two integers. Comparing them as signed numbers gives
// numeric order, which a bytewise comparison would not on a little-endian machine.
std::int32_t compare_int_keys(const void* a, const void* b, std::int32_t length, std::int32_t offset) {
  const auto* x = reinterpret_cast<const std::int32_t*>(static_cast<const char*>(a) + offset);
  const auto* y = reinterpret_cast<const std::int32_t*>(static_cast<const char*>(b) + offset);
  for (std::int32_t k = 0; k < length / 4; ++k)
    if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
  return 0;
}

// The length argument is ignored: both names must end in a zero byte, which sets their lengths.
std::int32_t compare_padded_names(const void* a, const void* b, std::int32_t, std::int32_t offset) {
  const char* x = static_cast<const char*>(a) + offset;
  const char* y = static_cast<const char*>(b) + offset;
  const std::int32_t c = compare_padded(x, static_cast<std::int32_t>(std::strlen(x)), y,
                                        static_cast<std::int32_t>(std::strlen(y)));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::int32_t warn_single_level(ModelState* model) {
  const ModelSpec* spec = model->spec;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    if (cls.level_count != 1 || !cls.variable) continue;
    log_message(msg::SINGLE_LEVEL, static_cast<std::int32_t>(cls.variable->name_length), cls.variable->name,
                cls.format_width, static_cast<const char*>(cls.level_texts[0]));
  }
  return 0;
}

namespace {

// The effects' level tables (the column table may be the combinations or
// the full-rank table itself, released once), the variables' level counts
// and ranges, and the constructed effects' labels; with the allocator to go
// the labels go with it.
void release_model_levels(ModelState* model, HostAllocator* a, std::int32_t flags) {
  ModelSpec* spec = model->spec;
  spec->column_count = 0;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    // Aliases are dropped before the table they share is freed; comparing afterwards would find
    // combinations already null and free the same block twice.
    if (effect.column_table == effect.combinations) effect.column_table = nullptr;
    release_ptr(a, effect.combinations);
    if (effect.column_table != effect.fullrank_table) release_ptr(a, effect.column_table);
    effect.column_table = nullptr;
    release_ptr(a, effect.fullrank_table);
    // The list may be the class_members array itself, which stays in use after the levels are
    // gone, so only a separate list is freed.
    if (effect.involved_classes != effect.class_members) release_ptr(a, effect.involved_classes);
    effect.involved_classes = nullptr;
    effect.involved_class_count = 0;
    release_ptr(a, effect.column_norms);
  }
  for (std::int32_t i = 0; i < spec->class_count; ++i) spec->class_vars[i].level_count = 0;
  for (std::int32_t j = 0; j < spec->cont_count; ++j) spec->cont_vars[j].range_status = RANGE_NONE;
  for (std::int32_t k = 0; k < spec->constructed_count; ++k) {
    ConstructedEffectSpec& ce = spec->constructed[k];
    if (!(flags & RELEASE_ALLOCATOR)) {
      // The strings go before the array that holds their pointers.
      for (std::int32_t j = 0; ce.labels && j < ce.column_count; ++j) release_block(a, ce.labels[j]);
      release_block(a, ce.labels);
      release_block(a, ce.label_lengths);
    }
    ce.labels = nullptr;
    ce.label_lengths = nullptr;
  }
  model->max_levels = 0;
  model->rows_used = 0;
}

// The buffers an observation is prepared into.
void release_obs_buffers(ModelState* model, HostAllocator* a) {
  const std::int32_t classes = model->spec ? model->spec->class_count : 0;
  // The strings are counted by the spec's classes, so without a spec only the pointer array is
  // freed here.
  for (std::int32_t i = 0; model->formatted_values && i < classes; ++i) release_block(a, model->formatted_values[i]);
  release_ptr(a, model->level_index);
  release_ptr(a, model->cont_values);
  release_ptr(a, model->formatted_values);
  release_ptr(a, model->work_row);
}

// The host's handles of the model's services and of its pass functions.
void release_model_functions(ModelState* model) {
  for (ModelServiceFunction* s : {&model->sscp_service, &model->cholesky_service, &model->estimates_service,
                                  &model->error_sscp_service, &model->response_sscp_service,
                                  &model->hypothesis_service}) {
    release_handle(reinterpret_cast<void*>(*s));
    *s = nullptr;
  }
  // After this, get_values must be set again before another observation is prepared, since the
  // preparation calls it without a test; a null filter_levels just means no filter.
  release_handle(reinterpret_cast<void*>(model->start_pass));
  release_handle(reinterpret_cast<void*>(model->next_obs));
  release_handle(reinterpret_cast<void*>(model->get_values));
  release_handle(reinterpret_cast<void*>(model->filter_levels));
  model->start_pass = nullptr;
  model->next_obs = nullptr;
  model->get_values = nullptr;
  model->filter_levels = nullptr;
}

// The data context's rows and readers; the context itself is let go here
// unless its allocator is still to be destroyed.
void release_data_context(ModelState* model, std::int32_t flags) {
  ModelDataContext* dc = model->host_context;
  // The rows belong to the work allocator, not to the context's pool, so destroying that pool
  // would not free them.
  HostAllocator* work = host_root->work_allocator;
  release_ptr(work, dc->formatted_row);
  release_ptr(work, dc->raw_row);
  if (dc->formatted_reader) host_reader_free(dc->formatted_reader);
  if (dc->raw_reader) host_reader_free(dc->raw_reader);
  dc->formatted_reader = nullptr;
  dc->raw_reader = nullptr;
  // When the allocator is to go too, the context stays attached, because release_model_allocator
  // reaches the pool through it and detaches it afterwards.
  if (!(flags & RELEASE_ALLOCATOR)) model->host_context = nullptr;
}

// The data context's memory pool, and with it everything allocated there;
// the context is let go now if it was released too.
void release_model_allocator(ModelState* model, std::int32_t flags) {
  HostAllocator* pool = model->host_context->allocator;
  model->host_context->allocator = nullptr;
  host_pool_destroy(pool);
  if (flags & RELEASE_DATA_CONTEXT) model->host_context = nullptr;
}

// The levelization's threads, stopped, and its pool where the library
// made it.
void release_model_levelize_pool(ModelState* model) {
  LevelizePool* pool = model->levelize_pool;
  pool->keep_threads = 0;
  // The threads are stopped while the pool is still attached to the model; it may be freed only
  // after they no longer use it.
  stop_combination_workers(model);
  if (pool->library_owned) {
    release_block(host_root->work_allocator, pool);
    model->levelize_pool = nullptr;
  }
}

}  // namespace

std::int32_t release_model_parts(ModelState* model, std::int32_t flags) {
  if (!model) return 0;
  // Without a data context there is no allocator, and the levels and observation buffers are then
  // skipped even when their flags are set.
  HostAllocator* a = model->host_context ? model->host_context->allocator : nullptr;
  if ((flags & RELEASE_LEVELS) && model->spec && a) release_model_levels(model, a, flags);
  if ((flags & RELEASE_OBS_BUFFERS) && a) release_obs_buffers(model, a);
  if (flags & RELEASE_FUNCTIONS) release_model_functions(model);
  // Only zeroes the bytes and frees nothing they refer to, so it follows the step that releases
  // the function handles.
  if (flags & RELEASE_SERVICE_BLOCK)
    std::memset(reinterpret_cast<char*>(model) + MODEL_SERVICE_BLOCK_OFFSET, 0, MODEL_SERVICE_BLOCK_SIZE);
  if ((flags & RELEASE_DATA_CONTEXT) && model->host_context) release_data_context(model, flags);
  if ((flags & RELEASE_ALLOCATOR) && model->host_context && model->host_context->allocator)
    release_model_allocator(model, flags);
  if ((flags & RELEASE_POOL) && model->levelize_pool) release_model_levelize_pool(model);
  return 0;
}

}  // namespace zav
