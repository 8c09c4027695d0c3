// Per-observation levels and flags (see model_obs.h).
#include "modelling/design/model_obs.h"

#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/levels/level_lists.h"

namespace zav {

// Turns one fetched observation into level numbers, standardised values, effect products and
// combination rows, kept in the model and its spec, and sums up its problems in a flag word. The
// stages run in a fixed order: levels feed the constructed-member checks and the combination
// search, and standardised values feed the products. A level of -1 marks a value without a level.
// The member checks share the flag word, so a mark set for one effect changes how later effects
// are handled.
bool weight_is_bad(const ModelSpec* spec, double w) {
  if (is_model_missing(w)) return true;
  return (spec->flags2 & SPEC_ZERO_WEIGHTS_OK) ? w < 0 : w <= 0;
}

std::int32_t check_member_missing(std::int32_t* flags, ModelState* model, ModelSpec* spec, EffectSpec* effect) {
  // A missing product already flagged, by an earlier effect or by the continuous products, settles
  // the matter, so the members are not looked at.
  if (*flags & OBS_MISSING_PRODUCT) return 0;
  effect->member_missing_ok = 0;
  for (std::int32_t k = 0; k < effect->constructed_member_count; ++k) {
    const ConstructedEffectSpec& ce = spec->constructed[effect->constructed_members[k]];
    bool fails = false;
    if (ce.type == CONSTRUCTED_MULTIMEMBER) {
      bool all_unknown = true;
      for (std::int32_t m = 0; m < ce.class_member_count; ++m)
        all_unknown = all_unknown && model->level_index[ce.class_members[m]] == -1;
      if (all_unknown) {
        if (ce.accept_all_missing) {
          *flags |= OBS_MEMBER_MISSING_OK;
          effect->member_missing_ok = 1;
        } else {
          fails = true;
        }
      }
    } else if (ce.type == CONSTRUCTED_COLLECTION) {
      // A collection fails on one unknown member, where a multimember effect fails only when all
      // are unknown: levels {3, -1} stop the first and pass the second.
      for (std::int32_t m = 0; m < ce.class_member_count; ++m) fails = fails || model->level_index[ce.class_members[m]] == -1;
    }
    if (fails) {
      *flags |= OBS_MISSING_PRODUCT | OBS_INCOMPLETE;
      return 0;
    }
  }
  return 1;
}

bool every_effect_served(std::int32_t* flags, ModelState* model) {
  ModelSpec* spec = model->spec;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    if (effect.constructed_member_count > 0 && !check_member_missing(flags, model, spec, &effect)) return false;
    for (std::int32_t m = 0; m < effect.class_member_count; ++m)
      if (model->level_index[effect.class_members[m]] == -1) return false;
  }
  return true;
}

// A row stores its crossed levels first and its nested ones after them, yet the nested part is
// compared first. The binary search in find_level_combination needs the rows sorted in this
// comparison order, not in storage order.
std::int32_t compare_level_combination(const EffectSpec* e, std::int32_t r, const std::int32_t* levels) {
  const std::int32_t* row = e->combinations + static_cast<std::int64_t>(r) * e->class_member_count;
  for (std::int32_t k = 0; k < e->nested_count; ++k) {
    const std::int32_t stored = row[e->crossed_count + k], seen = levels[e->nested[k]];
    if (stored != seen) return stored < seen ? -1 : 1;
  }
  for (std::int32_t k = 0; k < e->crossed_count; ++k) {
    const std::int32_t stored = row[k], seen = levels[e->crossed[k]];
    if (stored != seen) return stored < seen ? -1 : 1;
  }
  return 0;
}

std::int32_t find_level_combination(const EffectSpec* e, const std::int32_t* levels) {
  if (e->class_member_count == 0) return 0;
  if (!e->combinations) return -1;
  const std::int32_t n = e->combination_count;
  if (n <= 0) return n;
  std::int32_t hi = n - 1;
  // The weights turn the levels into the row they would have if no combination were absent. With
  // weights {4, 1}, levels {1, 2} give 6; in a table of 5 rows that is cut to 4, the last row.
  if (e->radix_weights) {
    std::int64_t guess = 0;
    for (std::int32_t m = 0; m < e->class_member_count; ++m) {
      guess += static_cast<std::int64_t>(e->radix_weights[m]) * levels[e->class_members[m]];
      if (guess > n - 1) guess = n - 1;
    }
    // A guess below a row that lies above the observation would miss it: the
    // guess only serves as an upper bound when that row is not below it.
    hi = guess < 0 ? n - 1 : static_cast<std::int32_t>(guess);
    if (compare_level_combination(e, hi, levels) < 0) hi = n - 1;
  }
  if (compare_level_combination(e, hi, levels) == 0) return hi;
  // The loop below tests neither of its end rows, so row hi and row 0 are tested before it. It
  // then narrows the gap until lo and hi are neighbours, which means the combination is absent.
  if (compare_level_combination(e, 0, levels) == 0) return 0;
  std::int32_t lo = 0;
  while (lo < hi - 1) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t c = compare_level_combination(e, mid, levels);
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return n;
}

