// A minimal host root for the statement-parsing tests: service vector
// tables with the entries these tests need, a step context that holds the
// ParseState, an allocator that counts its blocks and can be told to fail,
// and records of the calls made. host_end_step throws StepEnded, so a test
// sees where a step would have ended.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "zav/host_records.h"

namespace fake_host {

// Thrown by host_end_step with its completion code.
struct StepEnded {
  int32_t code;
};

struct LoggedMessage {
  int32_t catalog;
  int32_t number;
  std::vector<int32_t> args;  // the two integer arguments of the messages that take them
};

struct Allocation {
  uint64_t size;
  uint32_t flags;
};

struct Binding {
  void* function;
  void* context_handle;
  void* module;
};

struct RunCall {
  void* grammar;
  void* parse_state;
  int32_t trace_level;
  void* argument;
};

// Installs itself as the module's host root for its lifetime (and restores
// the previous one afterwards).
class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  static FakeHost& current();

  // Allocation number n (1-based, counted from now) fails.
  void fail_allocation(int32_t n) { fail_at_ = allocation_count_ + n; }
  size_t live_blocks() const { return live_.size(); }

  zav::HostRoot root{};
  zav::StepContext step_context{};
  zav::StatementArea statement_area{};
  zav::StatementRecord statement_record{};
  zav::StepContext other_context{};   // a second context for the binding choice
  uint8_t upcase_table[256];
  uint8_t char_class_table[256];
  zav::EncodingRecord encoding_record{};

  // Inputs.
  const char* debug_setting = nullptr;  // value of the DEBUG setting, or null
  int32_t bind_result = 0;

  // Records.
  std::vector<Allocation> allocations;
  std::vector<LoggedMessage> messages;
  std::vector<Binding> bindings;
  std::vector<RunCall> runs;
  std::vector<std::string> calls;       // start-up calls in order
  void** registered_slot = nullptr;
  int32_t upcase_calls = 0;
  int32_t parser_handles_created = 0;
  int32_t parser_debug_calls = 0;
  int32_t condition = 0;

  // Allocator entries.
  void* allocate(uint64_t size, uint32_t flags);
  void release(void* block);

 private:
  std::vector<zav::HostEntry*> vectors_;
  std::vector<std::vector<zav::HostEntry>> tables_;
  std::vector<uint8_t> used_;
  zav::HostAllocator allocator_{};
  std::set<void*> live_;
  int64_t allocation_count_ = 0;
  int64_t fail_at_ = -1;
  zav::HostRoot* saved_root_ = nullptr;
};

// Values the fake returns from host_step_value_a/b/c and
// host_create_parser_handle, and the context handles of its two contexts.
inline constexpr uint64_t kValueA = 0xA1, kValueB = 0xB2, kValueC = 0xC3;
inline void* const kParserHandle = reinterpret_cast<void*>(0x5151);
inline void* const kBoundHandle = reinterpret_cast<void*>(0x7777);
inline void* const kStepContextHandle = reinterpret_cast<void*>(0x1100);
inline void* const kOtherContextHandle = reinterpret_cast<void*>(0x2200);

}  // namespace fake_host
