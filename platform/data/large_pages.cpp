// Large pages for large columns (see large_pages.h): madvise hints, which a
// system without them refuses harmlessly.
#include "data/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform::data::detail {

PageSpan whole_pages(const void* begin, const void* end) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page * page;
  if (last <= first) return {};
  return {reinterpret_cast<void*>(first), last - first};
}

void advise_large_pages(PageSpan span) {
  constexpr size_t kLargePage = size_t{1} << 21;
  if (span.bytes >= kLargePage) ::madvise(span.first, span.bytes, MADV_HUGEPAGE);
}

void make_present(PageSpan span) {
#ifdef MADV_POPULATE_WRITE
  if (span.bytes > 0) ::madvise(span.first, span.bytes, MADV_POPULATE_WRITE);
#else
  (void)span;
#endif
}

}  // namespace platform::data::detail
