// Utility data sets, observation writers, the data set sort, access modes
// and closing (see utility_datasets.h).
#include "data/utility_datasets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "data/dataset_rows.h"
#include "data/messages.h"
#include "data/values.h"
#include "data/session.h"
#include "host_api.h"
#include "zav/modelling_records.h"

namespace platform::data {

namespace {

// Keeps a registry of the data sets the module closes itself and of the writers that fill the
// utility ones, and installs the services that work on them. A row travels in steps: a transfer
// copies the source's current observation into the target's output record, the handle's write
// function appends that record to the collected columns, and take_written_rows later builds the
// data set's observations from them. A writer must be bound before it can transfer. It holds its
// target's handle and looks the entry up at each use, so closing a data set leaves its writers
// without a target.
constexpr uint64_t kWriterMagic = 0x7A61762D77726974ull;  // "zav-writ"
constexpr int32_t kWriteFailed = 1;
constexpr int32_t kSortRefused = static_cast<int32_t>(0x80008010u);

// A data set the module closes itself; utility data sets also collect the
// rows written to them.
struct Closable {
  // A plain pointer: erasing the entry does not close the data set, so close_closable does that
  // first.
  OpenDataset* ds = nullptr;
  bool utility = false;
  std::optional<DatasetColumns> written;  // the rows so far, once the variables are known
  bool dirty = false;                     // rows written since the data set last took them
  std::vector<double> record_numbers;     // the output record the writer fills
  std::vector<std::string> record_texts;
  // Cleared when a transfer starts and after a sort. A write leaves it set, so a second write
  // without a transfer appends the same record again.
  bool has_record = false;
};

class Writer;

// What the module holds as its writer. The record's address is also the block's, which lets
// Writer::from reach the magic number and the owner behind it.
struct WriterBlock {
  zav::ObservationWriter record;
  uint64_t magic;
  Writer* owner;
};
// The same arrangement for the fast transfer: the function receives only the object and finds its
// Writer behind it.
struct WriterTransfer {
  zav::TransferObject object;
  Writer* owner;
};
// The casts from a record to its enclosing struct hold only while the record is the first member.
static_assert(offsetof(WriterBlock, record) == 0);
static_assert(offsetof(WriterTransfer, object) == 0);

class Writer {
 public:
  // The block and the transfer object point back at this Writer, so it must stay at one address.
  // The registry holds writers by unique_ptr, and growing its list does not move them.
  explicit Writer(zav::DatasetHandle* target) : target_(target) {
    block_.magic = kWriterMagic;
    block_.owner = this;
    transfer_.object.function = &Writer::fast_transfer;
    transfer_.owner = this;
    source_record_.transfer = &Writer::fast_transfer;
  }
  zav::ObservationWriter* record() { return &block_.record; }
  // The owner is used only when the magic number matches; null or another number gives null.
  static Writer* from(const void* w) {
    auto* block = static_cast<const WriterBlock*>(w);
    return block && block->magic == kWriterMagic ? block->owner : nullptr;
  }
  // The data set written, null once it is closed.
  Closable* target() const;

