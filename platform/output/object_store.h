// The records of the host objects a step makes, in blocks of fixed size, so
// that a record keeps its address for the whole step (the module holds it
// as the object's handle and reads its class word through it, also after
// releasing it) and a handle can be looked up without a table per object:
// a pointer is one of the store's records when it lies on a record boundary
// inside one of its blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zav::output {

template <class Record, std::size_t kBlock = 1024>
class RecordStore {
 public:
  // A new value-initialised record.
  Record* make() {
    if (blocks_.empty() || used_ == kBlock) {
      blocks_.push_back(std::make_unique<Record[]>(kBlock));
      const Record* begin = blocks_.back().get();
      starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), begin, std::less<const Record*>()), begin);
      used_ = 0;
    }
    Record* record = &blocks_.back()[used_++];
    *record = Record{};
    return record;
  }

  // The record at p, or null when p is no record made since the last clear.
  Record* find(const void* p) const {
    const auto* r = static_cast<const Record*>(p);
    auto it = std::upper_bound(starts_.begin(), starts_.end(), r, std::less<const Record*>());
    if (it == starts_.begin()) return nullptr;
    const Record* begin = *--it;
    const auto offset = reinterpret_cast<std::uintptr_t>(r) - reinterpret_cast<std::uintptr_t>(begin);
    if (offset % sizeof(Record) != 0 || offset / sizeof(Record) >= limit(begin)) return nullptr;
    return const_cast<Record*>(r);
  }

  // Calls f on every record, in the order made.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t b = 0; b < blocks_.size(); ++b)
      for (std::size_t k = 0; k < (b + 1 == blocks_.size() ? used_ : kBlock); ++k) f(blocks_[b][k]);
  }

  // Forgets every record (their memory goes).
  void clear() {
    blocks_.clear();
    starts_.clear();
    used_ = 0;
  }

 private:
  // The records in use in the block starting at begin.
  std::size_t limit(const Record* begin) const { return begin == blocks_.back().get() ? used_ : kBlock; }

  std::vector<std::unique_ptr<Record[]>> blocks_;
  std::vector<const Record*> starts_;  // the blocks' first records, in address order
  std::size_t used_ = 0;               // records made in the last block
};

}  // namespace zav::output
