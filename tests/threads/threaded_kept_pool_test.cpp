// Worker threads kept between passes: a pool whose caller sets keep_threads
// levelizes and collects level combinations again and again with the same
// threads (counted as the kernel makes them), gives the model a fresh pool
// or the calling thread gives, ends every thread and releases every tree and
// event when the caller lets it go, and gives its threads up cleanly when one
// fails. A second levelization after one that left its raw-value trees
// without threads (a full-rank model, a zlev that returned 1 or 2) leaves
// nothing of the first. Also: a CLASS variable in every column of the data
// set is levelized on the workers, each level formatted with its format's
// decimals.
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "host/fixed_text.h"
#include "kernel/modelling_host.h"
#include "modelling/design/model_obs_services.h"
#include "modelling/design/model_spec.h"
#include "modelling/fit_harness.h"
#include "modelling/levels/levelize_pool.h"
#include "modelling/levels/zlev.h"
#include "modelling/watchdog.h"
#include "zav/host_kernel.h"

namespace {

using zav_test::FitRequest;
using zav_test::FitResult;
using zav_test::run_levelization;

// What a pass leaves on the model: the levels of every CLASS variable, its
// reference level, the combinations of every effect and the column count.
struct Snapshot {
  std::vector<std::vector<std::string>> levels;
  std::vector<std::vector<double>> raw_numbers;
  std::vector<std::int32_t> references;
  std::vector<std::vector<std::int32_t>> combinations;  // per effect: its count, then its rows
  std::int32_t column_count = -1;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const zav::ModelState* m) {
  Snapshot s;
  const zav::ModelSpec* spec = m->spec;
  for (std::int32_t i = 0; i < spec->class_count; ++i) {
    const zav::ClassVarSpec& cls = spec->class_vars[i];
    std::vector<std::string> texts;
    std::vector<double> raws;
    for (std::int32_t k = 0; k < cls.level_count; ++k) {
      texts.emplace_back(cls.level_texts[k],
                         static_cast<std::size_t>(zav::get_trimmed_length(cls.level_texts[k], cls.format_width)));
      if (cls.variable->type == zav::VARIABLE_NUMERIC) raws.push_back(cls.raw_values[k].value.number);
    }
    s.levels.push_back(texts);
    s.raw_numbers.push_back(raws);
    s.references.push_back(cls.reference_level);
  }
  for (std::int32_t e = 0; e < spec->effect_count; ++e) {
    const zav::EffectSpec& effect = spec->effects[e];
    std::vector<std::int32_t> rows{effect.combination_count};
    if (effect.combinations)
      rows.insert(rows.end(), effect.combinations,
                  effect.combinations + static_cast<std::ptrdiff_t>(effect.combination_count) * effect.class_member_count);
    s.combinations.push_back(rows);
  }
  s.column_count = spec->column_count;
  return s;
}

// About 3,000 rows: a numeric CLASS variable with a format of decimals, a
// character one, one with blank values that form a level, a frequency.
std::string make_data(int rows) {
  std::ostringstream out;
  out << "y,x,a,b,c,n\n";
  std::uint64_t state = 777;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  };
  static const char* const kWords[] = {"oak", "ash", "elm", "fir", "yew", "bay", "box", "fig"};
  for (int r = 0; r < rows; ++r) {
    const std::uint32_t cv = next() % 5;
    out << (next() % 1000) / 10.0 << ',' << static_cast<int>(next() % 50) << ',' << 0.25 * static_cast<int>(next() % 6)
        << ',' << kWords[next() % 8] << ',' << (cv == 0 ? "" : kWords[cv]) << ',' << 1 + next() % 3 << '\n';
  }
  return out.str();
}

const std::string& data() {
  static const std::string d = make_data(3000);
  return d;
}

