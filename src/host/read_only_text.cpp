// The read-only segments of the object this code is linked into, found once
// from the program headers of the loaded objects (see read_only_text.h).
#include "host/read_only_text.h"

#include <link.h>

#include <cstdint>

namespace zav {

namespace {

struct ReadOnlyRange {
  std::uintptr_t first;
  std::uintptr_t end;  // one past the last byte
};

struct ReadOnlySegments {
  static constexpr int kMost = 8;
  ReadOnlyRange ranges[kMost] = {};
  int count = 0;
};

// Any address of this object's code: the object whose load segments hold it
// is the module.
void read_only_marker() {}

int collect_read_only(dl_phdr_info* info, std::size_t, void* data) {
  const auto self = reinterpret_cast<std::uintptr_t>(&read_only_marker);
  bool mine = false;
  for (int k = 0; k < info->dlpi_phnum && !mine; ++k) {
    const ElfW(Phdr)& h = info->dlpi_phdr[k];
    const std::uintptr_t first = info->dlpi_addr + h.p_vaddr;
    mine = h.p_type == PT_LOAD && self >= first && self - first < h.p_memsz;
  }
  if (!mine) return 0;
  auto& segments = *static_cast<ReadOnlySegments*>(data);
  for (int k = 0; k < info->dlpi_phnum && segments.count < ReadOnlySegments::kMost; ++k) {
    const ElfW(Phdr)& h = info->dlpi_phdr[k];
    if (h.p_type != PT_LOAD || (h.p_flags & PF_W) != 0) continue;
    const std::uintptr_t first = info->dlpi_addr + h.p_vaddr;
    segments.ranges[segments.count++] = {first, first + h.p_memsz};
  }
  return 1;  // found: the walk ends
}

const ReadOnlySegments& module_read_only_segments() {
  static const ReadOnlySegments segments = [] {
    ReadOnlySegments s;
    dl_iterate_phdr(&collect_read_only, &s);
    return s;
  }();
  return segments;
}

}  // namespace

bool in_module_read_only_data(const char* text) {
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  const ReadOnlySegments& s = module_read_only_segments();
  for (int k = 0; k < s.count; ++k)
    if (at >= s.ranges[k].first && at < s.ranges[k].end) return true;
  return false;
}

}  // namespace zav
