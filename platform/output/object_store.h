// The records of the host objects a step makes, in blocks, so that a record
// keeps its address for the whole step (the module holds it as the object's
// handle and reads its class word through it, also after releasing it) and
// a handle can be looked up without a table per object: a pointer is one of
// the store's records when it lies on a record boundary inside one of its
// blocks.
//
// Blocks grow from kFirstBlockBytes to kLargeBlockBytes; a step of many
// tables (a few records each) then takes its records in large blocks, which
// the store asks the system to back with large pages: fresh memory is
// otherwise mapped a small page at a time, and that, not the records, is
// most of what a record costs.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace platform::output {

template <class Record>
class RecordStore {
 public:
  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  ~RecordStore() { clear(); }

  // A new value-initialised record. Records are made in their place as
  // they are asked for: a block's memory is touched (and so mapped) only
  // as far as records are made in it.
  Record* make() {
    if (blocks_.empty() || used_ == blocks_.back().capacity) add_block();
    Record* record = ::new (static_cast<void*>(&blocks_.back().records[used_])) Record{};
    ++used_;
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
    const Block& block = blocks_[it->block];
    const auto offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(it->first);
    const std::size_t used = it->block + 1 == blocks_.size() ? used_ : block.capacity;
    if (offset % sizeof(Record) != 0 || offset / sizeof(Record) >= used) return npos;
    return block.first_index + offset / sizeof(Record);
  }
  Record* at(std::size_t index) const {
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), index,
                               [](std::size_t i, const Block& b) { return i < b.first_index; });
    --it;
    return &it->records[index - it->first_index];
  }

  // Calls f on every record, in the order made.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t b = 0; b < blocks_.size(); ++b)
      for (std::size_t k = 0; k < (b + 1 == blocks_.size() ? used_ : blocks_[b].capacity); ++k)
        f(blocks_[b].records[k]);
  }

  // Forgets every record (their memory goes).
  void clear() {
    for (Block& b : blocks_) {
      // Every block but the last is full: a block is added only then.
      std::destroy_n(b.records, &b == &blocks_.back() ? used_ : b.capacity);
      ::operator delete(static_cast<void*>(b.records), std::align_val_t{b.alignment});
    }
    blocks_.clear();
    starts_.clear();
    used_ = 0;
  }

 private:
  static constexpr std::size_t kFirstBlockBytes = std::size_t{24} << 10;
  static constexpr std::size_t kLargeBlockBytes = std::size_t{2} << 20;  // one large page

  struct Block {
    Record* records;
    std::size_t capacity;     // records
    std::size_t first_index;  // the number of its first record
    std::size_t alignment;
  };
  struct Start {
    const Record* first;  // a block's first record
    std::size_t block;    // its number in blocks_
  };
  static bool before(const Start& a, const Start& b) { return std::less<const Record*>()(a.first, b.first); }

  void add_block() {
    const std::size_t bytes = std::min(kFirstBlockBytes << std::min<std::size_t>(blocks_.size(), 16), kLargeBlockBytes);
    const bool large = bytes == kLargeBlockBytes;
    const std::size_t alignment = large ? kLargeBlockBytes : alignof(Record);
    void* memory = ::operator new(bytes, std::align_val_t{alignment});
#ifdef MADV_HUGEPAGE
    if (large) madvise(memory, bytes, MADV_HUGEPAGE);  // a hint: without large pages the block still serves
#endif
    Block block{static_cast<Record*>(memory), bytes / sizeof(Record), 0, alignment};
    if (!blocks_.empty()) block.first_index = blocks_.back().first_index + blocks_.back().capacity;
    blocks_.push_back(block);
    const Start start{block.records, blocks_.size() - 1};
    starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), start, before), start);
    used_ = 0;
  }

  std::vector<Block> blocks_;
  std::vector<Start> starts_;  // the blocks, in address order
  std::size_t used_ = 0;       // records made in the last block
};

}  // namespace platform::output
