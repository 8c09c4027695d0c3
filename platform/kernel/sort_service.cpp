// The host sort service of vector 472 for utility files (host_sort_run): an
// external merge sort of fixed-length records. Runs of at most the work
// buffer's record count are sorted in the caller's work buffer and written
// to utility files of the host's own, then merged into the output file; the
// sort is stable. Double keys (key code 1) order every value whose exponent
// bits are all ones (the host's missing values, NaNs, infinities) before
// every number, by missing code among themselves (._ first, then ., then .A
// to .Z); other keys compare as unsigned bytes. The second key code 1 is
// ascending, anything else descending.
//
// Call-backs: before any other routine the host calls the trampoline handle
// at offset 16 with the record from offset 32; the second routine's handle
// at 24 is called after each run with the number of records sorted so far;
// every handle in the record's eight handle slots is called once at the end.
// host_sort_callback_1 to _5 are the host's own call-back routines: they
// count their calls and report success.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <queue>
#include <vector>

#include "data/utility_files.h"
#include "data/values.h"
#include "host_api.h"
#include "kernel/modelling_host.h"

namespace platform {

namespace {

using zav::SortCallback;
using zav::SortCallbackRecord;
using zav::SortControlBlock;
using zav::SortInput;
using zav::SortKey;

constexpr std::int32_t kSortFailed = -1;
constexpr std::int64_t kMergeChunkRecords = 512;

struct KeyOrder {
  std::int32_t offset;
  std::int32_t length;
  bool is_double;
  bool ascending;

  static int rank(std::uint64_t bits) {
    return platform::data::missing_rank(std::bit_cast<double>(bits));
  }
  static bool missing(std::uint64_t bits) { return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull; }

  int compare_ascending(const unsigned char* a, const unsigned char* b) const {
    if (!is_double) {
      const int c = std::memcmp(a + offset, b + offset, static_cast<std::size_t>(length));
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    std::uint64_t x, y;
    std::memcpy(&x, a + offset, 8);
    std::memcpy(&y, b + offset, 8);
    const bool mx = missing(x), my = missing(y);
    if (mx || my) {
      if (!mx || !my) return mx ? -1 : 1;
      const int rx = rank(x), ry = rank(y);
      return rx < ry ? -1 : (rx > ry ? 1 : 0);
    }
    const double dx = std::bit_cast<double>(x), dy = std::bit_cast<double>(y);
    return dx < dy ? -1 : (dx > dy ? 1 : 0);
  }
  bool before(const unsigned char* a, const unsigned char* b) const {
    const int c = compare_ascending(a, b);
    return ascending ? c < 0 : c > 0;
  }
};

// Reads a run file a chunk at a time.
struct RunReader {
  void* file = nullptr;
  std::int64_t left = 0;  // records not yet read into the chunk
  std::vector<unsigned char> chunk;
  std::int64_t in_chunk = 0;
  std::int64_t at = 0;

