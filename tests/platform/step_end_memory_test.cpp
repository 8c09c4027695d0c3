// Memory running out while a step's outputs are written at its end (the
// listing, the JSON document, the output folder's page, the areas letting go
// of the step): every allocation of the step's end failing in turn ends the
// step with the memory ERROR and RC_OUT_OF_MEMORY, never with an abort, and
// the next step runs and lists whole.
//
// This program replaces the global operator new and delete (malloc and free
// underneath, as the library's own): an armed countdown makes the n-th
// allocation after arming throw std::bad_alloc, once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "common/step_run.h"
#include "output/json_output.h"
#include "output/run_sink.h"
#include "render/run_page.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<std::int64_t> countdown{0};
std::atomic<std::int64_t> counted{0};  // allocations since arming
std::atomic<int> fired{0};             // allocations refused since the step began

void* allocate(std::size_t size) {
  if (armed.load(std::memory_order_relaxed)) {
    counted.fetch_add(1, std::memory_order_relaxed);
    if (countdown.fetch_sub(1, std::memory_order_relaxed) == 1) {
      ++fired;
      throw std::bad_alloc();
    }
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms are left out of the countdown: their callers (a sort's
// temporary buffer) go on without the memory, as they should.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// What the countdown is armed with: from the step's start (in_step) and
// again as its end hooks begin (at_end); 0 leaves it off. This hook, added
// after the host's own, runs its begin last and its end first, so every
// allocation of the step and of the other end hooks counts.
struct Countdowns {
  std::int64_t in_step = 0;
  std::int64_t at_end = 0;
  std::int64_t step_allocations = 0;  // counted in the step
};

Countdowns& countdowns() {
  static Countdowns c;
  static const bool added = [] {
    platform::add_step_hook({"test: allocation countdown",
                             [](const platform::StepRequest&) {
                               counted = 0;
                               fired = 0;
                               countdown = countdowns().in_step ? countdowns().in_step : std::int64_t{1} << 60;
                               armed = true;
                             },
                             [](const platform::StepRequest&, platform::StepResult&) {
                               countdowns().step_allocations = counted;
                               counted = 0;
                               countdown = countdowns().at_end ? countdowns().at_end : std::int64_t{1} << 60;
                             }});
    return true;
  }();
  (void)added;
  return c;
}

// The writers a host program hands the outputs to: the listing, the JSON
// document and the output folder's page, through the sink quor uses (a
// document that ran out of memory halfway through an output is given up).
struct Writers {
  std::ostringstream listing;
  std::ostringstream document;
  platform::output::JsonRunWriter json{document};
  platform::render::RunPage page;
  platform::output::RunSink sink{&json, &page};
  explicit Writers(const std::string& dir) : page(dir) {}
};

struct StepEnd {
  platform::StepResult result;
  std::string listing;
  int refused = 0;  // allocations that failed
};

// Runs the step with the n-th allocation of its end failing (0: none); with
// fail_in_step, the allocation of that number inside the step fails first,
// so that the step ends with outputs still open, which its end writes. The
// allocations counted at the end and in the step come back in *used.
StepEnd run(Writers& w, const std::string& program, const std::map<std::string, std::string>& data, std::int64_t n,
            Countdowns* used = nullptr, std::int64_t fail_in_step = 0) {
  countdowns().in_step = fail_in_step;
  countdowns().at_end = n;
  platform::output::set_listing_stream(&w.listing);
  platform::output::set_output_sink(&w.sink);
  platform::output::set_keep_recordings(false);
  w.listing.str("");
  // The step alone, so that the countdown ends with its end hooks (the
  // step loop's own messages after it are not the step's).
  const platform::ModuleImage module = platform::bind_module(&mcn_main, nullptr);
  const platform::Program split = platform::split_program(program);
  platform::StepRequest request;
  request.procedure = split.items.at(0).procedure;
  request.statements = split.items.at(0).statements;
  request.first_line = split.items.at(0).line;
  for (const auto& [name, text] : data) request.inline_datasets[name] = text;
  request.strict = true;
  StepEnd end;
  end.result = platform::run_step(*module.procedure, request);
  armed = false;
  end.refused = fired;
  if (used) {
    *used = countdowns();
    used->at_end = counted;
  }
  countdowns() = Countdowns{};
  platform::output::set_keep_recordings(true);
  platform::output::set_output_sink(nullptr);
  platform::output::set_listing_stream(nullptr);
  end.listing = w.listing.str();
  return end;
}

TEST(StepEndMemory, EveryAllocationAtTheStepsEndFailing) {
  const fs::path dir = fs::temp_directory_path() / ("step_end_memory_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::map<std::string, std::string> data = {
      {"D", "g,c,x,y\n1,a,1,2\n1,a,2,3\n1,b,4,4\n1,b,3,6\n2,a,5,1\n2,a,4,7\n2,b,6,2\n2,b,2,5\n"}};
  struct Case {
    const char* name;
    const char* program;
  };
  const Case cases[] = {
      {"one-sample, BY groups", "BORVA DATA=d; BY g; VAR x y; RUN;"},
      {"two-sample", "BORVA DATA=d; CLASS c; VAR x; RUN;"},
      {"paired", "BORVA DATA=d; PAIRED x*y; RUN;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A step through the host's own loop first: it binds the services that
    // the test program's module needs.
    ASSERT_EQ(step_test::run_step(c.program, data).result.return_code, 0);
    Writers w(dir.string());
    Countdowns whole_count;
    const StepEnd whole = run(w, c.program, data, 0, &whole_count);
    ASSERT_EQ(whole.result.return_code, 0) << whole.listing;
    const std::int64_t in_step = whole_count.step_allocations;
    // The step whole, and the step stopped by memory at points along it
    // (outputs still open at its end).
    for (const std::int64_t stop : {std::int64_t{0}, in_step / 2, in_step * 3 / 4, in_step - 2}) {
      SCOPED_TRACE("allocation " + std::to_string(stop) + " of " + std::to_string(in_step) + " in the step fails");
      Countdowns count;
      const StepEnd ended = run(w, c.program, data, 0, &count, stop);
      ASSERT_GT(count.at_end, 0);
      // Every allocation of the step's end, or 60 of them spread over it.
      const std::int64_t stride = std::max<std::int64_t>(1, count.at_end / 60);
      for (std::int64_t n = 1; n <= count.at_end; n += stride) {
        const StepEnd failed = run(w, c.program, data, n, nullptr, stop);
        // The caches of the listing and the document make the counts of a
        // step differ a little from run to run: a step in which nothing
        // failed must have run whole.
        if (failed.refused == 0) {
          EXPECT_EQ(failed.result.return_code, 0);
          continue;
        }
        EXPECT_EQ(failed.result.return_code, zav::RC_OUT_OF_MEMORY) << "allocation " << n << " of " << count.at_end;
        EXPECT_TRUE(step_test::log_has(failed.result, zav::CATALOG_HOST, platform::HOST_MSG_OUT_OF_MEMORY,
                                       "Memory ran out"))
            << "allocation " << n;
        // The host let go of the failed step: the next one lists whole.
        const StepEnd next = run(w, c.program, data, 0);
        EXPECT_EQ(next.result.return_code, 0) << "after allocation " << n;
        EXPECT_EQ(next.listing, whole.listing) << "after allocation " << n;
        if (HasFailure()) return;
      }
    }
  }
  fs::remove_all(dir);
}

// Memory running out anywhere in a step (outputs are made and written as
// the step goes, not only at its end): the step ends with the memory ERROR,
// or, where what ran out was something the step could do without, whole,
// as it lists without the failure; never with a crash. Either way the host
// lets go of it and the next step lists whole. A data object whose record
// could not be completed must not be described at the step's end as an
// object left unreleased.
TEST(StepEndMemory, EveryAllocationInTheStepFailing) {
  const fs::path dir = fs::temp_directory_path() / ("step_memory_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::map<std::string, std::string> data = {{"D", "g,x\n1,1\n1,2\n1,4\n2,5\n2,4\n2,7\n"}};
  const std::string program = "BORVA DATA=d; BY g; VAR x; RUN;";
  ASSERT_EQ(step_test::run_step(program, data).result.return_code, 0);
  Writers w(dir.string());
  Countdowns count;
  const StepEnd whole = run(w, program, data, 0, &count);
  ASSERT_EQ(whole.result.return_code, 0) << whole.listing;
  const std::int64_t in_step = count.step_allocations;
  ASSERT_GT(in_step, 0);
  // Every allocation of the step, or 400 of them spread over it.
  const std::int64_t stride = std::max<std::int64_t>(1, in_step / 400);
  for (std::int64_t n = 1; n <= in_step; n += stride) {
    const StepEnd failed = run(w, program, data, 0, nullptr, n);
    if (failed.refused > 0 && failed.result.return_code != 0) {
      EXPECT_EQ(failed.result.return_code, zav::RC_OUT_OF_MEMORY) << "allocation " << n << " of " << in_step;
    } else {
      EXPECT_EQ(failed.listing, whole.listing) << "allocation " << n << " of " << in_step;
    }
    const StepEnd next = run(w, program, data, 0);
    EXPECT_EQ(next.result.return_code, 0) << "after allocation " << n;
    EXPECT_EQ(next.listing, whole.listing) << "after allocation " << n;
    if (HasFailure()) break;
  }
  fs::remove_all(dir);
}

}  // namespace
