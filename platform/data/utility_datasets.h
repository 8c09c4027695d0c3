// Data sets the module gets from the host besides DATA=: utility data sets
// (host_create_utility_dataset) that observation writers and the data set
// sort fill, and views of outputs (MSG_OPEN_REFERENCE). They are the step's
// open data sets like any other (readers, values, attributes), and the
// module closes them (host_dataset_close, MSG_RELEASE_DATASET) when done;
// strict mode reports one left open at the step's end.
//
// Writing a utility data set, as the module does it:
//   - host_writer_create (data set, variable count, 0, place for the
//     writer); host_writer_bind (writer, source data set, 0, count, 0): the
//     data set takes the first `count` variables of the source (a data set
//     that has variables already must have the same names and types);
//     host_writer_complete (writer).
//   - For each row: the writer's transfer (its fast transfer when its flag
//     bit 0 is set, else host_writer_transfer) copies the source's current
//     observation into the data set's output record, and the handle's write
//     function (entry 3) appends that record; a nonzero status goes to
//     host_read_status with operation 4.
//   - The rows written become the data set's observations when writing ends:
//     host_writer_free, or host_dataset_set_mode with DATASET_MODE_WRITTEN.
//     DATASET_MODE_READ puts the reading back at the first observation.
// host_sort_dataset writes a sorted copy of its input into a utility data
// set (keys: zav::SORT_DESCENDING_NEXT in modelling_records.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "data/dataset.h"
#include "zav/host_records.h"

namespace platform::data {

// Opens a data set the host made for the running step as one the module
// closes itself; `what` names it where strict mode reports it left open.
zav::DatasetHandle* open_closable_for_step(std::shared_ptr<const Dataset> data, const std::string& what);
// Closes such a data set; false (nothing done) for any other handle.
bool close_closable(zav::DatasetHandle* handle);
// Utility data sets and views open now, and observation writers not freed.
std::size_t open_closable_count();
std::size_t live_writer_count();
// Forgets them all (the step's data sets are being closed).
void close_utility_datasets();

}  // namespace platform::data
