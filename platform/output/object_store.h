// The records of the host objects a step makes, in slots that are taken
// again once their objects are done with, and the handles by which the
// module names them.
//
// The module holds a handle as a pointer and reads the object's class word
// through it, also after it released the object; a handle must therefore
// stay readable, and it must never name a later object. A handle is the
// address of its record in one of several views of the slots' memory: the
// same pages, mapped again at another address, one view for each time a
// slot has been taken (its generation). A record goes, and its slot takes a
// new record, without the old handle ever naming it: the old handle reads
// the same memory (the class word of a record of the same sort, as a slot
// serves records of one sort only) at an address of an earlier generation,
// which the store tells from the slot's own. When its generations are spent
// a slot is retired: its last record stays as it is, answering its handle,
// and new records take other slots. Memory thus grows with the records
// alive at one time and the slots retired (one in `generations` records
// made), not with all the records a step makes.
//
// Slots come in chunks of kChunkBytes, each with the address range of all
// its views reserved when it is added, so that a handle's chunk, view and
// slot follow from its address. The views are mapped as their generations
// are first taken, read-only beside the first (the store writes records
// through the first view only). Each page of a view the module reads
// through is counted as the process's memory although it is the same
// memory as the first view's: the store drops those mappings every
// kForgetEvery slots let go (a read maps them again). A chunk whose views
// cannot be reserved (the address space is limited) has one view: its
// slots are never taken again, and their records stay for the step.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform::output {

template <class Record>
class RecordStore {
 public:
  // A slot serves records of one sort; a named record (a name of 0 or
  // more) takes a slot its name left first, then a slot no name holds.
  struct Sort {
    std::uint8_t kind;
    std::int32_t name;  // -1: none
    auto operator<=>(const Sort&) const = default;
  };
  static constexpr std::uint32_t kGenerations = 256;
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;  // a chunk's slots, in one view
  static constexpr std::size_t kForgetEvery = 4096;

  // chunk_bytes: a power of two, a multiple of the page size.
  explicit RecordStore(std::uint32_t generations = kGenerations, std::size_t chunk_bytes = kChunkBytes)
      : generations_(std::clamp<std::uint32_t>(generations, 1, kGenerations)),
        chunk_shift_(static_cast<unsigned>(std::countr_zero(chunk_bytes))),
        chunk_bytes_(std::size_t{1} << chunk_shift_),
        chunk_slots_(chunk_bytes_ / sizeof(Record)) {}
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  ~RecordStore() {
    clear();
    for (const Chunk& c : chunks_) munmap(c.base, chunk_bytes_ * c.generations);
  }

  // A new value-initialised record of that sort, in a slot the sort left
  // (its latest) or a new one. Throws std::bad_alloc when no memory is left
  // for a new chunk.
  Record* make(Sort sort) {
    std::size_t slot = take_free(sort);
    if (slot == kNone) {
      if (slots_.size() == chunks_.size() * chunk_slots_) add_chunk();
      slot = slots_.size();
      slots_.push_back(SlotState{});
    }
    SlotState& s = slots_[slot];
    s.state = State::used;
    s.sort = sort;
    return ::new (static_cast<void*>(record_at(slot))) Record{};
  }

  // The handle of a record: its address in the view of its slot's
  // generation.
  void* handle(const Record* record) const {
    const std::size_t slot = index_of(record);
    return reinterpret_cast<char*>(const_cast<Record*>(record)) + slots_[slot].generation * chunk_bytes_;
  }

  // What a pointer names: the record it is the handle of (current), or,
  // for the handle of an earlier record of its slot, the slot's record
  // (not current: its sort is the handle's); {null, false} for a pointer
  // that is no handle of the store.
  struct Found {
    Record* record;
    bool current;
  };
  Found look_up(const void* p) const {
    const Chunk* chunk = chunk_at(p);
    if (chunk == nullptr) return {nullptr, false};
    const auto offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(chunk->base);
    const std::size_t generation = offset >> chunk_shift_, within = offset & (chunk_bytes_ - 1);
    const std::size_t slot = chunk->first_slot + within / sizeof(Record);
    if (within % sizeof(Record) != 0 || within / sizeof(Record) >= chunk_slots_ || slot >= slots_.size())
      return {nullptr, false};
    const SlotState& s = slots_[slot];
    if (generation > s.generation || (generation == s.generation && s.state == State::free)) return {nullptr, false};
    return {record_at(slot), generation == s.generation && s.state != State::spent};
  }
  // The record a handle names, or null.
  Record* find(const void* p) const {
    const Found found = look_up(p);
    return found.current ? found.record : nullptr;
  }

  // The number of a record's slot, and the record of a slot.
  std::size_t index_of(const Record* record) const {
    const Chunk* chunk = chunk_at(record);
    return chunk->first_slot + static_cast<std::size_t>(record - reinterpret_cast<const Record*>(chunk->base));
  }
  Record* at(std::size_t slot) const { return record_at(slot); }
  Sort sort_of(const Record* record) const { return slots_[index_of(record)].sort; }
  // The generations the slots of the first chunk have (1: they are never
  // taken again).
  std::uint32_t generations() {
    if (chunks_.empty()) add_chunk();
    return chunks_.front().generations;
  }

  // Lets a record go: its handle names nothing from then on, and its slot
  // is taken by the next record of its sort. The slot's memory keeps the
  // record's bytes until then (the module reads the class word through
  // the old handle). A slot whose generations are spent, or whose next
  // view cannot be mapped, is retired: it keeps its record, which its
  // handle still names, for the step.
  void let_go(Record* record) {
    const std::size_t slot = index_of(record);
    SlotState& s = slots_[slot];
    if (s.state != State::used) return;
    Chunk& chunk = chunks_[slot / chunk_slots_];
    if (s.generation + 1u >= chunk.generations || !map_view(chunk, s.generation + 1u)) {
      s.state = State::retired;
      return;
    }
    std::destroy_at(record);
    ++s.generation;
    s.state = State::free;
    free_[s.sort].push_back(slot);
    if (++let_go_since_forget_ >= kForgetEvery) forget_read_pages();
  }

