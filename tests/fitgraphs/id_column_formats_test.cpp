// The ID columns of "PhantomObs" and the outlier label columns of a numeric
// first ID take the ID variable's own format (width and decimals from the
// companion file); an ID without a format of its own is declared a double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fitgraphs/diagnostics_fixture.h"
#include "graphrequest/obs_labels.h"
#include "host/host_services.h"

using namespace zav;

namespace {

using fit_test::DiagnosticsRun;
using fit_test::DiagnosticsSetup;
using fit_test::run_diagnostics;
using zav_test::FitRequest;

struct IdCase {
  const char* what;
  const char* meta;         // the companion file
  bool has_format;          // width and decimals sent
  std::int32_t width, decimals;
};

TEST(IdColumnFormats, NumericIdTakesItsFormatsWidthAndDecimals) {
  const IdCase cases[] = {
      {"format id 8.2", "format id 8.2\n", true, 8, 2},
      {"format id 10.3", "format id 10.3\n", true, 10, 3},
      {"format id 6.", "format id 6.\n", true, 6, 0},
      {"format id BEST9.", "format id BEST9.\n", true, 9, 0},
      // Value labels alone attach a format: as wide as the longest label
      // ("second", 6 characters), no decimals.
      {"value labels only", "value-label id 101 \"first\"\nvalue-label id 102 \"second\"\n", true, 6, 0},
      {"no format", "", false, 0, 0},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.what);
    FitRequest r;
    r.csv = "y,x,id\n1,1,101.25\n3,2,102\n2,3,103.5\n5,4,104\n4,5,105.125\n";
    r.meta = c.meta;
    r.model = "y = x";
    r.flags = zav::SPEC_NO_STANDARDIZE;
    DiagnosticsSetup setup;
    setup.configure = [](GraphRequest* request, zav::ModelState* model) {
      std::int32_t number = -1;
      ASSERT_EQ(host_find_variable(model->host_context->dataset, "id", 2, &number, 0), 0);
      auto* ids = static_cast<std::int32_t*>(graph_pool_allocate(request, sizeof(std::int32_t)));
      ids[0] = number;
      request->id_variables = ids;
      request->id_count = 1;
      if (!request->obs_labels)
        request->obs_labels = static_cast<ObsLabelInfo*>(graph_pool_allocate(request, sizeof(ObsLabelInfo)));
      ObsLabelInfo* labels = request->obs_labels;
      labels->first_id_width = 8;
      labels->first_id_type = zav::VARIABLE_NUMERIC;
      labels->id_values = static_cast<std::uint8_t*>(graph_pool_allocate(request, 8));
      labels->leverage_cutoff = 0.5;
      request->label_outliers = 1;
    };
    const DiagnosticsRun run = run_diagnostics(r, setup);
    ASSERT_EQ(run.result, 0);
    for (const char* name : {"_ID1", "_OutLevLabel", "_OutCooksDLabel"}) {
      SCOPED_TRACE(name);
      const platform::output::ColumnRecord* column = run.obs().column(name);
      ASSERT_NE(column, nullptr);
      EXPECT_EQ(column->type, zav::COLUMN_DOUBLE);
      EXPECT_EQ(column->has_format_width, c.has_format);
      EXPECT_EQ(column->has_format_decimals, c.has_format);
      EXPECT_EQ(column->format_width, c.width);
      EXPECT_EQ(column->format_decimals, c.decimals);
    }
    // The values themselves are the raw numbers, whatever the format.
    const std::vector<double> ids = {101.25, 102, 103.5, 104, 105.125};
    ASSERT_EQ(run.obs().rows.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(run.number(i, "_ID1"), ids[i]) << i;
  }
}

}  // namespace
