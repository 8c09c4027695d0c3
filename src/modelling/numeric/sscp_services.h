// Crossproduct services of a model: the one data pass that accumulates the
// weighted crossproducts of the design columns and the responses, their
// Cholesky root, the extractors of the estimates, residual and response
// crossproducts from the (swept) matrix, and the hypothesis service (L b,
// L G L', its rank and the quadratic forms). zlev publishes them on the
// model with register_sscp_services; get_model_quantity calls them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// Coefficient rows of a hypothesis, built by the caller.
struct HypothesisRequest {
  std::int32_t row_count;  // 0: m
  std::int32_t reserved_4;
  const double* rows;      // 8: row j is p doubles from rows + j * p
};
static_assert(offsetof(HypothesisRequest, row_count) == 0);
static_assert(offsetof(HypothesisRequest, rows) == 8);
static_assert(sizeof(HypothesisRequest) == 16);

// What the hypothesis service computed; fields the letters did not ask for
// are 0 or null. The caller releases the record and its arrays through the
// model's allocator.
struct HypothesisResult {
  double* quad_forms;          // 0: s: packed d x d forms with the swept L G L'
  std::int32_t rank;           // 8: d: pivots of L G L' swept
  std::int32_t estimate_count; // 12: e, v
  double* estimates;           // 16: e: d x m values of L b
  double* covariance;          // 24: v: packed m x m L G L'
};
static_assert(offsetof(HypothesisResult, quad_forms) == 0);
static_assert(offsetof(HypothesisResult, rank) == 8);
static_assert(offsetof(HypothesisResult, estimate_count) == 12);
static_assert(offsetof(HypothesisResult, estimates) == 16);
static_assert(offsetof(HypothesisResult, covariance) == 24);
static_assert(sizeof(HypothesisResult) == 32);

using HypothesisService = HypothesisResult* (*)(ModelState* model, const HypothesisRequest* request,
                                                std::int32_t response_index, const char* letters);

// The part of a ModelState from quantities to hypothesis_service.
struct SscpServiceBlock {
  void* quantities;
  double* response_values;
  std::int32_t fit_response_count;
  std::int32_t reserved_12;
  std::int32_t* column_map;
  std::int32_t column_count;
  std::int32_t reserved_28;
  void* responses_arg;
  void* weight_arg;
  std::uint8_t sweep_flags;
  std::uint8_t reserved_57[7];
  double user_tolerance;
  ModelResponsesFunction get_obs_responses;
  ModelWeightFunction get_obs_weight;
  ModelServiceFunction sscp_service;
  ModelServiceFunction cholesky_service;
  ModelServiceFunction estimates_service;
  ModelServiceFunction error_sscp_service;
  ModelServiceFunction response_sscp_service;
  ModelServiceFunction hypothesis_service;
};
static_assert(sizeof(SscpServiceBlock) == MODEL_SERVICE_BLOCK_SIZE);
static_assert(offsetof(SscpServiceBlock, sscp_service) == offsetof(ModelState, sscp_service) - MODEL_SERVICE_BLOCK_OFFSET);
static_assert(offsetof(SscpServiceBlock, hypothesis_service) ==
              offsetof(ModelState, hypothesis_service) - MODEL_SERVICE_BLOCK_OFFSET);
static_assert(offsetof(SscpServiceBlock, column_map) == offsetof(ModelState, column_map) - MODEL_SERVICE_BLOCK_OFFSET);

// Binds the six services as host-callable handles into the block. Returns 0.
std::int32_t register_sscp_services(SscpServiceBlock* block);
// Releases the six handles of the block that are set, and clears them.
void release_sscp_services(SscpServiceBlock* block);

// The number of design columns in the crossproducts: one more than the
// largest entry of the column map (0 when every entry is negative), or the
// ModelSpec's column_count without a map.
std::int32_t count_sscp_columns(const ModelState* model);

// Packed g x g crossproducts (g = p + k) of one pass over the data, or null
// when g = 0; sets the model's column_count and rows_used.
double* accumulate_sscp(ModelState* model);
// Packed g x g lower-triangular root of QUANTITY_SSCP, or null.
double* compute_sscp_cholesky(ModelState* model);
// k x p estimates, from QUANTITY_SWEPT_SSCP.
double* extract_sscp_estimates(ModelState* model);
// Packed k x k residual crossproducts, from QUANTITY_SWEPT_SSCP.
double* extract_sscp_error(ModelState* model);
// Packed k x k response crossproducts, from QUANTITY_SSCP.
double* extract_sscp_responses(ModelState* model);
// The hypothesis L of the request on response e (all responses when e < 0)
// with the option letters s, d, e, v.
HypothesisResult* solve_sscp_hypothesis(ModelState* model, const HypothesisRequest* request,
                                        std::int32_t response_index, const char* letters);

// The row adders of accumulate_sscp, on the current observation (its
// responses in the model's response_values). The dense adder returns the
// rows added (0 or 1); the sparse adders return 1 when the row went in.
std::int32_t add_dense_row_to_sscp(ModelState* model, ModelSpec* spec, double* row, double* S, double weight);
std::int32_t add_sparse_row_to_sscp(ModelState* model, ModelSpec* spec, double* row, double* S, double weight);
std::int32_t add_mapped_sparse_row_to_sscp(ModelState* model, ModelSpec* spec, double* row, double* S, double weight);

// Adds the current observation with the caller's k responses to the
// caller's packed crossproducts of order s + k; rows_used is left alone.
std::int32_t add_obs_to_sscp(ModelState* model, double* S, double weight, std::int32_t k, const double* responses);

}  // namespace zav