FitRequest model_request() {
  FitRequest r;
  r.csv = data();
  r.meta = "format a 7.2\n";
  r.model = "y = a b c a*b c(b) x";
  r.classes = {"a", "b", "c"};
  r.class_options["A"].order = 'I';
  r.class_options["B"].order = 'F';
  r.class_options["B"].reference = -3;
  r.class_options["B"].reference_text = "fir";
  r.class_options["C"].order = 'D';
  r.class_options["C"].missing_is_level = 1;
  r.freq = "n";
  return r;
}

// A caller's pool record, with its worker count, rows per block and
// keep_threads.
struct PoolRecord {
  zav::LevelizePool record{};
};

void attach_pool(FitRequest& r, PoolRecord* pool, std::int32_t workers, std::int32_t rows_per_block, bool keep) {
  r.prepare = [pool, workers, rows_per_block, keep](zav::ModelState* m) {
    pool->record = zav::LevelizePool{};
    pool->record.worker_count = workers;
    pool->record.rows_per_block = rows_per_block;
    pool->record.keep_threads = keep ? 1 : 0;
    m->levelize_pool = &pool->record;
    m->threaded = 1;
  };
}

// The model as the calling thread's passes leave it.
const Snapshot& sequential() {
  static const Snapshot s = [] {
    Snapshot out;
    FitRequest r = model_request();
    r.after = [&](zav::ModelState* m) { out = snapshot(m); };
    const FitResult result = run_levelization(r);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.threaded, 0);
    return out;
  }();
  return s;
}

// Three zlev calls on one model: the first; a second after the levels were
// released, so that it levelizes again; a third on the same levels, which
// collects the combinations only. What each left, the live threads after
// each, and whether the third handed blocks to workers.
struct ThreeCalls {
  FitResult result;
  std::vector<Snapshot> snapshots;
  std::vector<std::int64_t> live_threads;
  std::vector<std::int32_t> statuses, threaded;
  std::int64_t third_handovers = 0;
  std::int32_t return_code = 0;     // the ModelSpec's return code after the third call
  std::int64_t created = 0;         // threads the kernel made during the step
  std::int64_t live_after_release = -1, events_after_release = -1;
  std::size_t trees_after_release = 0, trees_before = 0;
};

ThreeCalls run_three_calls(FitRequest r,
                           const std::function<void(int, zav::ModelState*)>& before_call = nullptr) {
  ThreeCalls out;
  const auto prepare = r.prepare;
  r.prepare = [&out, prepare](zav::ModelState* m) {
    out.trees_before = platform::live_avl_trees();
    if (prepare) prepare(m);
  };
  r.after = [&](zav::ModelState* m) {
    auto record = [&](std::int32_t status) {
      out.statuses.push_back(status);
      out.threaded.push_back(m->threaded);
      out.snapshots.push_back(snapshot(m));
      out.live_threads.push_back(platform::live_kernel_threads());
    };
    record(0);
    if (before_call) before_call(2, m);
    zav::release_model_parts(m, zav::RELEASE_LEVELS | zav::RELEASE_OBS_BUFFERS);
    record(zlev(m));
    if (before_call) before_call(3, m);
    zav::LevelizePool* p = m->levelize_pool;
    for (std::int32_t k = 0; p && p->buffers && k < p->worker_count; ++k) p->buffers[k].handovers = 0;
    record(zlev(m));
    for (std::int32_t k = 0; p && p->buffers && k < p->worker_count; ++k) out.third_handovers += p->buffers[k].handovers;
    out.return_code = m->spec->return_code;
    // The caller lets the pool go: every thread ends, nothing stays.
    zav::release_model_parts(m, zav::RELEASE_POOL);
    out.live_after_release = platform::live_kernel_threads();
    out.events_after_release = platform::live_kernel_events();
    out.trees_after_release = platform::live_avl_trees();
  };
  const std::int64_t created_before = platform::kernel_threads_created();
  out.result = run_levelization(r);
  out.created = platform::kernel_threads_created() - created_before;
  return out;
}

struct Sizing {
  std::int32_t workers;
  std::int32_t rows_per_block;
};

