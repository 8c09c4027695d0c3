// Percentile knots of spline effects (see spline_percentiles.h).
#include "modelling/design/spline_percentiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "modelling/design/host_sort_run.h"
#include "modelling/design/model_obs.h"

namespace zav {

namespace {

// Positions within this of an integer count as falling on it.
constexpr double kIntegral = 1.110223024625157e-13;

HostAllocator* work() { return host_root->work_allocator; }

void* work_alloc(std::int64_t bytes) {
  // A size of zero or less gives null, which work_free accepts. With no continuous variables
  // var_files is therefore null, and the range test on v keeps it from being indexed.
  if (bytes <= 0) return nullptr;
  return work()->allocate(work(), static_cast<std::uint64_t>(bytes), ALLOC_PROCEDURE, 0);  // zero-filled
}

void work_free(void* block) {
  if (block) work()->free(work(), block, -1, 4);
}

// Ends the step when the last service failed.
void check(PercentileFiles* p, std::int32_t status) {
  // The status goes into the record first because release_spline_percentile_files reads it there
  // to decide whether to report and end the step.
  p->status = status;
  if (status < 0) release_spline_percentile_files(p);
}

bool takes_part(const ConstructedEffectSpec& ce) {
  return ce.type == CONSTRUCTED_SPLINE && !ce.continuation && ce.spline && ce.percentile_pass &&
         ce.spline->knot_method == 5;
}

std::int32_t sort_file(void* in, void* out, std::int32_t record_length, double count) {
  host_utility_file_rewind(in, 0);
  host_utility_file_rewind(out, 0);
  const auto records = static_cast<std::int64_t>(count);
  // The buffer is capped at SORT_WORK_RECORDS records; with no records it is null.
  void* buffer = work_alloc(std::min<std::int64_t>(records, SORT_WORK_RECORDS) * record_length);
  // The leading double is the only key, so in a 16-byte record the frequency travels with its
  // value.
  SortKey key{0, 8, SORT_KEY_DOUBLE, SORT_KEY_ASCENDING, 0};
  SortInput input{in, record_length, 0, records, buffer};
  SortControlBlock block{};
  block.first_routine = reinterpret_cast<void*>(&host_sort_callback_1);
  block.second_routine = reinterpret_cast<void*>(&host_sort_callback_2);
  block.record.callbacks[0] = reinterpret_cast<void*>(&host_sort_callback_3);
  block.record.callbacks[1] = reinterpret_cast<void*>(&host_sort_callback_4);
  block.record.callbacks[2] = reinterpret_cast<void*>(&host_sort_callback_5);
  // The block only points to the input, key and buffer, so these must stay alive until the service
  // has returned.
  block.record.input = &input;
  block.record.output = out;
  block.record.key_count = 1;
  block.record.keys = &key;
  const std::int32_t status = run_host_service_with_callbacks(&block);
  work_free(buffer);
  return status;
}

}  // namespace

void run_spline_percentile_pass(ModelState* model, PercentileFiles* p) {
  // The record is cleared unread, so files from an earlier pass must have been released before
  // this call.
  std::memset(p, 0, sizeof *p);
  ModelSpec* spec = model->spec;
  p->var_files = static_cast<std::int32_t*>(work_alloc(4 * static_cast<std::int64_t>(spec->cont_count)));
  for (std::int32_t k = 0; k < spec->constructed_count; ++k) {
    const ConstructedEffectSpec& ce = spec->constructed[k];
    if (!takes_part(ce)) continue;
    for (std::int32_t j = 0; j < ce.poly_var_count; ++j) {
      const std::int32_t v = ce.cont_members[j];
      // var_files serves as a mark here, so a variable shared by several splines is counted once
      // and gets one file pair.
      if (v >= 0 && v < spec->cont_count && p->var_files[v] == 0) {
        p->var_files[v] = 1;
        ++p->file_count;
      }
    }
  }
  if (p->file_count == 0) {
    work_free(p->var_files);
    p->var_files = nullptr;
    return;
  }
  p->file_vars = static_cast<std::int32_t*>(work_alloc(4 * static_cast<std::int64_t>(p->file_count)));
  p->value_files = static_cast<void**>(work_alloc(8 * static_cast<std::int64_t>(p->file_count)));
  p->sorted_files = static_cast<void**>(work_alloc(8 * static_cast<std::int64_t>(p->file_count)));
  // Marks become file indices in ascending variable order: with variables 2 and 5 marked,
  // file_vars is {2, 5}, var_files[2] is 0 and var_files[5] is 1. Index 0 then looks the same as
  // not taking part, so a look-up has to go through file_vars.
  for (std::int32_t v = 0, i = 0; v < spec->cont_count; ++v) {
    if (!p->var_files[v]) continue;
    p->file_vars[i] = v;
    p->var_files[v] = i++;
  }
  // The handle tables start zero-filled, so if a create fails partway, the release closes only the
  // files that exist.
  for (std::int32_t i = 0; i < p->file_count; ++i) {
    check(p, host_utility_file_create(&p->value_files[i], 0));
    check(p, host_utility_file_create(&p->sorted_files[i], 0));
  }

  const bool weighted = model->weight_count > 0;
  const bool with_frequency = spec->freq_var != nullptr;
  auto* y = static_cast<double*>(work_alloc(8 * static_cast<std::int64_t>(model->response_count)));
  model->start_pass(model);
  while (model->next_obs(model)) {
    double w = 1, f = 1;
    if (prepare_model_obs(model, y, weighted ? &w : nullptr, with_frequency ? &f : nullptr) != 0) continue;
    // The weight only decides whether the observation counts; it is not written. The negated test
    // also drops a NaN.
    if (weighted && (is_model_missing(w) || !(w > 0))) continue;
    if (with_frequency) {
      // Frequencies count as whole repeats: 2.9 counts as 2, and 0.7 drops the observation.
      if (is_model_missing(f) || !(std::floor(f) > 0)) continue;
      f = std::floor(f);
      p->frequency_total += f;
    }
    for (std::int32_t i = 0; i < p->file_count; ++i) {
      const double record[2] = {model->cont_values[p->file_vars[i]], f};
      const std::int32_t status = host_utility_file_write(p->value_files[i], record, with_frequency ? 16 : 8);
      // y does not belong to the record, so the release would not free it.
      if (status < 0) work_free(y);  // the step ends below
      check(p, status);
    }
    // Counted once per observation, not per file: every file holds this many records.
    p->obs_count += 1;
  }
  work_free(y);

  for (std::int32_t i = 0; i < p->file_count; ++i)
    check(p, sort_file(p->value_files[i], p->sorted_files[i], with_frequency ? 16 : 8, p->obs_count));
}

void release_spline_percentile_files(PercentileFiles* p) {
  for (std::int32_t i = 0; i < p->file_count; ++i) {
    if (p->value_files && p->value_files[i]) host_utility_file_close(p->value_files[i], 1);
    if (p->sorted_files && p->sorted_files[i]) host_utility_file_close(p->sorted_files[i], 1);
  }
  work_free(p->value_files);
  work_free(p->sorted_files);
  work_free(p->file_vars);
  work_free(p->var_files);
  // Saved before the clearing, which leaves a record that can be released again without effect.
  const std::int32_t status = p->status;
  std::memset(p, 0, sizeof *p);
  if (status < 0) {
    host_log_status(0, status);
    host_end_step(RC_FILE_ERROR, 0);
  }
}

// with_frequency must match the pass that wrote the files, since it sets the record length read
// here.
void read_percentile_knots(const PercentileFiles* p, bool with_frequency, std::int32_t v, std::int32_t n,
                           double* out) {
  const double missing = host_root->constants->standard_missing_value;
  std::int32_t file = -1;
  for (std::int32_t i = 0; i < p->file_count; ++i)
    if (p->file_vars[i] == v) file = i;
  if (file < 0 || p->obs_count <= 0) {
    std::fill(out, out + std::max(n, 0), missing);
    return;
  }
  void* sorted = p->sorted_files[file];
  host_utility_file_rewind(sorted, 0);
  const double total = p->frequency_total > 0 ? p->frequency_total : p->obs_count;
  const auto records = static_cast<std::int64_t>(p->obs_count);

  // Frequency reading: the pairs read so far, the current one's value and
  // the cumulative frequency before it.
  std::int64_t read = 0;
  double current = missing, previous = missing, before = 0, through = 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    // With 10 plain records and n = 3 the positions are 2.5, 5 and 7.5: the knots are x[2], the
    // mean of x[4] and x[5], and x[7].
    const double position = k / (n + 1.0) * total;
    // The tolerance lets a position that rounding left just below an integer still floor to that
    // integer.
    const double j = std::floor(position + kIntegral);
    const bool integral = std::fabs(position - j) <= kIntegral;
    if (!with_frequency) {
      // x[j] (0-based) is the (j+1)-th order statistic; on an integral
      // position the knot is the mean of the j-th and the (j+1)-th.
      const std::int64_t upper = std::clamp<std::int64_t>(static_cast<std::int64_t>(j), 0, records - 1);
      const std::int64_t lower = std::clamp<std::int64_t>(static_cast<std::int64_t>(j) - 1, 0, records - 1);
      double a = 0, b = 0;
      host_utility_file_seek(sorted, 8.0 * static_cast<double>(lower));
      host_utility_file_read(sorted, &a, 8);
      host_utility_file_seek(sorted, 8.0 * static_cast<double>(upper));
      host_utility_file_read(sorted, &b, 8);
      out[k - 1] = integral && j >= 1 ? (a + b) * 0.5 : b;
      continue;
    }
    // The (j+1)-th order statistic of the repeated data: read on until the
    // cumulative frequency passes j.
    while (through <= j && read < records) {
      double pair[2] = {0, 0};
      host_utility_file_read(sorted, pair, 16);
      ++read;
      previous = current;
      current = pair[0];
      before = through;
      through += pair[1];
    }
    if (!integral || j < 1) {
      out[k - 1] = current;
      continue;
    }
    // The j-th order statistic is the current value when the current pair
    // also covers position j, else the value before it.
    const double a = before < j || is_model_missing(previous) ? current : previous;
    out[k - 1] = (a + current) * 0.5;
  }
}

}  // namespace zav
