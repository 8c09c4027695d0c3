// Constructed effects (see constructed_effects.h).
//
// The union of a multimember effect's level texts is kept in a tree whose
// keys are the texts blank-filled to the widest member format; walked in
// ascending order it numbers the union levels. Percentile knots are read
// from the sorted utility files of one percentile pass, which the set-up
// closes once every spline is placed.
#include "modelling/design/constructed_effects.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "host/fixed_text.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "host/module_entry.h"
#include "modelling/design/model_obs.h"
#include "modelling/design/spline_percentiles.h"

namespace zav {

namespace {

constexpr std::int32_t kHeader = 24;

void* alloc(HostAllocator* a, std::int64_t size) {
  if (size <= 0) return nullptr;
  return a->allocate(a, static_cast<std::uint64_t>(size), ALLOC_MODEL_CLEAR, 0);
}

struct UnionNode {
  std::uint8_t links[kHeader];
  std::int32_t index;
  char text[1];  // D bytes (plus 3 spare)
};
constexpr std::int32_t kUnionKey = offsetof(UnionNode, text);

void set_up_multimember(ModelState* model, ConstructedEffectSpec& ce) {
  ModelSpec* spec = model->spec;
  HostAllocator* a = model->host_context->allocator;
  std::int32_t d = 0;
  for (std::int32_t m = 0; m < ce.class_member_count; ++m)
    d = std::max(d, spec->class_vars[ce.class_members[m]].format_width);
  HostAllocator* pool = host_pool_create(0, 1024, 0x1002);
  auto new_node = [&] {
    return static_cast<UnionNode*>(pool->allocate(pool, static_cast<std::uint64_t>(kUnionKey + d + 3), ALLOC_PROCEDURE, 0));
  };
  void* root = nullptr;
  std::int32_t count = 0;
  ce.level_maps = static_cast<std::int32_t**>(alloc(a, 8 * static_cast<std::int64_t>(ce.class_member_count)));
  UnionNode* node = nullptr;
  auto fill = [&](UnionNode* n, const ClassVarSpec& cls, std::int32_t k) {
    std::memset(n->text, ' ', static_cast<std::size_t>(d));
    std::memcpy(n->text, cls.level_texts[k], static_cast<std::size_t>(cls.format_width));
  };
  for (std::int32_t m = 0; m < ce.class_member_count; ++m) {
    const ClassVarSpec& cls = spec->class_vars[ce.class_members[m]];
    ce.level_maps[m] = static_cast<std::int32_t*>(alloc(a, 4 * static_cast<std::int64_t>(cls.level_count)));
    for (std::int32_t k = 0; k < cls.level_count; ++k) {
      if (!node) node = new_node();
      fill(node, cls, k);
      if (ztrebld_fixed_key(&root, node, d, kUnionKey) == node) {
        ++count;
        node = nullptr;
      }
    }
  }
  ce.column_count = count;
  ce.labels = static_cast<char**>(alloc(a, 8 * static_cast<std::int64_t>(count)));
  ce.label_lengths = static_cast<std::int32_t*>(alloc(a, 4 * static_cast<std::int64_t>(count)));
  // Number the union levels in ascending order and label them. The walk
  // keeps the tree intact for the lookups below.
  std::vector<UnionNode*> stack;
  std::int32_t i = 0;
  for (auto* n = static_cast<UnionNode*>(root); n || !stack.empty();) {
    while (n) {
      stack.push_back(n);
      std::memcpy(&n, n->links, sizeof n);
    }
    n = stack.back();
    stack.pop_back();
    n->index = i;
    const std::int32_t length = get_trimmed_length(n->text, d);
    ce.label_lengths[i] = length;
    if (length > 0) {
      ce.labels[i] = static_cast<char*>(alloc(a, length));
      std::memcpy(ce.labels[i], n->text, static_cast<std::size_t>(length));
    }
    if (length > ce.max_label_length) ce.max_label_length = length;
    ++i;
    std::memcpy(&n, n->links + 8, sizeof n);
  }
  UnionNode* probe = new_node();
  for (std::int32_t m = 0; m < ce.class_member_count; ++m) {
    const ClassVarSpec& cls = spec->class_vars[ce.class_members[m]];
    for (std::int32_t k = 0; k < cls.level_count; ++k) {
      fill(probe, cls, k);
      // Every level text is in the tree: the insertion finds it.
      ce.level_maps[m][k] = static_cast<UnionNode*>(ztrebld_fixed_key(&root, probe, d, kUnionKey))->index;
    }
  }
  ce.values = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(count)));
  ce.value_count = count;
  host_pool_destroy(pool);
}

// The data range of continuous variable v: [centre - scale, centre + scale].
void variable_range(const ModelSpec* spec, std::int32_t v, double* lo, double* hi) {
  const ContVarSpec& cv = spec->cont_vars[v];
  *lo = cv.centre - cv.scale;
  *hi = cv.centre + cv.scale;
}

