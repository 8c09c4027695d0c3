// The zlev entry (see zlev.h). Everything runs on the calling thread: the
// levelization and the combination pass read the data sequentially.
#include "modelling/levels/zlev.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/design/constructed_effects.h"
#include "modelling/design/design_columns.h"
#include "modelling/design/model_obs_services.h"
#include "modelling/levels/level_combinations.h"
#include "modelling/levels/zlev_levelize.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/sscp_services.h"

namespace zav {

namespace {

// Completes a model in a fixed order: levels, the observation buffers sized from them, level
// combinations, label widths, constructed effects, column numbering, column tables and names, then
// getters and services. Later stages rely on counts that earlier ones leave in the spec, and a
// nonzero status from levelization or the constructed-effect set-up ends the run at once. Because
// a model may pass through here again, tables and buffers of an earlier run are released before
// they are rebuilt. Allocations go through the host context's allocator, and a size of zero or
// less yields null.
void* model_alloc(ModelState* model, std::int64_t size) {
  if (size <= 0) return nullptr;
  HostAllocator* a = model->host_context->allocator;
  return a->allocate(a, static_cast<std::uint64_t>(size), ALLOC_MODEL_CLEAR, 0);
}

// Accepts null, which is what model_alloc returns for an empty size, so callers release tables
// without testing whether they were ever made.
void model_free(ModelState* model, void* block) {
  if (!block) return;
  HostAllocator* a = model->host_context->allocator;
  a->free(a, block, -1, 4);
}

// The per-observation buffers; a second zlev releases the ones of the first
// before it allocates them anew.
void allocate_observation_buffers(ModelState* model) {
  ModelSpec* spec = model->spec;
  release_model_parts(model, RELEASE_OBS_BUFFERS);
  model->cont_values = static_cast<double*>(model_alloc(model, 8 * spec->cont_count));
  model->level_index = static_cast<std::int32_t*>(model_alloc(model, 4 * spec->class_count));
  model->formatted_values = static_cast<char**>(model_alloc(model, 8 * spec->class_count));
  model->max_levels = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    // Exactly format_width bytes, with no extra byte for a terminating NUL.
    model->formatted_values[i] = static_cast<char*>(model_alloc(model, cls.format_width));
    if (cls.level_count > model->max_levels) model->max_levels = cls.level_count;
  }
  // Sized by the largest level count, so it has to come after the loop: variables with 3, 7 and 2
  // levels give 7 doubles, 56 bytes. Without class variables max_levels is 0 and the row is null.
  model->work_row = static_cast<double*>(model_alloc(model, 8 * model->max_levels));
}

// The column tables, names and labels of an earlier zlev on the model
// (spec.column_count still counts its columns), released before they are
// built again.
void release_previous_columns(ModelState* model) {
  ModelSpec* spec = model->spec;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    // column_table may be an alias of one of the other two tables and is freed here only when it
    // is a block of its own. fullrank_table is freed just below, while combinations is left for
    // zlev to release; freeing the alias too would release the same block twice.
    if (effect.column_table != effect.combinations && effect.column_table != effect.fullrank_table)
      model_free(model, effect.column_table);
    effect.column_table = nullptr;
    model_free(model, effect.fullrank_table);
    effect.fullrank_table = nullptr;
  }
  for (char*** list : {&spec->column_names, &spec->column_labels}) {
    if (!*list) continue;
    // The strings go before the array that holds them, and the loop needs the old column count, so
    // this has to run before zlev sets that count back to 0.
    for (std::int32_t g = 0; g < spec->column_count; ++g) model_free(model, (*list)[g]);
    model_free(model, *list);
    *list = nullptr;
  }
}

}  // namespace