  void bind(OpenDataset& source, int32_t count) {
    source_ = &source;
    count_ = count;
  }
  // The flag and the two pointers are set together: without the option the module finds no flag
  // and null pointers, and goes through host_writer_transfer. Both ways end in transfer().
  void complete() {
    const bool fast = read_options().fast_transfer;
    block_.record.flags = fast ? zav::READER_FAST_TRANSFER : 0;
    block_.record.source_record = fast ? &source_record_ : nullptr;
    block_.record.transfer_object = fast ? &transfer_.object : nullptr;
  }
  // The source's current observation into the target's output record; no
  // record when the source has none (the next write then fails).
  void transfer() {
    Closable* target_set = target();
    if (!target_set) return;
    Closable& t = *target_set;
    // Cleared before the checks, so that a transfer that finds no observation does not leave the
    // previous row ready to be written again.
    t.has_record = false;
    if (!source_ || !OpenDataset::from(source_->handle()) || source_->current() < 0 || !t.written) return;
    const Dataset& data = source_->data();
    const int64_t obs = source_->current();
    const size_t n = std::min(static_cast<size_t>(count_), data.variable_count());
    // Both vectors get an entry for every variable, so one index serves both. A numeric 5 followed
    // by a character AB gives the numbers {5, missing} and the texts {empty, AB}.
    t.record_numbers.assign(n, standard_missing());
    t.record_texts.assign(n, std::string());
    for (size_t v = 0; v < n; ++v) {
      if (data.variable(v).type == VarType::Numeric) {
        t.record_numbers[v] = data.number(v, obs);
      } else {
        t.record_texts[v] = std::string(data.text(v, obs));
      }
    }
    t.has_record = true;
  }

 private:
  static void fast_transfer(zav::TransferObject* self) { reinterpret_cast<WriterTransfer*>(self)->owner->transfer(); }

  zav::DatasetHandle* target_;
  OpenDataset* source_ = nullptr;
  int32_t count_ = 0;
  WriterBlock block_{};
  WriterTransfer transfer_{};
  zav::TransferSource source_record_{};
};

// A std::map leaves its other entries in place when one is added or erased, so a pointer from
// closable_of lasts until its own entry goes.
struct Registry {
  std::map<const zav::DatasetHandle*, Closable> open;
  std::vector<std::unique_ptr<Writer>> writers;
};

Registry& registry() {
  static Registry r;
  return r;
}

Closable* closable_of(const zav::DatasetHandle* handle) {
  auto it = registry().open.find(handle);
  return it == registry().open.end() ? nullptr : &it->second;
}

Closable* Writer::target() const { return closable_of(target_); }

// It has no variables, which writer_bind takes as the sign that the data set can adopt those of
// its source.
std::shared_ptr<const Dataset> empty_dataset(const std::string& name) {
  return DatasetColumns().build(name, "utility data set " + name);
}

// The rows written so far become the data set's observations.
void take_written_rows(Closable& c) {
  // Nothing is built when no row came since the last time, so setting the mode and then freeing
  // the writer builds the data set once.
  if (!c.written || !c.dirty) return;
  const std::string name = c.ds->data().name();
  c.ds->replace_data(c.written->build(name, "utility data set " + name));
  c.dirty = false;
}

// The rows a utility data set holds now, as columns to write after.
DatasetColumns& columns_of(Closable& c) {
  // Copies the present observations the first time; later calls return the same columns. Without
  // the copy, rows written after a sort would replace the sorted ones instead of following them.
  if (!c.written) {
    c.written.emplace(c.ds->data().variables());
    for (int64_t obs = 0; obs < c.ds->data().observation_count(); ++obs) c.written->append(c.ds->data(), obs);
  }
  return *c.written;
}

void log_writer_problem(const Closable& c, const std::string& what) {
  const std::string name = c.ds->data().name();
  platform::log_catalog_message(zav::CATALOG_HOST, MSG_BAD_WRITER, name.c_str(), what.c_str());
}

// Entry 3 of a utility data set's function table: appends the output record.
int32_t write_record(zav::DatasetRequest* request) {
  Closable* c = closable_of(request ? request->dataset : nullptr);
  // A closed data set, a view, or a record that no transfer has filled fails the write, and
  // nothing is appended.
  if (!c || !c->utility || !OpenDataset::from(request->dataset) || !c->has_record || !c->written) return kWriteFailed;
  c->written->append(c->record_numbers, c->record_texts);
  // The data set still shows its earlier observations; this mark makes the next take_written_rows
  // bring the new ones in.
  c->dirty = true;
  return 0;
}

// Fills the two table entries that utility data sets do not serve.
int32_t refuse_io(zav::DatasetRequest*) { return -1; }

// The function table of utility data sets: the handle's own direct read,
// and the write.
const zav::DatasetFunctionTable* utility_functions(const zav::DatasetFunctionTable* base) {
  // Built once, from the base of the first call, and shared by every later utility data set. This
  // relies on all their handles having the same read_next.
  static const zav::DatasetFunctionTable table = {base->read_next, refuse_io, refuse_io, write_record};
  return &table;
}

// Logs the name of the service when the handle is not an open data set, so callers only have to
// return on null.
OpenDataset* dataset_of(const zav::DatasetHandle* handle, const char* service) {
  OpenDataset* ds = OpenDataset::from(handle);
  if (!ds) platform::log_catalog_message(zav::CATALOG_HOST, MSG_NOT_A_DATASET, service);
  return ds;
}

// A writer whose data set is still open.
Writer* writer_of(const void* writer, const char* service) {
  // A writer can outlive its data set. Once that is closed the writer is refused here, and only
  // writer_free still accepts it.
  Writer* w = Writer::from(writer);
  if (!w || !w->target()) {
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_NOT_A_DATASET, service);
    return nullptr;
  }
  return w;
}

// ---- services

int32_t create_utility_dataset(zav::DatasetHandle** slot, void* creation_block, const char*, int32_t) {
  // Done before the checks, so a refused creation leaves null in the caller's slot rather than an
  // old handle.
  if (slot) *slot = nullptr;
  const auto* block = static_cast<const zav::UtilityDatasetBlock*>(creation_block);
  if (!slot || !block) return -1;
  // Holds the length between 0 and the size of the field, so the view stays inside the name: -1
  // becomes 0.
  const auto length = static_cast<size_t>(std::clamp<int16_t>(block->name_length, 0, sizeof block->name));
  const std::string name = upper(trim_right(std::string_view(block->name, length)));
  if (!is_valid_name(name)) {
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_BAD_WRITER, name.c_str(), "a utility data set needs a valid name");
    return -1;
  }
  zav::DatasetHandle* handle = open_closable_for_step(empty_dataset(name), "utility data set " + name);
  // The call above has just added this entry, so the lookup finds it.
  Closable& c = *closable_of(handle);
  c.utility = true;
  c.ds->set_functions(utility_functions(handle->functions));
  *slot = handle;
  return 0;
}

