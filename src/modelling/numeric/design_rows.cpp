// Design rows and level coding (see design_rows.h).
#include "modelling/numeric/design_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "modelling/design/bspline_basis.h"
#include "modelling/numeric/vector_kernels.h"

namespace zav {

namespace {

// Counts zero or below are accepted and write nothing; otherwise n is a number of doubles, not
// bytes.
void clear(double* x, std::int64_t n) {
  if (n > 0) std::memset(x, 0, static_cast<std::size_t>(8 * n));
}

// Under SPEC_NO_INTERCEPT the first crossed member of effect 0 keeps a column for each of its
// levels, since there is no intercept column those columns would add up to. A class variable of 3
// levels then takes 3 columns instead of 2. The column count and the coding in
// compute_effect_design_values both ask this function, so the two stay in step.
bool no_intercept_first(const ModelSpec* spec, std::int32_t e, std::int32_t j) {
  return (spec->flags & SPEC_NO_INTERCEPT) && e == 0 && j == 0;
}

// The member whose values are used for constructed member index c of an
// effect: itself, or with follow_links the entry a linked member stands for.
ConstructedEffectSpec* member_entry(ModelSpec* spec, const EffectSpec& effect, std::int32_t m, bool follow_links) {
  // Only one link is followed: the entry reached is used as it is, even if it is itself marked
  // linked.
  ConstructedEffectSpec* ce = &spec->constructed[effect.constructed_members[m]];
  if (follow_links && ce->linked) ce = &spec->constructed[ce->link_index];
  return ce;
}

std::int32_t member_columns(ModelSpec* spec, const EffectSpec& effect, std::int32_t m, bool follow_links) {
  // The width is read from the member's own entry even when its values come from the entry it
  // links to. It must therefore match the number of values that member_entry's result holds.
  const ConstructedEffectSpec* ce = &spec->constructed[effect.constructed_members[m]];
  return follow_links && ce->linked ? ce->link_column_count : ce->column_count;
}

// Step 4 of build_design_row on one effect's block: the class part (or the
// last constructed member alone), expanded by the constructed members from
// the last to the first, so that the first varies slowest.
void fill_effect_block(ModelState* model, std::int32_t e, double* block, bool follow_links) {
  ModelSpec* spec = model->spec;
  const EffectSpec& effect = spec->effects[e];
  std::int32_t members = effect.constructed_member_count;
  std::int64_t a;
  // With no class or continuous members there is no class part to expand, so the last constructed
  // member is copied in as the starting block.
  if (effect.cont_member_count == 0 && effect.class_member_count == 0 && members > 0) {
    const ConstructedEffectSpec* last = member_entry(spec, effect, members - 1, follow_links);
    a = member_columns(spec, effect, members - 1, follow_links);
    if (last->values) std::memcpy(block, last->values, static_cast<std::size_t>(8 * a));
    else clear(block, a);
    // The copied member is already in the block; leaving it in the count would multiply it in
    // twice.
    --members;
  } else {
    // The class part spans class_columns values whichever of them the
    // observation's level combination set, so the expansion steps by that
    // span, not by the count written.
    a = compute_effect_design_values(model, e, block) > 0 ? effect.class_columns : 0;
  }
  // Each pass multiplies the filled length by the member's width. With a class part of 3 columns
  // and members of 2 and 4 columns, a goes 3, 12, 24. If the class part set nothing, a is 0, the
  // expansions do nothing, and the block stays as the caller cleared it.
  for (std::int32_t m = members - 1; m >= 0; --m) {
    const ConstructedEffectSpec* ce = member_entry(spec, effect, m, follow_links);
    const std::int32_t n = member_columns(spec, effect, m, follow_links);
    // A member without values counts as all zeros, so the whole expanded span is cleared,
    // including the a values already at its start.
    if (ce->values) expand_by_vector(block, static_cast<std::int32_t>(a), ce->values, n);
    else clear(block, a * n);
    a *= n;
  }
}

// With follow_links the entry linked to is recomputed and the linked member's own values are left
// alone, which matches what fill_effect_block will read with the same flag.
void recompute_members(ModelState* model, const EffectSpec& effect, bool follow_links) {
  for (std::int32_t m = 0; m < effect.constructed_member_count; ++m)
    compute_constructed_values(model, member_entry(model->spec, effect, m, follow_links));
}

}  // namespace

// The product and combination in spec->effect_values are read further down but not set here, so
// they must already belong to the same observation as the values and levels passed in.
void build_design_row(ModelState* model, const double* cont_values, const std::int32_t* level_index, double* row) {
  ModelSpec* spec = model->spec;
  // The pointer test keeps memcpy from copying the model's buffer onto itself, which is undefined
  // for overlapping ranges.
  if (cont_values && cont_values != model->cont_values && spec->cont_count > 0)
    std::memcpy(model->cont_values, cont_values, static_cast<std::size_t>(8 * spec->cont_count));
  if (level_index && level_index != model->level_index && spec->class_count > 0)
    std::memcpy(model->level_index, level_index, static_cast<std::size_t>(4 * spec->class_count));
  // Constructed values come before the effect loop because fill_effect_block only reads them.
  for (std::int32_t k = 0; k < spec->constructed_count; ++k) compute_constructed_values(model, &spec->constructed[k]);
  // The class part writes only the columns its levels select, so the others rely on this clear to
  // be 0.
  clear(row, spec->column_count);
  for (std::int32_t e = 0; e < spec->effect_count; ++e)
    fill_effect_block(model, e, row + spec->effects[e].first_column, false);
}

std::int32_t compute_effect_design_values(ModelState* model, std::int32_t e, double* block) {
  const ModelSpec* spec = model->spec;
  const EffectSpec& effect = spec->effects[e];
  // The effect's product enters the block exactly once: here as the single value written, or
  // through the first crossed member, while later crossed members are coded with 1.0.
  const double v = spec->effect_values[e].product;
  if (!(spec->flags & SPEC_FULL_RANK)) {
    const std::int32_t k = spec->effect_values[e].combination;
    // A combination that is not among the effect's (negative, or the count
    // itself when it was not found) has no column.
    if (k < 0 || k >= effect.class_columns) return 0;
    block[k] = v;
    return 1;
  }
  // The nested levels form a mixed-radix number a with the last nested variable varying fastest.
  // For two nested variables of 2 and 3 levels at levels 1 and 2, a = 2 * 1 + 1 * 3 = 5. Without
  // nested variables a stays 0.
  std::int64_t a = 0, weight = 1;
  for (std::int32_t j = effect.nested_count - 1; j >= 0; --j) {
    const std::int32_t var = effect.nested[j];
    a += static_cast<std::int64_t>(model->level_index[var]) * weight;
    weight *= spec->class_vars[var].level_count;
  }
  // With no crossed members there is one column per nested combination; with no nested ones
  // either, the product goes to column 0.
  if (effect.crossed_count == 0) {
    if (a < 0 || a >= effect.class_columns) return 0;
    block[a] = v;
    return 1;
  }
  // c is the number of columns the crossed members need within one nested combination. Crossed
  // variables of 3 and 4 levels give 2 * 3 = 6, so nested combination 5 starts at column 30.
  std::int64_t c = 1;
  for (std::int32_t j = 0; j < effect.crossed_count; ++j) {
    const std::int32_t levels = spec->class_vars[effect.crossed[j]].level_count;
    c *= no_intercept_first(spec, e, j) ? levels : levels - 1;
  }
  // A crossed member with a single level makes c zero, as it has no column left once its reference
  // is dropped.
  if (c <= 0 || a < 0 || c * a >= effect.class_columns) return 0;
  block += c * a;
  const ClassVarSpec* first = &spec->class_vars[effect.crossed[0]];
  const std::int32_t level0 = model->level_index[effect.crossed[0]];
  std::int32_t r;
  // This member gets plain indicator columns whatever its parameterization. An unknown level
  // leaves them at 0, and the expansions below then keep the whole part at 0.
  if (no_intercept_first(spec, e, 0)) {
    r = first->level_count;
    if (level0 >= 0 && level0 < r) block[level0] = v;
  } else {
    r = first->level_count - 1;
    code_class_level(first, block, level0, r, v);
  }
  for (std::int32_t j = 1; j < effect.crossed_count; ++j) {
    const ClassVarSpec* var = &spec->class_vars[effect.crossed[j]];
    const std::int32_t n = var->level_count - 1;
    clear(model->work_row, model->max_levels);
    code_class_level(var, model->work_row, model->level_index[effect.crossed[j]], n, 1.0);
    // Each further member varies faster than those before it, and r grows to the width filled so
    // far, ending at c.
    expand_kronecker_inplace(block, r, model->work_row, n);
    r *= n;
  }
  return r;
}

void code_class_level(const ClassVarSpec* var, double* dst, std::int32_t L, std::int32_t n, double v) {
  if (n <= 0) return;
  clear(dst, n);
  // The reference level has no column of its own: levels below it keep their index and levels
  // above it move down by one. With 4 levels, R = 1 and n = 3, level 0 sets column 0, level 2
  // column 1 and level 3 column 2. At level 1 effect coding sets all three columns to -v, while
  // reference coding leaves them 0.
  const std::int32_t R = var->reference_level;
  switch (var->param) {
    case PARAM_EFFECT:
    case PARAM_REFERENCE:
      if (L < R) {
        // A negative level below the reference sets no column, so its coding is all zeros.
        if (L >= 0) dst[L] = v;
      } else if (L == R) {
        if (var->param == PARAM_EFFECT)
          for (std::int32_t i = 0; i < n; ++i) dst[i] = -v;
      } else if (L - 1 < n) {
        dst[L - 1] = v;
      }
      break;
    // Columns hold powers 1 to n of the level's raw number, or of its position counted from 1 when
    // the variable is not numeric. A raw value of 2 with n = 3 and v = 1 gives 2, 4, 8.
    case PARAM_POLYNOMIAL: {
      const double base = var->variable && var->variable->type == VARIABLE_NUMERIC ? var->raw_values[L].value.number
                                                                                 : static_cast<double>(L + 1);
      // The columns are already cleared, and every positive power of 0 is 0.
      if (base == 0) break;
      double power = base;
      for (std::int32_t i = 0; i < n; ++i, power *= base) dst[i] = power * v;
      break;
    }
    // Level L sets the first L columns: with n = 3, level 0 gives 0, 0, 0 and level 2 gives v, v,
    // 0.
    case PARAM_CUMULATIVE:
      for (std::int32_t i = 0; i < L && i < n; ++i) dst[i] = v;
      break;
    case PARAM_SIGNED_CUMULATIVE: {
      // m is the level count when n is one less than it. As n is at least 1 here, m * m - 1 cannot
      // be 0. For 3 levels c = v * sqrt(4.5 / 8) = 0.75 v, and level 1 is coded 0.75 v, -0.75 v.
      const double m = n + 1.0;
      const double c = v * std::sqrt(1.5 * m / (m * m - 1.0));
      for (std::int32_t i = 0; i < n; ++i) dst[i] = i < L ? c : -c;
      break;
    }
    default:
      // The coding matrix is stored by rows, one row of n values per level. Without a matrix, or
      // for a level out of range, the columns stay 0.
      if (var->coding_matrix && L >= 0 && L < var->level_count)
        for (std::int32_t i = 0; i < n; ++i) dst[i] = v * var->coding_matrix[static_cast<std::int64_t>(L) * n + i];
      break;
  }
}

void expand_kronecker_inplace(double* block, std::int32_t m, const double* w, std::int32_t n) {
  if (m <= 0 || n <= 0) return;
  // Running backwards makes the in-place expansion possible: row i is written at i * n and above,
  // so the entries below i are still unread originals. Block {1, 2} with w {3, 4} becomes {3, 4,
  // 6, 8}. w must not overlap the block.
  for (std::int64_t i = m - 1; i >= 0; --i) {
    // Saved first, because for i = 0 the last write of the inner loop lands on block[0] itself.
    const double old = block[i];
    for (std::int64_t j = n - 1; j >= 0; --j) block[i * n + j] = old * w[j];
  }
}

void expand_by_vector(double* block, std::int32_t m, const double* w, std::int32_t n) {
  if (m <= 0 || n <= 0) return;
  // The copies for j > 0 all land beyond the first m values, which are the source; j = 0 scales
  // that source in place and so has to come last. Block {1, 2} with w {3, 4} becomes {3, 6, 4, 8}.
  for (std::int64_t j = n - 1; j >= 0; --j)
    for (std::int64_t i = m - 1; i >= 0; --i) block[j * m + i] = block[i] * w[j];
}

void compute_constructed_values(ModelState* model, ConstructedEffectSpec* ce) {
  // Entries skipped here keep whatever values they had; the others are rebuilt from zero on each
  // call.
  if (ce->continuation || !ce->values) return;
  ModelSpec* spec = model->spec;
  clear(ce->values, ce->value_count);
  double* values = ce->values;
  const double* x = model->cont_values;
  switch (ce->type) {
    // Several class variables share one set of columns, and level_maps[i] takes a level of member
    // i to its column. Members that map to the same column add up there.
    case CONSTRUCTED_MULTIMEMBER: {
      double sum = 0;
      for (std::int32_t i = 0; i < ce->class_member_count; ++i) {
        const std::int32_t L = model->level_index[ce->class_members[i]];
        if (L < 0) continue;
        // When there are continuous members, the i-th one is the weight of the i-th class member,
        // so there must be at least as many of them as class members.
        const double w = ce->cont_member_count > 0 ? x[ce->cont_members[i]] : 1.0;
        values[ce->level_maps[i][L]] += w;
        sum += w;
      }
      if (ce->normalize && sum != 0) {
        // Weights 1 and 3 become 0.25 and 0.75. When weights nearly cancel, dividing by the tiny
        // sum would blow the values up, so they are set to 0 instead. A sum of exactly 0 skips
        // this step and leaves the values undivided.
        const bool usable = std::fabs(sum) > 1.110223024625157e-12;
        for (std::int32_t j = 0; j < ce->value_count; ++j) values[j] = usable ? values[j] / sum : 0.0;
      }
      break;
    }
    case CONSTRUCTED_COLLECTION: {
      std::int32_t at = 0;
      for (std::int32_t i = 0; i < ce->cont_member_count; ++i) values[at++] = x[ce->cont_members[i]];
      const bool full = (spec->flags & SPEC_FULL_RANK) != 0;
      for (std::int32_t i = 0; i < ce->class_member_count; ++i) {
        const ClassVarSpec* var = &spec->class_vars[ce->class_members[i]];
        const std::int32_t L = model->level_index[ce->class_members[i]];
        const std::int32_t n = full ? var->level_count - 1 : var->level_count;
        // An unknown level writes nothing, within or outside the member's block.
        if (L >= 0 && L < var->level_count) {
          if (full) code_class_level(var, values + at, L, n, 1.0);
          else values[at + L] = 1.0;
        }
        // The position advances even for an unknown level, so later members keep their columns.
        // Two continuous members and a class variable of 3 levels take 4 columns under the
        // full-rank coding and 5 otherwise.
        at += n;
      }
      break;
    }
    case CONSTRUCTED_SPLINE: {
      const SplineOptions* s = ce->spline;
      for (std::int32_t i = 0; i < ce->cont_member_count; ++i) {
        // Each continuous member owns a run of columns_per_variable values, in member order.
        double* out = values + static_cast<std::int64_t>(i) * s->columns_per_variable;
        const double xi = x[ce->cont_members[i]];
        if (s->basis == SPLINE_BASIS_BSPLINE) {
          std::int32_t span = s->degree;
          compute_bspline_basis(xi, s->degree, s->var_knot_counts[i], &span, s->var_knots[i], s->basis_values,
                                s->bspline_work, s->bspline_work + s->degree);
          for (std::int32_t j = 0; j <= s->degree; ++j) {
            // The degree + 1 basis values belong to the columns ending at span: degree 3 with span
            // 5 fills columns 2 to 5. Columns outside this variable's run are dropped so that they
            // cannot spill into a neighbour's.
            const std::int32_t column = span - s->degree + j;
            if (column >= 0 && column < s->columns_per_variable) out[column] = s->basis_values[j];
          }
        } else {
          compute_truncated_power_basis(s, i, xi, out);
        }
      }
      break;
    }
    case CONSTRUCTED_POLYNOMIAL:
      if (ce->polynomial) compute_polynomial_terms(ce->polynomial, ce->poly_var_count, ce->cont_members, x, values);
      break;
    default:
      break;
  }
}

void compute_truncated_power_basis(const SplineOptions* s, std::int32_t i, double x, double* out) {
  const std::int32_t d = s->degree;
  std::int32_t at = 0;
  // The leading terms depend on powers: 2 or more adds the constant, 1 or more the powers x to
  // x^d, and 0 leaves only the knot terms.
  if (s->powers >= 2) out[at++] = 1.0;
  if (s->powers >= 1 && d > 0) {
    double power = x;
    for (std::int32_t k = 1; k <= d; ++k, power *= x) out[at++] = power;
  }
  const double* knots = s->var_knots[i];
  std::int32_t p = d;
  for (std::int32_t k = 0; k < s->var_knot_counts[i]; ++k) {
    // Each repeat of a knot lowers the exponent by one, down to 0, so that repeated knots do not
    // produce identical columns. For degree 3 and knots 2, 2, 5 the exponents are 3, 2, 3, and x =
    // 4 gives 8, 4, 0. Equal knots must be adjacent for this to work.
    if (k > 0 && knots[k] == knots[k - 1]) p = p > 0 ? p - 1 : 0;
    else p = d;
    std::int32_t status = 0;
    out[at++] = x - knots[k] > 0 ? compute_power_checked(x - knots[k], p, &status) : 0.0;
  }
}

void compute_polynomial_terms(PolynomialOptions* o, std::int32_t n, const std::int32_t* vars, const double* cont,
                              double* out) {
  for (std::int32_t j = 0; j < n; ++j) {
    double z = cont[vars[j]];
    // Option 1 centres, 2 scales, 3 does both, and other settings use the raw value. The products
    // below are built from these standardized terms.
    switch (o->standardize) {
      case 1: z -= o->centres[j]; break;
      case 2: z /= o->scales[j]; break;
      case 3: z = (z - o->centres[j]) / o->scales[j]; break;
      default: break;
    }
    if (o->standardize && o->standardized_values) o->standardized_values[j] = z;
    out[j] = z;
  }
  // out[0..n-1] keep the degree-1 terms while the products are appended.
  std::int32_t at = n;
  // next_start runs on across degrees, so term_starts holds n entries for each degree above 1,
  // while term_ends is indexed by degree. For two variables x and y, starts 0 and 1 with end 2
  // append x*x, x*y and y*y. The ranges must cover only terms already written.
  std::int32_t next_start = 0;
  for (std::int32_t i = 1; i < o->degree_count; ++i)
    for (std::int32_t j = 0; j < n; ++j)
      for (std::int32_t k = o->term_starts[next_start++]; k < o->term_ends[i]; ++k) out[at++] = out[j] * out[k];
}

void compute_effect_design_block(ModelState* model, std::int32_t e, double* row) {
  const EffectSpec& effect = model->spec->effects[e];
  // Only this effect's members are refreshed, and the rest of the row is left as it was.
  recompute_members(model, effect, false);
  double* block = row + effect.first_column;
  clear(block, effect.column_count);
  fill_effect_block(model, e, block, false);
}

std::int32_t compute_linked_effect_design_block(ModelState* model, std::int32_t e, double* row) {
  ModelSpec* spec = model->spec;
  const EffectSpec& effect = spec->effects[e];
  recompute_members(model, effect, true);
  // Each linked member multiplies the length by its link column count: 3 columns and one linked
  // member of 4 give 12. The block can thus run past the effect's own columns, so the row needs
  // room for the returned length from first_column on.
  std::int64_t length = effect.column_count;
  for (std::int32_t m = 0; m < effect.constructed_member_count; ++m) {
    const ConstructedEffectSpec& ce = spec->constructed[effect.constructed_members[m]];
    if (ce.linked) length *= ce.link_column_count;
  }
  double* block = row + effect.first_column;
  clear(block, length);
  fill_effect_block(model, e, block, true);
  return static_cast<std::int32_t>(length);
}

namespace {

// The members of an effect that give it per-column norms, by type.
struct NormMembers {
  std::int32_t collections = 0;  // collections with continuous members
  std::int32_t splines = 0;
  std::int32_t polynomials = 0;
  std::int32_t linked = 0;       // linked polynomial members
  std::int32_t t = 0;            // continuous plus class members of the first such collection
};

// Column norms of the polynomial members (see compute_effect_block_norms).
void polynomial_norms(const EffectSpec& effect, const NormMembers& members, const double* x, double total,
                      double scale, double* norms) {
  const std::int32_t n = effect.column_count;
  if (effect.class_member_count == 0) {
    for (std::int32_t j = 0; j < n; ++j) norms[j] = scale * x[j];
    return;
  }
  // total is the caller's out[e], so these norms carry the divisor, unlike the ones computed from
  // x here.
  if (members.linked == members.polynomials) {
    for (std::int32_t j = 0; j < n; ++j) norms[j] = total;
    return;
  }
  // The class part varies fastest, so each run of class_columns entries belongs to one polynomial
  // term and shares one norm. With coefficients 1, 2, 3, scale 2 and two class members, each of
  // the three columns gets 2 * 6 / 2 = 6.
  const std::int32_t group = effect.class_columns > 0 ? effect.class_columns : 1;
  const double divisor = effect.class_member_count >= 2 ? effect.class_member_count : 1.0;
  for (std::int32_t start = 0; start < n; start += group) {
    const std::int32_t size = std::min(group, n - start);
    const double value = scale * sum_vector(x + start, size) / divisor;
    for (std::int32_t j = start; j < start + size; ++j) norms[j] = value;
  }
}

// Column norms of the spline members: the columns that share their spline
// columns (the row entries at the spline members' positions among the
// effect's constructed members) get the mean of their coefficients.
void spline_norms(const EffectSpec& effect, const std::int32_t* positions, std::int32_t count, const double* x,
                  double scale, double* norms) {
  const std::int32_t n = effect.column_count;
  if (effect.constructed_member_count == 1 && effect.class_member_count == 0) {
    for (std::int32_t j = 0; j < n; ++j) norms[j] = scale * x[j];
    return;
  }
  for (std::int32_t j = 0; j < n; ++j) norms[j] = 1.0;
  if (effect.column_table) {
    const std::int32_t width = effect.column_table_width;
    // Two columns match when their table rows agree at every spline position; differences at other
    // positions are ignored.
    auto same = [&](std::int32_t a, std::int32_t b) {
      for (std::int32_t k = 0; k < count; ++k)
        if (effect.column_table[static_cast<std::int64_t>(a) * width + positions[k]] !=
            effect.column_table[static_cast<std::int64_t>(b) * width + positions[k]])
          return false;
      return true;
    };
    std::vector<std::uint8_t> met(static_cast<std::size_t>(n), 0);
    for (std::int32_t j = 0; j < n; ++j) {
      if (met[static_cast<std::size_t>(j)]) continue;
      double sum = 0;
      std::int32_t size = 0;
      // Starting at j is enough, since an earlier matching column would have marked j as met.
      // Columns with spline entries 0, 0, 1, 1 and coefficients 1, 3, 5, 7 get means 2, 2, 6, 6
      // before scaling.
      for (std::int32_t i = j; i < n; ++i)
        if (same(i, j)) {
          sum += x[i];
          ++size;
        }
      for (std::int32_t i = j; i < n; ++i)
        if (same(i, j)) {
          norms[i] = sum / size;
          met[static_cast<std::size_t>(i)] = 1;
        }
    }
  }
  for (std::int32_t j = 0; j < n; ++j) norms[j] *= scale;
}

// Column norms of collections with continuous members, after the effect's
// first constructed member: its c continuous columns, then a group per
// class member of it.
void collection_norms(const ModelSpec* spec, const EffectSpec& effect, const NormMembers& members, const double* x,
                      double scale, double* norms) {
  const std::int32_t n = effect.column_count;
  const ConstructedEffectSpec& first = spec->constructed[effect.constructed_members[0]];
  const std::int32_t c = std::min(first.cont_member_count, n);
  const double t = members.t;
  if (effect.class_member_count == 0) {
    for (std::int32_t j = 0; j < c; ++j) norms[j] = x[j] * (t * scale);
    if (first.class_member_count > 0)
      for (std::int32_t j = c; j < n; ++j) norms[j] = t;
    return;
  }
  const std::int32_t cc = effect.class_columns > 0 ? effect.class_columns : 1;
  std::int32_t start = 0;
  // Each call takes the next size columns, cut off at n, gives them all the sum of their
  // coefficients, and moves start past them. The calls must therefore follow the column order:
  // continuous members first, then class members.
  auto group = [&](std::int64_t size) {
    const std::int32_t end = static_cast<std::int32_t>(std::min<std::int64_t>(start + size, n));
    const double sum = sum_vector(x + start, end - start);
    for (std::int32_t j = start; j < end; ++j) norms[j] = sum;
    start = end;
  };
  for (std::int32_t k = 0; k < first.cont_member_count && start < n; ++k) group(cc);
  const bool full = (spec->flags & SPEC_FULL_RANK) != 0;
  for (std::int32_t i = 0; i < first.class_member_count && start < n; ++i) {
    // With 2 class columns, a class member of 3 levels covers 2 * 2 = 4 columns under the
    // full-rank coding and 2 * 3 = 6 otherwise.
    const std::int32_t levels = spec->class_vars[first.class_members[i]].level_count;
    group(static_cast<std::int64_t>(cc) * (full ? levels - 1 : levels));
  }
  for (std::int32_t j = 0; j < n; ++j) norms[j] *= t * scale;
}

}  // namespace

void compute_effect_block_norms(ModelState* model, const double* x, double* out, const double* divisors, double scale) {
  if (!x || !out) return;
  ModelSpec* spec = model->spec;
  HostAllocator* a = model->host_context->allocator;
  // The work list: the positions of an effect's spline members among its
  // constructed members, which are their entries in its column-table rows.
  std::int32_t* spline_positions =
      spec->constructed_count > 0
          ? static_cast<std::int32_t*>(a->allocate(a, 4 * static_cast<std::uint64_t>(spec->constructed_count), ALLOC_PROCEDURE, 0))
          : nullptr;
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    EffectSpec& effect = spec->effects[e];
    const double* xe = x + effect.first_column;
    out[e] = scale * sum_vector(xe, effect.column_count);
    if (divisors && !is_model_missing(divisors[e]) && divisors[e] != 0) out[e] /= divisors[e];
    NormMembers members;
    std::int32_t others = 0;
    for (std::int32_t k = 0; k < effect.constructed_member_count; ++k) {
      const ConstructedEffectSpec& ce = spec->constructed[effect.constructed_members[k]];
      if (ce.type == CONSTRUCTED_COLLECTION && ce.cont_member_count > 0) {
        // The post-increment makes this true for the first such collection only, so later ones do
        // not change t.
        if (members.collections++ == 0) members.t = ce.cont_member_count + ce.class_member_count;
      } else if (ce.type == CONSTRUCTED_SPLINE) {
        spline_positions[members.splines++] = k;
      } else if (ce.type == CONSTRUCTED_POLYNOMIAL) {
        ++members.polynomials;
        members.linked += ce.linked ? 1 : 0;
      } else {
        // Multimember effects and collections without continuous members end up here, and one of
        // them is enough to deny the effect its column norms.
        ++others;
      }
    }
    const std::int32_t kinds = (members.collections > 0) + (members.splines > 0) + (members.polynomials > 0);
    // Leaving before the release means effects without such members keep the column_norms they
    // had.
    if (kinds == 0) continue;
    // Released before the checks below, so an effect that gets no new norms is left with null
    // rather than values from an earlier call.
    if (effect.column_norms) a->free(a, effect.column_norms, -1, 4);
    effect.column_norms = nullptr;
    // Members of mixed types share no one meaning of a column's norm: such
    // an effect gets none.
    if (kinds > 1 || others > 0 || effect.column_count <= 0) continue;
    effect.column_norms = static_cast<double*>(
        a->allocate(a, 8 * static_cast<std::uint64_t>(effect.column_count), ALLOC_PROCEDURE, 0));
    // Exactly one kind is present at this point, so the order of these branches does not matter.
    if (members.polynomials > 0) {
      polynomial_norms(effect, members, xe, out[e], scale, effect.column_norms);
    } else if (members.splines > 0) {
      spline_norms(effect, spline_positions, members.splines, xe, scale, effect.column_norms);
    } else {
      collection_norms(spec, effect, members, xe, scale, effect.column_norms);
    }
  }
  if (spline_positions) a->free(a, spline_positions, -1, 4);
}

}  // namespace zav
