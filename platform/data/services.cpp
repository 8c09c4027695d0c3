// The host's data services as the module calls them through its stubs:
// variable descriptors and lookup, BY groups, the direct and general reads
// and their requests, value fetches, observation readers, data set
// attributes, and default variable lists (utility files: utility_files.cpp;
// utility data sets, writers, modes and closing: utility_datasets.cpp).
#include <cstdarg>
#include <cstring>
#include <set>

#include "data/messages.h"
#include "data/values.h"
#include "data/session.h"
#include "host_api.h"
#include "zav/parse_records.h"

namespace platform::data {
namespace {

// The open data set behind a handle, or null after logging that the
// service was given something else (under a guard of its own: the services
// asked for every observation or variable run without one).
OpenDataset* dataset_of(const zav::DatasetHandle* handle, const char* service) {
  OpenDataset* ds = OpenDataset::from(handle);
  if (!ds) platform::guarded([&] { platform::log_catalog_message(zav::CATALOG_HOST, MSG_NOT_A_DATASET, service); });
  return ds;
}

Reader* reader_of(const zav::ObservationReader* r, const char* service) {
  Reader* reader = Reader::from(r);
  if (!reader) platform::log_catalog_message(zav::CATALOG_HOST, MSG_NOT_A_DATASET, service);
  return reader;
}

// The variable `var` of ds when it exists; logs the service and number when
// it does not.
const Variable* variable_of(OpenDataset& ds, int32_t var, const char* service) {
  if (var >= 0 && static_cast<size_t>(var) < ds.data().variable_count()) return &ds.data().variable(static_cast<size_t>(var));
  std::string name = ds.data().name();
  platform::log_catalog_message(zav::CATALOG_HOST, MSG_BAD_VARIABLE, service, name.c_str(), var);
  return nullptr;
}

// --- vector 30 ---------------------------------------------------------

int32_t prepare_variable_formats(zav::DatasetHandle* dataset, int32_t, int32_t* variables, int32_t count) {
  OpenDataset* ds = dataset_of(dataset, "host_prepare_variable_formats");
  if (!ds) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (!variable_of(*ds, variables[i], "host_prepare_variable_formats")) return -1;
  return 0;  // formats are ready from the start
}

// --- vector 39 ---------------------------------------------------------

// A nonzero read status (or every status, when the handle asks) comes here.
// Status 0 completes the read; a failure is logged, and the handle's record
// words are cleared so that the caller's loop ends instead of reading the
// last record again. A failed write (operation 4) is logged and leaves the
// reading state alone.
void read_status(zav::DatasetRequest* request, int32_t status, int32_t operation) {
  OpenDataset* ds = dataset_of(request ? request->dataset : nullptr, "host_read_status");
  if (!ds) return;
  if (operation == zav::STATUS_OPERATION_WRITE) {
    std::string name = ds->data().name();
    if (status != 0) platform::log_catalog_message(zav::CATALOG_HOST, MSG_WRITE_FAILED, name.c_str(), status);
    return;
  }
  if (status != 0) {
    std::string name = ds->data().name();
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_READ_FAILED, name.c_str(), status);
  }
  ds->settle_read_status(request, status);
}

int32_t get_variable_info(zav::DatasetHandle* dataset, int32_t number, zav::VariableInfo** slot) {
  OpenDataset* ds = dataset_of(dataset, "host_get_variable_info");
  zav::VariableInfo* info = ds ? ds->info(number) : nullptr;
  if (slot) *slot = info;
  return info ? 0 : 1;
}

// --- vector 203: BY groups and reads ----------------------------------

int32_t next_by_group(zav::DatasetHandle* dataset) {
  OpenDataset* ds = dataset_of(dataset, "host_next_by_group");
  if (!ds) return -1;
  return ds->next_group() ? 1 : 0;
}

int32_t rewind_by_group(zav::DatasetHandle* dataset, int32_t, void*) {
  OpenDataset* ds = dataset_of(dataset, "host_rewind_by_group");
  return ds && ds->rewind_group() ? 1 : 0;
}

int32_t dataset_read_request(zav::DatasetRequest* request) {
  OpenDataset* ds = dataset_of(request ? request->dataset : nullptr, "host_dataset_read_request");
  if (!ds) return -1;
  const ObservationRecord* rec = ds->read_next();
  request->record = const_cast<ObservationRecord*>(rec);
  if (rec && (request->flags & zav::REQUEST_COUNT_OBSERVATION)) ++request->dataset->observation_counter;
  return rec ? 0 : 1;
}

void dataset_info_request(zav::DatasetRequest* request, void*) {
  OpenDataset* ds = dataset_of(request ? request->dataset : nullptr, "host_dataset_info_request");
  if (!ds) return;
  request->result = ds->current() >= 0 ? ds->current() + 1 : 0;
}

void dataset_pass_request(zav::DatasetRequest* request) {
  OpenDataset* ds = dataset_of(request ? request->dataset : nullptr, "host_dataset_pass_request");
  if (ds) ds->rewind_group();
}

// The general read path: the record goes to the handle's word at 48 (and
// 32), null at the end of the group.
void read_next(zav::DatasetRequest* request) {
  OpenDataset* ds = dataset_of(request ? request->dataset : nullptr, "host_read_next");
  if (!ds) return;
  const ObservationRecord* rec = ds->read_next();
  auto* r = const_cast<ObservationRecord*>(rec);
  request->record = r;
  request->dataset->general_record = r;
  request->dataset->current_record = r;
}

// --- vector 203: values of the current observation --------------------

void get_character_value(zav::DatasetHandle* dataset, int32_t variable, int32_t length, char* buffer) {
  OpenDataset* ds = dataset_of(dataset, "host_get_character_value");
  const Variable* v = ds ? variable_of(*ds, variable, "host_get_character_value") : nullptr;
  if (!v) return;
  std::string_view text = v->type == VarType::Character && ds->current() >= 0
                              ? ds->data().text(static_cast<size_t>(variable), ds->current())
                              : std::string_view();
  copy_padded(buffer, text, length);
}

void get_numeric_value(zav::DatasetHandle* dataset, int32_t variable, double* value) {
  OpenDataset* ds = dataset_of(dataset, "host_get_numeric_value");
  const Variable* v = ds ? variable_of(*ds, variable, "host_get_numeric_value") : nullptr;
  if (!v) return;
  *value = v->type == VarType::Numeric && ds->current() >= 0
               ? ds->data().number(static_cast<size_t>(variable), ds->current())
               : standard_missing();
}

void get_formatted_value(zav::DatasetHandle* dataset, int32_t variable, int32_t width, char* buffer) {
  OpenDataset* ds = dataset_of(dataset, "host_get_formatted_value");
  const Variable* v = ds ? variable_of(*ds, variable, "host_get_formatted_value") : nullptr;
  if (!v) return;
  std::string text = ds->current() >= 0 ? ds->data().formatted(static_cast<size_t>(variable), ds->current(), width)
                                        : std::string();
  copy_padded(buffer, text, width);
}

// --- vector 203: observation readers -----------------------------------

// A reader made during a step is tracked as a host object, so that a step
// that never frees it is told so (strict mode lists it as left behind).
void reader_create(zav::DatasetHandle* dataset, int32_t bindings, zav::ObservationReader** slot, int32_t) {
  OpenDataset* ds = dataset_of(dataset, "host_reader_create");
  zav::ObservationReader* reader = ds ? ds->create_reader(bindings)->record() : nullptr;
  if (reader && platform::current_step())
    platform::track_object(reinterpret_cast<zav::HostObject*>(reader), "observation reader of data set " + ds->data().name());
  if (slot) *slot = reader;
}

void reader_bind(zav::ObservationReader* reader, int32_t variable, int32_t row_offset, void* buffer, int32_t length,
                 int32_t kind, int32_t, int32_t) {
  Reader* r = reader_of(reader, "host_reader_bind");
  if (!r) return;
  if (const Status bound = r->bind(Binding{variable, row_offset, buffer, length, kind}); !bound) {
    std::string name = r->dataset().data().name();
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_BAD_BINDING, name.c_str(), bound.error().why.c_str());
  }
}