void writer_create(zav::DatasetHandle* dataset, int32_t, int32_t, void** slot) {
  if (slot) *slot = nullptr;
  if (!dataset_of(dataset, "host_writer_create")) return;
  Closable* c = closable_of(dataset);
  // A view is in the registry but lacks the utility mark, and a DATA= data set has no entry at
  // all; both are refused.
  if (!c || !c->utility) {
    const std::string name = OpenDataset::from(dataset)->data().name();
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_BAD_WRITER, name.c_str(), "only utility data sets are written");
    return;
  }
  // The registry owns the writer. The module gets only the address of the record inside it, which
  // lasts until writer_free or close_utility_datasets.
  registry().writers.push_back(std::make_unique<Writer>(dataset));
  zav::ObservationWriter* record = registry().writers.back()->record();
  if (platform::current_step())
    platform::track_object(reinterpret_cast<zav::HostObject*>(record), "observation writer of data set " + c->ds->data().name());
  if (slot) *slot = record;
}

void writer_bind(void* writer, zav::DatasetHandle* source, int32_t, int32_t count, int32_t) {
  Writer* w = writer_of(writer, "host_writer_bind");
  OpenDataset* src = dataset_of(source, "host_writer_bind");
  if (!w || !src) return;
  Closable& t = *w->target();
  const Dataset& data = src->data();
  // A count of 2 for a source with A, B and C means A and B. The full number of variables is
  // allowed, and so is 0.
  if (count < 0 || static_cast<size_t>(count) > data.variable_count()) {
    log_writer_problem(t, "data set " + data.name() + " has no " + std::to_string(count) + " variables to write");
    return;
  }
  if (src == t.ds) {
    log_writer_problem(t, "a data set cannot be written from itself");
    return;
  }
  std::vector<Variable> vars(data.variables().begin(), data.variables().begin() + count);
  const std::vector<Variable>& have = t.ds->data().variables();
  // Variables are there after an earlier bind or a sort. They are matched by position, on type and
  // on the name without regard to case: x, Y fits X, Y, but Y, X does not.
  if (!have.empty()) {
    bool same = have.size() == vars.size();
    for (size_t v = 0; same && v < vars.size(); ++v)
      same = upper(have[v].name) == upper(vars[v].name) && have[v].type == vars[v].type;
    if (!same) {
      log_writer_problem(t, "its variables differ from those of data set " + data.name());
      return;
    }
    // Called for its effect: it makes sure that written exists and holds the present rows, since a
    // transfer leaves no record without it.
    columns_of(t);
  } else {
    t.written.emplace(std::move(vars));
    // Set although no row was written, because take_written_rows does nothing otherwise.
    t.dirty = true;
    take_written_rows(t);  // the variables are there from now on
  }
  // A refused bind returns before this, so the writer keeps its earlier source, or none.
  w->bind(*src, count);
}

