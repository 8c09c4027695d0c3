// Column types of MSG_ADD_COLUMN beyond those of host_records.h, and the
// format decimals with a meaning of their own.
#pragma once

#include <cstdint>

namespace zav {

// A cell holding a TextHandle, shown as its text within TAG_FORMAT_WIDTH
// characters.
inline constexpr std::int32_t COLUMN_TEXT_HANDLE = 66;

// Format decimals that ask for no fixed decimals: the host shows the number
// in the best form of the column's width (the module's numeric column kinds
// "g" and "n" send it).
inline constexpr std::int32_t FORMAT_DECIMALS_BEST = 89;

}  // namespace zav
