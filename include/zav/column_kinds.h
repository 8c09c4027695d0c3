// Column types of MSG_ADD_COLUMN beyond those of host_records.h.
#pragma once

#include <cstdint>

namespace zav {

// A cell holding a TextHandle, shown as its text within TAG_FORMAT_WIDTH
// characters.
inline constexpr std::int32_t COLUMN_TEXT_HANDLE = 66;

}  // namespace zav