void writer_complete(void* writer) {
  if (Writer* w = writer_of(writer, "host_writer_complete")) w->complete();
}

void writer_transfer(void* writer, int32_t) {
  if (Writer* w = writer_of(writer, "host_writer_transfer")) w->transfer();
}

void writer_free(void* writer) {
  if (!writer) return;
  // Not writer_of, since a writer whose data set was closed first must still be freed.
  Writer* w = Writer::from(writer);
  if (!w) {
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_NOT_A_DATASET, "host_writer_free");
    return;
  }
  if (Closable* t = w->target()) take_written_rows(*t);
  // The record lies inside the Writer, so it is untracked before the erase destroys both.
  platform::untrack_object(reinterpret_cast<zav::HostObject*>(w->record()));
  auto& writers = registry().writers;
  writers.erase(std::find_if(writers.begin(), writers.end(), [w](const auto& p) { return p.get() == w; }));
}

void dataset_set_mode(zav::DatasetHandle* dataset, int32_t mode) {
  OpenDataset* ds = dataset_of(dataset, "host_dataset_set_mode");
  if (!ds) return;
  // Done for every mode, so the rows written are in place before reading goes back to the first
  // observation.
  if (Closable* c = closable_of(dataset)) take_written_rows(*c);
  if (mode == zav::DATASET_MODE_READ) ds->rewind_group();
}

// Closes a utility data set or a view; the step's DATA= data sets stay open
// until the step ends (the module's other references to them would dangle).
void dataset_close(zav::DatasetHandle* dataset, int32_t) {
  // close_closable does nothing for a handle outside the registry, which is how DATA= data sets
  // stay open. Rows collected but not yet taken in go with the entry.
  if (dataset_of(dataset, "host_dataset_close")) close_closable(dataset);
}

