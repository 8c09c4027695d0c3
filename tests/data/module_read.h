// The module's side of one observation read, step by step as the procedure
// does it: the direct read through the handle's function table (or the
// general path through a supplied host_read_next), the status hand-off, the
// record address, then the reader's fast or slow transfer. Tests use it to
// drive a handle exactly as the procedure will.
#pragma once

#include <cstring>
#include <functional>

#include "zav/host_records.h"

namespace zav_test {

struct ModuleReadHooks {
  std::function<void(zav::DatasetRequest*)> read_next;                 // host_read_next
  std::function<void(zav::DatasetRequest*, int32_t, int32_t)> read_status;  // host_read_status
  std::function<void(zav::ObservationReader*, void*)> reader_transfer;  // host_reader_transfer
};

// Reads one observation into the reader's buffers; false at the end of the
// BY group (a null record address). `fast_used` tells which transfer ran.
inline bool module_read_one(zav::DatasetHandle* ds, zav::ObservationReader* reader, zav::DatasetRequest& request,
                            const ModuleReadHooks& hooks, bool* fast_used = nullptr) {
  request.dataset = ds;
  void* record;
  if (ds->flags & zav::DATASET_READ_GENERAL) {
    hooks.read_next(&request);
    record = ds->general_record;
  } else {
    request.kind = zav::REQUEST_READ_NEXT;
    request.flags |= zav::REQUEST_COUNT_OBSERVATION;
    int32_t status = ds->functions->read_next(&request);
    ds->status = status;
    if (status != 0 || (ds->flags & zav::DATASET_CHECK_STATUS)) {
      hooks.read_status(&request, status, 1);
    } else {
      ++ds->observation_counter;
      ds->current_record = request.record;
    }
    record = ds->current_record;
  }
  if (!record) return false;
  if (reader) {
    if ((reader->flags & zav::READER_FAST_TRANSFER) && reader->source_record && reader->source_record->transfer) {
      reader->cleared_word = 0;
      reader->transfer_function = reader->source_record->transfer;
      zav::TransferObject* obj = reader->transfer_object;
      obj->function(obj);
      if (fast_used) *fast_used = true;
    } else {
      hooks.reader_transfer(reader, nullptr);
      if (fast_used) *fast_used = false;
    }
  }
  return true;
}

}  // namespace zav_test
