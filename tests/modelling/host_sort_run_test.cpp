// Sorts through the host's sort service with call-backs: 10^6 doubles through
// utility files (sorted, complete and stable, with every handle released and
// every file gone afterwards), records that carry a frequency, the order of
// the call-backs, and the utility-file folder removed after a failed step.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "data/utility_files.h"
#include "host/host_services.h"
#include "kernel/modelling_host.h"
#include "modelling/design/host_sort_run.h"
#include "common/step_run.h"

namespace {

// The top 16 bits are all set, so the result is a NaN, and the code lands in bits 40 to 47: 0xD1
// gives 0xFFFFD10000000000. A plain < is false for such a value whichever side it stands on, which
// is why the sort order below needs a rank first.
double missing(unsigned code) { return std::bit_cast<double>(0xFFFF000000000000ull | (std::uint64_t{code} << 40)); }

// Reference order of the sort's double key: values with all exponent bits
// set first (._, then ., then .A to .Z), then numbers by value.
int rank(double d) {
  // Works on the bits because NaNs cannot be ordered with <. A value with at least one exponent
  // bit clear is an ordinary number and gets 1000, above the highest missing rank of 2 + 255 =
  // 257.
  const std::uint64_t b = std::bit_cast<std::uint64_t>(d);
  if ((b & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) return 1000;
  const unsigned code = static_cast<unsigned>(b >> 40) & 0xFF;
  // Letter codes are stored complemented, so a lower code ranks later: 0xBE gives 2 + 0x41 = 67
  // and 0xA5 gives 2 + 0x5A = 92. The two special codes take 0 and 1 and stay in front of them.
  return code == 0xD2 ? 0 : code == 0xD1 ? 1 : 2 + static_cast<int>(~code & 0xFF);
}
// A strict weak ordering, as std::stable_sort requires. Two missing values with the same code
// compare as equal, and < is reached only when both sides are numbers, so a NaN never gets into
// it.
bool key_before(double a, double b) {
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb;
  return ra == 1000 && a < b;
}

// A SortControlBlock as the spline percentile pass fills it: the host's own
// call-back routines at 0, 8 and 176 to 192.
struct SortSetup {
  // The block points at the input and key members beside it, so a SortSetup must stay where it was
  // built and outlive the sort. A copy would still point into the old object.
  zav::SortControlBlock block{};
  zav::SortInput input{};
  zav::SortKey key{0, 8, zav::SORT_KEY_DOUBLE, zav::SORT_KEY_ASCENDING, 0};

  // The caller keeps ownership of both files and of the work buffer; nothing here closes or frees
  // them. Since the block holds the address of key, a test may change a key field after
  // construction and the next run sees it.
  SortSetup(void* in, void* out, std::int32_t record_length, std::int64_t count, void* work) {
    input = {in, record_length, 0, count, work};
    block.first_routine = reinterpret_cast<void*>(&host_sort_callback_1);
    block.second_routine = reinterpret_cast<void*>(&host_sort_callback_2);
    block.record.callbacks[0] = reinterpret_cast<void*>(&host_sort_callback_3);
    block.record.callbacks[1] = reinterpret_cast<void*>(&host_sort_callback_4);
    block.record.callbacks[2] = reinterpret_cast<void*>(&host_sort_callback_5);
    block.record.key_count = 1;
    block.record.keys = &key;
    block.record.input = &input;
    block.record.output = out;
  }
};

// Room for one run of records, not for the whole input: the record count is capped at
// SORT_WORK_RECORDS, and a smaller input gets just what it needs. The product is formed in 64
// bits. Give the buffer back with free_work.
void* work_buffer(std::int64_t records, std::int32_t record_length) {
  zav::HostAllocator* a = host_root->work_allocator;
  const auto size = static_cast<std::uint64_t>(std::min<std::int64_t>(records, zav::SORT_WORK_RECORDS) * record_length);
  return a->allocate(a, size, zav::ALLOC_MODEL_SCRATCH, size);
}
// Must go to the same allocator that work_buffer took the block from, and only after the sort has
// returned, since the sort input holds the pointer.
void free_work(void* block) {
  zav::HostAllocator* a = host_root->work_allocator;
  a->free(a, block, -1, 4);
}

// Slots 1 to 5 of calls_before match the routine numbers, and slot 0 stays unused. The counters
// are compared as differences, so sorts run earlier in the same process do not disturb the
// expected counts.
TEST(HostSortRun, AMillionDoublesThroughUtilityFiles) {
  std::string folder;
  std::int64_t calls_before[6];
  for (int i = 1; i <= 5; ++i) calls_before[i] = platform::sort_callback_calls(i);
  const platform::StepResult r = step_test::run_as_step([&] {
    constexpr std::int64_t kCount = 1000000;
    std::mt19937_64 rng(99);
    std::vector<double> values(kCount);
    const double specials[] = {missing(0xD1), missing(0xD2), missing(0xBE), missing(0xA5), -0.0, 0.0};
    for (double& v : values) {
      // About 6 draws in 1000 pick a special value. The rest are multiples of 1/8 from -12500 to
      // 12500, exact in a double; with 200001 possible values for a million records, many keys
      // tie. The cast to a signed type comes before the subtraction because rng() is unsigned and
      // would wrap below 100000.
      const auto r = rng() % 1000;
      v = r < 6 ? specials[r] : static_cast<double>(static_cast<std::int64_t>(rng() % 200001) - 100000) / 8;
    }
    void* in = nullptr;
    void* out = nullptr;
    ASSERT_EQ(host_utility_file_create(&in, 0), 0);
    ASSERT_EQ(host_utility_file_create(&out, 0), 0);
    // Read while the step is running, because the service answers with an empty string once the
    // step has ended. The path is needed afterwards to check that the folder is gone.
    folder = platform::data::utility_folder();
    for (double v : values) ASSERT_EQ(host_utility_file_write(in, &v, 8), 0);
    // Writing left the input positioned at its end, so without this rewind the sort would not
    // start at the first record.
    host_utility_file_rewind(in, 0);
    host_utility_file_rewind(out, 0);
    void* work = work_buffer(kCount, 8);
    SortSetup setup(in, out, 8, kCount, work);
    EXPECT_EQ(zav::run_host_service_with_callbacks(&setup.block), 0);
    free_work(work);
    // The handles bound for the call-backs must be gone as soon as the service returns, not only
    // at the end of the step. The global count and the slots in the block are checked separately,
    // so a stale pointer left in a slot shows up too.
    EXPECT_EQ(platform::live_function_handles(), 0u);
    for (void* h : setup.block.record.handles) EXPECT_EQ(h, nullptr);
    EXPECT_EQ(setup.block.trampoline_handle, nullptr);
    EXPECT_EQ(setup.block.second_handle, nullptr);

    // Sorted, complete and stable: equal to std::stable_sort bit for bit
    // (-0 and 0 are equal keys and keep their input order).
    std::vector<double> expected = values;
    // key_before treats -0 and 0 as one key, so only a stable sort fixes their relative order.
    // Their bits differ, which makes them the keys in this data where a lost input order can be
    // seen.
    std::stable_sort(expected.begin(), expected.end(), key_before);
    host_utility_file_rewind(out, 0);
    std::vector<double> sorted(kCount);
    host_utility_file_read(out, sorted.data(), static_cast<std::int32_t>(kCount * 8));
    // Compares bytes because == on doubles would fail for every missing value, a NaN being unequal
    // to itself, and would let -0 pass for 0.
    EXPECT_EQ(std::memcmp(sorted.data(), expected.data(), kCount * 8), 0);

    EXPECT_EQ(host_utility_file_close(in, 1), 0);
    EXPECT_EQ(host_utility_file_close(out, 1), 0);
    EXPECT_EQ(platform::data::open_utility_file_count(), 0u);  // the sort's run files too
    // The files go when they are closed, while the folder itself is still there; it disappears
    // with the step, as checked after the lambda.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    platform::end_step(0);
  });
  EXPECT_EQ(r.return_code, 0);
  EXPECT_TRUE(r.leftovers.empty());
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(platform::data::utility_folder(), "");
  // The first routine once through the trampoline, the second after each of
  // the 100 runs, the three bound call-backs once at the end.
  EXPECT_EQ(platform::sort_callback_calls(1) - calls_before[1], 1);
  // One call for each run: 100 runs for 1000000 records means 10000 records a run. A change of the
  // run size changes this number.
  EXPECT_EQ(platform::sort_callback_calls(2) - calls_before[2], 100);
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(platform::sort_callback_calls(i) - calls_before[i], 1);
}

// Each record is 16 bytes, a key followed by its payload, and the sort key covers the first 8
// bytes only. The payload must move with its key without taking part in the comparison.
TEST(HostSortRun, FrequencyRecordsTravelWithTheirValues) {
  step_test::run_as_step([] {
    constexpr std::int64_t kCount = 25000;  // three runs
    std::vector<double> records(kCount * 2);
    for (std::int64_t i = 0; i < kCount; ++i) {
      // 7919 and 1000 share no factor, so the keys go through all 1000 values before repeating,
      // and each value occurs 25 times, 1000 positions apart. Positions 1 and 1001 both give 919.
      // Equal keys therefore fall into different runs, and the merge has to keep their order too.
      records[static_cast<std::size_t>(2 * i)] = static_cast<double>((i * 7919) % 1000);
      records[static_cast<std::size_t>(2 * i + 1)] = static_cast<double>(i);  // payload: the input position
    }
    void* in = nullptr;
    void* out = nullptr;
    host_utility_file_create(&in, 0);
    host_utility_file_create(&out, 0);
    host_utility_file_write(in, records.data(), static_cast<std::int32_t>(records.size() * 8));
    host_utility_file_rewind(in, 0);
    void* work = work_buffer(kCount, 16);
    SortSetup setup(in, out, 16, kCount, work);
    ASSERT_EQ(zav::run_host_service_with_callbacks(&setup.block), 0);
    free_work(work);
    std::vector<double> sorted(records.size());
    host_utility_file_rewind(out, 0);
    host_utility_file_read(out, sorted.data(), static_cast<std::int32_t>(sorted.size() * 8));
    for (std::int64_t i = 0; i < kCount; ++i) {
      const double value = sorted[static_cast<std::size_t>(2 * i)];
      const auto from = static_cast<std::int64_t>(sorted[static_cast<std::size_t>(2 * i + 1)]);
      // Recomputes the key from the input position carried in the payload. A record whose two
      // halves were separated would fail here.
      ASSERT_EQ(value, static_cast<double>((from * 7919) % 1000));
      if (i > 0) {
        const double prev = sorted[static_cast<std::size_t>(2 * i - 2)];
        ASSERT_LE(prev, value);
        if (prev == value) {
          // Among equal keys the input positions must rise strictly, which also catches a record
          // written twice.
          ASSERT_LT(sorted[static_cast<std::size_t>(2 * i - 1)], from);  // stable
        }
      }
    }
    host_utility_file_close(in, 1);
    host_utility_file_close(out, 1);
    platform::end_step(0);
  });
}

// The same block is run twice, so a failed run has to leave it fit for another call with no handle
// still bound. Failure is reported as a negative return value.
TEST(HostSortRun, BadBlocksFailAndStillReleaseEveryHandle) {
  const platform::StepResult r = step_test::run_as_step([] {
    void* out = nullptr;
    host_utility_file_create(&out, 0);
    SortSetup setup(nullptr, out, 8, 10, nullptr);  // no input file
    EXPECT_LT(zav::run_host_service_with_callbacks(&setup.block), 0);
    EXPECT_EQ(platform::live_function_handles(), 0u);
    setup.key.length = 4;  // a double key must be 8 bytes
    EXPECT_LT(zav::run_host_service_with_callbacks(&setup.block), 0);
    EXPECT_EQ(platform::live_function_handles(), 0u);
    platform::end_step(0);
  });
  EXPECT_EQ(r.return_code, 0);
}

// The trampoline runs the first routine with the host's arguments and binds
// the call-backs; a record whose first routine fails passes the failure on.
std::int32_t failing_first(zav::SortCallbackRecord*, void* a, void*, void*) { return a ? -7 : 0; }

TEST(HostSortRun, TrampolineRunsTheFirstRoutineAndBindsTheCallbacks) {
  step_test::run_as_step([] {
    zav::SortCallbackRecord record{};
    // Before the call, slot 0 carries the plain address of the first routine instead of a bound
    // handle. The trampoline takes it out and calls it.
    record.handles[0] = reinterpret_cast<void*>(&failing_first);
    record.callbacks[3] = reinterpret_cast<void*>(&host_sort_callback_4);
    int marker = 0;
    // The marker address arrives as a non-null first argument, so failing_first returns -7, and
    // the trampoline must return that same value.
    EXPECT_EQ(zav::run_callback_trampoline(&record, &marker, nullptr, nullptr), -7);
    // Slot 0 is empty afterwards because callbacks[0] is null and there is nothing to bind there.
    // Slot 3 is bound even though the first routine failed, so the caller has to release the
    // handles on the failure path as well.
    EXPECT_EQ(record.handles[0], nullptr);
    ASSERT_NE(record.handles[3], nullptr);
    EXPECT_EQ(platform::bound_function(record.handles[3]), reinterpret_cast<void*>(&host_sort_callback_4));
    zav::release_callback_handles(&record);
    EXPECT_EQ(record.handles[3], nullptr);
    EXPECT_EQ(platform::live_function_handles(), 0u);
    platform::end_step(0);
  });
}

TEST(UtilityFiles, TheFolderGoesWhenTheStepFails) {
  std::string folder;
  const platform::StepResult r = step_test::run_as_step(
      [&] {
        void* f = nullptr;
        ASSERT_EQ(host_utility_file_create(&f, 0), 0);
        const char text[] = "scratch";
        ASSERT_EQ(host_utility_file_write(f, text, 7), 0);
        // The offset is given as a double and counts from the start of the file: byte 2 of
        // "scratch" is the r, so five bytes give "ratch". The sixth byte of back stays zero and
        // ends the string.
        host_utility_file_seek(f, 2.0);
        char back[6] = {};
        host_utility_file_read(f, back, 5);
        EXPECT_STREQ(back, "ratch");
        folder = platform::data::utility_folder();
        // Ends the step without closing f, so removing the file and its folder is left entirely to
        // the end of the step.
        host_end_step(zav::RC_FILE_ERROR, 0);  // the file is still open
      },
      {.strict = false});
  EXPECT_EQ(r.return_code, zav::RC_FILE_ERROR);
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(platform::data::open_utility_file_count(), 0u);
}

TEST(UtilityFiles, ReadsPastTheEndAreZeroAndBadHandlesFail) {
  step_test::run_as_step([] {
    void* f = nullptr;
    host_utility_file_create(&f, 0);
    const double one = 1.0;
    host_utility_file_write(f, &one, 8);
    host_utility_file_rewind(f, 0);
    // Filled with 5 so that a zero in the second element can only come from the read: 16 bytes are
    // asked for and the file holds 8.
    double two[2] = {5, 5};
    host_utility_file_read(f, two, 16);
    EXPECT_EQ(two[0], 1.0);
    EXPECT_EQ(two[1], 0.0);
    int not_a_file = 0;
    // A pointer that is no utility file must be refused with a negative value. The same holds for
    // f after its close, since the handle is passed by value and f still holds the old pointer.
    EXPECT_LT(host_utility_file_write(&not_a_file, &one, 8), 0);
    EXPECT_LT(host_utility_file_close(&not_a_file, 1), 0);
    EXPECT_EQ(host_utility_file_close(f, 1), 0);
    EXPECT_LT(host_utility_file_close(f, 1), 0);  // closed already
    platform::end_step(0);
  });
}

}  // namespace
