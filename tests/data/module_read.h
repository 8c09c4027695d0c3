// The module's side of one observation read, through the procedure's own
// code: read_next_record (the direct read through the handle's function
// table, or the general path through host_read_next, and the status
// hand-off) and transfer_observation (the reader's fast or slow transfer),
// reaching the host through the module's stubs. Tests use it to drive a
// handle exactly as the procedure does; the host must be bound
// (platform::bind_module).
#pragma once

#include "procedure/borva_state.h"
#include "procedure/read_observations.h"
#include "zav/host_records.h"

using namespace zav;

namespace zav_test {

// Reads one observation into the reader's buffers; false at the end of the
// BY group (a null record address). `fast_used` tells which transfer ran.
// A failed read ends the step, as it does for the procedure.
inline bool module_read_one(zav::DatasetHandle* ds, zav::ObservationReader* reader, zav::DatasetRequest& request,
                            bool* fast_used = nullptr) {
  static BorvaState state{};  // the step record a failed read ends
  if (read_next_record(&state, &request, ds) == nullptr) return false;
  if (fast_used)
    *fast_used = reader != nullptr && (reader->flags & zav::READER_FAST_TRANSFER) && reader->source_record &&
                 reader->source_record->transfer;
  transfer_observation(reader);
  return true;
}

}  // namespace zav_test