  bool fill(std::int32_t record_length) {
    const std::int64_t n = std::min(left, kMergeChunkRecords);
    if (n == 0) return false;
    chunk.resize(static_cast<std::size_t>(n * record_length));
    platform::data::read_utility_file(file, chunk.data(), n * record_length);
    left -= n;
    in_chunk = n;
    at = 0;
    return true;
  }
  const unsigned char* current(std::int32_t record_length) const {
    return chunk.data() + at * record_length;
  }
};

std::array<std::int64_t, 6>& callback_counts() {
  static std::array<std::int64_t, 6> counts{};
  return counts;
}

template <int Which>
std::int32_t sort_callback_entry(SortCallbackRecord*, void*, void*, void*) {
  ++callback_counts()[Which];
  return 0;
}

// Sorts count records of the input into output; 0 or kSortFailed.
std::int32_t merge_sort_file(const SortInput& input, void* output, const KeyOrder& order,
                             SortControlBlock* block) {
  const std::int32_t length = input.record_length;
  const std::int64_t count = input.record_count;
  const std::int64_t run_capacity = std::max<std::int64_t>(1, std::min(count, zav::SORT_WORK_RECORDS));
  std::vector<unsigned char> own_buffer;
  auto* work = static_cast<unsigned char*>(input.work_buffer);
  if (!work) {
    own_buffer.resize(static_cast<std::size_t>(run_capacity * length));
    work = own_buffer.data();
  }
  platform::data::rewind_utility_file(input.file);
  platform::data::rewind_utility_file(output);
  const bool single_run = count <= run_capacity;
  std::vector<RunReader> runs;
  std::vector<const unsigned char*> index;
  std::vector<unsigned char> sorted(static_cast<std::size_t>(run_capacity * length));
  std::int32_t status = 0;
  for (std::int64_t done = 0; done < count && status == 0;) {
    const std::int64_t n = std::min(run_capacity, count - done);
    if (platform::data::read_utility_file(input.file, work, n * length) != n * length) {
      status = kSortFailed;  // the input holds fewer records than the block says
      break;
    }
    index.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) index[static_cast<std::size_t>(i)] = work + i * length;
    std::stable_sort(index.begin(), index.end(),
                     [&](const unsigned char* a, const unsigned char* b) { return order.before(a, b); });
    for (std::int64_t i = 0; i < n; ++i) {
      std::memcpy(sorted.data() + i * length, index[static_cast<std::size_t>(i)], static_cast<std::size_t>(length));
    }
    void* target = output;
    if (!single_run) {
      runs.emplace_back();
      if (platform::data::create_utility_file(&runs.back().file) != 0) {
        runs.pop_back();
        status = kSortFailed;
        break;
      }
      runs.back().left = n;
      target = runs.back().file;
    }
    if (platform::data::write_utility_file(target, sorted.data(), n * length) != 0) status = kSortFailed;
    done += n;
    if (block->second_handle && status == 0) {
      std::int64_t records_done = done;
      status = reinterpret_cast<SortCallback>(block->second_handle)(&block->record, &records_done, nullptr, nullptr);
    }
  }
  if (status == 0 && !single_run) {
    // Merge: a heap of run indexes, earlier runs first on equal keys.
    auto later = [&](std::size_t a, std::size_t b) {
      const unsigned char* ra = runs[a].current(length);
      const unsigned char* rb = runs[b].current(length);
      if (order.before(rb, ra)) return true;
      if (order.before(ra, rb)) return false;
      return a > b;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
    for (std::size_t r = 0; r < runs.size(); ++r) {
      platform::data::rewind_utility_file(runs[r].file);
      if (runs[r].fill(length)) heap.push(r);
    }
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(kMergeChunkRecords * length));
    while (!heap.empty() && status == 0) {
      const std::size_t r = heap.top();
      heap.pop();
      const unsigned char* rec = runs[r].current(length);
      out.insert(out.end(), rec, rec + length);
      if (static_cast<std::int64_t>(out.size()) >= kMergeChunkRecords * length) {
        status = platform::data::write_utility_file(output, out.data(), static_cast<std::int64_t>(out.size()));
        out.clear();
      }
      if (++runs[r].at < runs[r].in_chunk || runs[r].fill(length)) heap.push(r);
    }
    if (status == 0 && !out.empty()) {
      status = platform::data::write_utility_file(output, out.data(), static_cast<std::int64_t>(out.size()));
    }
    if (status != 0) status = kSortFailed;
  }
  for (RunReader& r : runs) platform::data::close_utility_file(r.file, true);
  return status;
}

std::int32_t sort_run_entry(void* control_block) {
  auto* block = static_cast<SortControlBlock*>(control_block);
  if (!block) return kSortFailed;
  SortCallbackRecord* record = &block->record;
  if (block->trampoline_handle) {
    const std::int32_t first = reinterpret_cast<SortCallback>(block->trampoline_handle)(record, nullptr, nullptr, nullptr);
    if (first < 0) return first;
  }
  const auto* input = static_cast<const SortInput*>(record->input);
  const auto* key = static_cast<const SortKey*>(record->keys);
  if (!input || !input->file || !record->output || !key || record->key_count != 1 || input->record_length <= 0 ||
      input->record_count < 0 || key->offset < 0 || key->length <= 0 ||
      key->offset + key->length > input->record_length ||
      (key->code_a == zav::SORT_KEY_DOUBLE && key->length != 8)) {
    return kSortFailed;
  }
  const KeyOrder order{key->offset, key->length, key->code_a == zav::SORT_KEY_DOUBLE,
                       key->code_b == zav::SORT_KEY_ASCENDING};
  std::int32_t status = merge_sort_file(*input, record->output, order, block);
  for (void* handle : record->handles) {
    if (handle && status == 0) status = reinterpret_cast<SortCallback>(handle)(record, nullptr, nullptr, nullptr);
  }
  return status < 0 ? status : 0;
}

template <int Which>
void install_callback() {
  install_service(zav::HOST_VECTOR_SORT, 4 + Which, reinterpret_cast<zav::HostEntry>(&sort_callback_entry<Which>));
}

const ServiceRegistrar registrar([] {
  install<service::host_sort_run>(&sort_run_entry);
  install_callback<1>();
  install_callback<2>();
  install_callback<3>();
  install_callback<4>();
  install_callback<5>();
  static_assert(service::host_sort_callback_1::slot == 5 && service::host_sort_callback_5::slot == 9);
});

}  // namespace

std::int64_t sort_callback_calls(int which) {
  return which >= 1 && which <= 5 ? callback_counts()[static_cast<std::size_t>(which)] : 0;
}

}  // namespace platform
