// RecentValues: the last few values made from keys that recur (the layout
// of a table, the JSON text of its columns or of a BY group), so that the
// outputs of a step, which repeat the same few, are laid out once.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace platform::output {

// Keeps at most Size values of type Value, oldest first. A value is found by
// a predicate; one not found is made by `make` and kept in place of the
// oldest. It is made before it is kept, so a `make` that throws (memory ran
// out) leaves no half-made value behind to be found later.
template <class Value, std::size_t Size>
class RecentValues {
 public:
  template <class Matches, class Make>
  Value& find_or_make(Matches matches, Make make) {
    for (Value& v : kept_)
      if (matches(v)) return v;
    Value made;
    make(made);
    if (kept_.size() == Size) kept_.erase(kept_.begin());
    kept_.push_back(std::move(made));
    return kept_.back();
  }

 private:
  std::vector<Value> kept_;
};

}  // namespace platform::output