bool listed_knots_outside(ModelSpec* spec, const ConstructedEffectSpec& ce, std::int32_t v, std::int32_t n) {
  double lo, hi;
  variable_range(spec, v, &lo, &hi);
  const SplineOptions& s = *ce.spline;
  if (n > 0 && (s.knot_list[0] < lo || s.knot_list[n - 1] > hi)) {
    const VariableInfo* info = spec->cont_vars[v].variable;
    log_message(msg::KNOT_OUTSIDE_DATA, static_cast<std::int32_t>(info->name_length), info->name);
    if (spec->return_code < RC_GROUP_ERROR) spec->return_code = RC_GROUP_ERROR;
    return true;
  }
  return false;
}

// The n interior knots of variable v for methods 1 to 5 (equally spaced by
// repeated addition, the caller's list, fractions of the range,
// percentiles); false when the method places none.
bool interior_knots(ModelSpec* spec, const ConstructedEffectSpec& ce, std::int32_t v, std::int32_t n, double* out,
                    const PercentileFiles* percentiles) {
  const SplineOptions& s = *ce.spline;
  double lo, hi;
  variable_range(spec, v, &lo, &hi);
  const double h = (hi - lo) / (n + 1);
  switch (s.knot_method) {
    case 1:
    case 2: {
      double t = lo;
      for (std::int32_t k = 0; k < n; ++k) out[k] = t += h;
      return true;
    }
    case 3:
      std::memcpy(out, s.knot_list, 8 * static_cast<std::size_t>(n));
      return true;
    case 4:
      for (std::int32_t k = 0; k < n; ++k) out[k] = s.knot_list[k] * (hi - lo) + lo;
      return true;
    case 5:
      if (!percentiles) return false;
      read_percentile_knots(percentiles, spec->freq_var != nullptr, v, n, out);
      return true;
    default:
      return false;
  }
}

double widen(double bound, double direction) {
  for (double step = 1.110223024625157e-14;; step *= 10) {
    const double moved = bound + direction * step;
    if (direction < 0 ? moved < bound : moved > bound) return moved;
  }
}

}  // namespace

std::int32_t place_truncated_power_knots(ConstructedEffectSpec* ce, ModelSpec* spec, HostAllocator* a,
                                         const PercentileFiles* percentiles) {
  SplineOptions& s = *ce->spline;
  const std::int32_t d = s.degree, n = s.knot_count;
  s.total_knots = 0;
  for (std::int32_t i = 0; i < ce->cont_member_count; ++i) {
    const std::int32_t v = ce->cont_members[i];
    if (s.knot_method == 3) {
      if (listed_knots_outside(spec, *ce, v, n)) return 1;
      s.var_knots[i] = s.knot_list;
    } else if (s.knot_method == 1 || s.knot_method == 4 || (s.knot_method == 5 && percentiles)) {
      s.var_knots[i] = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(n)));
      interior_knots(spec, *ce, v, n, s.var_knots[i], percentiles);
    } else {
      continue;  // a method that places no knots: the caller's lists stay
    }
    s.var_knot_counts[i] = n;
    s.total_knots += n;
  }
  s.columns_per_variable = n + (s.powers >= 1 ? d : 0) + (s.powers >= 2 ? 1 : 0);
  s.basis_values = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(s.columns_per_variable)));
  ce->column_count = s.columns_per_variable * ce->cont_member_count;
  return 0;
}