void reader_complete(zav::ObservationReader* reader) {
  if (Reader* r = reader_of(reader, "host_reader_complete")) r->complete();
}

void reader_transfer(zav::ObservationReader* reader, void* row) {
  if (Reader* r = reader_of(reader, "host_reader_transfer")) r->transfer(row);
}

void reader_free(zav::ObservationReader* reader) {
  if (!reader) return;
  if (Reader* r = reader_of(reader, "host_reader_free")) {
    platform::untrack_object(reinterpret_cast<zav::HostObject*>(reader));
    r->dataset().free_reader(r);
  }
}

// --- vector 203: the data set as a whole -------------------------------

void dataset_prepare(zav::DatasetHandle* dataset) { dataset_of(dataset, "host_dataset_prepare"); }

int32_t dataset_attribute(zav::DatasetHandle* dataset, int32_t code, void* value) {
  OpenDataset* ds = dataset_of(dataset, "host_dataset_attribute");
  if (!ds || !value) return -1;
  switch (code) {
    case zav::ATTRIBUTE_ROW_COUNT:
    case zav::ATTRIBUTE_OBS_COUNT: {
      int64_t n = ds->data().observation_count();
      std::memcpy(value, &n, sizeof n);
      return 0;
    }
    case zav::ATTRIBUTE_OBS_NUMBERS: {
      int32_t yes = 1;
      std::memcpy(value, &yes, sizeof yes);
      return 0;
    }
    case zav::ATTRIBUTE_BY_READY: {
      int32_t ready = 1;
      if (!ds->groups_split()) {
        ready = -1;  // logged when the BY variables were set
      } else if (ds->data().observation_count() == 0) {
        std::string name = ds->data().name();
        platform::log_catalog_message(zav::CATALOG_HOST, MSG_NO_OBSERVATIONS, name.c_str());
        ready = 0;
      }
      std::memcpy(value, &ready, sizeof ready);
      return 0;
    }
    default:
      return -1;
  }
}

