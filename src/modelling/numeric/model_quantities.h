// Model quantities: get_model_quantity answers every number of a fitted
// model by a quantity kind, computing it once through the model's
// crossproduct services and keeping it in a cache list on the model; with
// the two sweep routines the quantities need (one pivot of a packed
// symmetric matrix through the host's sweep, recording the aliasing, and
// the inverse of a packed lower-triangular matrix by sweeping).
//
// The crossproduct matrix of a model has order g = p + k: rows and columns
// 0..p-1 are the design columns (p = the model's column_count), p..g-1 the
// k = fit_response_count responses; matrices are packed by rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modelling/design/model_state.h"

namespace zav {

// Quantity kinds (the kind argument is unsigned: a negative kind is
// larger than QUANTITY_SWEEP_RECORD and gives nothing).
inline constexpr std::uint32_t QUANTITY_SSCP = 0;
inline constexpr std::uint32_t QUANTITY_SWEPT_SSCP = 1;
inline constexpr std::uint32_t QUANTITY_ESTIMATES = 2;       // + int32 response index
inline constexpr std::uint32_t QUANTITY_RELEASE_ALL = 3;
inline constexpr std::uint32_t QUANTITY_CHOLESKY = 4;
inline constexpr std::uint32_t QUANTITY_SWEPT_CHOLESKY = 5;
inline constexpr std::uint32_t QUANTITY_ERROR_SSCP = 6;      // + int32 response index
inline constexpr std::uint32_t QUANTITY_RESPONSE_SSCP = 7;   // + int32 response index
inline constexpr std::uint32_t QUANTITY_MODEL_SSCP = 8;      // + int32 response index
inline constexpr std::uint32_t QUANTITY_HYPOTHESIS = 9;      // + request, int32 response, letters
inline constexpr std::uint32_t QUANTITY_SET_VALUE = 10;      // + int32 kind, pointer
inline constexpr std::uint32_t QUANTITY_SWEEP_RECORD = 12;

// sweep_flags bits of a ModelState.
inline constexpr std::uint8_t SWEEP_IN_PLACE = 0x01;      // sweep the crossproducts themselves
inline constexpr std::uint8_t SWEEP_USER_TOLERANCE = 0x02;  // user_tolerance bounds the pivot tolerances

// Relative tolerance of the sweeps (1000 times the double epsilon / 2).
inline constexpr double SWEEP_RELATIVE_TOLERANCE = 1.110223024625157e-9;

// One cache entry, from the model's allocator.
struct QuantityNode {
  std::int32_t kind;         // 0
  std::int32_t reserved_4;
  void* value;               // 8: null when the computation gave nothing
  QuantityNode* next_entry;  // 16
};
static_assert(offsetof(QuantityNode, kind) == 0);
static_assert(offsetof(QuantityNode, value) == 8);
static_assert(offsetof(QuantityNode, next_entry) == 16);
static_assert(sizeof(QuantityNode) == 24);

// The aliasing structure found while the crossproducts were swept.
struct SweepRecord {
  ModelSpec* spec;              // 0
  double* dependency_matrix;    // 8: g x g, row * g + column
  std::int32_t* swept_flags;    // 16: g entries, 1 for a swept design pivot
  double tolerance;             // 24: 1e-8
};
static_assert(offsetof(SweepRecord, spec) == 0);
static_assert(offsetof(SweepRecord, dependency_matrix) == 8);
static_assert(offsetof(SweepRecord, swept_flags) == 16);
static_assert(offsetof(SweepRecord, tolerance) == 24);
static_assert(sizeof(SweepRecord) == 32);

// The quantity of the kind, an address inside it (kinds 2, 6, 7, 8), a
// HypothesisResult (kind 9) or null. Extra arguments per kind as above.
void* get_model_quantity(ModelState* model, std::uint32_t kind, ...);

// Releases a node's value (and a sweep record's arrays) through the
// allocator of the data context; not the node itself.
void free_quantity_node(ModelDataContext* host_context, QuantityNode* node);

// host_sweep_pivot on pivot c; a pivot left unswept has its row and column
// zeroed and, with a record, the coefficients of column c on the columns
// swept before it noted in the record's column c. 1 swept, 0 not.
std::int32_t sweep_and_record_pivot(double* matrix, std::int32_t c, std::int32_t n, char* status, double* work,
                                    double tolerance, SweepRecord* record);

// Replaces the packed lower-triangular A of order n by its inverse (pivots
// not above tol are skipped); work holds n doubles. Returns 0.
std::int32_t invert_packed_by_sweep(double* A, std::int32_t n, double* work, double tolerance);

// Index of (i, j) in a packed symmetric matrix, in either order.
std::int32_t compute_packed_index(std::int32_t i, std::int32_t j);

}  // namespace zav
