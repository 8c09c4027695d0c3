// The records of the host objects a step makes, in slots that are taken
// again once their objects are done with, and the handles by which the
// module names them.
//
// The module holds a handle as a pointer and reads the object's class word
// through it, also after it released the object; a handle must therefore
// stay readable, and it must never name a later object. A handle is the
// address of its record in one of several views of the slots' memory: the
// same pages, mapped again at another address, one view for each of the
// store's generations. The owner lets records go in batches and moves the
// store to its next generation after each; a record is made in the view of
// the generation it is made in, and a slot let go is taken again only by a
// record of a later generation (and of the same sort). The old handle then
// reads the same memory (the class word of a record of its sort) at the
// address of an earlier generation, which the store tells from the slot's
// own. Generations wrap around: a slot whose next generation would not be
// later than its last is spent, never taken again, and new records take
// new slots. Memory thus grows with the records alive at one time and the
// slots spent (those alive when the generations wrap around), not with all
// the records a step makes.
//
// Slots come in chunks of kChunkBytes, each with the address range of all
// its views reserved when it is added, so that a handle's chunk, view and
// slot follow from its address. The views are mapped as their generations
// are first taken, read-only beside the first (the store writes records
// through the first view only). Each page of a view the module reads
// through is counted as the process's memory although it is the same
// memory as the first view's (and a read maps the pages around it too):
// every kForgetEvery generations the store drops those mappings in the
// views of those generations, and every kSweepEvery in all views (a read
// maps them again). A chunk whose views cannot be reserved (the address
// space is limited) has one view: its slots are never taken again, and
// their records stay for the step.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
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
  static constexpr std::size_t kForgetEvery = 8;
  static constexpr std::size_t kSweepEvery = 4096;
  // The handles found last that the store remembers (see look_up).
  static constexpr std::size_t kFoundLast = 64;  // a power of two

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
    for (const Chunk& c : chunks_) munmap(c.base, chunk_bytes_ * c.reserved);
  }

  // A new value-initialised record of that sort, in a slot the sort left
  // (its latest) or a new one. Throws std::bad_alloc, the store as it was,
  // when memory runs out; nothing else the store does needs memory.
  Record* make(Sort sort) {
    // The free list of a named sort, made now: the slot goes to it.
    std::size_t* named = sort.name >= 0 ? &named_free_.try_emplace(sort, kNone).first->second : nullptr;
    std::size_t slot;
    while ((slot = take_free(named, sort.kind)) != kNone) {
      SlotState& s = slots_[slot];
      if (generation_ > s.generation && map_view(chunks_[slot / chunk_slots_], generation_)) {
        s.generation = static_cast<std::uint8_t>(generation_);
        break;
      }
      s.state = State::spent;
    }
    if (slot == kNone) {
      if (slots_.size() == chunks_.size() * chunk_slots_) add_chunk();
      slot = slots_.size();
      SlotState& s = slots_.emplace_back();
      if (map_view(chunks_[slot / chunk_slots_], generation_)) s.generation = static_cast<std::uint8_t>(generation_);
    }
    SlotState& s = slots_[slot];
    s.state = State::used;
    s.sort = sort;
    return ::new (static_cast<void*>(record_at(slot))) Record{};
  }

  // The records let go so far are a batch: records made from now on are of
  // the next generation, and may take their slots.
  void advance() {
    while (let_go_now_ != kNone) {
      const std::size_t slot = let_go_now_;
      let_go_now_ = slots_[slot].next;
      push(free_list(slots_[slot].sort), slot);
    }
    generation_ = (generation_ + 1) % generations_;
    ++advances_;
    if (advances_ % kSweepEvery == 0) {
      forget_read_pages(1, generations_);
    } else if (advances_ % kForgetEvery == 0) {
      // The views of the last generations: up to this one, or from the
      // last one back, and to the end, when the generations wrapped.
      const std::size_t from = (generation_ + generations_ - kForgetEvery % generations_) % generations_;
      if (from < generation_) {
        forget_read_pages(from, generation_);
      } else {
        forget_read_pages(from, generations_);
        forget_read_pages(1, generation_);
      }
    }
  }

  // The handle of a record: its address in the view of its slot's
  // generation. The handle of a current record is remembered as found (a
  // handle is asked for to be handed to the module, which names the record
  // by it next).
  void* handle(const Record* record) const {
    const std::size_t slot = index_of(record);
    void* h = handle_in(slot, record);
    if (slots_[slot].state == State::used) found_last_[last_index(h)] = {h, const_cast<Record*>(record)};
    return h;
  }

  // What a pointer names: the record it is the handle of (current), or,
  // for the handle of an earlier record of its slot, the slot's record
  // (not current: its sort is the handle's); {null, false} for a pointer
  // that is no handle of the store. The handles of the records found last
  // are answered first, from where they are remembered (see FoundLast).
  struct Found {
    Record* record;
    bool current;
  };
  Found look_up(const void* p) const {
    FoundLast& last = found_last_[last_index(p)];
    if (last.handle == p) return {last.record, true};
    const Chunk* chunk = chunk_at(p);
    if (chunk == nullptr) return {nullptr, false};
    const auto offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(chunk->base);
    const std::size_t generation = offset >> chunk_shift_, within = offset & (chunk_bytes_ - 1);
    const std::size_t slot = chunk->first_slot + within / sizeof(Record);
    if (within % sizeof(Record) != 0 || within / sizeof(Record) >= chunk_slots_ || slot >= slots_.size())
      return {nullptr, false};
    const SlotState& s = slots_[slot];
    if (generation > s.generation) return {nullptr, false};
    const bool current = generation == s.generation && s.state == State::used;
    if (current) last = {p, record_at(slot)};
    return {record_at(slot), current};
  }
  // The record a handle names, or null.
  Record* find(const void* p) const {
    const Found found = look_up(p);
    return found.current ? found.record : nullptr;
  }

  // Whether a pointer is the record of a slot in use.
  bool in_use(const Record* record) const {
    const Chunk* chunk = chunk_at(record);
    if (chunk == nullptr) return false;
    const auto offset = reinterpret_cast<std::uintptr_t>(record) - reinterpret_cast<std::uintptr_t>(chunk->base);
    if (offset >= chunk_bytes_ || offset % sizeof(Record) != 0 || offset / sizeof(Record) >= chunk_slots_) return false;
    const std::size_t slot = chunk->first_slot + offset / sizeof(Record);
    return slot < slots_.size() && slots_[slot].state == State::used;
  }

  // The number of a record's slot, and the record of a slot.
  std::size_t index_of(const Record* record) const {
    const Chunk* chunk = chunk_at(record);
    return chunk->first_slot + static_cast<std::size_t>(record - reinterpret_cast<const Record*>(chunk->base));
  }
  Record* at(std::size_t slot) const { return record_at(slot); }
  Sort sort_of(const Record* record) const { return slots_[index_of(record)].sort; }
  // The generations of the slots of the first chunk (1: they are never
  // taken again).
  std::uint32_t generations() {
    if (chunks_.empty()) add_chunk();
    return chunks_.front().generations;
  }

  // Lets a record go: its handle names nothing from then on, and its slot
  // is taken by a record of its sort of a later generation (see advance).
  // The slot's memory keeps the record's bytes until then: the module
  // reads the class word through the old handle.
  void let_go(Record* record) {
    const std::size_t slot = index_of(record);
    SlotState& s = slots_[slot];
    if (s.state != State::used) return;
    FoundLast& last = found_last_[last_index(handle_in(slot, record))];
    if (last.record == record) last = FoundLast{};
    std::destroy_at(record);
    s.state = State::free;
    push(let_go_now_, slot);
  }

  // Calls f on every record, in the order of their slots.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t k = 0; k < slots_.size(); ++k)
      if (slots_[k].state == State::used) f(*record_at(k));
  }

  // Lets every record go and moves to the next generation, so that no
  // handle of the records before names one after; the slots lose their
  // names.
  void clear() {
    for (std::size_t k = 0; k < slots_.size(); ++k)
      if (slots_[k].state == State::used) let_go(record_at(k));
    advance();
    for (auto& [sort, list] : named_free_) {
      std::size_t& to = unnamed_free_[sort.kind];
      while (list != kNone) {
        const std::size_t slot = list;
        list = slots_[slot].next;
        push(to, slot);
      }
    }
    for (SlotState& s : slots_) s.sort.name = -1;
  }

 private:
  // free: in a free list; used: holds a record; spent: never taken again.
  enum class State : std::uint8_t { free, used, spent };
  struct SlotState {
    std::uint8_t generation = 0;
    State state = State::free;
    std::size_t next = kNone;  // in a free list: the slot after
    Sort sort{0, -1};
  };
  struct Chunk {
    char* base;                // its first view; view g follows at g * chunk_bytes_
    std::size_t first_slot;
    std::uint32_t generations;  // its slots' (fewer than reserved once a view could not be mapped)
    std::uint32_t reserved;     // views whose addresses are reserved
    std::vector<bool> mapped;   // per view
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The handles of current records found or handed out last, by their
  // address: most messages go to an object a message just before went to,
  // or to one just made. A handle is
  // here only while its record is current (let_go takes it out), so that
  // what is found here needs no other check. The store, like the output
  // system it serves, is used by one thread at a time.
  struct FoundLast {
    const void* handle = nullptr;
    Record* record = nullptr;
  };
  // Records lie sizeof(Record) apart, a multiple of 8 for a record that
  // starts with a pointer: records in a row take entries in a row.
  static std::size_t last_index(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) >> 3) & (kFoundLast - 1);
  }

  void* handle_in(std::size_t slot, const Record* record) const {
    return reinterpret_cast<char*>(const_cast<Record*>(record)) + slots_[slot].generation * chunk_bytes_;
  }

  Record* record_at(std::size_t slot) const {
    return reinterpret_cast<Record*>(chunks_[slot / chunk_slots_].base) + slot % chunk_slots_;
  }

  // The chunk whose views hold p, or null: the chunk found last (the
  // handles a step sends in a row mostly name records of one chunk) or the
  // first chunk at once.
  const Chunk* chunk_at(const void* p) const {
    if (chunks_.empty()) return nullptr;
    const Chunk& last = chunks_[last_chunk_.load(std::memory_order_relaxed)];
    if (holds(last, p)) return &last;
    if (holds(chunks_.front(), p)) return &chunks_.front();
    const auto it = std::upper_bound(by_address_.begin(), by_address_.end(), static_cast<const char*>(p),
                                     [](const char* q, const Chunk* c) { return std::less<const char*>()(q, c->base); });
    if (it == by_address_.begin() || !holds(**(it - 1), p)) return nullptr;
    last_chunk_.store(static_cast<std::size_t>(*(it - 1) - chunks_.data()), std::memory_order_relaxed);
    return *(it - 1);
  }
  bool holds(const Chunk& c, const void* p) const {
    return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(c.base) < chunk_bytes_ * c.generations;
  }

  static std::array<std::size_t, 256> filled(std::size_t value) {
    std::array<std::size_t, 256> a;
    a.fill(value);
    return a;
  }
  // The free list of a sort (a named sort's is made by make).
  std::size_t& free_list(Sort sort) {
    return sort.name < 0 ? unnamed_free_[sort.kind] : named_free_.find(sort)->second;
  }

  void push(std::size_t& list, std::size_t slot) {
    slots_[slot].next = list;
    list = slot;
  }

  // A slot from the free list of a name (null: none), else from that of
  // the kind's sort of no name.
  std::size_t take_free(std::size_t* named, std::uint8_t kind) {
    for (std::size_t* list : {named, &unnamed_free_[kind]}) {
      if (list == nullptr || *list == kNone) continue;
      const std::size_t slot = *list;
      *list = slots_[slot].next;
      return slot;
    }
    return kNone;
  }

  // Adds a chunk: the address range of all its views reserved and its
  // first view mapped, shared so that it can be mapped again; one view of
  // private memory when the range cannot be reserved.
  void add_chunk() {
    Chunk chunk{nullptr, chunks_.size() * chunk_slots_, 1, 1, {}};
    if (generations_ > 1) {
      void* range = mmap(nullptr, chunk_bytes_ * generations_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (range != MAP_FAILED) {
        if (mmap(range, chunk_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) !=
            MAP_FAILED) {
          chunk.base = static_cast<char*>(range);
          chunk.generations = chunk.reserved = generations_;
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
    std::vector<const Chunk*> by_address;
    by_address.reserve(chunks_.size() + 1);
    chunks_.reserve(chunks_.size() + 1);
    chunks_.push_back(std::move(chunk));  // no more allocation from here
    for (const Chunk& c : chunks_) by_address.push_back(&c);
    std::sort(by_address.begin(), by_address.end(),
              [](const Chunk* a, const Chunk* b) { return std::less<const char*>()(a->base, b->base); });
    by_address_.swap(by_address);
  }

  // Maps the view of a generation over its reserved range, once (a second
  // mapping of the first view's pages, read-only); false when it cannot be
  // mapped.
  bool map_view(Chunk& chunk, std::size_t generation) {
    if (generation >= chunk.generations) return false;
    if (chunk.mapped[generation]) return true;
    char* at = chunk.base + generation * chunk_bytes_;
    if (mremap(chunk.base, 0, chunk_bytes_, MREMAP_MAYMOVE | MREMAP_FIXED, at) == MAP_FAILED) {
      // Not to be asked again: the chunk keeps the views it has.
      chunk.generations = static_cast<std::uint32_t>(generation);
      return false;
    }
    mprotect(at, chunk_bytes_, PROT_READ);
    chunk.mapped[generation] = true;
    return true;
  }

  // Drops the pages the module's reads mapped in the views of generations
  // from..to-1, leaving out the first (its memory is theirs, and stays).
  void forget_read_pages(std::size_t from, std::size_t to) {
    from = std::max<std::size_t>(from, 1);
    for (const Chunk& c : chunks_) {
      const std::size_t end = std::min<std::size_t>(to, c.generations);
      if (from < end) madvise(c.base + from * chunk_bytes_, chunk_bytes_ * (end - from), MADV_DONTNEED);
    }
  }

  const std::uint32_t generations_;
  const unsigned chunk_shift_;
  const std::size_t chunk_bytes_;
  const std::size_t chunk_slots_;
  std::vector<Chunk> chunks_;
  std::vector<const Chunk*> by_address_;  // the chunks in address order
  // The index of the chunk chunk_at found last (chunks are never removed).
  mutable std::atomic<std::size_t> last_chunk_{0};
  mutable std::array<FoundLast, kFoundLast> found_last_{};
  std::vector<SlotState> slots_;
  // The slots let go in generations before, a list by sort through their
  // `next` (by kind for the sorts of no name), and in this one.
  std::array<std::size_t, 256> unnamed_free_ = filled(kNone);
  std::map<Sort, std::size_t> named_free_;
  std::size_t let_go_now_ = kNone;
  std::uint32_t generation_ = 0;
  std::size_t advances_ = 0;
};

}  // namespace platform::output
