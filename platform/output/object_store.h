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
      const Start start{blocks_.back().get(), blocks_.size() - 1};
      starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), start, before), start);
      used_ = 0;
    }
    Record* record = &blocks_.back()[used_++];
    *record = Record{};
    return record;
  }

  // The record at p, or null when p is no record made since the last clear.
  Record* find(const void* p) const {
    const std::size_t k = index_of(p);
    return k == npos ? nullptr : const_cast<Record*>(static_cast<const Record*>(p));
  }

  // The number of the record at p in the order made (npos for no record),
  // and the record of a number.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t index_of(const void* p) const {
    const Start probe{static_cast<const Record*>(p), 0};
    auto it = std::upper_bound(starts_.begin(), starts_.end(), probe, before);
    if (it == starts_.begin()) return npos;
    --it;
    const auto offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(it->first);
    const std::size_t used = it->block + 1 == blocks_.size() ? used_ : kBlock;
    if (offset % sizeof(Record) != 0 || offset / sizeof(Record) >= used) return npos;
    return it->block * kBlock + offset / sizeof(Record);
  }
  Record* at(std::size_t index) const { return &blocks_[index / kBlock][index % kBlock]; }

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
  struct Start {
    const Record* first;  // a block's first record
    std::size_t block;    // its number in blocks_
  };
  static bool before(const Start& a, const Start& b) { return std::less<const Record*>()(a.first, b.first); }

  std::vector<std::unique_ptr<Record[]>> blocks_;
  std::vector<Start> starts_;  // the blocks, in address order
  std::size_t used_ = 0;               // records made in the last block
};

}  // namespace zav::output
