// The model object of the modelling library: ModelState, which a fitting
// procedure builds around its ModelSpec, completes with zlev and passes to
// every later model service, and ModelDataContext, the data it reads.
//
// Callbacks are host-callable handles made with host_bind_function; this
// host binds a routine as its own address, so the fields are typed as the
// routines they call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modelling/design/model_spec.h"
#include "zav/host_records.h"

namespace zav {

struct ModelState;
struct LevelizePool;  // worker pool of threaded levelization
struct QuantityNode;  // cache entry of a model quantity

// The model's data: its data set, the two readers of get_model_values with
// their rows, and the allocator of everything zlev keeps on the model.
struct ModelDataContext {
  DatasetHandle* dataset;               // 0
  ObservationReader* formatted_reader;  // 8
  ObservationReader* raw_reader;        // 16
  std::uint8_t* formatted_row;          // 24
  std::uint8_t* raw_row;                // 32
  HostAllocator* allocator;             // 40: flags ALLOC_MODEL_CLEAR
};
static_assert(offsetof(ModelDataContext, dataset) == 0);
static_assert(offsetof(ModelDataContext, formatted_reader) == 8);
static_assert(offsetof(ModelDataContext, raw_reader) == 16);
static_assert(offsetof(ModelDataContext, formatted_row) == 24);
static_assert(offsetof(ModelDataContext, raw_row) == 32);
static_assert(offsetof(ModelDataContext, allocator) == 40);
static_assert(sizeof(ModelDataContext) == 48);

// Data-access callbacks of a model.
using ModelPassFunction = std::int32_t (*)(ModelState* model);
using ModelValuesFunction = std::int32_t (*)(ModelState* model, const char* letters, ...);
using ModelFilterFunction = std::int32_t (*)(std::int32_t* flags, std::uint64_t filter_arg);
// Per-observation getters of the crossproduct pass; arg is the model's
// responses_arg or weight_arg.
using ModelResponsesFunction = std::int32_t (*)(ModelState* model, double* responses, void* arg);
using ModelWeightFunction = std::int32_t (*)(ModelState* model, double* weight, void* arg);
// A crossproduct service (its arguments belong to that service).
using ModelServiceFunction = std::int32_t (*)();

struct ModelState {
  ModelDataContext* host_context;   // 0
  std::int32_t response_count;      // 8
  std::int32_t reserved_12;
  ContVarSpec* responses;           // 16
  ContVarSpec* weights;             // 24: null for an unweighted model
  ContVarSpec* frequency;           // 32
  std::int32_t weight_count;        // 40
  std::int32_t reserved_44;
  ModelSpec* spec;                  // 48
  LevelizePool* levelize_pool;      // 56
  std::int32_t rows_used;           // 64
  std::int32_t max_levels;          // 68
  std::int32_t* level_index;        // 72: [class_count]
  double* cont_values;              // 80: [cont_count]
  double* work_row;                 // 88: [max_levels]
  QuantityNode* quantities;         // 96: start of the service block
  double* response_values;          // 104
  std::int32_t fit_response_count;  // 112
  std::int32_t reserved_116;
  std::int32_t* column_map;         // 120
  std::int32_t column_count;        // 128
  std::int32_t reserved_132;
  void* responses_arg;              // 136
  void* weight_arg;                 // 144
  std::uint8_t sweep_flags;         // 152
  std::uint8_t reserved_153[7];
  double user_tolerance;            // 160
  ModelResponsesFunction get_obs_responses;  // 168
  ModelWeightFunction get_obs_weight;        // 176
  ModelServiceFunction sscp_service;         // 184
  ModelServiceFunction cholesky_service;     // 192
  ModelServiceFunction estimates_service;    // 200
  ModelServiceFunction error_sscp_service;   // 208
  ModelServiceFunction response_sscp_service;  // 216
  ModelServiceFunction hypothesis_service;   // 224: end of the service block
  char** formatted_values;          // 232: [class_count], format_width bytes each
  std::int32_t threaded;            // 240
  std::uint8_t formatted_pass;      // 244
  std::uint8_t reserved_245[3];
  ModelPassFunction start_pass;     // 248
  ModelPassFunction next_obs;       // 256
  ModelValuesFunction get_values;   // 264
  ModelFilterFunction filter_levels;  // 272
};
static_assert(offsetof(ModelState, host_context) == 0);
static_assert(offsetof(ModelState, response_count) == 8);
static_assert(offsetof(ModelState, responses) == 16);
static_assert(offsetof(ModelState, weights) == 24);
static_assert(offsetof(ModelState, frequency) == 32);
static_assert(offsetof(ModelState, weight_count) == 40);
static_assert(offsetof(ModelState, spec) == 48);
static_assert(offsetof(ModelState, levelize_pool) == 56);
static_assert(offsetof(ModelState, rows_used) == 64);
static_assert(offsetof(ModelState, max_levels) == 68);
static_assert(offsetof(ModelState, level_index) == 72);
static_assert(offsetof(ModelState, cont_values) == 80);
static_assert(offsetof(ModelState, work_row) == 88);
static_assert(offsetof(ModelState, quantities) == 96);
static_assert(offsetof(ModelState, response_values) == 104);
static_assert(offsetof(ModelState, fit_response_count) == 112);
static_assert(offsetof(ModelState, column_map) == 120);
static_assert(offsetof(ModelState, column_count) == 128);
static_assert(offsetof(ModelState, responses_arg) == 136);
static_assert(offsetof(ModelState, weight_arg) == 144);
static_assert(offsetof(ModelState, sweep_flags) == 152);
static_assert(offsetof(ModelState, user_tolerance) == 160);
static_assert(offsetof(ModelState, get_obs_responses) == 168);
static_assert(offsetof(ModelState, get_obs_weight) == 176);
static_assert(offsetof(ModelState, sscp_service) == 184);
static_assert(offsetof(ModelState, hypothesis_service) == 224);
static_assert(offsetof(ModelState, formatted_values) == 232);
static_assert(offsetof(ModelState, threaded) == 240);
static_assert(offsetof(ModelState, formatted_pass) == 244);
static_assert(offsetof(ModelState, start_pass) == 248);
static_assert(offsetof(ModelState, next_obs) == 256);
static_assert(offsetof(ModelState, get_values) == 264);
static_assert(offsetof(ModelState, filter_levels) == 272);
static_assert(sizeof(ModelState) == 280);

// The block from quantities to hypothesis_service that the crossproduct
// services receive.
inline constexpr std::size_t MODEL_SERVICE_BLOCK_OFFSET = offsetof(ModelState, quantities);
inline constexpr std::size_t MODEL_SERVICE_BLOCK_SIZE =
    offsetof(ModelState, hypothesis_service) + sizeof(ModelServiceFunction) - MODEL_SERVICE_BLOCK_OFFSET;

}  // namespace zav
