// Model quantities and the sweeps they need (see model_quantities.h).
#include "modelling/numeric/model_quantities.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/numeric/sscp_services.h"
#include "modelling/numeric/vector_kernels.h"
#include "zav/verify.h"

namespace zav {

namespace {

HostAllocator* model_allocator(ModelState* model) { return model->host_context->allocator; }

// An empty request gives null without reaching the allocator, so a model with no responses or no
// design columns gets null blocks here.
void* allocate_from(HostAllocator* a, std::int64_t bytes, std::uint32_t flags) {
  if (bytes <= 0) return nullptr;
  return a->allocate(a, static_cast<std::uint64_t>(bytes), flags, 0);
}

void release_to(HostAllocator* a, void* block) {
  if (block) a->free(a, block, -1, 4);
}

// A node whose value is null still counts as found, which is how a computation that gave nothing
// is remembered and not repeated.
QuantityNode* find_entry(ModelState* model, std::int32_t kind) {
  for (QuantityNode* n = model->quantities; n; n = n->next_entry)
    if (n->kind == kind) return n;
  return nullptr;
}

// No check for an existing entry is made, so callers look the kind up first; a second node of the
// same kind would be hidden behind the first.
QuantityNode* append_entry(ModelState* model, std::int32_t kind) {
  auto* node = static_cast<QuantityNode*>(allocate_from(model_allocator(model), sizeof(QuantityNode), ALLOC_PROCEDURE));
  node->kind = kind;
  node->value = nullptr;
  node->next_entry = nullptr;
  QuantityNode** tail = &model->quantities;
  while (*tail) tail = &(*tail)->next_entry;
  *tail = node;
  return node;
}

std::int32_t design_count(const ModelState* model) { return model->column_count; }
std::int32_t response_count(const ModelState* model) { return model->fit_response_count; }
// The size is computed in 64 bits; order 5 takes 15 doubles.
std::int64_t packed_size(std::int64_t n) { return n * (n + 1) / 2; }

double* copy_doubles(HostAllocator* a, const double* src, std::int64_t n) {
  auto* out = static_cast<double*>(allocate_from(a, 8 * n, ALLOC_MODEL_CLEAR));
  if (out) std::memcpy(out, src, static_cast<std::size_t>(8 * n));
  return out;
}

using BlockService = void* (*)(ModelState*);

// A service field holds a host-callable handle, which this host makes the
// routine's own address.
template <class F>
F service_as(ModelServiceFunction service) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(service));
}

void* call_block_service(ModelState* model, ModelServiceFunction service) {
  if (!service) return nullptr;
  return service_as<BlockService>(service)(model);
}

// The response index of kinds 2, 6, 7 and 8: negative means response 0; an
// index past the last response gives nothing.
bool response_in_range(const ModelState* model, std::int32_t e, std::int32_t* out) {
  *out = std::max(e, 0);
  return *out < response_count(model);
}

// Kinds 2, 6 and 7: one service result, cached.
void* cached_service_value(ModelState* model, std::int32_t kind, ModelServiceFunction service) {
  if (QuantityNode* n = find_entry(model, kind)) return n->value;
  // The node is added before the service runs, so a service that asks for its own kind gets null
  // instead of recursing. The cache later frees the returned block through the model's allocator,
  // so the service must allocate it there.
  QuantityNode* n = append_entry(model, kind);
  n->value = call_block_service(model, service);
  return n->value;
}

// Kind 8: response minus error crossproducts.
void* model_sscp(ModelState* model) {
  if (QuantityNode* n = find_entry(model, QUANTITY_MODEL_SSCP)) return n->value;
  QuantityNode* n = append_entry(model, QUANTITY_MODEL_SSCP);
  // Index -1 is taken as response 0, whose address is the start of the block, so both whole packed
  // triangles can be read from these pointers.
  const auto* error = static_cast<const double*>(get_model_quantity(model, QUANTITY_ERROR_SSCP, -1));
  const auto* response = static_cast<const double*>(get_model_quantity(model, QUANTITY_RESPONSE_SSCP, -1));
  const std::int64_t size = packed_size(response_count(model));
  auto* out = static_cast<double*>(allocate_from(model_allocator(model), 8 * size, ALLOC_MODEL_CLEAR));
  // A missing matrix counts as zeros. When out is null, because there are no responses or the
  // allocation gave nothing, the loop does not run.
  for (std::int64_t i = 0; out && i < size; ++i) out[i] = (response ? response[i] : 0.0) - (error ? error[i] : 0.0);
  n->value = out;
  return out;
}