void compute_class_label_widths(ModelSpec* spec) {
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    // Both widths start again from 0, since the maxima below only grow and would otherwise keep a
    // longer text of an earlier run.
    cls.label_width = 0;
    cls.max_raw_length = 0;
    // The added half keeps the logarithm defined for 0 levels and clear of exact powers of ten,
    // where rounding could lose a digit. Truncated, the sum is the digits of the level count plus
    // 4: 9 levels give 5, 10 levels give 6.
    const double n = cls.level_count + 0.5;
    switch (cls.param) {
      case PARAM_ORTH_EFFECT:
      case PARAM_ORTH_REFERENCE:
      case PARAM_POLYNOMIAL:
      case PARAM_ORTH_CUMULATIVE:
        cls.label_width = static_cast<std::int32_t>(std::log10(n) + 5.0);
        break;
      case PARAM_ORTH_POLYNOMIAL:
      case PARAM_ORTH_SIGNED_CUMULATIVE:
        // One character wider than the group above: 10 levels give 7.
        cls.label_width = static_cast<std::int32_t>(std::log10(n) + 6.0);
        break;
      default:
        // Numeric variables, and those without a variable record, leave with both widths 0.
        if (!cls.variable || cls.variable->type != VARIABLE_CHARACTER) break;
        for (std::int32_t k = 0; k < cls.level_count; ++k) {
          const std::int32_t t = get_trimmed_length(cls.level_texts[k], cls.format_width);
          if (t > cls.label_width) cls.label_width = t;
          // Tracked apart from the label width, because the longest raw value and the longest
          // formatted text may belong to different levels.
          if (cls.raw_values[k].length > cls.max_raw_length) cls.max_raw_length = cls.raw_values[k].length;
        }
        break;
    }
  }
}

}  // namespace zav

using namespace zav;

std::int32_t zlev(ModelState* model) {
  ModelSpec* spec = model->spec;
  const std::int32_t levelized = zlev_levelize_model(model);
  if (levelized != 0) return levelized;
  allocate_observation_buffers(model);
  release_previous_columns(model);
  if (!(spec->flags & SPEC_FULL_RANK)) {
    // Combination tables of an earlier zlev are released before they are
    // collected again.
    for (std::int32_t e = 0; e < spec->effect_count; ++e) {
      EffectSpec& effect = spec->effects[e];
      if (effect.column_table == effect.combinations) effect.column_table = nullptr;
      model_free(model, effect.combinations);
      effect.combinations = nullptr;
    }
    collect_level_combinations(model);
  }
  compute_class_label_widths(spec);
  const std::int32_t constructed = set_up_constructed_effects(model);
  if (constructed != 0) return constructed;
  // Counted anew as a running total: effects of 1, 3 and 6 columns start at columns 0, 1 and 4,
  // and the total ends at 10.
  spec->column_count = 0;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    effect.first_column = spec->column_count;
    effect.column_count = count_effect_columns(spec, e);
    spec->column_count += effect.column_count;
  }
  // The flag leaves out the constructed labels and the column tables as well as the names; the
  // column numbering above is done either way.
  if (!(spec->flags & SPEC_SKIP_NAMES)) {
    build_all_constructed_labels(model, 0, nullptr);
    build_effect_column_tables(model, 0, nullptr);
    build_column_names(model, 0, nullptr);
    if ((spec->class_count > 0 || spec->constructed_count > 0) && spec->short_names == 0)
      make_column_names_unique(model);
  }
  void* context = host_root->step_context->context_handle;
  // A getter that is already set is kept; the default is bound only where there is none.
  if (!model->get_obs_responses)
    host_bind_function(reinterpret_cast<void*>(&prepare_model_obs_responses),
                       reinterpret_cast<void**>(&model->get_obs_responses), context, module_handle);
  if (!model->get_obs_weight)
    host_bind_function(reinterpret_cast<void*>(&prepare_model_obs_weight),
                       reinterpret_cast<void**>(&model->get_obs_weight), context, module_handle);
  model->fit_response_count = model->response_count;
  // On entry response_values has to be null or a block from an earlier run. With no responses it
  // ends up null.
  model_free(model, model->response_values);
  model->response_values = static_cast<double*>(model_alloc(model, 8 * model->response_count));
  // The cache of an earlier zlev is released, and its service handles,
  // before the services are published again.
  get_model_quantity(model, QUANTITY_RELEASE_ALL);
  // The cast treats the memory starting at quantities as the service block, so the model's members
  // from there on have to keep that block's layout.
  release_sscp_services(reinterpret_cast<SscpServiceBlock*>(&model->quantities));
  register_sscp_services(reinterpret_cast<SscpServiceBlock*>(&model->quantities));
  return 0;
}
