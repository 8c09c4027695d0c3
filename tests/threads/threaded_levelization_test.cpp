// Threaded levelization and combination collection against the calling
// thread's pass on the same model: the same levels (texts, order, raw
// values), reference levels, ranges, combinations and design columns, at
// several worker counts and at block sizes that force many hand-overs, under
// a level filter, with observations that lack values under
// SPEC_PARTIAL_MISSING_OK or missing_ignored, and with a collection; and
// faults injected into the workers (an allocation that fails, a wait the
// host refuses, a worker that faults), each ending with the messages and
// return code of a worker failure, every thread joined and every event
// released, within a bounded time.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "kernel/modelling_host.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/levels/levelize_pool.h"
#include "modelling/watchdog.h"
#include "common/step_run.h"
#include "zav/host_kernel.h"
#include "common/case_names.h"

namespace {

using zav_test::FitRequest;
using zav_test::FitResult;
using zav_test::run_levelization;

// About 20,000 rows: four CLASS variables (numeric and character, one with
// decimals, one with blank values that form a level), a frequency with
// values that count 0, two continuous variables.
// With gaps, some rows lack y, a, c or x; b is "gum" only in rows without y.
std::string make_levelization_data(int rows, bool gaps = false) {
  std::ostringstream out;
  out << "y,x,z,a,b,c,d,n\n";
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  static const char* const kWords[] = {"oak", "ash", "elm", "fir", "yew", "bay", "box", "fig", "lime", "pine", "teak", "palm"};
  for (int r = 0; r < rows; ++r) {
    const int a = static_cast<int>(next() % 7);
    const char* b = kWords[next() % 12];
    const double c = 0.5 * static_cast<int>(next() % 9) - 1.0;
    const std::uint32_t dv = next() % 6;
    const double n = (next() % 10 == 0) ? 0.5 : static_cast<double>(1 + next() % 3);
    auto gap = [&](int every) { return gaps && r % every == every - 1; };
    std::ostringstream y, x, av, cv;
    y << (next() % 1000) / 10.0;
    x << static_cast<int>(next() % 50);
    av << a * 10;
    cv << c;
    out << (gap(37) ? "" : y.str()) << ',' << (gap(71) ? "" : x.str()) << ',' << (next() % 97) << ','
        << (gap(53) ? "" : av.str()) << ',' << (gap(37) ? "gum" : b) << ',' << (gap(61) ? "" : cv.str()) << ','
        << (dv == 0 ? "" : kWords[dv]) << ',' << n << '\n';
  }
  return out.str();
}

const std::string& levelization_data() {
  static const std::string d = make_levelization_data(20000);
  return d;
}

// A caller's pool record: its worker count and rows per block are honoured.
struct LevelizationPool {
  zav::LevelizePool record{};
};

FitRequest levelization_request(LevelizationPool* pool, std::int32_t workers, std::int32_t rows_per_block) {
  FitRequest r;
  r.csv = levelization_data();
  r.model = "y = a b c d a*b c*d b(a) x z";
  r.classes = {"a", "b", "c", "d"};
  r.class_options["A"].order = 'D';
  r.class_options["B"].order = 'F';
  r.class_options["C"].order = 'I';
  r.class_options["D"].order = 'X';
  r.class_options["D"].missing_is_level = 1;
  r.class_options["B"].reference = -3;
  r.class_options["B"].reference_text = "elm";
  r.freq = "n";
  if (pool) {
    r.prepare = [pool, workers, rows_per_block](zav::ModelState* m) {
      pool->record = zav::LevelizePool{};
      pool->record.worker_count = workers;
      pool->record.rows_per_block = rows_per_block;
      m->levelize_pool = &pool->record;
      m->threaded = 1;
    };
  }
  return r;
}

void expect_same_model(const FitResult& threaded, const FitResult& sequential) {
  ASSERT_EQ(threaded.status, 0);
  ASSERT_EQ(sequential.status, 0);
  for (const auto& [name, cls] : sequential.classes) {
    SCOPED_TRACE(name);
    EXPECT_EQ(threaded.classes.at(name).levels, cls.levels);
    EXPECT_EQ(threaded.classes.at(name).raw_numbers, cls.raw_numbers);
    EXPECT_EQ(threaded.classes.at(name).reference, cls.reference);
  }
  EXPECT_EQ(threaded.continuous, sequential.continuous);
  EXPECT_EQ(threaded.effects, sequential.effects);
  EXPECT_EQ(threaded.column_count, sequential.column_count);
  EXPECT_EQ(threaded.column_names, sequential.column_names);
  EXPECT_EQ(threaded.column_labels, sequential.column_labels);
}

const FitResult& sequential_model() {
  static const FitResult r = run_levelization(levelization_request(nullptr, 0, 0));
  return r;
}

struct LevelizationSizing {
  std::int32_t workers;
  std::int32_t rows_per_block;
};

class ThreadedLevelization : public ::testing::TestWithParam<LevelizationSizing> {
 protected:
  zav_test::Watchdog watchdog{120};
};

INSTANTIATE_TEST_SUITE_P(Sizes, ThreadedLevelization,
                         ::testing::Values(LevelizationSizing{2, 0}, LevelizationSizing{2, 37}, LevelizationSizing{8, 0}, LevelizationSizing{8, 20}, LevelizationSizing{16, 3},
                                           LevelizationSizing{16, 1}),
                         zav_test::named_by([](const LevelizationSizing& s) {
                           return std::to_string(s.workers) + "_workers_" + std::to_string(s.rows_per_block) +
                                  "_rows_a_block";
                         }));

TEST_P(ThreadedLevelization, GivesTheSequentialModel) {
  const LevelizationSizing s = GetParam();
  LevelizationPool pool;
  const FitResult threaded = run_levelization(levelization_request(&pool, s.workers, s.rows_per_block));
  EXPECT_EQ(threaded.threaded, 1);
  EXPECT_EQ(threaded.spec_return_code, 0);
  EXPECT_TRUE(threaded.step.leftovers.empty());
  EXPECT_EQ(platform::live_kernel_threads(), 0);
  EXPECT_EQ(platform::live_kernel_events(), 0);
  // The model: 4 class variables with 7, 12, 9 and 6 levels; a*b has all 84
  // pairs, c*d all 54, b(a) 84.
  const FitResult& sequential = sequential_model();
  EXPECT_EQ(sequential.classes.at("A").levels.size(), 7u);
  EXPECT_EQ(sequential.classes.at("D").levels.size(), 6u);
  const auto& d = sequential.classes.at("D").levels;
  EXPECT_NE(std::find(d.begin(), d.end(), ""), d.end());
  expect_same_model(threaded, sequential);
}

TEST(ThreadedLevelizationSwitch, TestSwitchTurnsTheLibraryPoolOn) {
  zav_test::Watchdog watchdog(120);
  platform::set_option("_testthreadzlev", "1");
  platform::set_option("CPUCOUNT", "2");
  const FitResult threaded = run_levelization(levelization_request(nullptr, 0, 0));
  platform::clear_options();
  EXPECT_EQ(threaded.threaded, 1);
  EXPECT_TRUE(threaded.step.leftovers.empty());
  EXPECT_EQ(platform::live_kernel_threads(), 0);
  expect_same_model(threaded, sequential_model());
}

// --- a level filter --------------------------------------------------------

// A filter that leaves out the class variables whose bits are set in the
// ModelSpec's filter argument (bit j: class variable j of a, b, c, d): their values
// take no part in the levels, and the effects they are members of take no
// combination from any observation.
std::int32_t leave_out_filtered(std::int32_t* flags, std::uint64_t left_out) {
  for (std::int32_t j = 0; j < 4; ++j) flags[j] = (left_out >> j) & 1 ? 0 : 1;
  return 1;
}

// The effect z made a collection of b and d: an observation whose b or d is
// no level serves no effect of the model.
struct Collection {
  std::int32_t members[2] = {1, 3};
  std::int32_t index = 0;
  zav::ConstructedEffectSpec entry{};
};

// The data with gaps, for models that take observations with missing values.
const std::string& levelization_data_with_gaps() {
  static const std::string d = make_levelization_data(20000, true);
  return d;
}

FitRequest filtered_request(LevelizationPool* pool, std::uint64_t left_out, Collection* collection,
                            std::uint8_t flags2, bool missing_ignored) {
  FitRequest r = levelization_request(pool, 4, 37);
  r.flags2 = flags2;
  if ((flags2 & zav::SPEC_PARTIAL_MISSING_OK) || missing_ignored) r.csv = levelization_data_with_gaps();
  auto threaded = r.prepare;
  r.prepare = [threaded, left_out, collection, missing_ignored](zav::ModelState* m) {
    if (threaded) threaded(m);
    // a and c: a missing value neither is a level nor rejects the row.
    m->spec->class_vars[0].missing_ignored = m->spec->class_vars[2].missing_ignored = missing_ignored ? 1 : 0;
    m->spec->filter_arg = left_out;
    host_bind_function(reinterpret_cast<void*>(&leave_out_filtered), reinterpret_cast<void**>(&m->filter_levels),
                       nullptr, nullptr);
    if (!collection) return;
    collection->entry = zav::ConstructedEffectSpec{};
    collection->entry.type = zav::CONSTRUCTED_COLLECTION;
    collection->entry.name = collection->entry.display_name = "coll";
    collection->entry.name_length = collection->entry.display_name_length = 4;
    collection->entry.class_member_count = 2;
    collection->entry.class_members = collection->members;
    m->spec->constructed_count = 1;
    m->spec->constructed = &collection->entry;
    zav::EffectSpec& z = m->spec->effects[9];
    z.cont_member_count = 0;
    z.constructed_member_count = 1;
    z.constructed_members = &collection->index;
  };
  return r;
}

struct FilterCase {
  const char* name;
  std::uint64_t left_out;  // bits of a, b, c, d
  bool collection;         // z is a collection of b and d
  std::uint8_t flags2 = 0;  // SPEC_PARTIAL_MISSING_OK: the data with gaps
  bool missing_ignored = false;  // of a and c, with the data with gaps
};

class FilteredLevelization : public ::testing::TestWithParam<FilterCase> {
 protected:
  zav_test::Watchdog watchdog{120};
};

INSTANTIATE_TEST_SUITE_P(Filters, FilteredLevelization,
                         ::testing::Values(FilterCase{"NoneLeftOut", 0, false}, FilterCase{"BLeftOut", 2, false},
                                           FilterCase{"ALeftOut", 1, false}, FilterCase{"CAndDLeftOut", 12, false},
                                           FilterCase{"AAndBLeftOut", 3, false}, FilterCase{"AllLeftOut", 15, false},
                                           FilterCase{"CollectionNoneLeftOut", 0, true},
                                           FilterCase{"CollectionCLeftOut", 4, true},
                                           FilterCase{"CollectionBLeftOut", 2, true},
                                           // Observations with missing values serve the effects they
                                           // can, on the workers as on the calling thread.
                                           FilterCase{"PartialNoneLeftOut", 0, false, zav::SPEC_PARTIAL_MISSING_OK},
                                           FilterCase{"PartialBLeftOut", 2, false, zav::SPEC_PARTIAL_MISSING_OK},
                                           FilterCase{"PartialCollectionCLeftOut", 4, true,
                                                      zav::SPEC_PARTIAL_MISSING_OK},
                                           FilterCase{"MissingIgnoredBLeftOut", 2, false, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FilteredLevelization, ThreadedPassGivesTheSequentialModel) {
  const FilterCase& c = GetParam();
  Collection sequential_collection, threaded_collection;
  const FitResult sequential = run_levelization(
      filtered_request(nullptr, c.left_out, c.collection ? &sequential_collection : nullptr, c.flags2,
                       c.missing_ignored));
  LevelizationPool pool;
  const FitResult threaded =
      run_levelization(filtered_request(&pool, c.left_out, c.collection ? &threaded_collection : nullptr, c.flags2,
                                       c.missing_ignored));
  EXPECT_EQ(threaded.threaded, 1);
  EXPECT_EQ(threaded.spec_return_code, 0);
  EXPECT_TRUE(threaded.step.leftovers.empty());
  EXPECT_EQ(platform::live_kernel_threads(), 0);
  // A variable left out has no levels. An effect with it as a member has no
  // combinations and no columns (a, b, c, d, a*b, c*d, b(a) after the
  // intercept); with the collection of b and d, b left out leaves no
  // observation that serves the model.
  const char* const names[] = {"A", "B", "C", "D"};
  const std::vector<std::vector<int>> members = {{0}, {1}, {2}, {3}, {0, 1}, {2, 3}, {0, 1}};
  const bool none_served = c.collection && (c.left_out & 10) != 0;
  for (int j = 0; j < 4; ++j)
    EXPECT_EQ(sequential.classes.at(names[j]).levels.empty(), ((c.left_out >> j) & 1) != 0) << names[j];
  ASSERT_EQ(sequential.effects.size(), 10u);
  for (std::size_t e = 0; e < members.size(); ++e) {
    bool out = none_served;
    for (int j : members[e]) out = out || ((c.left_out >> j) & 1);
    const zav_test::EffectResult& effect = sequential.effects[1 + e];
    SCOPED_TRACE(effect.name);
    EXPECT_EQ(effect.combination_count == 0, out);
    if (out) {
      EXPECT_EQ(effect.column_count, 0);
    }
  }
  expect_same_model(threaded, sequential);
}

// --- faults ---------------------------------------------------------------

// A balanced-tree extension that passes every call on to the host's, except
// that the n-th insert made on a worker thread writes to a page that may not
// be written.
struct FaultyTrees {
  static inline zav::AvlExtension* real = nullptr;
  static inline std::int64_t inserts = 0;  // on worker threads, counted under no lock: one worker faults
  static inline std::int64_t fault_at = 0;
  static inline std::thread::id main_thread;
  static inline void* locked_page = nullptr;

  struct Tree {
    zav::AvlTree head;
    zav::AvlTree* real;
  };
  static zav::AvlTree* inner(zav::AvlTree* t) { return reinterpret_cast<Tree*>(t)->real; }
  static void* insert(zav::AvlTree* t, void* node) {
    if (std::this_thread::get_id() != main_thread && __atomic_add_fetch(&inserts, 1, __ATOMIC_RELAXED) == fault_at)
      *static_cast<volatile int*>(locked_page) = 1;
    return inner(t)->operations->insert(inner(t), node);
  }
  static void* find(zav::AvlTree* t, const void* k) { return inner(t)->operations->find(inner(t), k); }
  static void* first(zav::AvlTree* t) { return inner(t)->operations->first(inner(t)); }
  static void* next(zav::AvlTree* t, const void* n) { return inner(t)->operations->next(inner(t), n); }
  static void destroy(zav::AvlTree* t) {
    inner(t)->operations->destroy(inner(t));
    delete reinterpret_cast<Tree*>(t);
  }
  static inline const zav::AvlTreeOperations operations{&insert, &find, &first, &next, &destroy};
  static zav::AvlTree* create(zav::AvlExtension*, const zav::AvlTreeAttributes* a, std::int32_t x, std::int32_t y) {
    zav::AvlTree* t = real->create(real, a, x, y);
    return t ? &(new Tree{{&operations}, t})->head : nullptr;
  }
  static void release(zav::HostExtension*) {}
  static inline zav::AvlExtension extension{{&release}, &create};

  explicit FaultyTrees(std::int64_t n) {
    zav::HostKernel* k = platform::host_kernel_record();
    real = reinterpret_cast<zav::AvlExtension*>(k->load_extension(k, u"vqeavl", 6, 0));
    main_thread = std::this_thread::get_id();
    inserts = 0;
    fault_at = n;
    locked_page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    platform::register_kernel_extension(u"vqeavl", &extension.head);
  }
  ~FaultyTrees() {
    platform::register_kernel_extension(u"vqeavl", &real->head);
    munmap(locked_page, 4096);
  }
};

struct FaultCase {
  const char* name;
  std::int32_t message;  // (174, message) after (174, 66)
  std::function<void()> inject;
  std::function<void()> clear;
};

class WorkerFault : public ::testing::TestWithParam<FaultCase> {
 protected:
  zav_test::Watchdog watchdog{120};
};

std::unique_ptr<FaultyTrees>& faulty() {
  static std::unique_ptr<FaultyTrees> f;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WorkerFault,
    ::testing::Values(
        FaultCase{"AllocationFails", 56, [] { platform::fail_thread_allocation_at(3); },
                  [] { platform::fail_thread_allocation_at(0); }},
        FaultCase{"WaitRefused", 55, [] { platform::fail_wait_at(2); }, [] { platform::fail_wait_at(0); }},
        // An access violation: the host's fault code 2, the worker's 3,
        // refined to message 45.
        FaultCase{"WorkerFaults", 45, [] { faulty() = std::make_unique<FaultyTrees>(500); },
                  [] { faulty().reset(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WorkerFault, IsReportedAndTheLevelsComeFromTheCallingThread) {
  const FaultCase& c = GetParam();
  const std::int64_t faults_before = platform::kernel_faults_taken();
  LevelizationPool pool;
  c.inject();
  const FitResult r = run_levelization(levelization_request(&pool, 4, 50));
  c.clear();
  EXPECT_EQ(r.spec_return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(step_test::log_has(r.step, zav::CATALOG_MODEL_EFFECTS, 66));
  EXPECT_TRUE(step_test::log_has(r.step, zav::CATALOG_MODEL_EFFECTS, c.message)) << c.message;
  EXPECT_EQ(r.threaded, 0);
  EXPECT_TRUE(r.step.leftovers.empty());
  EXPECT_EQ(platform::live_kernel_threads(), 0);
  EXPECT_EQ(platform::live_kernel_events(), 0);
  if (c.message == 45) {
    EXPECT_EQ(platform::kernel_faults_taken(), faults_before + 1);
  }
  expect_same_model(r, sequential_model());
}

// A set-up that fails (an event or a thread the host does not make) falls
// back to the calling thread without a message.
TEST(ThreadedLevelizationSetUp, RefusedEventOrThreadFallsBackSilently) {
  zav_test::Watchdog watchdog(120);
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    LevelizationPool pool;
    if (which == 0) platform::fail_event_creation_at(6);
    if (which == 1) platform::fail_thread_creation_at(2);
    const FitResult r = run_levelization(levelization_request(&pool, 4, 50));
    platform::fail_event_creation_at(0);
    platform::fail_thread_creation_at(0);
    EXPECT_EQ(r.threaded, 0);
    EXPECT_EQ(r.spec_return_code, 0);
    EXPECT_FALSE(step_test::log_has(r.step, zav::CATALOG_MODEL_EFFECTS, 66));
    EXPECT_TRUE(r.step.leftovers.empty());
    EXPECT_EQ(platform::live_kernel_threads(), 0);
    EXPECT_EQ(platform::live_kernel_events(), 0);
    expect_same_model(r, sequential_model());
  }
}

}  // namespace