// Kind 5: the root with its leading p x p triangle inverted.
void* swept_cholesky(ModelState* model) {
  if (QuantityNode* n = find_entry(model, QUANTITY_SWEPT_CHOLESKY)) return n->value;
  QuantityNode* n = append_entry(model, QUANTITY_SWEPT_CHOLESKY);
  const auto* root = static_cast<const double*>(get_model_quantity(model, QUANTITY_CHOLESKY));
  if (!root) return nullptr;
  const std::int32_t g = design_count(model) + response_count(model);
  HostAllocator* a = model_allocator(model);
  // The copy keeps the cached root intact for later requests. Only its first p rows are passed to
  // the inversion, so the response rows stay as they are in the root.
  auto* copy = copy_doubles(a, root, packed_size(g));
  auto* work = static_cast<double*>(allocate_from(a, 8 * static_cast<std::int64_t>(g), ALLOC_MODEL_CLEAR));
  invert_packed_by_sweep(copy, design_count(model), work, SWEEP_RELATIVE_TOLERANCE);
  release_to(a, work);
  n->value = copy;
  return copy;
}

// Kinds 1 and 12, computed together.
void* swept_sscp(ModelState* model, std::int32_t wanted) {
  // One pass fills both kinds, so after a normal run the second request ends here.
  if (QuantityNode* n = find_entry(model, wanted)) return n->value;
  auto* S = static_cast<double*>(get_model_quantity(model, QUANTITY_SSCP));
  if (!S) return nullptr;
  const std::int32_t p = design_count(model);
  const std::int32_t g = p + response_count(model);
  HostAllocator* a = model_allocator(model);
  HostAllocator* work_alloc = host_root->work_allocator;

  // The tolerances come from the diagonal before anything is swept (S may be
  // the matrix swept in place).
  auto* tolerances = static_cast<double*>(allocate_from(work_alloc, 8 * static_cast<std::int64_t>(p), ALLOC_MODEL_SCRATCH));
  for (std::int32_t i = 0; i < p; ++i) {
    // The tolerance follows the size of the diagonal but is capped: a diagonal of 100 gives about
    // 1.1e-7, while 1e6 would give 1.1e-3 and is cut to 1e-4. A user tolerance can only raise the
    // result.
    const double t = std::min(1e-4, S[packed_index(i, i)] * SWEEP_RELATIVE_TOLERANCE);
    tolerances[i] = (model->sweep_flags & SWEEP_USER_TOLERANCE) ? std::max(model->user_tolerance, t) : t;
  }

  // The matrix to sweep. In place, the crossproducts' own entry becomes the
  // swept entry (one owner of the one matrix; a later QUANTITY_SSCP runs the
  // pass again). When a swept entry exists already (the record is asked for
  // after it), a temporary copy is swept.
  double* M;
  double* temporary = nullptr;
  // This case is tested before the in-place one, because relabelling the crossproducts now would
  // leave two swept entries in the list.
  if (find_entry(model, QUANTITY_SWEPT_SSCP)) {
    M = temporary = copy_doubles(a, S, packed_size(g));
  } else if (model->sweep_flags & SWEEP_IN_PLACE) {
    // The entry is sure to exist, since the request for S above has just found or appended it.
    find_entry(model, QUANTITY_SSCP)->kind = QUANTITY_SWEPT_SSCP;
    M = S;
  } else {
    M = copy_doubles(a, S, packed_size(g));
    append_entry(model, QUANTITY_SWEPT_SSCP)->value = M;
  }

  SweepRecord* record = nullptr;
  // When a record is already cached it is left alone: record stays null and the sweep below writes
  // only to the matrix.
  if (!find_entry(model, QUANTITY_SWEEP_RECORD)) {
    record = static_cast<SweepRecord*>(allocate_from(a, sizeof(SweepRecord), ALLOC_PROCEDURE));
    record->spec = model->spec;
    record->dependency_matrix =
        static_cast<double*>(allocate_from(a, 8 * static_cast<std::int64_t>(g) * g, ALLOC_PROCEDURE));
    record->swept_flags = static_cast<std::int32_t*>(allocate_from(a, 4 * static_cast<std::int64_t>(g), ALLOC_PROCEDURE));
    record->tolerance = 1e-8;
    append_entry(model, QUANTITY_SWEEP_RECORD)->value = record;
  }

  auto* work = static_cast<double*>(allocate_from(work_alloc, 8 * static_cast<std::int64_t>(g), ALLOC_MODEL_SCRATCH));
  auto* status = static_cast<char*>(allocate_from(work_alloc, g, ALLOC_MODEL_SCRATCH));
  // Every pivot starts as '0'; sweep_and_record_pivot reads '1' after the host's sweep as the sign
  // that the pivot was taken.
  if (status) std::memset(status, '0', static_cast<std::size_t>(g));
  // Only the p design pivots are swept, in column order; the response rows are carried along. The
  // order matters, because an unswept column is described in terms of the columns before it.
  for (std::int32_t i = 0; i < p; ++i)
    if (sweep_and_record_pivot(M, i, g, status, work, tolerances[i], record) == 1 && record)
      record->swept_flags[i] = 1;
  // Each block returns to the allocator it came from: the scratch arrays to the host's work
  // allocator, the temporary matrix to the model's.
  release_to(work_alloc, status);
  release_to(work_alloc, work);
  release_to(work_alloc, tolerances);
  release_to(a, temporary);
  if (QuantityNode* n = find_entry(model, wanted)) return n->value;
  return nullptr;
}

