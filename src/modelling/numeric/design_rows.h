// Design rows of the current observation: the dense row of the full-rank
// coding, the one column per effect of the less-than-full-rank coding, the
// coded columns of one class level under each parameterization, and the
// values of constructed effects (multimember, collection, spline,
// polynomial), expanded into an effect's block with its class part.
//
// An effect's block is laid out with its first constructed member varying
// slowest and its class part (class_columns values) fastest.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// The s = spec->column_count design values of the current observation.
// Continuous values and level indices that are not the model's own buffers
// are copied into them first; null uses the buffers as they are.
void build_design_row(ModelState* model, const double* cont_values, const std::int32_t* level_index, double* row);

// Effect e's class-and-continuous values at the start of its block; the
// number of values written (0 for none: an unknown combination, or a
// crossed member of one level under the full-rank coding).
std::int32_t compute_effect_design_values(ModelState* model, std::int32_t e, double* block);

// The n coded values of level L of the class variable, scaled by v.
void code_class_level(const ClassVarSpec* var, double* dst, std::int32_t L, std::int32_t n, double v);

// block of m values -> m x n values, new[i n + j] = old[i] w[j] (in place).
void expand_kronecker_inplace(double* block, std::int32_t m, const double* w, std::int32_t n);
// block of m values -> n x m values, new[j m + i] = old[i] w[j] (in place).
void expand_by_vector(double* block, std::int32_t m, const double* w, std::int32_t n);

// Fills the constructed effect's values for the current observation.
void compute_constructed_values(ModelState* model, ConstructedEffectSpec* ce);

// Truncated-power spline values of x for continuous member i.
void compute_truncated_power_basis(const SplineOptions* options, std::int32_t i, double x, double* out);

// The polynomial terms of the n listed continuous variables up to the
// options' degree.
void compute_polynomial_terms(PolynomialOptions* options, std::int32_t n, const std::int32_t* vars,
                              const double* cont_values, double* out);

// Effect e's block of the row only, its constructed members recomputed.
void compute_effect_design_block(ModelState* model, std::int32_t e, double* row);
// The same with linked constructed members replaced by the entries they
// link to; returns the block's length.
std::int32_t compute_linked_effect_design_block(ModelState* model, std::int32_t e, double* row);

// Per effect e: out[e] = scale x the sum of the coefficients x of its
// columns, divided by divisors[e] when that is given, finite and not 0.
// For an effect with polynomial members, spline members or collections with
// continuous members (members of one of these types only), its column_norms
// (released and made anew, from the model's allocator) also get a value per
// column: polynomial members the scaled coefficients, or the scaled sums
// over each group of class columns (divided by the class member count when
// it is 2 or more, or out[e] itself when every polynomial member is
// linked); spline members the mean of the coefficients over the columns of
// each spline column; collections the sums over each continuous member's
// and each class member's group of columns, times t x scale, t being the
// first collection's continuous plus class member count. Nothing when x or
// out is null.
void compute_effect_block_norms(ModelState* model, const double* x, double* out, const double* divisors, double scale);

}  // namespace zav
