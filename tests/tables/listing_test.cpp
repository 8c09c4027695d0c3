// The listing and JSON of tables the module wrote: what a person reads and
// what a program reads back, from one recorded step.
#include <gtest/gtest.h>

#include <sstream>

#include "output/json_output.h"
#include "output/listing.h"
#include "output/value_format.h"
#include "tables/table_fixture.h"
#include "tables/table_output.h"

using namespace zav;

namespace table_test {
namespace {

// A one-sample step with the sleep data's summary (Student 1908; mean 1.58,
// sd 1.2299868, n 10), its t test and TOST tables.
void fill_sleep(BorvaState* s) {
  AnalysisAccumulator& a = s->acc_main[0];
  a.n = 10;
  a.mean = 1.58;
  a.std_dev = 1.2299868;
  a.std_err = 0.3889587;
  a.mean_lcl = 0.7001142;
  a.mean_ucl = 2.4598858;
  a.std_dev_lcl = 0.8460279;
  a.std_dev_ucl = 2.2454920;
  a.std_dev_umpu_lcl = 0.8190000;
  a.std_dev_umpu_ucl = 2.1500000;
  a.minimum = 0;
  a.maximum = 4.6;
  TestResult& t = s->results[0].main_test;
  t.t_value = 4.062128;
  t.df = 9;
  t.prob = 0.00283289;
}

TEST(TablesListing, OneSampleTablesAsAPersonReadsThem) {
  TableFixture fixture(false);
  BorvaState* s = fixture.state();
  fill_sleep(s);
  s->ci_umpu = 0;
  auto result = fixture.run([](BorvaState* st) {
    define_design_tables(st);
    for (int32_t slot : {0, 1, 2}) emit_table(st, slot, 1, 1);
  });
  std::ostringstream out;
  platform::output::ListingState state;
  platform::output::render_listing(fixture.recording().outputs, out, state);
  const std::string text = out.str();

  for (const char* expected : {"Statistics", "Confidence Limits", "T-Tests", "Mean", "1.5800", "0.7001", "2.4599",
                               "Std Dev", "1.2300", "4.06", "Pr > |t|", "0.0028", "Minimum", "4.6000"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // Hidden: the lead column (not NOBYVAR), the UMPU limits of ConfLimits
  // (CI=EQUAL alone), and every limit in Statistics (its template lists the
  // summary statistics only).
  EXPECT_EQ(text.find("weight"), std::string::npos);
  EXPECT_EQ(text.find("UMPU"), std::string::npos);
  EXPECT_LT(text.find("Std Err"), text.find("Lower CL Mean"));

  nlohmann::json doc = platform::output::outputs_to_json(fixture.recording().outputs);
  ASSERT_EQ(doc.size(), 3u);
  EXPECT_EQ(doc[2]["name"], "TTests");
  EXPECT_EQ(doc[2]["columns"][0]["name"], "Variable");
  EXPECT_EQ(doc[2]["rows"][0][0], "weight");
  EXPECT_EQ(doc[2]["rows"][0][3].get<double>(), 0.00283289);
  EXPECT_EQ(doc[1]["dynamics"]["confmean"].get<double>(), 95.00000000000011);
  EXPECT_EQ(result.return_code, 0);
}

}  // namespace
}  // namespace table_test
