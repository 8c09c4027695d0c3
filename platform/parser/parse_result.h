// ParseResult: what the statement parser leaves for one step: the
// parsed-statements block the procedure reads (flags and value slots with
// their lists), the BY statement as the host's BY-group service needs it, the
// data sets opened by DATA= or by default, and the parse status.
#pragma once

#include <cstdint>
#include <vector>

#include "parser/dataset_variables.h"
#include "zav/parse_records.h"
#include "zav/verify.h"

namespace platform::parser {

// One BY variable with its order.
struct ByVariable {
  std::int32_t number = -1;
  bool descending = false;
};

class ParseResult {
 public:
  ParseResult();
  ParseResult(const ParseResult&) = delete;
  ParseResult& operator=(const ParseResult&) = delete;

  // The block whose address goes into the parse record.
  zav::ParsedStatements* block() { return &block_; }
  const zav::ParsedStatements* block() const { return &block_; }

  // Makes `count` empty value slots (a second call with the same count keeps
  // what they hold). Returns false for a count out of range.
  bool set_slot_count(int count);
  int slot_count() const { return static_cast<int>(slots_.size()); }
  // Slot n, for n within the slot count.
  zav::ValueSlot& slot(int n) {
    ZAV_ASSERT(n >= 0 && n < slot_count());
    return slots_[static_cast<std::size_t>(n)];
  }
  const zav::ValueSlot& slot(int n) const {
    ZAV_ASSERT(n >= 0 && n < slot_count());
    return slots_[static_cast<std::size_t>(n)];
  }

  // List entries of slot n; `finish` publishes them into the slot records.
  std::vector<std::int32_t>& list(int n) {
    ZAV_ASSERT(n >= 0 && n < slot_count());
    return lists_[static_cast<std::size_t>(n)];
  }
  const std::vector<std::int32_t>& list(int n) const {
    ZAV_ASSERT(n >= 0 && n < slot_count());
    return lists_[static_cast<std::size_t>(n)];
  }

  // The slot the grammar's data set action filled (ACT_OPEN_DATASET or
  // ACT_DEFAULT_DATASET), or -1 when no data set was opened.
  int dataset_slot = -1;
  void finish();

  // Option flag n (0 to kFlagCount - 1).
  static constexpr int kFlagCount = 8 * zav::kOptionFlagBytes;
  void set_flag(int n);
  bool flag(int n) const;

  std::vector<ByVariable>& by_variables() { return by_variables_; }
  const std::vector<ByVariable>& by_variables() const { return by_variables_; }
  bool by_notsorted = false;

  // Data sets opened for the step, kept so that their handles stay known.
  std::vector<OpenedDataset>& datasets() { return datasets_; }

  std::int16_t status = 0;
  int error_count = 0;

 private:
  zav::ParsedStatements block_{};
  std::vector<zav::ValueSlot> slots_;
  std::vector<std::vector<std::int32_t>> lists_;
  std::vector<ByVariable> by_variables_;
  std::vector<OpenedDataset> datasets_;
};

}  // namespace platform::parser
