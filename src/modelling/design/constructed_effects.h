// Constructed effects, set up once per zlev after the levels and ranges are
// known: multimember level unions and maps, collection column counts, spline
// knots and column counts, polynomial centres and scales from one moments
// pass.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"
#include "modelling/design/spline_percentiles.h"

namespace zav {

// 0 done; 1 a polynomial's standardisation failed (message given); 3 the
// knots of a spline were not placed (message given).
std::int32_t set_up_constructed_effects(ModelState* model);

// One data pass that fills the MomentRecord blocks.
void run_poly_moments_pass(ModelState* model);

// Knot placements of one spline; 0, or 1 when a listed knot lies outside
// the data ((174, 63) logged, return_code at least 112).
std::int32_t place_truncated_power_knots(ConstructedEffectSpec* ce, ModelSpec* spec, HostAllocator* allocator,
                                         const PercentileFiles* percentiles);
std::int32_t place_bspline_knots(ConstructedEffectSpec* ce, ModelSpec* spec, HostAllocator* allocator,
                                 const PercentileFiles* percentiles);

}  // namespace zav
