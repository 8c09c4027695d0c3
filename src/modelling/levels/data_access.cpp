// Default data-access callbacks of a model (see data_access.h).
//
// Row of the raw reader: continuous values, responses, weights (one spare
// slot when there are none), frequency, then each class variable's raw value
// (8 bytes numeric, its raw length character). The formatted reader's row
// puts each class variable's formatted value (format_width bytes) after the
// responses and before the weights.
#include "modelling/levels/data_access.h"

#include <cstdarg>
#include <cstring>

#include "host/host_services.h"
#include "host/message_id.h"
#include "module_messages.h"
#include "host/module_entry.h"

namespace zav {

namespace {

// Offsets of the parts of a reader row.
struct RowLayout {
  std::int32_t responses;
  std::int32_t formatted;  // formatted reader only
  std::int32_t weights;
  std::int32_t frequency;
  std::int32_t raw_classes;
  std::int32_t size;
};

// row_layout, make_reader and get_model_values step through the raw class values with this length,
// so the three must use the same one. A numeric variable takes 8 bytes whatever its own length
// says.
std::int32_t raw_length(const ClassVarSpec& cls) {
  return cls.variable->type == VARIABLE_NUMERIC ? 8 : cls.variable->length;
}

// Works the offsets out anew at each call instead of keeping them, so the counts and format widths
// must not change once a reader is bound. With 2 continuous variables, 1 response, no weights and
// one numeric class variable of format_width 12, the raw row has weights at 24, frequency at 32,
// raw classes at 40 and size 48; the formatted row has 36, 44, 52 and 60.
RowLayout row_layout(const ModelState* model, bool formatted) {
  const ModelSpec* spec = model->spec;
  RowLayout r{};
  std::int32_t at = 8 * spec->cont_count;
  r.responses = at;
  at += 8 * model->response_count;
  r.formatted = at;
  if (formatted) {
    // Class entries without a variable take no bytes; the binding and copying loops skip the same
    // entries, which keeps their running offsets in step with these.
    for (std::int32_t i = 0; i < spec->class_count; ++i)
      if (spec->class_vars[i].variable) at += spec->class_vars[i].format_width;
  }
  r.weights = at;
  at += 8 * (model->weight_count > 0 ? model->weight_count : 1);
  r.frequency = at;
  // The frequency slot is there even without a frequency variable, so the class offsets do not
  // depend on it.
  at += 8;
  r.raw_classes = at;
  for (std::int32_t i = 0; i < spec->class_count; ++i)
    if (spec->class_vars[i].variable) at += raw_length(spec->class_vars[i]);
  r.size = at;
  return r;
}

// An entry without a variable, or with a negative number, is left unbound, but its 8 bytes stay in
// the row and the later offsets hold.
void bind_numeric(ObservationReader* reader, const ContVarSpec* entry, std::int32_t offset) {
  if (entry && entry->variable && entry->variable->number >= 0)
    host_reader_bind(reader, entry->variable->number, offset, nullptr, 8, BIND_PACKED, 0, 0);
}

// Makes one reader and its row.
void make_reader(ModelState* model, bool formatted) {
  ModelSpec* spec = model->spec;
  ModelDataContext* dc = model->host_context;
  const RowLayout r = row_layout(model, formatted);
  // An upper bound, since unbound entries still count: a formatted reader with 2 continuous
  // variables, 1 response, 1 weight and 1 class variable asks for 8 and makes at most 7.
  const std::int32_t bindings = spec->cont_count + (formatted ? 2 : 1) * spec->class_count + model->response_count +
                                model->weight_count + 2;
  ObservationReader* reader = nullptr;
  host_reader_create(dc->dataset, bindings, &reader, 0);
  for (std::int32_t j = 0; j < spec->cont_count; ++j) bind_numeric(reader, &spec->cont_vars[j], 8 * j);
  for (std::int32_t j = 0; j < model->response_count; ++j)
    bind_numeric(reader, &model->responses[j], r.responses + 8 * j);
  std::int32_t at = r.formatted;
  if (formatted) {
    for (std::int32_t i = 0; i < spec->class_count; ++i) {
      ClassVarSpec& cls = spec->class_vars[i];
      if (!cls.variable) continue;
      // The formats call takes a pointer to the number, hence the local copy.
      std::int32_t number = cls.variable->number;
      host_prepare_variable_formats(dc->dataset, PREPARE_FORMATS_CODE, &number, 1);
      note_narrow_format(cls);
      host_reader_bind(reader, number, at, nullptr, cls.format_width, BIND_FORMATTED, 0, 0);
      at += cls.format_width;
    }
  }
  for (std::int32_t j = 0; j < model->weight_count; ++j) bind_numeric(reader, &model->weights[j], r.weights + 8 * j);
  if (spec->freq_var) bind_numeric(reader, spec->freq_var, r.frequency);
  at = r.raw_classes;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    ClassVarSpec& cls = spec->class_vars[i];
    if (!cls.variable) continue;
    // The formatted reader notes class variables of both types, the raw one just the numeric ones.
    // When both readers are made, the flag in note_narrow_format keeps the message from being
    // repeated.
    if (!formatted && cls.variable->type == VARIABLE_NUMERIC) note_narrow_format(cls);
    host_reader_bind(reader, cls.variable->number, at, nullptr, raw_length(cls), BIND_PACKED, 0, 0);
    at += raw_length(cls);
  }
  // Comes after the last binding and before the first transfer.
  host_reader_complete(reader);
  HostAllocator* work = host_root->work_allocator;
  // The bindings hold offsets, not addresses, so the row can be allocated once its size and the
  // reader are settled.
  auto* row = static_cast<std::uint8_t*>(work->allocate(work, static_cast<std::uint64_t>(r.size), ALLOC_MODEL_CLEAR, 0));
  if (formatted) {
    dc->formatted_reader = reader;
    dc->formatted_row = row;
  } else {
    dc->raw_reader = reader;
    dc->raw_row = row;
  }
}

// Fills the row from the current observation. The short path needs the reader's flag, a source
// record and that record's transfer function; if one is absent, the host call does the work.
void transfer(ObservationReader* reader, std::uint8_t* row) {
  if ((reader->flags & READER_FAST_TRANSFER) && reader->source_record && reader->source_record->transfer) {
    // Both fields are set before the call, because the function receives nothing but the transfer
    // object.
    reader->cleared_word = 0;
    reader->transfer_function = reader->source_record->transfer;
    reader->transfer_object->function(reader->transfer_object);
  } else {
    host_reader_transfer(reader, row);
  }
}

// Copies the bytes because a value need not start at a multiple of 8: after a format width of 12
// the first weight can lie at offset 36.
double read_double(const std::uint8_t* at) {
  double v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

void normalize_weight_count(ModelState* model) {
  if (!model->weights) {
    model->weight_count = 0;
  } else if (model->weight_count == 0) {
    model->weight_count = 1;
  }
}

void note_narrow_format(ClassVarSpec& cls) {
  // Equal widths give no message. Leaving here does not set the flag, so a later call tests the
  // variable again.
  if (cls.narrow_format_noted || !cls.variable || cls.variable->formatted_width <= cls.format_width) return;
  cls.narrow_format_noted = 1;
  // Both halves of the variable's own message must be nonzero; with one of them 0 the default
  // message is written.
  if (cls.narrow_format_message[0] != 0 && cls.narrow_format_message[1] != 0) {
    // The caller's own message of the same arguments.
    const MessageId<'n', 'i'> own{cls.narrow_format_message[0], cls.narrow_format_message[1]};
    log_message(own, static_cast<std::int32_t>(cls.variable->name_length), cls.variable->name, cls.format_width);
  } else {
    log_message(msg::NARROW_LEVEL_FORMAT, static_cast<std::int32_t>(cls.variable->name_length), cls.variable->name,
                cls.format_width);
  }
}

bool read_dataset_inline(DatasetHandle* dataset) {
  if (!dataset) return false;
  // On this path the host call does the bookkeeping, and the result is read from current_record
  // alone.
  if (dataset->flags & DATASET_READ_GENERAL) {
    DatasetRequest request{};
    request.dataset = dataset;
    host_read_next(&request);
    return dataset->current_record != nullptr;
  }
  DatasetRequest request{};
  request.dataset = dataset;
  request.kind = REQUEST_READ_NEXT;
  request.flags = REQUEST_COUNT_OBSERVATION;
  const std::int32_t status = dataset->functions->read_next(&request);
  dataset->status = status;
  // The counter and current_record are updated here just for a zero status without the check flag;
  // otherwise host_read_status deals with the outcome. The return value again comes from
  // current_record.
  if (status != 0 || (dataset->flags & DATASET_CHECK_STATUS)) {
    host_read_status(&request, status, 1);
  } else {
    ++dataset->observation_counter;
    dataset->current_record = request.record;
  }
  return dataset->current_record != nullptr;
}

std::int32_t start_data_pass(ModelState* model) {
  DatasetHandle* ds = model->host_context ? model->host_context->dataset : nullptr;
  return ds && host_rewind_by_group(ds, REWIND_BY_GROUP_CODE, nullptr) != 0 ? 1 : 0;
}

// The result is 0 whether or not a request was sent, so it does not tell a caller if a data set
// was there.
std::int32_t start_data_pass_direct(ModelState* model) {
  DatasetRequest request{};
  request.dataset = model->host_context ? model->host_context->dataset : nullptr;
  request.kind = REQUEST_START_PASS;
  if (request.dataset) host_dataset_pass_request(&request);
  return 0;
}

std::int32_t read_next_obs(ModelState* model) {
  return read_dataset_inline(model->host_context ? model->host_context->dataset : nullptr) ? 1 : 0;
}

// Judges by the request's status, not by current_record as read_next_obs does; a nonzero status of
// whatever kind ends the pass.
std::int32_t read_next_obs_direct(ModelState* model) {
  DatasetRequest request{};
  request.dataset = model->host_context ? model->host_context->dataset : nullptr;
  if (!request.dataset) return 0;
  request.kind = REQUEST_READ_NEXT;
  return host_dataset_read_request(&request) == 0 ? 1 : 0;
}

// Moves the current observation into a reader row, then copies out the requested parts. An
// observation must have been read first, and the pointers must follow the order of the letters.
std::int32_t get_model_values(ModelState* model, const char* letters, ...) {
  ModelSpec* spec = model->spec;
  ModelDataContext* dc = model->host_context;
  double* z = nullptr;
  char** c = nullptr;
  double* u = nullptr;
  LevelRawValue* b = nullptr;
  double* y = nullptr;
  double* w = nullptr;
  double* f = nullptr;
  va_list args;
  va_start(args, letters);
  // A null letters string requests nothing, though the transfer below still runs. If a letter is
  // repeated, its last pointer is used.
  for (const char* p = letters; p && *p; ++p) {
    switch (*p) {
      case 'z': z = va_arg(args, double*); break;
      case 'c': c = va_arg(args, char**); break;
      case 'u': u = va_arg(args, double*); break;
      case 'b': b = va_arg(args, LevelRawValue*); break;
      case 'y': y = va_arg(args, double*); break;
      case 'w': w = va_arg(args, double*); break;
      case 'f': f = va_arg(args, double*); break;
      // No argument is consumed here; a pointer passed for such a letter would be taken by the
      // next known one.
      default: break;  // takes no pointer
    }
  }
  va_end(args);
  const bool formatted = c != nullptr || model->formatted_pass;
  // Must come before make_reader and row_layout, which both size the weights part by this count.
  normalize_weight_count(model);
  // Readers are made on first use. A first formatted call makes both, so a later raw call finds
  // its reader ready.
  if (formatted && !dc->formatted_reader) make_reader(model, true);
  if (!dc->raw_reader) make_reader(model, false);
  ObservationReader* reader = formatted ? dc->formatted_reader : dc->raw_reader;
  std::uint8_t* row = formatted ? dc->formatted_row : dc->raw_row;
  transfer(reader, row);
  const RowLayout r = row_layout(model, formatted);

  if (z) std::memcpy(z, row, 8 * static_cast<std::size_t>(spec->cont_count));
  if (y) std::memcpy(y, row + r.responses, 8 * static_cast<std::size_t>(model->response_count));
  if (c) {
    std::int32_t at = r.formatted;
    for (std::int32_t i = 0; i < spec->class_count; ++i) {
      const ClassVarSpec& cls = spec->class_vars[i];
      if (!cls.variable) continue;
      // Exactly format_width bytes are copied, with no terminator. A null entry skips the copy but
      // not the step to the next value.
      if (c[i]) std::memcpy(c[i], row + at, static_cast<std::size_t>(cls.format_width));
      at += cls.format_width;
    }
  }
  // Without weights the caller's value is left as it was.
  if (w && model->weight_count > 0) {
    double sum = 0;
    bool missing = false;
    // One missing weight makes the mean missing: 2 and 4 give 3, but 2 and a missing value give
    // the standard missing value. The running sum is tested as well.
    for (std::int32_t j = 0; j < model->weight_count && !missing; ++j) {
      const double v = read_double(row + r.weights + 8 * j);
      missing = is_model_missing(v);
      sum += missing ? 0 : v;
      missing = missing || is_model_missing(sum);
    }
    *w = missing ? host_root->constants->standard_missing_value : sum / model->weight_count;
  }
  if (f && spec->freq_var) *f = read_double(row + r.frequency);
  std::int32_t at = r.raw_classes;
  // u and b are packed by type, unlike c, which is indexed by class entry. For class variables
  // numeric, character, numeric the values go to u[0], b[0] and u[1].
  std::int32_t numeric = 0;
  std::int32_t character = 0;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const ClassVarSpec& cls = spec->class_vars[i];
    if (!cls.variable) continue;
    if (cls.variable->type == VARIABLE_NUMERIC) {
      if (u) u[numeric] = read_double(row + at);
      ++numeric;
    } else {
      // The entry's text must already point to a buffer of at least the variable's length; no
      // terminator is added.
      if (b) std::memcpy(b[character].value.text, row + at, static_cast<std::size_t>(cls.variable->length));
      ++character;
    }
    at += raw_length(cls);
  }
  return 1;
}

}  // namespace zav