std::int32_t place_bspline_knots(ConstructedEffectSpec* ce, ModelSpec* spec, HostAllocator* a,
                                 const PercentileFiles* percentiles) {
  SplineOptions& s = *ce->spline;
  const std::int32_t d = s.degree;
  const std::int32_t n = s.knot_count_exponent ? (1 << (*s.knot_count_exponent & 31)) : s.knot_count;
  s.total_knots = 0;
  s.bspline_work = static_cast<double*>(alloc(a, 16 * static_cast<std::int64_t>(d)));
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < ce->cont_member_count; ++i) {
    const std::int32_t v = ce->cont_members[i];
    if (s.knot_method == 6) {
      s.var_knots[i] = s.knot_list;
      s.var_knot_counts[i] = n;
      s.total_knots += n;
      total = n;
      continue;
    }
    if (s.knot_method < 1 || s.knot_method > 5 || (s.knot_method == 5 && !percentiles)) continue;
    if (s.knot_method == 3 && listed_knots_outside(spec, *ce, v, n)) return 1;
    double lo, hi;
    variable_range(spec, v, &lo, &hi);
    const double lo2 = widen(lo, -1), hi2 = widen(hi, 1);
    const std::int32_t right = d > 1 ? d : 1;
    total = d + n + right;
    auto* knots = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(total)));
    interior_knots(spec, *ce, v, n, knots + d, percentiles);
    const double h = (hi - lo) / (n + 1);
    const bool spaced = (s.knot_method == 1 || s.knot_method == 2) && !s.repeat_boundary;
    if (d >= 1) {
      if (is_model_missing(s.lower_bound) || !(s.lower_bound < lo2)) {
        for (std::int32_t k = 0; k < d - 1; ++k) knots[k] = spaced ? lo - (d - 1 - k) * h : lo2;
        knots[d - 1] = lo2;
      } else {
        knots[0] = s.lower_bound;
        for (std::int32_t k = 1; k < d; ++k) knots[k] = s.lower_bound + k * (lo2 - s.lower_bound) / (d - 1);
      }
    }
    double* r = knots + d + n;
    if (is_model_missing(s.upper_bound) || !(s.upper_bound > hi2)) {
      r[0] = hi2;
      for (std::int32_t k = 1; k < right; ++k) r[k] = spaced ? lo + (n + 1 + k) * h : hi2;
    } else if (d < 2) {
      r[0] = s.upper_bound;
    } else {
      for (std::int32_t k = 0; k < right; ++k) r[k] = hi2 + k * (s.upper_bound - hi2) / (d - 1);
    }
    s.var_knots[i] = knots;
    s.var_knot_counts[i] = total;
    s.total_knots += total;
  }
  s.columns_per_variable = d != 0 ? total - d + 1 : total;
  s.basis_values = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(d + 1)));
  ce->column_count = s.columns_per_variable * ce->cont_member_count;
  return 0;
}

void run_poly_moments_pass(ModelState* model) {
  ModelSpec* spec = model->spec;
  MomentRecord* u = spec->unweighted_stats;
  MomentRecord* v = spec->weighted_stats;
  HostAllocator* a = model->host_context->allocator;
  auto* y = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(model->response_count)));
  double count = 0, total = 0, weighted = 0;
  model->start_pass(model);
  while (model->next_obs(model)) {
    double w = 1, f = 1;
    if (prepare_model_obs(model, y, model->weight_count > 0 ? &w : nullptr, spec->freq_var ? &f : nullptr) != 0) continue;
    if (model->weight_count > 0 && !(w > 0)) continue;
    if (spec->freq_var) {
      if (is_model_missing(f) || !(f >= 1)) continue;
      f = std::floor(f);
    } else {
      f = 1;
    }
    total += f;
    count += 1;
    const double dw = f * (model->weight_count > 0 ? w : 1);
    weighted += dw;
    for (MomentRecord* m : {u, v}) {
      if (!m) continue;
      const double factor = m == u ? f : dw;
      for (std::int32_t i = 0; i < m->var_count; ++i) {
        const std::int32_t j = m->var_indices[i];
        const double x = model->cont_values[j];
        m->sums[j] += factor * x;
        m->sums_of_squares[j] += x * x * factor;
      }
    }
  }
  for (MomentRecord* m : {u, v}) {
    if (!m) continue;
    m->observation_count = count;
    m->total_frequency = total;
    m->total_weight = m == u ? total : weighted;
  }
  if (y) a->free(a, y, -1, 4);
}

namespace {

// A collection's columns: its continuous members and each CLASS member's
// levels (one fewer of each in a full-rank design), with a value each.
void set_up_collection(ModelSpec* spec, HostAllocator* a, ConstructedEffectSpec& ce) {
  std::int32_t c = ce.cont_member_count;
  for (std::int32_t m = 0; m < ce.class_member_count; ++m) c += spec->class_vars[ce.class_members[m]].level_count;
  if (spec->flags & SPEC_FULL_RANK) c -= ce.class_member_count;
  ce.column_count = c;
  ce.values = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(c)));
  ce.value_count = c;
}

// The spline whose columns the continuations after it share, and how many
// of them have taken one.
struct SplineRun {
  ConstructedEffectSpec* base = nullptr;
  std::int32_t continuations = 0;
};

// A spline's knots and values, or a continuation's one column of its base
// spline's values. False where the knots cannot be placed.
bool set_up_spline(ModelSpec* spec, HostAllocator* a, const PercentileFiles* percentiles, ConstructedEffectSpec& ce,
                   SplineRun& run) {
  if (ce.continuation) {
    ce.column_count = 1;
    ce.value_count = 0;
    // A continuation must follow its base spline; without one it has
    // no values to share.
    const ConstructedEffectSpec* base = run.base;
    ce.values = base && base->values && run.continuations + 1 < base->value_count
                    ? base->values + run.continuations + 1
                    : nullptr;
    ++run.continuations;
    return true;
  }
  if (!ce.spline) return false;
  const bool bspline = ce.spline->basis == SPLINE_BASIS_BSPLINE;
  if ((bspline ? place_bspline_knots(&ce, spec, a, percentiles)
               : place_truncated_power_knots(&ce, spec, a, percentiles)) != 0)
    return false;
  ce.values = static_cast<double*>(alloc(a, 8 * static_cast<std::int64_t>(ce.column_count)));
  ce.value_count = ce.column_count;
  if (ce.spline->split) ce.column_count = 1;
  run.base = &ce;
  run.continuations = 0;
  return true;
}