void release_all(ModelState* model) {
  HostAllocator* a = model_allocator(model);
  for (QuantityNode* n = model->quantities; n;) {
    // The link is read before the node is released. Every pointer handed out by get_model_quantity
    // is invalid afterwards, and the next request computes again.
    QuantityNode* next = n->next_entry;
    free_quantity_node(model->host_context, n);
    release_to(a, n);
    n = next;
  }
  model->quantities = nullptr;
}

void* set_value(ModelState* model, std::int32_t kind, void* value) {
  if (QuantityNode* n = find_entry(model, kind)) {
    // Setting the pointer that is already stored must not free it. The cache owns the new value
    // from here on and frees it through the model's allocator.
    if (n->value != value) free_quantity_node(model->host_context, n);
    n->value = value;
  } else {
    append_entry(model, kind)->value = value;
  }
  return value;
}

}  // namespace

void free_quantity_node(ModelDataContext* host_context, QuantityNode* node) {
  if (!node || !node->value) return;
  HostAllocator* a = host_context->allocator;
  if (node->kind == static_cast<std::int32_t>(QUANTITY_SWEEP_RECORD)) {
    auto* record = static_cast<SweepRecord*>(node->value);
    // The arrays go first because their addresses are read from the record. The record's spec
    // belongs to the model and is not released.
    release_to(a, record->dependency_matrix);
    release_to(a, record->swept_flags);
  }
  release_to(a, node->value);
  node->value = nullptr;
}

// Only the branches that need extra arguments read them, and the caller must pass exactly the
// types listed with the kinds, since nothing checks them.
void* get_model_quantity(ModelState* model, std::uint32_t kind, ...) {
  va_list args;
  va_start(args, kind);
  void* result = nullptr;
  switch (kind) {
    case QUANTITY_SSCP:
      result = cached_service_value(model, QUANTITY_SSCP, model->sscp_service);
      break;
    case QUANTITY_SWEPT_SSCP:
    case QUANTITY_SWEEP_RECORD:
      result = swept_sscp(model, static_cast<std::int32_t>(kind));
      break;
    case QUANTITY_CHOLESKY:
      result = cached_service_value(model, QUANTITY_CHOLESKY, model->cholesky_service);
      break;
    case QUANTITY_SWEPT_CHOLESKY:
      result = swept_cholesky(model);
      break;
    case QUANTITY_ESTIMATES: {
      std::int32_t e = 0;
      const bool usable = response_in_range(model, va_arg(args, std::int32_t), &e);
      // The block is computed and cached even when the response index is out of range; only the
      // answer is null. Each response has p consecutive estimates, so with p = 4 response 2 starts
      // at double 8.
      auto* block = static_cast<double*>(cached_service_value(model, QUANTITY_ESTIMATES, model->estimates_service));
      result = block && usable ? block + static_cast<std::int64_t>(e) * design_count(model) : nullptr;
      break;
    }
    case QUANTITY_ERROR_SSCP:
    case QUANTITY_RESPONSE_SSCP:
    case QUANTITY_MODEL_SSCP: {
      std::int32_t e = 0;
      const bool usable = response_in_range(model, va_arg(args, std::int32_t), &e);
      void* block = kind == QUANTITY_MODEL_SSCP ? model_sscp(model)
                    : kind == QUANTITY_ERROR_SSCP
                        ? cached_service_value(model, QUANTITY_ERROR_SSCP, model->error_sscp_service)
                        : cached_service_value(model, QUANTITY_RESPONSE_SSCP, model->response_sscp_service);
      // The address is that of the diagonal element of response e, not the start of its row: e = 2
      // points at element 5 of the packed triangle.
      result = block && usable ? static_cast<double*>(block) + packed_index(e, e) : nullptr;
      break;
    }
    case QUANTITY_RELEASE_ALL:
      release_all(model);
      break;
    case QUANTITY_HYPOTHESIS: {
      auto* request = va_arg(args, HypothesisRequest*);
      const std::int32_t e = va_arg(args, std::int32_t);
      const char* letters = va_arg(args, const char*);
      // Hypothesis results are not cached; each request calls the service again.
      if (model->hypothesis_service)
        result = service_as<HypothesisService>(model->hypothesis_service)(model, request, e, letters);
      break;
    }
    case QUANTITY_SET_VALUE: {
      const std::int32_t target = va_arg(args, std::int32_t);
      void* value = va_arg(args, void*);
      result = set_value(model, target, value);
      break;
    }
    default:
      break;
  }
  va_end(args);
  return result;
}

