// Crossproduct services (see sscp_services.h).
#include "modelling/numeric/sscp_services.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/numeric/design_rows.h"
#include "modelling/numeric/model_quantities.h"
#include "modelling/numeric/vector_kernels.h"
#include "zav/verify.h"

namespace zav {

namespace {

// Builds the weighted crossproducts of design columns and responses in one pass over the data, and
// derives from them a Cholesky factor, the estimates, the error and response blocks and hypothesis
// results. The matrices are packed lower triangles with the p design rows first and the k response
// rows after them. accumulate_sscp sets model->column_count, which the other services read only
// after fetching their matrix through get_model_quantity. Results come from the model's allocator,
// while scratch blocks come from the host's work allocator and are released in the function that
// took them.
void* sscp_allocate_from(HostAllocator* a, std::int64_t bytes, std::uint32_t flags) {
  // An empty request gives null without a call to the allocator; sscp_release_to accepts that
  // null, so an empty size needs no test when releasing.
  if (bytes <= 0) return nullptr;
  return a->allocate(a, static_cast<std::uint64_t>(bytes), flags, 0);
}

void sscp_release_to(HostAllocator* a, void* block) {
  if (block) a->free(a, block, -1, 4);
}

HostAllocator* sscp_model_allocator(ModelState* model) { return model->host_context->allocator; }
HostAllocator* work_allocator() { return host_root->work_allocator; }

// Takes 64 bits because an order of 70000 already needs 2450035000 entries, beyond int32.
std::int64_t sscp_packed_size(std::int64_t n) { return n * (n + 1) / 2; }

double* copy_out(ModelState* model, const double* src, std::int64_t n) {
  auto* out = static_cast<double*>(sscp_allocate_from(sscp_model_allocator(model), 8 * n, ALLOC_MODEL_CLEAR));
  if (out) std::memcpy(out, src, static_cast<std::size_t>(8 * n));
  return out;
}

bool weight_usable(double w) { return !is_model_missing(w) && w == w && w != 0; }

// True when the less-than-full-rank model can be accumulated one column per
// effect: no effect carries constructed members (their values span several
// columns).
bool one_column_per_effect(const ModelSpec* spec) {
  for (std::int32_t e = 0; e < spec->effect_count; ++e)
    if (spec->effects[e].constructed_member_count > 0) return false;
  return true;
}

// The crossproduct row of effect t's current column, or -1 when the effect
// has none (an unknown combination, or a column the map leaves out).
std::int32_t effect_row(const ModelState* model, const ModelSpec* spec, std::int32_t t, bool mapped) {
  const EffectSpec& effect = spec->effects[t];
  const std::int32_t k = spec->effect_values[t].combination;
  if (k < 0 || k >= effect.class_columns) return -1;
  const std::int32_t c = effect.first_column + k;
  // first_column 3 and combination 1 give column 4, or the row the map holds for it; a negative
  // entry there leaves the column out.
  return mapped ? model->column_map[c] : c;
}

// The sparse adder on crossproducts with p design rows and the k responses
// y after them.
std::int32_t add_sparse(ModelState* model, ModelSpec* spec, double* S, double w, bool mapped, std::int32_t p,
                        std::int32_t k, const double* y) {
  // The tests here and in the next loop come before the first write to S, so a rejected row leaves
  // the matrix as it was.
  if (!weight_usable(w) || has_missing_double(y, k)) return 0;
  for (std::int32_t t = 0; t < spec->effect_count; ++t)
    if (is_model_missing(spec->effect_values[t].product)) return 0;
  for (std::int32_t t = 0; t < spec->effect_count; ++t) {
    const std::int32_t ct = effect_row(model, spec, t, mapped);
    if (ct < 0) continue;
    const double xt = spec->effect_values[t].product * w;
    // Each pair of effects is visited once, as S holds one triangle. Values 1 and 2 in columns 0
    // and 4 with weight 3 add 3 to (0, 0), 6 to (4, 0) and 12 to (4, 4).
    for (std::int32_t u = 0; u <= t; ++u) {
      const std::int32_t cu = effect_row(model, spec, u, mapped);
      if (cu < 0) continue;
      // A map need not keep the columns in effect order.
      S[compute_packed_index(ct, cu)] += xt * spec->effect_values[u].product;
    }
  }
  for (std::int32_t r = 0; r < k; ++r) {
    const double wy = w * y[r];
    // A packed row is contiguous, so an index below p addresses the design part and p + r2 the
    // response part; stopping at r2 = r stays within the triangle.
    double* row = S + packed_index(p + r, 0);
    for (std::int32_t u = 0; u < spec->effect_count; ++u) {
      const std::int32_t cu = effect_row(model, spec, u, mapped);
      if (cu >= 0) row[cu] += spec->effect_values[u].product * wy;
    }
    for (std::int32_t r2 = 0; r2 <= r; ++r2) row[p + r2] += y[r2] * wy;
  }
  return 1;
}

}  // namespace

std::int32_t register_sscp_services(SscpServiceBlock* block) {
  void* context = host_root->step_context->context_handle;
  struct Binding {
    void* function;
    ModelServiceFunction* slot;
  };
  // release_sscp_services repeats this list of slots; a service added here must be added there
  // too, or that function will not release it.
  const Binding bindings[] = {
      {reinterpret_cast<void*>(&accumulate_sscp), &block->sscp_service},
      {reinterpret_cast<void*>(&compute_sscp_cholesky), &block->cholesky_service},
      {reinterpret_cast<void*>(&extract_sscp_estimates), &block->estimates_service},
      {reinterpret_cast<void*>(&extract_sscp_error), &block->error_sscp_service},
      {reinterpret_cast<void*>(&extract_sscp_responses), &block->response_sscp_service},
      {reinterpret_cast<void*>(&solve_sscp_hypothesis), &block->hypothesis_service},
  };
  for (const Binding& b : bindings)
    host_bind_function(b.function, reinterpret_cast<void**>(b.slot), context, module_handle);
  return 0;
}

void release_sscp_services(SscpServiceBlock* block) {
  for (ModelServiceFunction* slot : {&block->sscp_service, &block->cholesky_service, &block->estimates_service,
                                     &block->error_sscp_service, &block->response_sscp_service,
                                     &block->hypothesis_service}) {
    if (*slot) host_release_function(reinterpret_cast<void*>(*slot));
    *slot = nullptr;
  }
}

std::int32_t count_sscp_columns(const ModelState* model) {
  const ModelSpec* spec = model->spec;
  if (!model->column_map) return spec->column_count;
  std::int32_t largest = -1;
  // The map {0, -1, 1, 1} gives 2 rows, and a map of only negative entries gives 0. A row number
  // below the largest counts even when no column maps to it.
  for (std::int32_t c = 0; c < spec->column_count; ++c) largest = std::max(largest, model->column_map[c]);
  return largest + 1;
}

std::int32_t add_dense_row_to_sscp(ModelState* model, ModelSpec* spec, double* row, double* S, double weight) {
  const std::int32_t s = spec->column_count;
  const std::int32_t k = model->fit_response_count;
  build_design_row(model, nullptr, nullptr, row);
  if (!model->column_map) {
    // The responses follow the design values, so one rank-1 update covers the design, cross and
    // response parts of S together.
    if (k > 0) std::memcpy(row + s, model->response_values, static_cast<std::size_t>(8 * k));
    return update_packed_rank1(row, s + k, weight, S);
  }
  // With a column map the design values are gathered into their rows of the
  // crossproducts first (the buffer holds s + p + k doubles).
  const std::int32_t p = model->column_count;
  double* mapped = row + s;
  if (p > 0) std::memset(mapped, 0, static_cast<std::size_t>(8 * p));
  // Columns that share a row are summed: values 1, 2, 5 under the map {0, 0, 1} become 3, 5.
  for (std::int32_t c = 0; c < s; ++c)
    if (model->column_map[c] >= 0) mapped[model->column_map[c]] += row[c];
  if (k > 0) std::memcpy(mapped + p, model->response_values, static_cast<std::size_t>(8 * k));
  return update_packed_rank1(mapped, p + k, weight, S);
}

std::int32_t add_sparse_row_to_sscp(ModelState* model, ModelSpec* spec, double*, double* S, double weight) {
  return add_sparse(model, spec, S, weight, false, model->column_count, model->fit_response_count,
                    model->response_values);
}

std::int32_t add_mapped_sparse_row_to_sscp(ModelState* model, ModelSpec* spec, double*, double* S, double weight) {
  return add_sparse(model, spec, S, weight, true, model->column_count, model->fit_response_count,
                    model->response_values);
}

double* accumulate_sscp(ModelState* model) {
  ModelSpec* spec = model->spec;
  const std::int32_t p = count_sscp_columns(model);
  // Set before the pass, since the sparse adders and the mapped dense path read it to place the
  // response rows.
  model->column_count = p;
  const std::int32_t k = model->fit_response_count;
  const std::int64_t g = static_cast<std::int64_t>(p) + k;
  model->rows_used = 0;
  if (g == 0) return nullptr;
  // The adders only add into S, so the block must start at zero.
  auto* S = static_cast<double*>(sscp_allocate_from(sscp_model_allocator(model), 8 * sscp_packed_size(g), ALLOC_PROCEDURE));
  // Three effects spread over 1000 columns cost at most 6 design updates a row on the sparse path,
  // against the 500500 entries of the full design triangle.
  const bool dense = (spec->flags & SPEC_FULL_RANK) || !one_column_per_effect(spec);
  double* row = nullptr;
  if (dense) {
    const std::int64_t size = spec->column_count + k + (model->column_map ? p + k : 0);
    row = static_cast<double*>(sscp_allocate_from(work_allocator(), 8 * std::max<std::int64_t>(size, 1), ALLOC_MODEL_SCRATCH));
  }
  auto* adder = dense ? &add_dense_row_to_sscp : model->column_map ? &add_mapped_sparse_row_to_sscp : &add_sparse_row_to_sscp;
  // Declared outside the loop: a weight getter that returns true without writing leaves the
  // previous observation's weight in force.
  double w = 1.0;
  model->start_pass(model);
  while (model->next_obs(model)) {
    // Each getter receives the caller's own argument (a fitting procedure's
    // getter may read its weights or responses through it).
    if (!model->get_obs_weight(model, &w, model->weight_arg)) continue;
    if (!model->get_obs_responses(model, model->response_values, model->responses_arg)) continue;
    model->rows_used += adder(model, spec, row, S, w);
  }
  sscp_release_to(work_allocator(), row);
  return S;
}

double* compute_sscp_cholesky(ModelState* model) {
  const auto* S = static_cast<const double*>(get_model_quantity(model, QUANTITY_SSCP));
  if (!S) return nullptr;
  const std::int32_t g = model->column_count + model->fit_response_count;
  auto* tol = static_cast<double*>(sscp_allocate_from(work_allocator(), 8 * static_cast<std::int64_t>(g), ALLOC_MODEL_SCRATCH));
  // The factor is about 1.11e-9, so a diagonal of 400 gets a tolerance of 4.44e-7. All tolerances
  // are taken before the factorisation starts.
  for (std::int32_t i = 0; i < g; ++i) tol[i] = S[packed_index(i, i)] * 10000000.0 * 1.110223024625157e-16;
  // Factored in a copy, because extract_sscp_responses reads the same stored S. The rows go in
  // ascending order, as each row of a Cholesky factor is built from those before it.
  double* R = copy_out(model, S, sscp_packed_size(g));
  for (std::int32_t i = 0; i < g; ++i) compute_cholesky_row(i, R, tol[i]);
  sscp_release_to(work_allocator(), tol);
  return R;
}

double* extract_sscp_estimates(ModelState* model) {
  const auto* G = static_cast<const double*>(get_model_quantity(model, QUANTITY_SWEPT_SSCP));
  const std::int32_t p = model->column_count;
  const std::int32_t k = model->fit_response_count;
  if (!G || static_cast<std::int64_t>(k) * p == 0) return nullptr;
  auto* out = static_cast<double*>(sscp_allocate_from(sscp_model_allocator(model), 8 * static_cast<std::int64_t>(k) * p, ALLOC_MODEL_CLEAR));
  // Sweeping the design part leaves the estimates of response r in the first p entries of row p +
  // r. With p 3, response 1 is read from packed entries 10 to 12 and written to out[3] to out[5].
  for (std::int32_t r = 0; r < k; ++r)
    std::memcpy(out + static_cast<std::int64_t>(r) * p, G + packed_index(p + r, 0), static_cast<std::size_t>(8 * p));
  return out;
}

namespace {

// Copies the trailing k x k triangle of M, renumbered from 0: with p 3, entry (4, 3) becomes (1,
// 0). Its meaning depends on whether the caller passes the swept or the raw matrix.
double* response_block(ModelState* model, const double* M) {
  const std::int32_t p = model->column_count;
  const std::int32_t k = model->fit_response_count;
  if (!M || k == 0) return nullptr;
  auto* out = static_cast<double*>(sscp_allocate_from(sscp_model_allocator(model), 8 * sscp_packed_size(k), ALLOC_MODEL_CLEAR));
  for (std::int32_t i = 0; i < k; ++i)
    for (std::int32_t j = 0; j <= i; ++j) out[packed_index(i, j)] = M[packed_index(p + i, p + j)];
  return out;
}

}  // namespace

// Once the design part is swept, the response block holds what the fit leaves over, the residual
// crossproducts.
double* extract_sscp_error(ModelState* model) {
  return response_block(model, static_cast<const double*>(get_model_quantity(model, QUANTITY_SWEPT_SSCP)));
}

double* extract_sscp_responses(ModelState* model) {
  return response_block(model, static_cast<const double*>(get_model_quantity(model, QUANTITY_SSCP)));
}

HypothesisResult* solve_sscp_hypothesis(ModelState* model, const HypothesisRequest* request, std::int32_t e,
                                        const char* letters) {
  HostAllocator* a = sscp_model_allocator(model);
  // Zero-filled: the fields the letters do not ask for read as none.
  auto* result = static_cast<HypothesisResult*>(sscp_allocate_from(a, sizeof(HypothesisResult), ALLOC_PROCEDURE));
  const auto* G = static_cast<const double*>(get_model_quantity(model, QUANTITY_SWEPT_SSCP));
  const std::int32_t m = request ? request->row_count : 0;
  if (!G || m <= 0 || !letters) return result;
  // The coefficient rows have p entries, one per design column of the
  // crossproducts, and every product below strides them by p.
  const std::int32_t p = model->column_count;
  const std::int32_t k = model->fit_response_count;
  // A negative e asks for all k responses, otherwise only response e is tested.
  const std::int32_t d = e < 0 ? k : 1;
  if (e >= k) return result;
  const double* L = request->rows;
  HostAllocator* w = work_allocator();
  // Sized by the larger of p and m because it serves a quadratic form in p columns first, then the
  // sweep and a second form of order m.
  auto* work = static_cast<double*>(sscp_allocate_from(w, 8 * static_cast<std::int64_t>(std::max({p, m, 1})), ALLOC_MODEL_SCRATCH));
  auto* V = static_cast<double*>(sscp_allocate_from(w, 8 * sscp_packed_size(m), ALLOC_MODEL_SCRATCH));
  compute_packed_quadratic_forms(G, p, L, m, V, work, 0);

  for (const char* c = letters; *c; ++c) {
    if (*c == 'e') result->estimate_count = d * m;
    if (*c == 'v') {
      result->estimate_count = d * m;
      // Copied here because the sweep below overwrites V. The null test keeps a repeated letter
      // from allocating a second block and losing the first.
      if (!result->covariance) result->covariance = copy_out(model, V, sscp_packed_size(m));
    }
  }

  auto* tol = static_cast<double*>(sscp_allocate_from(w, 8 * static_cast<std::int64_t>(m), ALLOC_MODEL_SCRATCH));
  for (std::int32_t j = 0; j < m; ++j) tol[j] = std::min(V[packed_index(j, j)] * SWEEP_RELATIVE_TOLERANCE, 1e-4);
  auto* status = static_cast<char*>(sscp_allocate_from(w, m, ALLOC_MODEL_SCRATCH));
  std::memset(status, '0', static_cast<std::size_t>(m));
  // An unswept pivot's row and column are cleared, so that the swept matrix
  // is a generalised inverse of L G L' and the quadratic forms leave the
  // dependent rows out.
  for (std::int32_t j = 0; j < m; ++j) sweep_and_record_pivot(V, j, m, status, work, tol[j], nullptr);

  auto* est = static_cast<double*>(sscp_allocate_from(w, 8 * static_cast<std::int64_t>(d) * m, ALLOC_MODEL_SCRATCH));
  for (std::int32_t r = 0; r < d; ++r) {
    // With e < 0 each pass fetches the next response's estimates; a null vector counts as zeros.
    const auto* b = static_cast<const double*>(get_model_quantity(model, QUANTITY_ESTIMATES, e < 0 ? r : e));
    for (std::int32_t j = 0; j < m; ++j)
      est[static_cast<std::int64_t>(r) * m + j] = b ? compute_dot_checked(L + static_cast<std::int64_t>(j) * p, b, p) : 0.0;
  }

  for (const char* c = letters; *c; ++c) {
    // Counts the pivots marked '1', so dependent rows of L do not add to the rank.
    if (*c == 'd') result->rank = static_cast<std::int32_t>(std::count(status, status + m, '1'));
    if (*c == 'e') {
      result->estimate_count = m;
      if (!result->estimates) result->estimates = copy_out(model, est, static_cast<std::int64_t>(d) * m);
    }
    if (*c == 's' && !result->quad_forms && d > 0) {
      result->quad_forms = static_cast<double*>(sscp_allocate_from(a, 8 * sscp_packed_size(d), ALLOC_MODEL_CLEAR));
      // V now holds the generalised inverse, so with one row an estimate of 6 and an original V of
      // 4 give 36 / 4 = 9.
      compute_packed_quadratic_forms(V, m, est, d, result->quad_forms, work, 0);
    }
  }
  sscp_release_to(w, est);
  sscp_release_to(w, status);
  sscp_release_to(w, tol);
  sscp_release_to(w, V);
  sscp_release_to(w, work);
  return result;
}

// S must have order s + k in the ModelSpec's own columns. The column map is not applied here, so a
// matrix sized by count_sscp_columns under a map does not fit.
std::int32_t add_obs_to_sscp(ModelState* model, double* S, double weight, std::int32_t k, const double* responses) {
  ZAV_ASSERT(k >= 0 && (k == 0 || responses != nullptr));
  ModelSpec* spec = model->spec;
  const std::int32_t s = spec->column_count;
  if ((spec->flags & SPEC_FULL_RANK) || !one_column_per_effect(spec)) {
    auto* row = static_cast<double*>(sscp_allocate_from(work_allocator(), 8 * std::max<std::int64_t>(s + k, 1), ALLOC_MODEL_SCRATCH));
    build_design_row(model, nullptr, nullptr, row);
    if (k > 0) std::memcpy(row + s, responses, static_cast<std::size_t>(8 * k));
    const std::int32_t added = update_packed_rank1(row, s + k, weight, S);
    sscp_release_to(work_allocator(), row);
    return added;
  }
  // The sparse adder on the caller's matrix of order s + k: its design
  // columns are the ModelSpec's own, the responses the caller's.
  add_sparse(model, spec, S, weight, false, s, k, responses);
  return 1;
}

}  // namespace zav