  // Calls f on every record in use or retired, in the order of their slots.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t k = 0; k < slots_.size(); ++k)
      if (slots_[k].state == State::used || slots_[k].state == State::retired) f(*record_at(k));
  }

  // Lets every record go (a retired slot is spent: never taken again, and
  // its handles name nothing); the slots keep their generations, so that a
  // handle of the records before names none after, and lose their names.
  void clear() {
    for (std::size_t k = 0; k < slots_.size(); ++k) {
      if (slots_[k].state == State::used) let_go(record_at(k));
      if (slots_[k].state == State::retired) {
        std::destroy_at(record_at(k));
        slots_[k].state = State::spent;
      }
    }
    std::map<Sort, std::vector<std::size_t>> unnamed;
    for (auto& [sort, list] : free_) {
      auto& to = unnamed[Sort{sort.kind, -1}];
      to.insert(to.end(), list.begin(), list.end());
    }
    free_ = std::move(unnamed);
    for (SlotState& s : slots_) s.sort.name = -1;
  }

 private:
  // free: in a free list; used: holds a record; retired: holds its last
  // record for the step; spent: retired in a step before.
  enum class State : std::uint8_t { free, used, retired, spent };
  struct SlotState {
    std::uint8_t generation = 0;
    State state = State::free;
    Sort sort{0, -1};
  };
  struct Chunk {
    char* base;                // its first view; view g follows at g * chunk_bytes_
    std::size_t first_slot;
    std::uint32_t generations;
    std::vector<bool> mapped;  // per view
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  Record* record_at(std::size_t slot) const {
    return reinterpret_cast<Record*>(chunks_[slot / chunk_slots_].base) + slot % chunk_slots_;
  }

  // The chunk whose views hold p, or null.
  const Chunk* chunk_at(const void* p) const {
    const auto it = std::upper_bound(by_address_.begin(), by_address_.end(), static_cast<const char*>(p),
                                     [](const char* q, const Chunk* c) { return std::less<const char*>()(q, c->base); });
    if (it == by_address_.begin()) return nullptr;
    const Chunk* c = *(it - 1);
    return static_cast<std::size_t>(static_cast<const char*>(p) - c->base) < chunk_bytes_ * c->generations ? c : nullptr;
  }

  std::size_t take_free(Sort sort) {
    for (const Sort from : {sort, Sort{sort.kind, -1}}) {
      auto it = free_.find(from);
      if (it == free_.end() || it->second.empty()) continue;
      const std::size_t slot = it->second.back();
      it->second.pop_back();
      return slot;
    }
    return kNone;
  }

  // Adds a chunk: the address range of all its views reserved and its
  // first view mapped, shared so that it can be mapped again; one view of
  // private memory when the range cannot be reserved.
  void add_chunk() {
    Chunk chunk{nullptr, chunks_.size() * chunk_slots_, 1, {}};
    if (generations_ > 1) {
      void* range = mmap(nullptr, chunk_bytes_ * generations_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (range != MAP_FAILED) {
        if (mmap(range, chunk_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) !=
            MAP_FAILED) {
          chunk.base = static_cast<char*>(range);
          chunk.generations = generations_;
        } else {
          munmap(range, chunk_bytes_ * generations_);
        }
      }
    }
    if (chunk.base == nullptr) {
      void* range = mmap(nullptr, chunk_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (range == MAP_FAILED) throw std::bad_alloc();
      chunk.base = static_cast<char*>(range);
    }
    chunk.mapped.assign(chunk.generations, false);
    chunk.mapped[0] = true;
    chunks_.push_back(std::move(chunk));
    by_address_.clear();
    for (const Chunk& c : chunks_) by_address_.push_back(&c);
    std::sort(by_address_.begin(), by_address_.end(),
              [](const Chunk* a, const Chunk* b) { return std::less<const char*>()(a->base, b->base); });
  }

  // Maps the view of a generation over its reserved range, once (a second
  // mapping of the first view's pages, read-only); false when it cannot be
  // mapped.
  bool map_view(Chunk& chunk, std::size_t generation) {
    if (chunk.mapped[generation]) return true;
    char* at = chunk.base + generation * chunk_bytes_;
    if (mremap(chunk.base, 0, chunk_bytes_, MREMAP_MAYMOVE | MREMAP_FIXED, at) == MAP_FAILED) return false;
    mprotect(at, chunk_bytes_, PROT_READ);
    chunk.mapped[generation] = true;
    return true;
  }

  // Drops the pages the module's reads mapped in the views after the first
  // (their memory is the first view's, which stays).
  void forget_read_pages() {
    let_go_since_forget_ = 0;
    for (const Chunk& c : chunks_)
      for (std::size_t g = 1; g < c.generations; ++g)
        if (c.mapped[g]) madvise(c.base + g * chunk_bytes_, chunk_bytes_, MADV_DONTNEED);
  }

  const std::uint32_t generations_;
  const unsigned chunk_shift_;
  const std::size_t chunk_bytes_;
  const std::size_t chunk_slots_;
  std::vector<Chunk> chunks_;
  std::vector<const Chunk*> by_address_;  // the chunks in address order
  std::vector<SlotState> slots_;
  std::map<Sort, std::vector<std::size_t>> free_;
  std::size_t let_go_since_forget_ = 0;
};

}  // namespace platform::output