void variable_count(zav::DatasetHandle* dataset, int32_t* count) {
  OpenDataset* ds = dataset_of(dataset, "host_variable_count");
  if (count) *count = ds ? static_cast<int32_t>(ds->data().variable_count()) : 0;
}

int32_t find_variable(zav::DatasetHandle* dataset, const char* name, int32_t name_length, int32_t* number, int32_t) {
  OpenDataset* ds = dataset_of(dataset, "host_find_variable");
  if (!ds || !name) return -1;
  std::string_view n = name_length < 0 ? std::string_view(name) : std::string_view(name, static_cast<size_t>(name_length));
  n = n.substr(0, n.find('\0'));  // a name padded with NULs ends at the first one
  int32_t found = ds->data().find(n);
  if (found < 0) return 1;
  if (number) *number = found;
  return 0;
}

// Fills the VAR slot with the variables of the list type (1: numeric; any
// other: every variable) that no excluded slot lists, in data set order.
void fill_default_variable_list(zav::DatasetHandle* dataset, int32_t mode, void* var_slot, const std::set<int32_t>& excluded) {
  OpenDataset* ds = dataset_of(dataset, "host_default_variable_list");
  if (!ds || !var_slot) return;
  std::vector<int32_t> list;
  for (size_t v = 0; v < ds->data().variable_count(); ++v) {
    auto n = static_cast<int32_t>(v);
    if (excluded.count(n)) continue;
    if (mode == 1 && ds->data().variable(v).type != VarType::Numeric) continue;
    list.push_back(n);
  }
  auto* slot = static_cast<zav::ValueSlot*>(var_slot);
  slot->item_count = static_cast<int32_t>(list.size());
  slot->item_list = ds->keep_list(std::move(list));
}

// The service itself: reads the excluded slots, then fills under the guard.
void default_variable_list(zav::DatasetHandle* dataset, int32_t mode, void* var_slot, int32_t slot_count, ...) {
  platform::ServiceGuard guard;
  va_list args;
  va_start(args, slot_count);
  std::set<int32_t> excluded;
  for (int32_t i = 0; i < slot_count; ++i) {
    auto* slot = static_cast<zav::ValueSlot*>(va_arg(args, void*));
    if (!slot || !slot->item_list) continue;
    for (int32_t k = 0; k < slot->item_count; ++k)
      if (slot->item_list[k] >= 0) excluded.insert(slot->item_list[k]);
  }
  va_end(args);
  fill_default_variable_list(dataset, mode, var_slot, excluded);
  guard.leave();
}

}  // namespace

void install_data_services() {
  using namespace platform;
  namespace s = platform::service;
  install<s::host_prepare_variable_formats>(&prepare_variable_formats);
  install<s::host_read_status>(&read_status);
  // Asked for every source column of the graph data of every BY group; it
  // hands out the variable's descriptor.
  install_unguarded<s::host_get_variable_info>(&get_variable_info);
  install<s::host_next_by_group>(&next_by_group);
  install<s::host_rewind_by_group>(&rewind_by_group);
  install<s::host_dataset_read_request>(&dataset_read_request);
  // Asked once per observation by the graph data's second pass; it only
  // reads the observation's number.
  install_unguarded<s::host_dataset_info_request>(&dataset_info_request);
  install<s::host_dataset_pass_request>(&dataset_pass_request);
  install<s::host_get_character_value>(&get_character_value);
  install<s::host_get_numeric_value>(&get_numeric_value);
  install<s::host_get_formatted_value>(&get_formatted_value);
  install<s::host_reader_free>(&reader_free);
  install<s::host_read_next>(&read_next);
  install<s::host_reader_transfer>(&reader_transfer);
  install<s::host_dataset_attribute>(&dataset_attribute);
  install<s::host_variable_count>(&variable_count);
  install<s::host_find_variable>(&find_variable);
  install<s::host_reader_bind>(&reader_bind);
  install<s::host_reader_complete>(&reader_complete);
  install<s::host_reader_create>(&reader_create);
  install_self_guarded<s::host_default_variable_list>(&default_variable_list);
  install<s::host_dataset_prepare>(&dataset_prepare);
}

}  // namespace platform::data
