// Preparing the current observation for the model: its values fetched
// through get_values, each CLASS value mapped to its level, the constructed
// members checked, the continuous values standardised, each effect's
// continuous product and observed level combination found. The result is a
// flag word: 0 when the observation serves every effect.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

inline constexpr std::int32_t OBS_BAD_WEIGHT = 0x01;
inline constexpr std::int32_t OBS_INCOMPLETE = 0x02;
inline constexpr std::int32_t OBS_MISSING_RESPONSE = 0x04;
inline constexpr std::int32_t OBS_UNKNOWN_LEVEL = 0x08;
inline constexpr std::int32_t OBS_MISSING_CONTINUOUS = 0x10;
inline constexpr std::int32_t OBS_MISSING_PRODUCT = 0x20;
inline constexpr std::int32_t OBS_MEMBER_MISSING_OK = 0x40;

// Which ends of the preparation run: the full one of prepare_model_obs, or
// the halves of the two default getters (responses only, weight only).
enum class ObsTests { All, ResponsesOnly, WeightOnly };

// y: response_count doubles or null; w, f: one double or null.
std::int32_t prepare_model_obs(ModelState* model, double* y, double* w, double* f);
// The same preparation with the tests chosen (the getters of the
// crossproduct pass use it).
std::int32_t prepare_model_obs_tests(ModelState* model, double* y, double* w, double* f, ObsTests tests);

// 1 when the effect's constructed members can serve the observation.
std::int32_t check_member_missing(std::int32_t* flags, ModelState* model, ModelSpec* spec, EffectSpec* effect);

// Whether an incomplete observation is still served by every effect, the
// effects taken in order to the first that fails: its constructed members
// accept it (check_member_missing, which marks *flags as it goes) and each
// of its CLASS members has a level.
bool every_effect_served(std::int32_t* flags, ModelState* model);

// Row of the observation's combination in the effect's combinations;
// combination_count when it is not there, 0 without class members, -1
// without a combinations table.
std::int32_t find_level_combination(const EffectSpec* effect, const std::int32_t* levels);
// -1, 0 or 1: stored row r against the observation (nested part first).
std::int32_t compare_level_combination(const EffectSpec* effect, std::int32_t row, const std::int32_t* levels);

// True when a weight (or frequency) value is unusable: missing, or not
// positive (negative under SPEC_ZERO_WEIGHTS_OK).
bool weight_is_bad(const ModelSpec* spec, double w);

}  // namespace zav