std::int32_t prepare_model_obs_tests(ModelState* model, double* y, double* w, double* f, ObsTests tests) {
  ModelSpec* spec = model->spec;
  // Fills the buffers that the rest of the function reads; y, w and f may be null here, and each
  // is tested before it is read below.
  model->get_values(model, "zcywf", model->cont_values, model->formatted_values, y, w, f);
  std::int32_t flags = 0;
  std::int32_t* filter = nullptr;
  HostAllocator* a = model->host_context->allocator;
  if (spec->class_count > 0 && model->filter_levels) {
    filter = static_cast<std::int32_t*>(
        a->allocate(a, 4 * static_cast<std::uint64_t>(spec->class_count), ALLOC_PROCEDURE, 0));
    model->filter_levels(filter, spec->filter_arg);
  }
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    if (!cls.variable) continue;
    model->level_index[i] = find_class_level(cls, model->formatted_values[i]);
    // With a filter, an unknown level in a class whose entry is 0 raises no flag, though
    // level_index still holds the negative level for the later steps.
    if (model->level_index[i] < 0 && (!filter || filter[i] != 0)) flags |= OBS_UNKNOWN_LEVEL | OBS_INCOMPLETE;
  }
  // This must come before the continuous loop: a missing continuous value sets OBS_INCOMPLETE
  // again, and that must not be lifted. OBS_UNKNOWN_LEVEL stays set even when the observation
  // serves every effect, so the result is still not 0.
  if ((flags & OBS_INCOMPLETE) && spec->constructed_count > 0 && every_effect_served(&flags, model))
    flags &= ~OBS_INCOMPLETE;
  for (std::int32_t j = 0; j < spec->cont_count; ++j) {
    const ContVarSpec& cv = spec->cont_vars[j];
    if (!cv.variable) continue;
    double& v = model->cont_values[j];
    if (is_model_missing(v)) {
      flags |= OBS_MISSING_CONTINUOUS | OBS_INCOMPLETE;
    } else if (!(spec->flags & SPEC_NO_STANDARDIZE)) {
      // Written back in place, so the products below use the standardised value: 14 with centre 10
      // and scale 2 becomes 2. A scale that is not positive gives 0 and avoids the division.
      v = cv.scale > 0 ? (v - cv.centre) / cv.scale : 0;
    }
  }
  if (y && tests != ObsTests::WeightOnly) {
    for (std::int32_t r = 0; r < model->response_count; ++r)
      if (is_model_missing(y[r])) flags |= OBS_MISSING_RESPONSE;
  }
  if (tests != ObsTests::ResponsesOnly) {
    if (w && model->weight_count > 0 && weight_is_bad(spec, *w)) flags |= OBS_BAD_WEIGHT;
    // Under WeightOnly the frequency is left to prepare_model_obs_weight, which applies its own
    // stricter test.
    if (tests == ObsTests::All && f && spec->freq_var && weight_is_bad(spec, *f)) flags |= OBS_BAD_WEIGHT;
  }
  const double missing = host_root->constants->standard_missing_value;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    const EffectSpec& effect = spec->effects[e];
    double product = 1;
    for (std::int32_t k = 0; k < effect.cont_member_count; ++k) {
      const std::int32_t j = effect.cont_members[k];
      if (!spec->cont_vars[j].variable) continue;
      const double v = model->cont_values[j];
      // Once missing, the product stays missing, and it takes the standard missing value whatever
      // kind of missing value was met. An effect without continuous members keeps the product 1.
      product = is_model_missing(product) || is_model_missing(v) ? missing : product * v;
    }
    spec->effect_values[e].product = product;
    if (is_model_missing(product)) flags |= OBS_MISSING_PRODUCT;
  }
  if (!(spec->flags & SPEC_FULL_RANK)) {
    for (std::int32_t e = 0; e < spec->effect_count; ++e) {
      EffectSpec& effect = spec->effects[e];
      if (effect.constructed_member_count > 0) check_member_missing(&flags, model, spec, &effect);
      const std::int32_t c = find_level_combination(&effect, model->level_index);
      spec->effect_values[e].combination = c;
      // An absent combination comes back as combination_count and is caught here, while the -1 of
      // an effect without a table is stored without raising a flag.
      if (c >= effect.combination_count) flags |= OBS_MISSING_PRODUCT | OBS_INCOMPLETE;
    }
  }
  if (filter) a->free(a, filter, -1, 4);
  return flags;
}

std::int32_t prepare_model_obs(ModelState* model, double* y, double* w, double* f) {
  return prepare_model_obs_tests(model, y, w, f, ObsTests::All);
}

}  // namespace zav
