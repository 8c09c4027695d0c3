// A data set opened for a step: the host-side `DatasetHandle` record that
// the module reads and fills (one of the host data records), its cursor
// over the observations and BY groups, its `VariableInfo` descriptors, and
// the observation readers made on it.
//
// Reading, as the module sees it:
//   - `host_next_by_group` positions the handle at the next BY group (the
//     whole data set is one group without BY variables) and answers 1, or 0
//     when no group is left.
//   - Each direct read (entry 0 of the handle's function table, or
//     `host_read_next` when the handle's flag bit 0 asks for the general
//     path) gives the next observation of the group. At the end of the
//     group the read answers status 0 with a null record (both the
//     request's record word and the handle's record words are null), so
//     that the caller's loop ends on the null record whichever path it
//     takes; a nonzero status is only ever a real failure.
//   - `host_rewind_by_group` puts the cursor back at the group's first
//     observation.
//   - A reader's transfer moves the bound values of the current observation
//     (the one the last read gave) into their buffers.
// Attribute values (`host_dataset_attribute`): code 2 and 3 write an int64
// (observations), 17 an int32 (1: observation numbers can be asked), 23 an
// int32 (1: ready for the BY loop; 0: no observations; -1: the BY groups are
// out of order, already logged).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/by_groups.h"
#include "data/dataset.h"
#include "zav/host_records.h"

namespace platform::data {

class OpenDataset;
class Reader;

// How a handle offers its observations (tests choose; the default is the
// direct read with a fast transfer).
struct ReadOptions {
  bool general_path = false;   // handle flag bit 0: reads go through host_read_next
  bool check_status = false;   // handle flag bit 1: every read status goes to host_read_status
  bool fast_transfer = true;   // readers offer the fast transfer when their bindings allow it
};

// The handle record and a way back to its owner; standard layout, so a
// `DatasetHandle*` given to the module converts back to the block.
inline constexpr uint64_t kHandleMagic = 0x7A61762D64617461ull;  // "zav-data"

struct HandleBlock {
  zav::DatasetHandle record;
  uint64_t magic;
  OpenDataset* owner;
};

class OpenDataset {
 public:
  OpenDataset(std::shared_ptr<const Dataset> data, ReadOptions options);
  ~OpenDataset();
  OpenDataset(const OpenDataset&) = delete;
  OpenDataset& operator=(const OpenDataset&) = delete;

  // The record handed to the module, and the way back from it (null for a
  // pointer that is no open data set's handle).
  zav::DatasetHandle* handle() { return &block_.record; }
  // Every read of an observation finds its data set again: inline.
  static OpenDataset* from(const zav::DatasetHandle* handle) {
    if (!handle) return nullptr;
    auto* block = reinterpret_cast<const HandleBlock*>(handle);
    return block->magic == kHandleMagic ? block->owner : nullptr;
  }

  const Dataset& data() const { return *data_; }
  const std::shared_ptr<const Dataset>& shared_data() const { return data_; }
  // Counts the contents the handle has had (see replace_data), so that what
  // a reader keeps of them can tell they changed.
  uint64_t data_generation() const { return generation_; }
  const ReadOptions& options() const { return options_; }

  // BY variables of the step; splits the groups at once. On an error (groups
  // out of order) the handle offers no group and attribute 23 answers -1.
  DataStatus set_by(std::vector<ByKey> keys, bool notsorted);
  const std::vector<ByKey>& by_keys() const { return by_keys_; }
  // Whether the groups of the last set_by could be split.
  bool groups_split() const { return grouping_.ok(); }

  // Moves to the next BY group: true when there is one.
  bool next_group();
  // Puts the cursor back at the first observation of the current group.
  bool rewind_group();
  // The BY line of the current group ("g=1"), empty without BY variables.
  std::string current_by_line() const;
  std::vector<ByValue> current_by_values() const;
  // 1-based number of the current group, 0 before the first.
  int64_t group_number() const { return group_ + 1; }

