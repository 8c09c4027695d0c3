// The read-only segments of the object this code is linked into, found once
// from the program headers of the loaded objects (see read_only_text.h).
#include "host/read_only_text.h"

#include <link.h>

#include <algorithm>
#include <cstdint>

namespace zav {

namespace {

struct ReadOnlyRange {
  std::uintptr_t first = 0;
  std::uintptr_t end = 0;  // one past the last byte
};

// Any address of this object's code: the object whose load segments hold it
// is the module.
void read_only_marker() {}

// The span from the first read-only byte of the module to the last, when no
// writable segment lies in it (the usual layout: read-only data, code and
// read-only data again, then the writable data); else nothing, and no text
// counts as read-only.
int collect_read_only(dl_phdr_info* info, std::size_t, void* data) {
  const auto self = reinterpret_cast<std::uintptr_t>(&read_only_marker);
  bool mine = false;
  for (int k = 0; k < info->dlpi_phnum && !mine; ++k) {
    const ElfW(Phdr)& h = info->dlpi_phdr[k];
    const std::uintptr_t first = info->dlpi_addr + h.p_vaddr;
    mine = h.p_type == PT_LOAD && self >= first && self - first < h.p_memsz;
  }
  if (!mine) return 0;
  ReadOnlyRange span{UINTPTR_MAX, 0};
  for (int k = 0; k < info->dlpi_phnum; ++k) {
    const ElfW(Phdr)& h = info->dlpi_phdr[k];
    if (h.p_type != PT_LOAD || (h.p_flags & PF_W) != 0) continue;
    const std::uintptr_t first = info->dlpi_addr + h.p_vaddr;
    span.first = std::min(span.first, first);
    span.end = std::max(span.end, first + h.p_memsz);
  }
  for (int k = 0; k < info->dlpi_phnum; ++k) {
    const ElfW(Phdr)& h = info->dlpi_phdr[k];
    if (h.p_type != PT_LOAD || (h.p_flags & PF_W) == 0) continue;
    const std::uintptr_t first = info->dlpi_addr + h.p_vaddr;
    if (first < span.end && first + h.p_memsz > span.first) span = {};
  }
  if (span.end > span.first) *static_cast<ReadOnlyRange*>(data) = span;
  return 1;  // found: the walk ends
}

ReadOnlyRange module_read_only_span() {
  ReadOnlyRange span;
  dl_iterate_phdr(&collect_read_only, &span);
  return span;
}

}  // namespace

bool in_module_read_only_data(const char* text) {
  static const ReadOnlyRange span = module_read_only_span();
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  return at - span.first < span.end - span.first;
}

}  // namespace zav