class ThreadedKeptPool : public ::testing::TestWithParam<Sizing> {
 protected:
  zav_test::Watchdog watchdog{120};
};

INSTANTIATE_TEST_SUITE_P(Sizes, ThreadedKeptPool,
                         ::testing::Values(Sizing{2, 0}, Sizing{4, 37}, Sizing{8, 5}, Sizing{3, 1}));

TEST_P(ThreadedKeptPool, SameThreadsServeEveryPassAndGiveTheFreshModel) {
  const Sizing s = GetParam();
  PoolRecord pool;
  FitRequest r = model_request();
  attach_pool(r, &pool, s.workers, s.rows_per_block, true);
  const ThreeCalls kept = run_three_calls(r);
  EXPECT_EQ(kept.result.status, 0);
  EXPECT_EQ(kept.result.spec_return_code, 0);
  EXPECT_EQ(kept.return_code, 0);
  EXPECT_EQ(kept.statuses, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(kept.threaded, (std::vector<std::int32_t>{1, 1, 1}));
  // One thread per worker for all six passes, alive between the calls.
  EXPECT_EQ(kept.created, s.workers);
  EXPECT_EQ(kept.live_threads, (std::vector<std::int64_t>(3, s.workers)));
  // The third call's combinations were collected by the workers.
  EXPECT_GT(kept.third_handovers, 0);
  ASSERT_EQ(kept.snapshots.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(kept.snapshots[k], sequential());
  }
  // Released: no thread, event or tree of the pool is left, nor any block.
  EXPECT_EQ(kept.live_after_release, 0);
  EXPECT_EQ(kept.events_after_release, 0);
  EXPECT_EQ(kept.trees_after_release, kept.trees_before);
  EXPECT_TRUE(kept.result.step.leftovers.empty());
  EXPECT_EQ(platform::live_kernel_threads(), 0);
  EXPECT_EQ(pool.record.memory, nullptr);
  EXPECT_EQ(pool.record.keep_threads, 0);

  // The same calls on a pool that does not keep its threads: every threaded
  // pass starts its own, and the third call, on a released pool, runs on
  // the calling thread.
  PoolRecord fresh_pool;
  FitRequest f = model_request();
  attach_pool(f, &fresh_pool, s.workers, s.rows_per_block, false);
  const ThreeCalls fresh = run_three_calls(f);
  EXPECT_EQ(fresh.created, 4 * s.workers);
  EXPECT_EQ(fresh.live_threads, (std::vector<std::int64_t>(3, 0)));
  EXPECT_EQ(fresh.third_handovers, 0);
  ASSERT_EQ(fresh.snapshots.size(), 3u);
  for (const Snapshot& snap : fresh.snapshots) EXPECT_EQ(snap, sequential());
}

// A pool of the library's own (the test switch and CPUCOUNT 2: four
// workers), kept from the second call on: the caller sets keep_threads on
// the pool the first call made.
TEST(ThreadedKeptPoolLibraryOwned, KeptFromTheSecondCallOn) {
  zav_test::Watchdog watchdog(120);
  platform::set_option("_testthreadzlev", "1");
  platform::set_option("CPUCOUNT", "2");
  std::int32_t owned = -1;
  const ThreeCalls kept = run_three_calls(model_request(), [&](int call, zav::ModelState* m) {
    if (call != 2) return;
    ASSERT_NE(m->levelize_pool, nullptr);
    owned = m->levelize_pool->library_owned;
    m->levelize_pool->keep_threads = 1;
  });
  platform::clear_options();
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(kept.statuses, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(kept.threaded, (std::vector<std::int32_t>{1, 1, 1}));
  // The first call's two passes start their own threads; the second call's
  // threads stay for the third.
  EXPECT_EQ(kept.created, 3 * 4);
  EXPECT_EQ(kept.live_threads, (std::vector<std::int64_t>{0, 4, 4}));
  EXPECT_GT(kept.third_handovers, 0);
  for (const Snapshot& snap : kept.snapshots) EXPECT_EQ(snap, sequential());
  EXPECT_EQ(kept.live_after_release, 0);
  EXPECT_EQ(kept.events_after_release, 0);
  EXPECT_EQ(kept.trees_after_release, kept.trees_before);
  EXPECT_TRUE(kept.result.step.leftovers.empty());
}

// A kept thread that fails (the host refuses its wait during the second
// call's levelization): the failure is reported as any worker failure, all
// threads end then, the levels come from the calling thread, and the third
// call runs on the calling thread with a pool that holds no thread.
TEST(ThreadedKeptPoolFault, FailedKeptThreadIsReportedAndEveryThreadEnds) {
  zav_test::Watchdog watchdog(120);
  PoolRecord pool;
  FitRequest r = model_request();
  attach_pool(r, &pool, 4, 20, true);
  const ThreeCalls run = run_three_calls(r, [&](int call, zav::ModelState*) {
    if (call == 2) platform::fail_wait_at(3);
    if (call == 3) platform::fail_wait_at(0);
  });
  platform::fail_wait_at(0);
  EXPECT_EQ(run.statuses, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(run.threaded, (std::vector<std::int32_t>{1, 0, 0}));
  EXPECT_EQ(run.result.spec_return_code, 0);  // after the first call
  EXPECT_EQ(run.return_code, zav::RC_SYSTEM_ERROR);
  EXPECT_TRUE(step_test::log_has(run.result.step, zav::CATALOG_MODEL_EFFECTS, 66));
  EXPECT_TRUE(step_test::log_has(run.result.step, zav::CATALOG_MODEL_EFFECTS, 55));
  EXPECT_EQ(run.created, 4);
  EXPECT_EQ(run.live_threads, (std::vector<std::int64_t>{4, 0, 0}));
  EXPECT_EQ(run.third_handovers, 0);
  for (const Snapshot& snap : run.snapshots) EXPECT_EQ(snap, sequential());
  EXPECT_EQ(run.live_after_release, 0);
  EXPECT_EQ(run.events_after_release, 0);
  EXPECT_TRUE(run.result.step.leftovers.empty());
}

// A levelization that leaves worker 0's raw-value trees kept without its
// threads (a full-rank model collects no combinations; a zlev that returns 1
// or 2 stops before it does) and a second levelization on the same model:
// the second sets the pool up again and the first one's trees, memory and
// extensions go, so that nothing is left once the caller releases the pool.
struct SecondLevelizationCase {
  const char* name;
  std::uint8_t flags;
  bool empty_class;            // a CLASS variable e with no nonmissing value
  const char* reference_text;  // B's reference level given as text
  std::int32_t status;         // what each zlev returns
};

class SecondLevelization : public ::testing::TestWithParam<SecondLevelizationCase> {
 protected:
  zav_test::Watchdog watchdog{120};
};

INSTANTIATE_TEST_SUITE_P(
    Returns, SecondLevelization,
    ::testing::Values(SecondLevelizationCase{"FullRank", zav::SPEC_FULL_RANK, false, "fir", 0},
                      SecondLevelizationCase{"ClassWithoutLevels", 0, true, "fir", 1},
                      SecondLevelizationCase{"ReferenceNotALevel", 0, false, "maple", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(SecondLevelization, LeavesNothingOfTheFirstBehind) {
  const SecondLevelizationCase& c = GetParam();
  for (bool library_owned : {false, true}) {
    SCOPED_TRACE(library_owned ? "library's pool" : "caller's pool");
    FitRequest r = model_request();
    r.flags = c.flags;
    r.class_options["B"].reference_text = c.reference_text;
    if (c.empty_class) {
      // Every row gets an empty value of e.
      std::string csv;
      std::istringstream in(r.csv);
      for (std::string line; std::getline(in, line);) csv += line + (csv.empty() ? ",e\n" : ",\n");
      r.csv = csv;
      r.model += " e";
      r.classes.push_back("e");
    }
    PoolRecord pool;
    if (library_owned) {
      platform::set_option("_testthreadzlev", "1");
      platform::set_option("CPUCOUNT", "2");
    } else {
      attach_pool(r, &pool, 4, 50, false);
    }
    std::size_t trees_before = 0, trees_after = 0;
    std::vector<std::int32_t> statuses, threaded;
    const auto prepare = r.prepare;
    r.prepare = [&](zav::ModelState* m) {
      trees_before = platform::live_avl_trees();
      if (prepare) prepare(m);
    };
    r.after = [&](zav::ModelState* m) {
      threaded.push_back(m->threaded);
      zav::release_model_parts(m, zav::RELEASE_LEVELS | zav::RELEASE_OBS_BUFFERS);
      statuses.push_back(zlev(m));
      threaded.push_back(m->threaded);
      zav::release_model_parts(m, zav::RELEASE_POOL);
      trees_after = platform::live_avl_trees();
    };
    const FitResult result = run_levelization(r);
    platform::clear_options();
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(statuses, (std::vector<std::int32_t>{c.status}));
    // Both levelizations ran on the workers.
    EXPECT_EQ(threaded, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(trees_after, trees_before);
    EXPECT_TRUE(result.step.leftovers.empty()) << result.step.leftovers.size() << " left, the first "
                                               << (result.step.leftovers.empty() ? "" : result.step.leftovers[0].allocator);
    EXPECT_EQ(platform::live_kernel_threads(), 0);
    EXPECT_EQ(platform::live_kernel_events(), 0);
  }
}

// A CLASS variable in every column of the data set, the first included, is
// levelized on the workers; a numeric one is formatted with its format's
// decimals there as on the calling thread.
TEST(ThreadedClassPosition, ClassVariableInEveryColumnIsLevelizedOnTheWorkers) {
  zav_test::Watchdog watchdog(120);
  struct Column {
    std::string name;
    std::vector<std::string> values;
  };
  const Column g{"g", {"1", "2.5", "3", "1", "2.5", "3", "3", "1"}};
  const Column h{"h", {"ab", "cd", "ef", "cd", "ab", "ef", "ab", "cd"}};
  const Column y{"y", {"1", "2", "3", "4", "5", "6", "7", "8"}};
  const Column x{"x", {"8", "6", "7", "5", "4", "2", "3", "1"}};
  for (const Column* cls : {&g, &h}) {
    for (std::size_t position = 0; position < 3; ++position) {
      SCOPED_TRACE(cls->name + " in column " + std::to_string(position));
      std::vector<const Column*> columns = {&y, &x};
      columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(position), cls);
      std::ostringstream csv;
      for (std::size_t c = 0; c < columns.size(); ++c) csv << (c ? "," : "") << columns[c]->name;
      csv << '\n';
      for (std::size_t row = 0; row < y.values.size(); ++row) {
        for (std::size_t c = 0; c < columns.size(); ++c) csv << (c ? "," : "") << columns[c]->values[row];
        csv << '\n';
      }
      FitRequest r;
      r.csv = csv.str();
      if (cls == &g) r.meta = "format g 6.2\n";
      r.model = "y = " + cls->name + " x";
      r.classes = {cls->name};
      r.class_options[cls->name == "g" ? "G" : "H"].order = 'I';
      PoolRecord pool;
      attach_pool(r, &pool, 4, 3, false);
      std::vector<std::string> levels;
      r.after = [&](zav::ModelState* m) { levels = snapshot(m).levels.at(0); };
      const FitResult result = run_levelization(r);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.threaded, 1);
      EXPECT_EQ(result.spec_return_code, 0);
      EXPECT_EQ(levels, cls == &g ? (std::vector<std::string>{"1.00", "2.50", "3.00"})
                                  : (std::vector<std::string>{"ab", "cd", "ef"}));
      EXPECT_TRUE(result.step.leftovers.empty());
      EXPECT_EQ(platform::live_kernel_threads(), 0);
    }
  }
}

}  // namespace