  // Reads the next observation of the current group (before the first
  // next_group: of the whole data set); null at the end of the group. The
  // record is the handle's own, rewritten at every read. Inline: both
  // passes of a step read every observation.
  const ObservationRecord* read_next() {
    if (next_ >= end_) {
      current_ = -1;
      block_.record.current_record = nullptr;
      block_.record.general_record = nullptr;
      return nullptr;
    }
    current_ = next_++;
    record_.number = current_ + 1;
    switch (line_form_) {
      case LineForm::none: record_.line = 0; break;
      case LineForm::counted: record_.line = current_ + line_offset_; break;
      case LineForm::searched: record_.line = data_->line(current_); break;
    }
    return &record_;
  }
  // What host_read_status does with a read's status. 0 (a handle whose flag
  // bit 1 sends every status here): the read stands, as the module would
  // have taken it (current record = the request's record, counter + 1).
  // Nonzero: the read failed; every record word is cleared so that the
  // caller's loop ends instead of reading a stale record again.
  void settle_read_status(zav::DatasetRequest* request, int32_t status);
  // 0-based number of the current observation, -1 when there is none.
  int64_t current() const { return current_; }

  // The descriptor of variable number `var`, null when there is none.
  zav::VariableInfo* info(int32_t var);

  // Readers made on this data set; freed with it when the module leaves one.
  Reader* create_reader(int32_t bindings);
  void free_reader(Reader* r);
  size_t reader_count() const { return readers_.size(); }

  // Storage for host-made variable lists (default VAR lists) that must live
  // as long as the handle.
  int32_t* keep_list(std::vector<int32_t> list);

  // Data sets the host writes (utility data sets): new contents, read from
  // the first observation again, without BY groups. Descriptors handed out
  // before stay valid while the variable count stays the same.
  void replace_data(std::shared_ptr<const Dataset> data);
  // The handle's table of direct read and write functions.
  void set_functions(const zav::DatasetFunctionTable* functions) { block_.record.functions = functions; }
  // Closed or released: the handle is no open data set any more (services
  // given it log so) and its readers and values are gone; the record itself
  // stays until the step ends, so that a stale handle is recognised.
  void close();

 private:
  void set_group_bounds(int64_t begin, int64_t end);
  // The variable descriptors and the line form of the data set's contents.
  void describe_variables();

  HandleBlock block_;
  std::shared_ptr<const Dataset> data_;
  uint64_t generation_ = 0;
  ReadOptions options_;
  std::vector<zav::VariableInfo> infos_;
  std::vector<ByKey> by_keys_;
  DataStatus grouping_;  // what the last set_by gave
  std::vector<int64_t> starts_;  // group starts, then the observation count
  // The BY values of the current group, made at the first ask: every output
  // of the group asks for them.
  mutable std::vector<ByValue> group_by_values_;
  mutable bool group_by_values_made_ = false;
  int64_t group_ = -1;           // index into starts_, -1 before the first group
  int64_t begin_ = 0, end_ = 0, next_ = 0, current_ = -1;
  ObservationRecord record_{};  // of the current observation
  // How a read finds its observation's line: the data set's lines looked
  // up once for all (see describe_variables), as most data sets are read
  // from a file without breaks or made in memory, instead of at every read.
  enum class LineForm : uint8_t { none, counted, searched };
  LineForm line_form_ = LineForm::searched;
  int64_t line_offset_ = 0;  // counted: the line of observation obs is obs + line_offset_
  std::vector<std::unique_ptr<Reader>> readers_;
  std::vector<std::unique_ptr<int32_t[]>> lists_;
};

// One binding of a reader: variable, destination (buffer, or the row given
// to the transfer plus the offset), length and kind.
struct Binding {
  int32_t variable;
  int32_t offset;
  void* buffer;
  int32_t length;
  int32_t kind;
};

// The reader record and its way back; the transfer object whose first word
// the module calls on the fast path; the source record holding that
// function at byte 32.
struct ReaderBlock {
  zav::ObservationReader record;
  uint64_t magic;
  Reader* owner;
};
struct TransferBlock {
  zav::TransferObject object;
  Reader* owner;
};

class Reader {
 public:
  Reader(OpenDataset& ds, int32_t bindings);
  zav::ObservationReader* record() { return &block_.record; }
  static Reader* from(const zav::ObservationReader* r);
  OpenDataset& dataset() { return ds_; }

  // Adds a binding; the reason when the kind does not suit the variable or
  // the variable does not exist.
  Status bind(const Binding& b);
  // Ready after the bindings: offers the fast transfer when allowed and
  // every binding has a buffer of its own.
  void complete();
  // Moves the bound values of the current observation into their places;
  // `row` is the base of packed bindings without a buffer. Inline: both
  // passes of a step transfer every observation.
  void transfer(void* row) {
    const int64_t obs = ds_.current();
    if (obs < 0) return;
    if (copies_numbers()) {
      if (run_into_ != nullptr) {
        // Consecutive cells (see copy_run).
        copy_run(run_into_, run_columns_.data(), run_columns_.size(), obs);
        return;
      }
      const NumberCopy* c = number_copies_.data();
      const NumberCopy* const end = c + number_copies_.size();
#pragma GCC unroll 4
      for (; c != end; ++c) std::memcpy(c->into, c->values + obs, sizeof(double));
      return;
    }
    transfer_bindings(row, obs);
  }
  const std::vector<Binding>& bindings() const { return bindings_; }

