// Utility (scratch) files of the running step: byte files read and written at
// a position, kept in one private temporary folder (mode 0700, made with
// mkdtemp under TMPDIR or /tmp) that is created at the first file and removed
// with everything in it when the step ends, also after a failure, or when
// the host exits. File names are the host's own; nothing from the module or
// the data reaches a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::data {

// The folder of the running step's utility files, or "" when none exists.
std::string utility_folder();
// Utility files open now (the module's and the sort service's).
std::size_t open_utility_file_count();

// Host-side access for the sort service: a new file, and reads and writes at
// the file's position. Same results as the services.
std::int32_t create_utility_file(void** slot);
std::int32_t write_utility_file(void* file, const void* buffer, std::int64_t count);
// Bytes read (short at the end of the file; the rest of buffer is zeroed).
std::int64_t read_utility_file(void* file, void* buffer, std::int64_t count);
void rewind_utility_file(void* file);
std::int32_t close_utility_file(void* file, bool remove);
// Bytes in the file.
std::int64_t utility_file_size(void* file);

}  // namespace platform::data
