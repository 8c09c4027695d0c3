// RecentValues: the last few values made from keys that recur, for the
// caches of module and host alike (the module's quantile answers of a BY
// group's counts; the host's layout of a table, the JSON text of its columns
// or of a BY group), so that what a step repeats is made once.
//
// Header only, with no allocation of its own: the values live in a fixed
// array, so a thread-local cache costs nothing until it is used and never
// fails to keep a value it has made.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace zav {

// Keeps at most Size values of type Value (default constructible and
// movable). A value is found by a predicate; one not found is made by
// `make` and kept in place of the oldest. It is made before it is kept, so a
// `make` that throws (memory ran out) leaves no half-made value behind to be
// found later. The reference returned holds until the next find_or_make.
template <class Value, std::size_t Size>
class RecentValues {
  static_assert(Size > 0);

 public:
  template <class Matches, class Make>
  Value& find_or_make(Matches matches, Make make) {
    for (std::size_t i = 0; i < count_; ++i)
      if (matches(kept_[i])) return kept_[i];
    Value made;
    make(made);
    Value& slot = kept_[next_];
    slot = std::move(made);
    next_ = (next_ + 1) % Size;
    if (count_ < Size) ++count_;
    return slot;
  }

 private:
  std::array<Value, Size> kept_{};
  std::size_t count_ = 0;  // values kept, at most Size
  std::size_t next_ = 0;   // where the next value made goes: the oldest once all are kept
};

}  // namespace zav
