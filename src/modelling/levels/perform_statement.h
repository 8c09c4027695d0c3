// The thread settings a fitting procedure collects from its PERFORM
// statement, on top of the THREADS and CPUCOUNT system options.
#pragma once

#include <cstdint>

namespace zav {

// The value of a PERFORM statement's CPU count, as the parser leaves it.
struct PerformValue {
  std::uint8_t given;  // 0: no value was given
  double value;
};

// A statement of the procedure's statement list, as the parser leaves it.
struct PerformStatement {
  PerformStatement* next;
  const char* name;      // compared on its first 7 characters with "PERFORM"
  std::uint8_t flags;    // PERFORM_* bits below
  std::uint8_t flags2;   // PERFORM2_* bits below
  PerformValue* value;   // CPU count given, or null
};

inline constexpr std::uint8_t PERFORM_THREADS_ON = 0x40;
inline constexpr std::uint8_t PERFORM_THREADS_OFF = 0x20;
inline constexpr std::uint8_t PERFORM_CPUCOUNT_1 = 0x10;
inline constexpr std::uint8_t PERFORM_CPUCOUNT_1024 = 0x08;
inline constexpr std::uint8_t PERFORM_CPUCOUNT_ACTUAL = 0x04;
inline constexpr std::uint8_t PERFORM_FLAG_1_AND_3 = 0x02;
inline constexpr std::uint8_t PERFORM_CLEAR_FLAG_3 = 0x01;
inline constexpr std::uint8_t PERFORM2_FLAG_4 = 0x80;
inline constexpr std::uint8_t PERFORM2_FLAG_2 = 0x40;
inline constexpr std::uint8_t PERFORM2_FLAG_5 = 0x20;

struct ThreadSettings {
  const PerformStatement* statement;  // the last PERFORM statement, or null
  std::int32_t cpu_count;             // CPUs to use
  std::int32_t machine_cpu_count;     // the machine's
  std::uint8_t threads;               // threads on
  std::uint8_t flag[5];               // flags 1 to 5, copied for the procedure
};

// Fills settings from the options and the last PERFORM statement of list;
// more than one such statement is warned about.
void read_perform_statement(const PerformStatement* list, ThreadSettings* settings);

}  // namespace zav
