// The opened data set: handle record, cursor over observations and BY
// groups, variable descriptors, and observation readers with their slow and
// fast transfers (see open_dataset.h).
#include "data/open_dataset.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "data/values.h"

namespace platform::data {
namespace {

// Lets a module read a data set through plain records while the state stays in C++ objects. A
// handle or reader pointer leads back to its owner through the block around it, once the magic
// number there matches. Groups are split first, then each group is entered and read until a null
// record; a reader is bound, completed, and then moves the observation of the last read. New
// contents raise a generation count, which tells readers that their column pointers and formatted
// texts are out of date.
constexpr uint64_t kReaderMagic = 0x7A61762D72656164ull;  // "zav-read"

// The way back casts a record pointer to its block, which works only while the record is the
// block's first member.
static_assert(offsetof(HandleBlock, record) == 0);
static_assert(offsetof(ReaderBlock, record) == 0);
static_assert(offsetof(TransferBlock, object) == 0);

// Entry 0 of the function table: the direct read of the next observation.
// At the end of the group the record is null and the status 0.
int32_t direct_read(zav::DatasetRequest* request) {
  OpenDataset* ds = OpenDataset::from(request ? request->dataset : nullptr);
  if (!ds) return -1;
  const ObservationRecord* rec = ds->read_next();
  request->record = const_cast<ObservationRecord*>(rec);
  if (!rec) {
    request->dataset->current_record = nullptr;
    request->dataset->general_record = nullptr;
  }
  return 0;
}

// The other entries: these handles are read only.
int32_t refuse_io(zav::DatasetRequest*) { return -1; }

// Only the read entry does work here; set_functions can put another table in its place.
constexpr zav::DatasetFunctionTable kFunctions = {direct_read, refuse_io, refuse_io, refuse_io};

}  // namespace

OpenDataset::OpenDataset(std::shared_ptr<const Dataset> data, ReadOptions options)
    : block_{}, data_(std::move(data)), options_(options) {
  block_.record.functions = &kFunctions;
  block_.record.flags = (options.general_path ? zav::DATASET_READ_GENERAL : 0) |
                        (options.check_status ? zav::DATASET_CHECK_STATUS : 0);
  block_.magic = kHandleMagic;
  // The block stores this object's address, so the object must not move; its copy operations are
  // deleted.
  block_.owner = this;
  describe_variables();
  // Until the first next_group, reads run over the whole data set.
  set_group_bounds(0, data_->observation_count());
}

void OpenDataset::describe_variables() {
  int64_t first_line = 0;
  if (!data_->lines().one_run(first_line)) {
    line_form_ = LineForm::searched;
  } else if (first_line == 0) {
    line_form_ = LineForm::none;
  } else {
    line_form_ = LineForm::counted;
    line_offset_ = first_line - data_->lines().first();
  }
  infos_.resize(data_->variable_count());
  for (size_t i = 0; i < infos_.size(); ++i) {
    const Variable& v = data_->variable(i);
    zav::VariableInfo& info = infos_[i];
    info.length = v.length;
    info.name_length = static_cast<int16_t>(v.name.size());
    info.number = static_cast<int32_t>(i);
    info.label_length = static_cast<int16_t>(v.label.size());
    info.type = v.type == VarType::Numeric ? zav::VARIABLE_NUMERIC : zav::VARIABLE_CHARACTER;
    // Value labels alone count as an attached format, but format_named stays 0 for them.
    const bool attached = v.format.given || !v.format.value_labels.empty();
    // Handles count from 1 so that 0 can mean no format: variable 0 gets handle 1.
    info.format_handle = attached ? static_cast<int32_t>(i) + 1 : 0;
    info.format_named = v.format.given ? 1 : 0;
    info.format_attached = attached ? 1 : 0;
    info.format_decimals = static_cast<int16_t>(v.format.kind == Format::Kind::Fixed ? v.format.decimals : 0);
    // Name and label point into the data set's own strings, so the descriptors must be filled
    // again whenever data_ changes.
    info.name = v.name.data();
    info.label = v.label.data();
    info.formatted_width = v.format.width;
  }
}

OpenDataset::~OpenDataset() { block_.magic = 0; }

void OpenDataset::replace_data(std::shared_ptr<const Dataset> data) {
  data_ = std::move(data);
  // Readers hold raw pointers into the old columns; the new count makes them look the columns up
  // again before the next transfer.
  ++generation_;
  describe_variables();
  // Group starts are observation numbers of the old contents, so the BY state goes with them. A
  // caller that wants groups must call set_by again.
  by_keys_.clear();
  grouping_ = {};
  starts_.clear();
  group_ = -1;
  set_group_bounds(0, data_->observation_count());
}

void OpenDataset::close() {
  // From here on OpenDataset::from answers null for this handle.
  block_.magic = 0;
  // This destroys the readers, so pointers from create_reader must not be used afterwards.
  readers_.clear();
  lists_.clear();
  replace_data(std::make_shared<const Dataset>(data_->name(), data_->source(), std::vector<Variable>{},
                                               std::vector<NumberColumn>{}, std::vector<TextColumn>{},
                                               ObservationLines{}));
}

// Changes of group, contents and BY variables all pass through here, so that cursor, record words
// and kept BY values are reset together. Equal bounds make the next read answer null.
void OpenDataset::set_group_bounds(int64_t begin, int64_t end) {
  begin_ = begin;
  end_ = end;
  next_ = begin;
  current_ = -1;
  group_by_values_made_ = false;
  block_.record.current_record = nullptr;
  block_.record.general_record = nullptr;
}

DataStatus OpenDataset::set_by(std::vector<ByKey> keys, bool notsorted) {
  by_keys_ = std::move(keys);
  grouping_ = {};
  starts_.clear();
  group_ = -1;
  if (!by_keys_.empty()) grouping_ = split_by_groups(*data_, by_keys_, notsorted, starts_);
  // A failed split leaves an empty range, so a read ends at once instead of running over unordered
  // data.
  set_group_bounds(0, grouping_ ? data_->observation_count() : 0);
  return grouping_;
}

bool OpenDataset::next_group() {
  if (!grouping_) return false;
  if (by_keys_.empty()) {
    // one group: the whole data set, when it has observations
    if (group_ >= 0 || data_->observation_count() == 0) {
      // Reached on the second call, or on the first when the data set is empty. The range becomes
      // empty, so further reads give null.
      group_ = 0;
      set_group_bounds(end_, end_);
      return false;
    }
    group_ = 0;
    set_group_bounds(0, data_->observation_count());
    return true;
  }
  // starts_ holds one entry more than there are groups: {0, 3, 5} means two groups, observations 0
  // to 2 and 3 to 4.
  int64_t groups = static_cast<int64_t>(starts_.size()) - 1;
  if (group_ + 1 >= groups) {
    // Parking the index past the last group keeps later calls answering false.
    group_ = groups;
    set_group_bounds(data_->observation_count(), data_->observation_count());
    return false;
  }
  ++group_;
  set_group_bounds(starts_[static_cast<size_t>(group_)], starts_[static_cast<size_t>(group_) + 1]);
  return true;
}

bool OpenDataset::rewind_group() {
  set_group_bounds(begin_, end_);
  return true;
}

std::string OpenDataset::current_by_line() const { return by_line(current_by_values()); }

std::vector<ByValue> OpenDataset::current_by_values() const {
  // The values are taken from the group's first observation, so an empty range has none to give.
  if (by_keys_.empty() || begin_ >= end_) return {};
  if (!group_by_values_made_) {
    group_by_values_ = by_values(*data_, by_keys_, begin_);
    group_by_values_made_ = true;
  }
  return group_by_values_;
}

void OpenDataset::settle_read_status(zav::DatasetRequest* request, int32_t status) {
  if (status == 0) {
    block_.record.current_record = request->record;
    ++block_.record.observation_counter;
    return;
  }
  request->record = nullptr;
  // With no current observation, a transfer after a failed read moves nothing.
  current_ = -1;
  block_.record.current_record = nullptr;
  block_.record.general_record = nullptr;
}

zav::VariableInfo* OpenDataset::info(int32_t var) {
  if (var < 0 || static_cast<size_t>(var) >= infos_.size()) return nullptr;
  return &infos_[static_cast<size_t>(var)];
}

Reader* OpenDataset::create_reader(int32_t bindings) {
  // Each reader has its own heap object, so pointers handed out stay valid when the vector grows.
  readers_.push_back(std::make_unique<Reader>(*this, bindings));
  return readers_.back().get();
}

void OpenDataset::free_reader(Reader* r) {
  // A pointer that is not one of this data set's readers is ignored.
  auto it = std::find_if(readers_.begin(), readers_.end(), [&](const auto& p) { return p.get() == r; });
  if (it != readers_.end()) readers_.erase(it);
}

int32_t* OpenDataset::keep_list(std::vector<int32_t> list) {
  // An empty list still gets one cell, set to zero. The cells stay where they are when lists_
  // grows, since only the owning pointers move.
  auto block = std::make_unique<int32_t[]>(std::max<size_t>(list.size(), 1));
  std::copy(list.begin(), list.end(), block.get());
  lists_.push_back(std::move(block));
  return lists_.back().get();
}

Reader::Reader(OpenDataset& ds, int32_t bindings) : ds_(ds) {
  block_.magic = kReaderMagic;
  block_.owner = this;
  // The same function is offered in two places: in the transfer object, which leads back to this
  // reader, and in the source record.
  transfer_.object.function = &Reader::fast_transfer;
  transfer_.owner = this;
  source_.transfer = &Reader::fast_transfer;
  if (bindings > 0) bindings_.reserve(static_cast<size_t>(bindings));
}

Reader* Reader::from(const zav::ObservationReader* r) {
  if (!r) return nullptr;
  auto* block = reinterpret_cast<const ReaderBlock*>(r);
  return block->magic == kReaderMagic ? block->owner : nullptr;
}

Status Reader::bind(const Binding& b) {
  const Dataset& data = ds_.data();
  if (b.variable < 0 || static_cast<size_t>(b.variable) >= data.variable_count())
    return Failure{"variable number " + std::to_string(b.variable) + " does not exist in " + data.name()};
  const Variable& v = data.variable(static_cast<size_t>(b.variable));
  bool numeric = v.type == VarType::Numeric;
  // A numeric binding always moves 8 bytes, so its length is not checked.
  if (b.length <= 0 && !(b.kind == zav::BIND_NUMERIC))
    return Failure{"binding of " + v.name + " with length " + std::to_string(b.length)};
  switch (b.kind) {
    case zav::BIND_NUMERIC:
      if (!numeric) return Failure{v.name + " is character and cannot be read as a number"};
      break;
    case zav::BIND_CHARACTERS:
      if (numeric) return Failure{v.name + " is numeric and has no character value"};
      break;
    case zav::BIND_FORMATTED:
      break;
    case zav::BIND_PACKED:
      // A packed number is copied as a whole double, so any length but 8 would disagree with what
      // is written. Character values may take any positive length.
      if (numeric && b.length != 8)
        return Failure{"numeric " + v.name + " packs into 8 bytes, not " + std::to_string(b.length)};
      break;
    default:
      return Failure{"unknown binding kind " + std::to_string(b.kind)};
  }
  bindings_.push_back(b);
  // Kept in step with bindings_, because formatted_text uses one index for both.
  formatted_.emplace_back();
  copies_made_ = false;
  return {};
}

void Reader::complete() {
  // The fast transfer passes no row, so a binding without a buffer would have no destination; one
  // such binding rules the fast path out for the whole reader.
  bool own_buffers = std::all_of(bindings_.begin(), bindings_.end(), [](const Binding& b) { return b.buffer; });
  bool fast = ds_.options().fast_transfer && own_buffers;
  block_.record.flags = fast ? zav::READER_FAST_TRANSFER : 0;
  block_.record.source_record = fast ? &source_ : nullptr;
  block_.record.transfer_object = fast ? &transfer_.object : nullptr;
}

void Reader::fast_transfer(zav::TransferObject* self) {
  reinterpret_cast<TransferBlock*>(self)->owner->transfer(nullptr);
}

const std::string& Reader::formatted_text(const Binding& b, int64_t obs) {
  if (formatted_generation_ != ds_.data_generation()) {
    // Only the counts are reset; entries beyond them are never compared, so their old texts do no
    // harm.
    for (FormattedTexts& kept : formatted_) kept.count = kept.next = 0;
    formatted_generation_ = ds_.data_generation();
  }
  // The index comes from the address of b, so b must be the element inside bindings_ and not a
  // copy.
  FormattedTexts& kept = formatted_[static_cast<size_t>(&b - bindings_.data())];
  const Dataset& data = ds_.data();
  const auto var = static_cast<size_t>(b.variable);
  const bool numeric = data.variable(var).type == VarType::Numeric;
  // Numbers by their bits: values that compare equal may format apart (0
  // and -0, the missing codes).
  const uint64_t bits = numeric ? std::bit_cast<uint64_t>(data.number(var, obs)) : 0;
  const std::string_view value = numeric ? std::string_view() : data.text(var, obs);
  for (size_t i = 0; i < kept.count; ++i) {
    const FormattedText& e = kept.entries[i];
    if (numeric ? e.bits == bits : e.value == value) return e.text;
  }
  size_t i = kept.count;
  if (i < FormattedTexts::kKept) {
    ++kept.count;
  } else {
    // With four entries in use, the fifth distinct value replaces entry 0, the sixth entry 1, and
    // so on round the ring.
    i = kept.next;
    kept.next = (kept.next + 1) % FormattedTexts::kKept;
  }
  FormattedText& e = kept.entries[i];
  e.bits = bits;
  e.value.assign(value);
  e.text = data.formatted(var, obs, b.length);
  // The reference points into the kept entry and is good until that entry is replaced or the
  // bindings change, so the caller copies the text at once.
  return e.text;
}

bool Reader::make_number_copies() {
  const Dataset& data = ds_.data();
  number_copies_.clear();
  numbers_only_ = true;
  for (const Binding& b : bindings_) {
    const auto var = static_cast<size_t>(b.variable);
    // Numeric and packed bindings of a numeric variable both move the same 8 bytes. The variable
    // is checked again because the contents may have been replaced since bind.
    const bool number = (b.kind == zav::BIND_NUMERIC || b.kind == zav::BIND_PACKED) &&
                        var < data.variable_count() && data.variable(var).type == VarType::Numeric;
    if (!number || b.buffer == nullptr) {
      // One other binding sends the whole reader through transfer_bindings, so a partial list is
      // of no use.
      numbers_only_ = false;
      number_copies_.clear();
      break;
    }
    number_copies_.push_back({data.numbers(var), b.buffer});
  }
  run_columns_.clear();
  run_into_ = nullptr;
  bool consecutive = numbers_only_ && !number_copies_.empty();
  // Cell k must lie 8 * k bytes after the first, in binding order: offsets 0, 8, 16 qualify, while
  // 0, 16 or 8, 0 do not.
  for (size_t k = 0; consecutive && k < number_copies_.size(); ++k)
    consecutive = static_cast<char*>(number_copies_[k].into) ==
                  static_cast<char*>(number_copies_[0].into) + k * sizeof(double);
  if (consecutive) {
    for (const NumberCopy& c : number_copies_) run_columns_.push_back(c.values);
    run_into_ = static_cast<double*>(number_copies_[0].into);
  }
  // Set even when the answer is no, so that the bindings are not examined again for every
  // observation.
  copies_made_ = true;
  copies_generation_ = ds_.data_generation();
  return numbers_only_;
}

void Reader::transfer_bindings(void* row, int64_t obs) {
  const Dataset& data = ds_.data();
  for (const Binding& b : bindings_) {
    // A binding's own buffer wins over the row. With neither, the binding is skipped.
    void* dst = b.buffer ? b.buffer : (row ? static_cast<char*>(row) + b.offset : nullptr);
    if (!dst) continue;
    auto var = static_cast<size_t>(b.variable);
    const Variable& v = data.variable(var);
    switch (b.kind) {
      case zav::BIND_NUMERIC: {
        double x = data.number(var, obs);
        // The destination may be unaligned for a double, for instance at an odd offset in a row,
        // so the bytes are copied.
        std::memcpy(dst, &x, sizeof x);
        break;
      }
      case zav::BIND_CHARACTERS:
        copy_padded(static_cast<char*>(dst), data.text(var, obs), b.length);
        break;
      case zav::BIND_FORMATTED:
        copy_padded(static_cast<char*>(dst), formatted_text(b, obs), b.length);
        break;
      case zav::BIND_PACKED:
        if (v.type == VarType::Numeric) {
          double x = data.number(var, obs);
          std::memcpy(dst, &x, sizeof x);
        } else {
          copy_padded(static_cast<char*>(dst), data.text(var, obs), b.length);
        }
        break;
    }
  }
}

}  // namespace platform::data
