// Numbers of the data-set messages of the host catalogue (CATALOG_HOST);
// their texts and argument kinds are in platform/catalogs/data.tsv.
#pragma once

#include <cstdint>

namespace platform::data {

inline constexpr int32_t MSG_DATASET_UNREADABLE = 940;  // (s name, s "FILE, line N: WHAT")
inline constexpr int32_t MSG_NO_DEFAULT_DATASET = 941;  // ()
inline constexpr int32_t MSG_BY_OUT_OF_ORDER = 942;     // (s name, s "FILE, line N: WHAT")
inline constexpr int32_t MSG_BAD_BINDING = 943;         // (s name, s what)
inline constexpr int32_t MSG_NOT_A_DATASET = 944;       // (s service)
inline constexpr int32_t MSG_NO_OBSERVATIONS = 945;     // (s name)
inline constexpr int32_t MSG_READ_FAILED = 946;         // (s name, i status)
inline constexpr int32_t MSG_BAD_VARIABLE = 947;        // (s service, s name, i number)
inline constexpr int32_t MSG_WRITE_FAILED = 948;        // (s name, i status)
inline constexpr int32_t MSG_BAD_WRITER = 949;          // (s name, s what)
inline constexpr int32_t MSG_BAD_SORT = 950;            // (s name, s what)
inline constexpr int32_t MSG_BAD_VIEW = 951;            // (s options, s output, s what)

}  // namespace platform::data