// The sort of vector 472 slot 4: input and output data sets at 32 and 40,
// the key list at 64 (key_count entries).
int32_t sort_dataset(void* control_block, int32_t) {
  auto* block = static_cast<zav::SortControlBlock*>(control_block);
  if (!block) return kSortRefused;
  zav::SortCallbackRecord& r = block->record;
  // refuse overwrites this, so the status in the record and the returned value agree.
  r.sort_status = 0;
  auto refuse = [&](const std::string& name, const std::string& why) {
    platform::log_catalog_message(zav::CATALOG_HOST, MSG_BAD_SORT, name.c_str(), why.c_str());
    r.sort_status = kSortRefused;
    return kSortRefused;
  };
  auto* in_handle = static_cast<zav::DatasetHandle*>(r.input);
  auto* out_handle = static_cast<zav::DatasetHandle*>(r.output);
  OpenDataset* in = OpenDataset::from(in_handle);
  OpenDataset* out = OpenDataset::from(out_handle);
  Closable* target = out ? closable_of(out_handle) : nullptr;
  if (!in) return refuse("(none)", "the input is not an open data set");
  const Dataset& data = in->data();
  if (!target || !target->utility) return refuse(data.name(), "the output is not an open utility data set");
  // data refers to the input's observations, and the sort replaces those of the output while it
  // still needs them.
  if (in == out) return refuse(data.name(), "the output is the input itself");
  if (r.key_count < 1 || !r.keys) return refuse(data.name(), "no sort keys were given");
  const auto* list = static_cast<const int32_t*>(r.keys);
  std::vector<ByKey> keys;
  bool descending = false;
  // The marker holds for the next key only: marker, 3, 1 sorts by variable 3 descending, then by
  // variable 1 ascending.
  for (int32_t k = 0; k < r.key_count; ++k) {
    if (list[k] == zav::SORT_DESCENDING_NEXT) {
      descending = true;
      continue;
    }
    // Variable numbers start at 0. The key number in the message counts list entries, markers
    // included, so a bad number after one leading marker is key 2.
    if (list[k] < 0 || static_cast<size_t>(list[k]) >= data.variable_count())
      return refuse(data.name(), "key " + std::to_string(k + 1) + " is variable number " + std::to_string(list[k]) +
                                     ", which the data set does not have");
    keys.push_back({list[k], descending});
    descending = false;
  }
  // A list of markers alone ends here too, with descending still set.
  if (descending || keys.empty()) return refuse(data.name(), "the key list ends with the descending marker");
  const std::string name = out->data().name();
  out->replace_data(select_rows(data, sorted_rows(data, keys), name, "utility data set " + name));
  // Columns collected earlier no longer match the data set. The next bind copies the sorted rows
  // afresh, and until a transfer follows it a write fails for want of a record.
  target->written.reset();
  target->dirty = false;
  target->has_record = false;
  return 0;
}

const platform::ServiceRegistrar registrar([] {
  namespace s = platform::service;
  platform::install<s::host_create_utility_dataset>(&create_utility_dataset);
  platform::install<s::host_writer_create>(&writer_create);
  platform::install<s::host_writer_bind>(&writer_bind);
  platform::install<s::host_writer_complete>(&writer_complete);
  platform::install<s::host_writer_transfer>(&writer_transfer);
  platform::install<s::host_writer_free>(&writer_free);
  platform::install<s::host_dataset_set_mode>(&dataset_set_mode);
  platform::install<s::host_dataset_close>(&dataset_close);
  platform::install<s::host_sort_dataset>(&sort_dataset);
});

}  // namespace

zav::DatasetHandle* open_closable_for_step(std::shared_ptr<const Dataset> data, const std::string& what) {
  OpenDataset& ds = open_made_for_step(std::move(data));
  Closable entry;
  entry.ds = &ds;
  // The assignment replaces the whole entry, so a handle at an address used before does not take
  // over old rows or the utility mark.
  registry().open[ds.handle()] = std::move(entry);
  if (platform::current_step()) platform::track_object(reinterpret_cast<zav::HostObject*>(ds.handle()), what);
  return ds.handle();
}

bool close_closable(zav::DatasetHandle* handle) {
  auto it = registry().open.find(handle);
  if (it == registry().open.end()) return false;
  platform::untrack_object(reinterpret_cast<zav::HostObject*>(handle));
  it->second.ds->close();
  registry().open.erase(it);
  return true;
}

std::size_t open_closable_count() { return registry().open.size(); }
std::size_t live_writer_count() { return registry().writers.size(); }

// Neither closes the data sets nor builds the rows still collected, so it fits only where the data
// sets themselves are going away.
void close_utility_datasets() {
  registry().writers.clear();
  registry().open.clear();
}

}  // namespace platform::data