// A polynomial's centres and scales from the variables themselves or from
// the moments pass. False, with the message logged, where the moments have
// no weight or (for scales) fewer than two observations.
bool set_up_polynomial_moments(const ModelSpec* spec, ConstructedEffectSpec& ce) {
  if (ce.continuation || !ce.polynomial) return true;
  PolynomialOptions& p = *ce.polynomial;
  if (p.moment_source == POLY_MOMENTS_OWN) {
    // The variables' own centres and scales. Unless SPEC_NO_STANDARDIZE,
    // the values the polynomial reads are already standardised by them,
    // so standardising again would apply them twice: centre 0, scale 1.
    const bool standardized = !(spec->flags & SPEC_NO_STANDARDIZE);
    for (std::int32_t i = 0; i < ce.poly_var_count; ++i) {
      const ContVarSpec& cv = spec->cont_vars[ce.cont_members[i]];
      if (p.centres) p.centres[i] = standardized ? 0 : cv.centre;
      if (p.scales) p.scales[i] = standardized || cv.scale == 0 ? 1 : cv.scale;
    }
    return true;
  }
  if (p.moment_source != POLY_MOMENTS_UNWEIGHTED && p.moment_source != POLY_MOMENTS_WEIGHTED) return true;
  const MomentRecord* s = p.moment_source == POLY_MOMENTS_UNWEIGHTED ? spec->unweighted_stats : spec->weighted_stats;
  if (!s) return true;
  const double w = s->total_weight;
  // The scales need the weight as much as the centres do.
  if ((p.centres || p.scales) && w == 0) {
    log_message(msg::POLY_ZERO_WEIGHT, ce.display_name_length, ce.display_name);
    return false;
  }
  if (p.scales && s->total_frequency < 2) {
    log_message(msg::POLY_TOO_FEW_OBSERVATIONS, ce.display_name_length, ce.display_name);
    return false;
  }
  for (std::int32_t i = 0; i < ce.poly_var_count; ++i) {
    const std::int32_t v = ce.cont_members[i];
    if (p.centres) p.centres[i] = s->sums[v] / w;
    if (p.scales) {
      const double var = (s->sums_of_squares[v] - s->sums[v] * s->sums[v] / w) / (s->total_frequency - 1);
      // A variance that rounding makes negative is a constant
      // variable: its scale is 1 like the scale of a zero variance.
      p.scales[i] = var > 0 ? std::sqrt(var) : 1;
    }
  }
  return true;
}

// What set_up_entries returns: 0 done, 1 a polynomial without moments to
// standardise by, 3 a spline whose knots could not be placed.
constexpr std::int32_t kEntriesPolynomialFailed = 1;
constexpr std::int32_t kEntriesSplineFailed = 3;

std::int32_t set_up_entries(ModelState* model, const PercentileFiles* percentiles) {
  ModelSpec* spec = model->spec;
  HostAllocator* a = model->host_context->allocator;
  if (spec->unweighted_stats || spec->weighted_stats) run_poly_moments_pass(model);
  SplineRun splines;
  for (std::int32_t k = 0; k < spec->constructed_count; ++k) {
    ConstructedEffectSpec& ce = spec->constructed[k];
    switch (ce.type) {
      case CONSTRUCTED_MULTIMEMBER:
        set_up_multimember(model, ce);
        break;
      case CONSTRUCTED_COLLECTION:
        set_up_collection(spec, a, ce);
        break;
      case CONSTRUCTED_SPLINE:
        if (!set_up_spline(spec, a, percentiles, ce, splines)) return kEntriesSplineFailed;
        break;
      case CONSTRUCTED_POLYNOMIAL:
        if (!set_up_polynomial_moments(spec, ce)) return kEntriesPolynomialFailed;
        break;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

std::int32_t set_up_constructed_effects(ModelState* model) {
  ModelSpec* spec = model->spec;
  if (spec->constructed_count == 0) {
    // The moment blocks are the caller's statistics as much as the
    // polynomials': they are filled whenever they are asked for.
    if (spec->unweighted_stats || spec->weighted_stats) run_poly_moments_pass(model);
    return 0;
  }
  PercentileFiles percentiles;
  run_spline_percentile_pass(model, &percentiles);
  const std::int32_t result = set_up_entries(model, &percentiles);
  // The knots are copied into the splines: the files are not needed after.
  release_spline_percentile_files(&percentiles);
  return result;
}

}  // namespace zav
