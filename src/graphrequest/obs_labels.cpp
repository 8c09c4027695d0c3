// Observation labels and accessors of a GraphRequest: the ID variables and
// their value buffer, the caller's pointers and outlier cutoffs, caller-
// supplied coefficients and the shared per-observation statistics record.
// Each side record is made zero-filled from the request's pool on first use
// and lives as long as the pool; reset_graph_request leaves them alone.
#include "graphrequest/obs_labels.h"

#include <cstring>

#include "graphrequest/graph_request.h"
#include "host/host_services.h"
#include "modelling/design/model_state.h"
#include "modelling/numeric/obs_statistics.h"

namespace zav {

namespace {

int32_t rounded_to_8(int32_t length) { return (length + 7) / 8 * 8; }

// True when `name` is exactly the literal. The host compares the literal's
// length of bytes; measuring the name first keeps a shorter name from being
// read past its end, and a longer one ("xbar") from matching a prefix ("x").
bool name_is(const char* name, const char* literal) {
  const size_t length = std::strlen(literal);
  return name && std::strlen(name) == length &&
         host_compare_names(name, literal, static_cast<int32_t>(length)) == 0;
}

ExternalCoefficients* ensure_coefficients(GraphRequest* request) {
  if (!request->ext_coefficients)
    request->ext_coefficients =
        static_cast<ExternalCoefficients*>(graph_pool_allocate(request, sizeof(ExternalCoefficients)));
  return request->ext_coefficients;
}

// The data set of the request's model, or null without a model.
zav::DatasetHandle* model_dataset(const GraphRequest* request) {
  if (!request->model || !request->model->host_context) return nullptr;
  return request->model->host_context->dataset;
}

}  // namespace

ObsLabelInfo* ensure_obs_labels(GraphRequest* request) {
  if (!request->obs_labels)
    request->obs_labels = static_cast<ObsLabelInfo*>(graph_pool_allocate(request, sizeof(ObsLabelInfo)));
  return request->obs_labels;
}

ExternalCoefficients* set_coefficient_vector(GraphRequest* request, double* coefficients) {
  ExternalCoefficients* record = ensure_coefficients(request);
  if (record) record->coefficients = coefficients;
  return record;
}

ExternalCoefficients* set_coefficient_constant(GraphRequest* request, double constant) {
  ExternalCoefficients* record = ensure_coefficients(request);
  if (record) record->constant = constant;
  return record;
}

// Keeps the variable numbers (a copy in the pool, so the caller's array may
// go), prepares their formatted values on the model's data set and sizes
// the ID value buffer to the sum of their lengths, each rounded up to 8.
// Without a model, with no variables, or when the host refuses to prepare
// them, id_count is 0 and graphs label observations by number.
void set_id_variables(GraphRequest* request, int32_t count, int32_t* variables) {
  request->id_variables = nullptr;
  if (count > 0 && variables) {
    auto* copy = static_cast<int32_t*>(graph_pool_allocate(request, static_cast<uint64_t>(count) * sizeof(int32_t)));
    if (copy) std::memcpy(copy, variables, static_cast<size_t>(count) * sizeof(int32_t));
    request->id_variables = copy;
  }
  zav::DatasetHandle* dataset = model_dataset(request);
  if (!dataset || count < 1 || !request->id_variables) {
    request->id_count = 0;
    return;
  }
  request->id_count = count;
  if (host_prepare_variable_formats(dataset, PREPARE_FORMATS_CODE, request->id_variables, count) != 0) {
    request->id_count = 0;
    return;
  }
  int32_t total = 0, first_width = 0, first_type = 0;
  for (int32_t i = 0; i < count; ++i) {
    zav::VariableInfo* info = nullptr;
    if (host_get_variable_info(dataset, request->id_variables[i], &info) != 0 || !info) continue;
    const int32_t width = rounded_to_8(info->length);
    total += width;
    if (i == 0) {
      first_width = width;
      first_type = info->type;
    }
  }
  ObsLabelInfo* labels = ensure_obs_labels(request);
  if (!labels) return;
  labels->id_values = total > 0 ? static_cast<uint8_t*>(graph_pool_allocate(request, static_cast<uint64_t>(total)))
                                : nullptr;
  labels->first_id_width = first_width;
  labels->first_id_type = first_type;
}

void set_obs_label_pointer(GraphRequest* request, const char* name, void* pointer) {
  ObsLabelInfo* labels = ensure_obs_labels(request);
  if (!labels) return;
  if (name_is(name, "x")) labels->regressor_values = static_cast<double*>(pointer);
  else if (name_is(name, "obsnum")) labels->obs_number = static_cast<double*>(pointer);
}

void set_obs_cutoff(GraphRequest* request, const char* name, double value) {
  ObsLabelInfo* labels = ensure_obs_labels(request);
  if (!labels) return;
  if (name_is(name, "CooksDCutoff")) labels->cooks_cutoff = value;
  else if (name_is(name, "LeverageCutoff")) labels->leverage_cutoff = value;
  else if (name_is(name, "RstudentCutoff")) labels->rstudent_cutoff = value;
}

uint8_t* get_id_values(GraphRequest* request) {
  return request->obs_labels ? request->obs_labels->id_values : nullptr;
}

ObsStatistics* get_obs_statistics(GraphRequest* request) {
  if (!request->obs_stats)
    request->obs_stats = static_cast<ObsStatistics*>(graph_pool_allocate(request, sizeof(ObsStatistics)));
  return request->obs_stats;
}

}  // namespace zav
