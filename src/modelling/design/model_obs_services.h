// Services around a model object: the default per-observation getters of
// the crossproduct pass, the int32 key comparator, the single-level warning
// and the release of a model's parts by flags.
#pragma once

#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

inline constexpr std::int32_t RELEASE_LEVELS = 0x01;
inline constexpr std::int32_t RELEASE_OBS_BUFFERS = 0x02;
inline constexpr std::int32_t RELEASE_FUNCTIONS = 0x04;
inline constexpr std::int32_t RELEASE_SERVICE_BLOCK = 0x08;
inline constexpr std::int32_t RELEASE_DATA_CONTEXT = 0x10;
inline constexpr std::int32_t RELEASE_ALLOCATOR = 0x20;
inline constexpr std::int32_t RELEASE_POOL = 0x40;

// Default get_obs_responses: 1 when the observation is usable and its
// responses were copied. The getter argument is not used.
std::int32_t prepare_model_obs_responses(ModelState* model, double* responses, void* arg);
// Default get_obs_weight: 1 when the observation is usable; the weight
// written is the mean of the weight variables (1 without any) times the
// observation's frequency when the model has a frequency variable. The
// getter argument is not used.
std::int32_t prepare_model_obs_weight(ModelState* model, double* weight, void* arg);

// -1, 0 or 1: the int32 arrays at a + offset and b + offset over length/4
// elements.
std::int32_t compare_int_keys(const void* a, const void* b, std::int32_t length, std::int32_t offset);

// -1, 0 or 1: the NUL-terminated texts at a + offset and b + offset compared
// as blank-padded texts of their own lengths; length is not used.
std::int32_t compare_padded_names(const void* a, const void* b, std::int32_t length, std::int32_t offset);

// Message (172, 398) for every class variable with a single level.
std::int32_t warn_single_level(ModelState* model);

// Releases parts of the model by the RELEASE_* flags; null does nothing.
std::int32_t release_model_parts(ModelState* model, std::int32_t flags);

}  // namespace zav
