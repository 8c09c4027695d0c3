// A table of records found by an address: the host's live blocks and pools,
// each taken and given back thousands of times a step. Open addressing over a
// power-of-two array of pointers to the records, so that finding a block
// costs a multiply and a shift (a hash map of prime size divided for every
// look-up, insert and erase); the records themselves keep their places
// while they live (their owners link them into lists by pointer) and a
// record let go is emptied and reused by the next insert. Not thread-safe: its owner's
// lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

// Record: value-initialisable and assignable, with a member `void* address`.
template <class Record>
class AddressTable {
 public:
  AddressTable() : slots_(kFirstSlots, nullptr), shift_(64 - kFirstBits) { spare_.reserve(kFirstSlots / 2); }
  AddressTable(const AddressTable&) = delete;
  AddressTable& operator=(const AddressTable&) = delete;

  // A new record for an address not in the table: value-initialised, its
  // address set. Memory running out throws std::bad_alloc and leaves the
  // table as it was.
  Record& insert(void* address) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    Record* record;
    if (!spare_.empty()) {
      record = spare_.back();
      spare_.pop_back();
    } else {
      record = &records_.emplace_back();
    }
    record->address = address;
    std::size_t k = home(address);
    while (slots_[k]) k = (k + 1) & mask();
    slots_[k] = record;
    ++count_;
    return *record;
  }

  // The record of an address, or null.
  Record* find(const void* address) const {
    for (std::size_t k = home(address);; k = (k + 1) & mask()) {
      Record* r = slots_[k];
      if (!r || r->address == address) return r;
    }
  }

  // Takes the record of an address out (nothing when there is none): it is
  // emptied (what it owned goes) and reused by a later insert.
  void erase(const void* address) {
    std::size_t k = home(address);
    while (slots_[k] && slots_[k]->address != address) k = (k + 1) & mask();
    if (!slots_[k]) return;
    *slots_[k] = Record{};
    spare_.push_back(slots_[k]);
    // The records after it that would no longer be found move back into
    // the gap, so that no search stops short of them.
    std::size_t gap = k;
    for (std::size_t j = (k + 1) & mask(); slots_[j]; j = (j + 1) & mask()) {
      const std::size_t h = home(slots_[j]->address);
      const bool between = gap <= j ? (gap < h && h <= j) : (gap < h || h <= j);
      if (!between) {
        slots_[gap] = slots_[j];
        gap = j;
      }
    }
    slots_[gap] = nullptr;
    --count_;
  }

  template <class F>
  void for_each(F&& f) const {
    for (Record* r : slots_)
      if (r) f(*r);
  }

  std::size_t size() const { return count_; }

  void clear() {
    slots_.assign(kFirstSlots, nullptr);
    slots_.shrink_to_fit();
    shift_ = 64 - kFirstBits;
    records_.clear();
    spare_.clear();
    count_ = 0;
  }

 private:
  static constexpr int kFirstBits = 6;
  static constexpr std::size_t kFirstSlots = std::size_t{1} << kFirstBits;

  std::size_t mask() const { return slots_.size() - 1; }
  std::size_t home(const void* address) const {
    const auto bits = reinterpret_cast<std::uintptr_t>(address) >> 4;  // blocks are 16-byte aligned
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void grow() {
    std::vector<Record*> old(slots_.size() * 2, nullptr);  // may throw: the table is untouched
    old.swap(slots_);
    --shift_;
    for (Record* r : old) {
      if (!r) continue;
      std::size_t k = home(r->address);
      while (slots_[k]) k = (k + 1) & mask();
      slots_[k] = r;
    }
    // The spare list is reserved as the records grow, so that an erase
    // never allocates.
    spare_.reserve(slots_.size() / 2);
  }

  std::vector<Record*> slots_;
  int shift_;
  std::deque<Record> records_;
  std::vector<Record*> spare_;
  std::size_t count_ = 0;
};

}  // namespace platform
