// Memory for the large columns of a loaded data set. A page fault costs
// about as much as writing the page, so a vector of 10^6 values filled one
// small page at a time spends most of its filling in faults: reserved here,
// its memory is advised to be backed by large pages (one fault for 512
// small ones) and can be made present ahead by several threads at once.
// Both are hints to the system; the values are the same without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::data::detail {

// The whole pages inside a block of memory.
struct PageSpan {
  void* first = nullptr;
  size_t bytes = 0;
};

PageSpan whole_pages(const void* begin, const void* end);

// Advises the system to back the span with large pages (when it can hold
// one).
void advise_large_pages(PageSpan span);

// Makes the span's pages present now, from any thread.
void make_present(PageSpan span);

// Reserves room for n values in v (which must be empty) and advises large
// pages for it; make the span present, then resize v to n.
template <class T, class Allocator>
PageSpan reserve_in_large_pages(std::vector<T, Allocator>& v, size_t n) {
  v.reserve(n);
  const PageSpan span = whole_pages(v.data(), v.data() + n);
  advise_large_pages(span);
  return span;
}

}  // namespace platform::data::detail