 private:
  static void fast_transfer(zav::TransferObject* self);
  // Value obs of each of n columns into consecutive doubles. Up to 16
  // columns (the analysis values of nearly every step) the copies are laid
  // out in full and entered at the n-th from the end: each value then costs
  // a load of its column, one of the value and a store, with no loop
  // around them. Doubles are moved as they are, so missing codes keep their
  // bits; stores through double* cannot change the pointers here, which the
  // compiler then keeps in registers.
  static void copy_run(double* to, const double* const* columns, size_t n, int64_t obs) {
    switch (n) {
#define ZAV_RUN_COPY(k) \
  case k + 1:           \
    to[k] = columns[k][obs]; \
    [[fallthrough]];
      ZAV_RUN_COPY(15) ZAV_RUN_COPY(14) ZAV_RUN_COPY(13) ZAV_RUN_COPY(12) ZAV_RUN_COPY(11) ZAV_RUN_COPY(10)
      ZAV_RUN_COPY(9) ZAV_RUN_COPY(8) ZAV_RUN_COPY(7) ZAV_RUN_COPY(6) ZAV_RUN_COPY(5) ZAV_RUN_COPY(4)
      ZAV_RUN_COPY(3) ZAV_RUN_COPY(2) ZAV_RUN_COPY(1) ZAV_RUN_COPY(0)
#undef ZAV_RUN_COPY
      case 0:
        return;
      default:
        for (size_t k = 0; k < n; ++k) to[k] = columns[k][obs];
    }
  }
  // The transfer of bindings that are not all numbers, binding by binding
  // (out of line, so that the copies of numbers stay a short call).
  [[gnu::noinline]] void transfer_bindings(void* row, int64_t obs);

  // The formatted texts a formatted binding made last, each with the value
  // it was made from (a number's bits or a character value): a CLASS or
  // treatment variable takes a few values over and over, and formatting a
  // number for every observation costs more than the rest of its transfer.
  // A new value takes the place of the one kept longest.
  struct FormattedText {
    uint64_t bits = 0;  // numeric variables
    std::string value;  // character variables
    std::string text;
  };
  struct FormattedTexts {
    static constexpr size_t kKept = 4;
    FormattedText entries[kKept];
    size_t count = 0;
    size_t next = 0;  // the entry a new value replaces once all are used
  };
  // The formatted text of binding b (one of bindings_) for observation obs.
  const std::string& formatted_text(const Binding& b, int64_t obs);

  // A reader whose bindings are all numbers into buffers of their own (the
  // analysis variables of most steps, read once for the analysis and again
  // for the graph data) copies each value straight from its column: one
  // load and one store a binding, instead of the kind, the variable and
  // the column looked up again for every observation. Made again when the
  // bindings or the data set's contents change.
  struct NumberCopy {
    const double* values;
    void* into;
  };
  // True when the bindings are all such numbers; makes number_copies_
  // when the bindings or the contents changed since they were made.
  bool copies_numbers() {
    if (copies_made_ && copies_generation_ == ds_.data_generation()) return numbers_only_;
    return make_number_copies();
  }
  bool make_number_copies();

  OpenDataset& ds_;
  ReaderBlock block_{};
  TransferBlock transfer_{};
  zav::TransferSource source_{};
  std::vector<Binding> bindings_;
  std::vector<FormattedTexts> formatted_;  // one per binding, used by formatted ones
  uint64_t formatted_generation_ = 0;      // the data set contents they were made from
  std::vector<NumberCopy> number_copies_;  // see copies_numbers
  // When the copies go to consecutive doubles (the module's array of
  // analysis values, as most steps bind it): their columns in binding
  // order and the first cell; null otherwise. The columns are kept apart
  // from number_copies_, densely: the copy loop over them takes a sixth
  // fewer instructions than one over the pairs.
  std::vector<const double*> run_columns_;
  double* run_into_ = nullptr;
  uint64_t copies_generation_ = 0;         // the data set contents they were made from
  bool copies_made_ = false;  // cleared by a new binding
  bool numbers_only_ = false;
};

}  // namespace platform::data
