// The text of the doubles a document writer wrote last, by their bits. The
// tables of a step repeat many of their numbers (a group's mean and limits
// stand in two tables, a level of confidence in every instance), and the
// shortest-digits routine is the writer's largest cost: a number found here
// is copied instead. Direct-mapped: a slot holds the last number whose bits
// hash to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::output {

class NumberTextCache {
 public:
  static constexpr size_t kSlots = 1024;
  // Longer than any number text the writer makes ("-2.2250738585072014e-308"
  // has 24 characters).
  static constexpr size_t kLongest = 31;

  // The kept text of the double with these bits, copied to out (which has
  // room for kLongest + 1 bytes); its length, or 0 when it is not kept.
  size_t find(uint64_t bits, char* out) const {
    const Slot& s = slots_[slot_of(bits)];
    if (s.size == 0 || s.bits != bits) return 0;
    std::memcpy(out, s.text, kLongest);
    return s.size;
  }
  // Keeps a text of 1 to kLongest characters (a longer one is not kept).
  void keep(uint64_t bits, const char* text, size_t size) {
    if (size == 0 || size > kLongest) return;
    Slot& s = slots_[slot_of(bits)];
    s.bits = bits;
    s.size = static_cast<uint8_t>(size);
    std::memcpy(s.text, text, size);
  }

 private:
  struct Slot {
    uint64_t bits = 0;
    uint8_t size = 0;  // 0: empty
    char text[kLongest] = {};
  };
  // Fibonacci hashing: the top 10 bits of the product.
  static size_t slot_of(uint64_t bits) { return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 54); }
  static_assert(kSlots == size_t{1} << 10);

  std::array<Slot, kSlots> slots_{};
};

}  // namespace platform::output
