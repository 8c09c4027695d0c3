// The host's cost per table, in parts, each beside a peer in the same run:
//
// - the guard around every host service (module traps masked, flags given
//   back) against the same span written with feholdexcept, fetestexcept
//   and fesetenv;
// - listing one instance of a TTests-like table into a stream, with the
//   layout shared by the instances of the table against a fresh listing
//   state for each instance (the layout made anew every time).
#include <benchmark/benchmark.h>

#include <cfenv>
#include <ostream>
#include <streambuf>

#include "host_api.h"
#include "output/listing.h"

namespace {

using namespace platform::output;

// Runs with the step's traps armed, as the module does.
struct StepTraps {
  StepTraps() : saved(fegetexcept()) { feenableexcept(platform::step_traps()); }
  ~StepTraps() {
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(saved);
  }
  int saved;
};

void BM_ServiceGuard(benchmark::State& state) {
  StepTraps traps;
  for (auto _ : state) {
    platform::ServiceGuard guard;
    benchmark::ClobberMemory();
    guard.leave();
  }
}

void BM_FenvHoldAndSet(benchmark::State& state) {
  StepTraps traps;
  for (auto _ : state) {
    const int module_traps = fegetexcept();
    std::fenv_t env;
    feholdexcept(&env);
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(std::fetestexcept(module_traps));
    fesetenv(&env);
  }
}

// Takes the listing and throws it away.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

ColumnRecord number_column(const char* name, const char* label) {
  ColumnRecord c;
  c.name = name;
  c.label = label;
  c.has_label = true;
  c.type = 5;  // COLUMN_DOUBLE
  return c;
}

TableInstance ttests_instance() {
  TableInstance t;
  t.name = "TTests";
  t.template_name = "Quor.Borva.TTests";
  t.label = "T-Tests";
  t.titles = {"The BORVA Procedure"};
  ColumnRecord p = number_column("Probt", "");
  AttributeValue header;
  header.item_type = 66;
  header.text = "Pr > |t|";
  p.attributes = {{"ProbtHeader", header}};
  t.columns = {number_column("DF", "DF"), number_column("tValue", "t Value"), p};
  t.rows = {{Cell{false, 9, {}}, Cell{false, -2.7912345, {}}, Cell{false, 0.0213, {}}}};
  return t;
}

void BM_ListTableSharedLayout(benchmark::State& state) {
  const OutputEntry table = ttests_instance();  // listed as recorded, without a copy per listing
  NullBuffer buffer;
  std::ostream out(&buffer);
  ListingState listing;
  for (auto _ : state) render_output(table, out, listing);
}

void BM_ListTableFreshLayout(benchmark::State& state) {
  const OutputEntry table = ttests_instance();  // listed as recorded, without a copy per listing
  NullBuffer buffer;
  std::ostream out(&buffer);
  for (auto _ : state) {
    ListingState listing;
    listing.last_titles = std::get<TableInstance>(table).titles;
    render_output(table, out, listing);
  }
}

}  // namespace

BENCHMARK(BM_ServiceGuard);
BENCHMARK(BM_FenvHoldAndSet);
BENCHMARK(BM_ListTableSharedLayout);
BENCHMARK(BM_ListTableFreshLayout);
