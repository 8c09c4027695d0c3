// The data sets of the running host: the one data library (data folder and
// in-memory data sets), the data sets opened by the running step, the
// default data set, and the calls the host parser makes for DATA= and BY.
//
// For the host parser:
//   - `open_for_step(name)`: opens DATA=name for the running step; on any
//     fault (bad name, missing file, bad CSV or companion file) the error is
//     logged, naming file and line, and the result is null: the step must not
//     run. The handle stays valid until the step ends.
//   - `open_default_for_step()`: the default data set (the one most recently
//     opened); null, with an error logged, when there is none.
//   - `view(handle)`: the data set behind a handle (variables in order, with
//     name, type and length; `find(name)` resolves a name).
//   - `set_by_groups(handle, keys, notsorted)`: the BY statement's
//     variables (0-based numbers, each with its DESCENDING mark); false, with
//     the error logged (file, line, the two groups), when the groups are out
//     of order.
// For the output system: `by_line(handle)` gives the current BY group's
// line ("g=1 h=A"), empty without BY variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/by_groups.h"
#include "data/dataset.h"
#include "data/open_dataset.h"

namespace platform::data {

// The host's data library. Steps run by the platform set its folder from
// the step's data folder and register the step's inline data sets (CSV text
// by name; an entry NAME.meta holds the companion text of data set NAME).
DataLibrary& library();

// How handles opened from now on offer their observations.
ReadOptions& read_options();

zav::DatasetHandle* open_for_step(std::string_view name);
// Opens a data set the host made (a utility data set, a view of an output)
// for the running step, with the step's read options; its handle stays
// valid until the step ends.
OpenDataset& open_made_for_step(std::shared_ptr<const Dataset> data);
zav::DatasetHandle* open_default_for_step();
// The name of the default data set, when one has been used.
std::optional<std::string> default_dataset_name();
void set_default_dataset_name(std::optional<std::string> name);

// The data set behind a handle of the running step, or null.
const Dataset* view(const zav::DatasetHandle* handle);

bool set_by_groups(zav::DatasetHandle* handle, std::vector<ByKey> keys, bool notsorted);

std::string by_line(const zav::DatasetHandle* handle);
// The BY group the running step is reading: the values of the first open
// data set with BY variables (empty outside BY groups).
std::vector<ByValue> current_by_group();

// The open data sets of the running step (tests look at readers left
// behind); closed by close_step_datasets at the step's end.
const std::vector<std::unique_ptr<OpenDataset>>& step_datasets();
void close_step_datasets();
// Deletes the utility (scratch) files that are still open.
void close_utility_files();

// Puts the data services of vectors 30 (slot 3), 39 and 203 into the host
// root (done once when the host starts).
void install_data_services();

// Logs a data error as the host's message: "Data set NAME cannot be read:
// FILE, line N: WHAT".
void log_data_error(std::string_view dataset, const DataError& e);

}  // namespace platform::data
