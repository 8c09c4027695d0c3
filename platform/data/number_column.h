// The values of one numeric variable. Resizing the column leaves its new
// values unset: the loader makes a column at its full size and then writes
// every value, and setting them to zero first would touch every page of it
// once more.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform::data {

// std::allocator, except that a value made without arguments is left unset.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using NumberColumn = std::vector<double, UnsetAllocator<double>>;

}  // namespace platform::data