std::int32_t sweep_and_record_pivot(double* M, std::int32_t c, std::int32_t n, char* status, double* work,
                                    double tolerance, SweepRecord* record) {
  ZAV_ASSERT(c >= 0 && c < n);
  host_sweep_pivot(M, c, n, status, work, tolerance);
  // The record's matrix is g x g, g the order of the swept matrix, and is
  // addressed with that stride: with a column map g can be smaller than the
  // ModelSpec's column count.
  const std::int64_t stride = n;
  if (status[c] == '1') {
    // A swept column stands for itself, so its own coefficient is 1.
    if (record) record->dependency_matrix[c * stride + c] = 1.0;
    return 1;
  }
  // The coefficients must be read before the loop below clears row c. They go into column c of the
  // record, one row per earlier column, and values within the tolerance are left out.
  if (record) {
    for (std::int32_t i = 0; i < c; ++i) {
      const double v = M[packed_index(c, i)];
      if (std::fabs(v) > tolerance) record->dependency_matrix[i * stride + c] = v;
    }
  }
  // The whole row and column c are cleared, including the part past c, so a skipped column adds
  // nothing to later pivots. For c = 2 and n = 4 these are elements 3, 4, 5 and 8.
  for (std::int32_t i = 0; i < n; ++i) M[compute_packed_index(c, i)] = 0.0;
  return 0;
}

std::int32_t invert_packed_by_sweep(double* A, std::int32_t n, double* work, double tolerance) {
  for (std::int32_t i = 0; i < n; ++i) {
    double* row_i = A + packed_index(i, 0);
    // work gets row i up to the diagonal here and column i below the diagonal further down, so the
    // updates use the values from before this pivot. For the rows {2} and {4, 5}, pivot 0 gives
    // {0.5} and {2, 5}, and pivot 1 then gives {-0.4, 0.2}.
    std::memcpy(work, row_i, static_cast<std::size_t>(8 * (i + 1)));
    const double d = work[i];
    if (std::fabs(d) > tolerance) {
      for (std::int32_t m = i + 1; m < n; ++m) work[m] = A[packed_index(m, i)];
      for (std::int32_t m = i + 1; m < n; ++m) {
        double* row_m = A + packed_index(m, 0);
        for (std::int32_t j = 0; j < i; ++j) row_m[j] -= work[m] * work[j] / d;
      }
      scale_vector(row_i, row_i, i, -1.0 / d);
      row_i[i] = 1.0 / d;
      for (std::int32_t m = i + 1; m < n; ++m) A[packed_index(m, i)] /= d;
    } else {
      // With the column below a skipped pivot set to zero, later pivots carry nothing from column
      // i into the rows beneath.
      for (std::int32_t m = i + 1; m < n; ++m) A[packed_index(m, i)] = 0.0;
    }
  }
  return 0;
}

// Both (1, 3) and (3, 1) give 1 + 3 * 4 / 2 = 7. The product is formed in 32 bits, so the larger
// index must not exceed 46340.
std::int32_t compute_packed_index(std::int32_t i, std::int32_t j) {
  const std::int32_t m = std::max(i, j);
  return std::min(i, j) + m * (m + 1) / 2;
}

}  // namespace zav
