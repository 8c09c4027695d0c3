// The graph data objects of real steps through the stand-in host: object
// names, columns and row counts of every design, cells against values
// worked by hand from the data (differences, ratios, means, categories) and
// against the limits the tables report; the far and view points of the
// statistics row as a table of cases worked by hand from their formulas and
// again end to end; the groups and steps that write no graph data.
#include <gtest/gtest.h>

#include <boost/math/distributions/students_t.hpp>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "common/fp_traps.h"
#include "common/step_run.h"
#include "graphs/data/graph_data_writers.h"
#include "host/module_entry.h"
#include "host_api.h"
#include "output/data_objects.h"
#include "output/json_output.h"
#include "output/output_system.h"
#include "procedure/borva_state.h"
#include "zav/host_records.h"
#include "common/case_names.h"

using namespace zav;

namespace {

using platform::output::DataObjectRecord;
using platform::output::TableInstance;

// A program's step and the data objects it output.
struct StepData : step_test::StepRun {
  std::vector<const DataObjectRecord*> objects;

  std::vector<const DataObjectRecord*> named(const std::string& name) const {
    std::vector<const DataObjectRecord*> out;
    for (const DataObjectRecord* d : objects)
      if (d->name == name) out.push_back(d);
    return out;
  }
  const DataObjectRecord& object(const std::string& name, size_t index = 0) const {
    static const DataObjectRecord empty;
    const auto found = named(name);
    if (index >= found.size()) {
      ADD_FAILURE() << "no data object " << name << " #" << index;
      return empty;
    }
    return *found[index];
  }
};

StepData run(const std::string& program, const std::map<std::string, std::string>& data, bool graphics = true) {
  step_test::StepOptions options;
  options.datasets = data;
  options.graphics = graphics;
  StepData r;
  static_cast<step_test::StepRun&>(r) = step_test::run_step(program, options);
  r.objects = platform::output::step_data_objects(r.result.step_number);
  return r;
}

std::vector<std::string> graph_data_column_names(const DataObjectRecord& d) {
  std::vector<std::string> names;
  for (const auto& c : d.columns) names.push_back(c.name);
  return names;
}

int column_of(const DataObjectRecord& d, const std::string& name) {
  for (size_t k = 0; k < d.columns.size(); ++k)
    if (d.columns[k].name == name) return static_cast<int>(k);
  ADD_FAILURE() << "no column " << name << " in " << d.name;
  return 0;
}

double num(const DataObjectRecord& d, size_t row, const std::string& column) {
  return d.rows.at(row).at(static_cast<size_t>(column_of(d, column))).number;
}

std::string cell_text(const DataObjectRecord& d, size_t row, const std::string& column) {
  std::string t = d.rows.at(row).at(static_cast<size_t>(column_of(d, column))).text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The label of a column of the object ("<no column>" when it has none of
// that name).
std::string column_label(const DataObjectRecord& d, const std::string& column) {
  const auto* c = d.column(column);
  return c ? c->label : std::string("<no column>");
}

bool missing(double v) { return std::isnan(v); }

// The first row of instance `instance` of a table (one per analysis).
double table_cell(const platform::StepResult& result, const std::string& table, size_t instance,
                  const std::string& column) {
  const auto tables = platform::output::step_tables(result.step_number, table);
  if (instance < tables.size())
    for (size_t c = 0; c < tables[instance]->columns.size(); ++c)
      if (tables[instance]->columns[c].name == column) return tables[instance]->rows.at(0).at(c).number;
  ADD_FAILURE() << "no " << table << " #" << instance << "." << column;
  return 0;
}

const std::map<std::string, std::string> kOne = {{"ONE", "y,z,f\n8,1,1\n9,.,3\n10,3,1\n11,.,1\n12,5,1\n.,.,1\n"}};

// ---- far and view points, case by case (worked by hand from the formulas)

struct FarCase {
  int32_t sides;
  double mean, lcl, ucl, h0;
  bool show;
  double expect_lcl, expect_ucl;  // NaN: the missing value
};

class FarLimit : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarLimit, OpenSideLiesOneAndAQuarterTimesBeyondTheMean) {
  mcn_main(platform::host_root(), nullptr);
  const FarCase& c = GetParam();
  BorvaState state{};
  state.sides = c.sides;
  state.null_value = c.h0;
  state.plot_requests[5] = c.show ? 1 : 0;  // PLOT_REQ_SHOWH0
  const double nan = std::bit_cast<double>(0xFFFFD10000000000ull);  // the standard missing value
  double mean = c.mean, lcl = std::isnan(c.lcl) ? nan : c.lcl, ucl = std::isnan(c.ucl) ? nan : c.ucl;
  graph_data::set_far_limit(&state, &mean, &lcl, &ucl);
  if (std::isnan(c.expect_lcl)) EXPECT_TRUE(missing(lcl)); else EXPECT_DOUBLE_EQ(lcl, c.expect_lcl);
  if (std::isnan(c.expect_ucl)) EXPECT_TRUE(missing(ucl)); else EXPECT_DOUBLE_EQ(ucl, c.expect_ucl);
}

constexpr double N = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Cases, FarLimit,
    ::testing::Values(
        FarCase{2, 10, 8, N, 0, false, 8, 12.5},      // 10 + 1.25 * (10 - 8)
        FarCase{2, 10, 8, N, 20, true, 8, 22.5},      // 10 + 1.25 * (20 - 10)
        FarCase{2, 10, 8, N, 11, true, 8, 12.5},      // 11 is not beyond 2 * 10 - 8
        FarCase{2, 10, 8, N, 12, true, 8, 12.5},      // a tie uses the finite limit
        FarCase{1, 10, N, 13, 0, false, 6.25, 13},    // 10 - 1.25 * 3
        FarCase{1, 10, N, 13, 2, true, 0, 13},        // 10 - 1.25 * 8
        FarCase{2, N, 8, N, 0, false, 8, N},          // no mean: no far limit
        FarCase{2, 1e308, -1e308, N, 0, false, -1e308, N},  // beyond the doubles: missing, no trap
        FarCase{1, -1e308, N, 1e308, 0, false, N, 1e308},
        FarCase{2, 1e307, 0, N, 0, false, 0, 2.25e307},     // large but finite
        FarCase{0, 10, 8, 12, 0, false, 8, 12}),            // two-sided: unchanged
    zav_test::named_by([](const FarCase& c) {
      return "sides_code_" + std::to_string(c.sides) + (c.show ? "_h0_shown" : "");
    }));

struct RangeCase {
  bool upper;
  double minimum, maximum, h0;
  bool show;
  double far, view;
};

class DataRangeCases : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DataRangeCases, FarHalfAndViewAFifthOfTheRangeBeyondTheExtreme) {
  mcn_main(platform::host_root(), nullptr);
  const RangeCase& c = GetParam();
  const graph_data::DataRange r = c.upper ? graph_data::data_range_upper(c.minimum, c.maximum, c.h0, c.show)
                                          : graph_data::data_range_lower(c.minimum, c.maximum, c.h0, c.show);
  if (std::isnan(c.far)) EXPECT_TRUE(missing(r.far)); else EXPECT_DOUBLE_EQ(r.far, c.far);
  if (std::isnan(c.view)) EXPECT_TRUE(missing(r.view)); else EXPECT_NEAR(r.view / c.view, 1.0, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataRangeCases,
                         ::testing::Values(RangeCase{true, 1, 9, 0, false, 13, 10.6},   // 9 + 4, 9 + 1.6
                                           RangeCase{true, 1, 9, 11, true, 16, 13},     // 11 + 5, 11 + 2
                                           RangeCase{true, 1, 9, 11, false, 13, 10.6},  // H0 not shown
                                           RangeCase{false, 1, 9, -1, true, -6, -3},    // -1 - 5, -1 - 2
                                           RangeCase{false, 1, 9, 0, false, -3, -0.6},  // 1 - 4, 1 - 1.6
                                           RangeCase{true, N, 9, 0, false, N, N},
                                           RangeCase{true, -1.5e308, 1.5e308, 0, false, N, N},  // beyond the doubles
                                           RangeCase{false, -1e308, 1e308, 0, false, N, -1.4e308}),
                         zav_test::named_by([](const RangeCase& c) {
                           return std::string(c.upper ? "upper" : "lower") + (c.show ? "_h0_shown" : "");
                         }));

// ---- the same cases end to end

// y = 8..12: mean 10, sd sqrt(2.5), n 5; the lower limit under SIDES=U is
// 10 - t(0.95, 4) sqrt(2.5 / 5) (Boost's t quantile).
TEST(GraphDataStats, OneSidedStepCarriesFarAndViewPoints) {
  double half;
  {
    zav_test::TrapsOff off;
    half = boost::math::quantile(boost::math::students_t(4), 0.95) * std::sqrt(0.5);
  }
  const StepData u = run("BORVA DATA=one SIDES=U; VAR y; RUN;", kOne);
  const DataObjectRecord& s = u.object("GraphDataStats");
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(graph_data_column_names(s), (std::vector<std::string>{"Zero", "One", "Two", "Three", "Four", "CIMainLabel", "H0",
                                                       "CIMainMean1", "CIMainLCL1", "CIMainUCL1", "CIMainFarUCL1",
                                                       "CIMainViewMax1"}));
  EXPECT_DOUBLE_EQ(num(s, 0, "CIMainMean1"), 10);
  EXPECT_NEAR(num(s, 0, "CIMainLCL1"), 10 - half, 1e-12);
  EXPECT_DOUBLE_EQ(num(s, 0, "CIMainLCL1"), table_cell(u.result, "ConfLimits", 0, "LowerCLMean"));
  EXPECT_NEAR(num(s, 0, "CIMainUCL1"), 10 + 1.25 * half, 1e-12);
  EXPECT_DOUBLE_EQ(num(s, 0, "CIMainFarUCL1"), 14);     // 12 + 0.5 * 4
  EXPECT_DOUBLE_EQ(num(s, 0, "CIMainViewMax1"), 12.8);  // 12 + 0.2 * 4
  EXPECT_DOUBLE_EQ(num(s, 0, "H0"), 0);
  EXPECT_EQ(cell_text(s, 0, "CIMainLabel"), "Mean");

  const StepData shown = run("BORVA DATA=one SIDES=U H0=20 PLOTS(SHOWH0); VAR y; RUN;", kOne);
  const DataObjectRecord& h = shown.object("GraphDataStats");
  EXPECT_DOUBLE_EQ(num(h, 0, "CIMainUCL1"), 22.5);      // 10 + 1.25 * 10
  EXPECT_DOUBLE_EQ(num(h, 0, "CIMainFarUCL1"), 26);     // 20 + 0.5 * 12
  EXPECT_DOUBLE_EQ(num(h, 0, "CIMainViewMax1"), 22.4);  // 20 + 0.2 * 12

  const StepData l = run("BORVA DATA=one SIDES=L H0=-1 PLOTS(SHOWH0); VAR y; RUN;", kOne);
  const DataObjectRecord& lo = l.object("GraphDataStats");
  EXPECT_DOUBLE_EQ(num(lo, 0, "CIMainLCL1"), 10 + 1.25 * (-1 - 10));
  EXPECT_DOUBLE_EQ(num(lo, 0, "CIMainFarLCL1"), -7.5);  // -1 - 0.5 * 13
  EXPECT_DOUBLE_EQ(num(lo, 0, "CIMainViewMin1"), -3.6); // -1 - 0.2 * 13
}

TEST(GraphDataStats, TostHasBoundsAndNoFarPoints) {
  const StepData r = run("BORVA DATA=one TOST(8, 12) SIDES=U; VAR y; RUN;", kOne);
  const DataObjectRecord& s = r.object("GraphDataStats");
  EXPECT_EQ(graph_data_column_names(s), (std::vector<std::string>{"Zero", "One", "Two", "Three", "Four", "CIEqBLabel",
                                                       "CIMainLabel", "LEB", "UEB", "CIMainMean1", "CIMainLCL1",
                                                       "CIMainUCL1", "CIMainFarUCL1", "CIMainViewMax1"}));
  EXPECT_DOUBLE_EQ(num(s, 0, "LEB"), 8);
  EXPECT_DOUBLE_EQ(num(s, 0, "UEB"), 12);
  EXPECT_DOUBLE_EQ(num(s, 0, "CIMainLCL1"), table_cell(r.result, "EquivLimits", 0, "LowerCLMean"));
  EXPECT_DOUBLE_EQ(num(s, 0, "CIMainUCL1"), table_cell(r.result, "EquivLimits", 0, "UpperCLMean"));
  EXPECT_TRUE(missing(num(s, 0, "CIMainFarUCL1")));
  EXPECT_TRUE(missing(num(s, 0, "CIMainViewMax1")));
}

// ---- the designs

TEST(GraphData, OneSampleRowsCarryValuesAsReadAndTheBand) {
  const StepData r = run("BORVA DATA=one; VAR y z; RUN;", kOne);
  ASSERT_EQ(r.objects.size(), 2u);
  EXPECT_EQ(r.objects[0]->name, "GraphDataStats");
  const DataObjectRecord& d = r.object("GraphData1Sample");
  EXPECT_EQ(graph_data_column_names(d), (std::vector<std::string>{"Observation", "ObservationNoMiss", "Y1", "CIBandLCL1",
                                                       "CIBandUCL1", "Y2", "CIBandLCL2", "CIBandUCL2"}));
  ASSERT_EQ(d.rows.size(), 5u);  // the sixth observation has no value
  const double y[5] = {8, 9, 10, 11, 12};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(num(d, k, "Observation"), static_cast<double>(k + 1));
    EXPECT_EQ(num(d, k, "Y1"), y[k]);
    EXPECT_DOUBLE_EQ(num(d, k, "CIBandLCL1"), table_cell(r.result, "ConfLimits", 0, "LowerCLMean"));
    EXPECT_DOUBLE_EQ(num(d, k, "CIBandUCL2"), table_cell(r.result, "ConfLimits", 1, "UpperCLMean"));
  }
  EXPECT_TRUE(missing(num(d, 1, "Y2")));
  EXPECT_EQ(num(d, 2, "Y2"), 3);
  EXPECT_EQ(d.template_name, "Quor.Borva.Phantom.GraphData");
  EXPECT_EQ(d.reference, "GraphData1Sample#1");
}

// Every response lands in its own cell whatever the number of analyses
// (the copy moves them in fours, then the last one to three).
TEST(GraphData, OneSampleRowsCarryEveryAnalysisValue) {
  std::string csv = "a,b,c,d,e,f,g\n";
  for (int r = 0; r < 3; ++r)
    for (int v = 0; v < 7; ++v) csv += std::to_string(10 * r + v + 1) + (v < 6 ? "," : "\n");
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    std::string vars;
    for (int v = 0; v < n; ++v) vars += std::string(" ") + names[v];
    const StepData r = run("BORVA DATA=w; VAR" + vars + "; RUN;", {{"W", csv}});
    const DataObjectRecord& d = r.object("GraphData1Sample");
    ASSERT_EQ(d.rows.size(), 3u);
    for (size_t row = 0; row < 3; ++row)
      for (int v = 0; v < n; ++v)
        EXPECT_EQ(num(d, row, "Y" + std::to_string(v + 1)), 10.0 * static_cast<double>(row) + v + 1) << row << " " << v;
  }
}

TEST(GraphData, FrequencyRepeatsRowsAndNumbersOnlyTheFirstCopy) {
  const StepData r = run("BORVA DATA=one; VAR y; FREQ f; RUN;", kOne);
  const DataObjectRecord& d = r.object("GraphData1Sample");
  ASSERT_EQ(d.rows.size(), 7u);  // 1 + 3 + 1 + 1 + 1
  const double obs[7] = {1, 2, N, N, 3, 4, 5};
  const double nomiss[7] = {1, 2, 2, 2, 3, 4, 5};
  for (size_t k = 0; k < 7; ++k) {
    if (std::isnan(obs[k])) EXPECT_TRUE(missing(num(d, k, "Observation"))); else EXPECT_EQ(num(d, k, "Observation"), obs[k]);
    EXPECT_EQ(num(d, k, "ObservationNoMiss"), nomiss[k]);
  }
  const StepData frac = run("BORVA DATA=g; VAR y; FREQ f; RUN;", {{"G", "y,f\n1,2.9\n2,0.5\n3,.\n4,1\n"}});
  const DataObjectRecord& g = frac.object("GraphData1Sample");
  ASSERT_EQ(g.rows.size(), 3u);  // 2.9 counts 2, 0.5 and missing drop the row
  EXPECT_EQ(num(g, 2, "Observation"), 4);  // the fourth observation read
}

TEST(GraphData, TwoSampleSeedsBothLevelsThenSplitsByLevel) {
  const StepData r = run("BORVA DATA=t; CLASS g; VAR y; RUN;", {{"T", "g,y\nb,1\na,2\nb,3\n,4\nb,5\n"}});
  const DataObjectRecord& st = r.object("GraphData2SampleStacked");
  EXPECT_EQ(graph_data_column_names(st), (std::vector<std::string>{"Observation", "ObservationNoMiss", "Y1", "Class"}));
  ASSERT_EQ(st.rows.size(), 6u);  // 2 seed rows and 4 observations with a level
  EXPECT_EQ(cell_text(st, 0, "Class"), "a");
  EXPECT_EQ(cell_text(st, 1, "Class"), "b");
  EXPECT_EQ(num(st, 0, "Observation"), 0);
  EXPECT_TRUE(missing(num(st, 0, "Y1")));
  EXPECT_EQ(cell_text(st, 2, "Class"), "b");
  EXPECT_EQ(num(st, 2, "Y1"), 1);
  EXPECT_EQ(st.columns[3].label, "g");
  const DataObjectRecord& c1 = r.object("GraphData2SampleClass1");
  const DataObjectRecord& c2 = r.object("GraphData2SampleClass2");
  EXPECT_EQ(graph_data_column_names(c1), (std::vector<std::string>{"ObservationClass1", "ObservationClass1NoMiss", "Y11"}));
  ASSERT_EQ(c1.rows.size(), 1u);
  EXPECT_EQ(num(c1, 0, "Y11"), 2);
  ASSERT_EQ(c2.rows.size(), 3u);
  EXPECT_EQ(num(c2, 2, "Observation" "Class2"), 5);
  const DataObjectRecord& s = r.object("GraphDataStats");
  EXPECT_EQ(cell_text(s, 0, "CIClass1Label"), "g = a");
  EXPECT_DOUBLE_EQ(num(s, 0, "CIClass1Mean1"), 2);
  EXPECT_DOUBLE_EQ(num(s, 0, "CIClass2Mean1"), 3);
  EXPECT_DOUBLE_EQ(num(s, 0, "CIPooledMean1"), -1);
}

const std::map<std::string, std::string> kPairs = {{"P", "a,b\n1,2\n4,0\n.,3\n6,3\n"}};
const std::map<std::string, std::string> kRatioPairs = {{"P", "a,b\n1,2\n4,0\n6,3\n5,4\n"}};

TEST(GraphData, PairedRowsHoldBothMembersAndTheMeansOnce) {
  const StepData r = run("BORVA DATA=p; PAIRED a*b; RUN;", kPairs);
  const DataObjectRecord& st = r.object("GraphDataPairedStacked");
  EXPECT_EQ(graph_data_column_names(st),
            (std::vector<std::string>{"Observation", "ObservationNoMiss", "Y1", "YMean1", "VarName1", "Position"}));
  ASSERT_EQ(st.rows.size(), 6u);  // three complete pairs, two rows each
  EXPECT_EQ(cell_text(st, 0, "VarName1"), "a");
  EXPECT_EQ(cell_text(st, 1, "VarName1"), "b");
  EXPECT_EQ(num(st, 1, "Position"), 2);
  EXPECT_DOUBLE_EQ(num(st, 0, "YMean1"), (1 + 4 + 6) / 3.0);
  EXPECT_DOUBLE_EQ(num(st, 1, "YMean1"), (2 + 0 + 3) / 3.0);
  EXPECT_TRUE(missing(num(st, 2, "YMean1")));
  const DataObjectRecord& pp = r.object("GraphDataPairedPaired");
  EXPECT_EQ(graph_data_column_names(pp), (std::vector<std::string>{"ObservationPaired", "ObservationPairedNoMiss", "Y11",
                                                        "Y21", "Ydif1", "Y1Mean1", "Y2Mean1", "CIBandLCL1",
                                                        "CIBandUCL1"}));
  ASSERT_EQ(pp.rows.size(), 3u);
  EXPECT_EQ(num(pp, 1, "Ydif1"), 4);
  EXPECT_EQ(num(pp, 2, "ObservationPaired"), 4);
  EXPECT_TRUE(missing(num(pp, 1, "Y1Mean1")));
  EXPECT_DOUBLE_EQ(num(pp, 1, "CIBandLCL1"), table_cell(r.result, "ConfLimits", 0, "LowerCLMean"));

  // TEST=RATIO is lognormal: the pair (4, 0) is left out and has no row.
  const StepData ratio = run("BORVA DATA=p TEST=RATIO; PAIRED a*b; RUN;", kRatioPairs);
  const DataObjectRecord& rp = ratio.object("GraphDataPairedPaired");
  ASSERT_EQ(rp.rows.size(), 3u);
  EXPECT_EQ(graph_data_column_names(rp)[4], "Yratio1");
  EXPECT_DOUBLE_EQ(num(rp, 0, "Yratio1"), 0.5);
  EXPECT_EQ(num(rp, 1, "ObservationPaired"), 3);
  EXPECT_DOUBLE_EQ(num(rp, 1, "Yratio1"), 2);
  EXPECT_DOUBLE_EQ(num(rp, 2, "Yratio1"), 1.25);
}

// ---- the observations a lognormal analysis leaves out

// The sleep data of examples/sleep.csv (extra hours of sleep under two
// drugs): patients 2, 3, 4, 5 and 9 have a value of drug1 or drug2 that is
// not above zero, which DIST=LOGNORMAL leaves out.
const std::map<std::string, std::string> kSleepPairs = {
    {"SLEEP", "patient,drug1,drug2,diff\n1,0.7,1.9,1.2\n2,-1.6,0.8,2.4\n3,-0.2,1.1,1.3\n4,-1.2,0.1,1.3\n"
              "5,-0.1,-0.1,0.0\n6,3.4,4.4,1.0\n7,3.7,5.5,1.8\n8,0.8,1.6,0.8\n9,0.0,4.6,4.6\n10,2.0,3.4,1.4\n"}};

// One observation row as an object should hold it: its observation number
// and the cells named (NaN: the missing value).
struct ExpectedObservationRow {
  double observation;
  std::vector<std::pair<std::string, double>> cells;
};

struct LeftOutRowsCase {
  const char* name;
  std::string program;
  std::map<std::string, std::string> data;
  const char* object;
  std::string observation_column;
  std::vector<ExpectedObservationRow> rows;  // the object's rows after its seed rows
  size_t seed_rows;
};

void PrintTo(const LeftOutRowsCase& c, std::ostream* os) { *os << c.name; }

class LeftOutObservations : public ::testing::TestWithParam<LeftOutRowsCase> {};

TEST_P(LeftOutObservations, ObjectsHoldExactlyTheAnalysedObservations) {
  const LeftOutRowsCase& c = GetParam();
  const StepData r = run(c.program, c.data);
  const DataObjectRecord& d = r.object(c.object);
  ASSERT_EQ(d.rows.size(), c.seed_rows + c.rows.size());
  for (size_t k = 0; k < c.rows.size(); ++k) {
    const size_t row = c.seed_rows + k;
    SCOPED_TRACE(row);
    EXPECT_EQ(num(d, row, c.observation_column), c.rows[k].observation);
    for (const auto& [column, value] : c.rows[k].cells) {
      if (std::isnan(value)) EXPECT_TRUE(missing(num(d, row, column))) << column;
      else EXPECT_DOUBLE_EQ(num(d, row, column), value) << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftOutObservations,
    ::testing::Values(
        // drug2 / drug1 of the five pairs with both values above zero.
        LeftOutRowsCase{"paired_ratios", "BORVA DATA=sleep DIST=LOGNORMAL; PAIRED drug2*drug1; RUN;", kSleepPairs,
                    "GraphDataPairedPaired", "ObservationPaired",
                    {{1, {{"Y11", 1.9}, {"Y21", 0.7}, {"Yratio1", 1.9 / 0.7}}},
                     {6, {{"Y11", 4.4}, {"Y21", 3.4}, {"Yratio1", 4.4 / 3.4}}},
                     {7, {{"Y11", 5.5}, {"Y21", 3.7}, {"Yratio1", 5.5 / 3.7}}},
                     {8, {{"Y11", 1.6}, {"Y21", 0.8}, {"Yratio1", 2.0}}},
                     {10, {{"Y11", 3.4}, {"Y21", 2.0}, {"Yratio1", 1.7}}}},
                    0},
        // The profiles: both members of the same five pairs.
        LeftOutRowsCase{"paired_stacked", "BORVA DATA=sleep DIST=LOGNORMAL; PAIRED drug2*drug1; RUN;", kSleepPairs,
                    "GraphDataPairedStacked", "Observation",
                    {{1, {{"Y1", 1.9}}}, {1, {{"Y1", 0.7}}}, {6, {{"Y1", 4.4}}}, {6, {{"Y1", 3.4}}},
                     {7, {{"Y1", 5.5}}}, {7, {{"Y1", 3.7}}}, {8, {{"Y1", 1.6}}}, {8, {{"Y1", 0.8}}},
                     {10, {{"Y1", 3.4}}}, {10, {{"Y1", 2.0}}}},
                    0},
        // Two pairs: patients 2, 3, 4 and 9 are used by drug2*diff alone,
        // patient 5 by neither (drug2 -0.1, diff 0), so it has no row.
        LeftOutRowsCase{"two_pairs", "BORVA DATA=sleep DIST=LOGNORMAL; PAIRED drug2*drug1 drug2*diff; RUN;",
                        kSleepPairs,
                    "GraphDataPairedPaired", "ObservationPaired",
                    {{1, {{"Yratio1", 1.9 / 0.7}, {"Yratio2", 1.9 / 1.2}}},
                     {2, {{"Y11", N}, {"Y21", N}, {"Yratio1", N}, {"Y12", 0.8}, {"Y22", 2.4}, {"Yratio2", 0.8 / 2.4}}},
                     {3, {{"Yratio1", N}, {"Yratio2", 1.1 / 1.3}}},
                     {4, {{"Yratio1", N}, {"Yratio2", 0.1 / 1.3}}},
                     {6, {{"Yratio1", 4.4 / 3.4}, {"Yratio2", 4.4}}},
                     {7, {{"Yratio1", 5.5 / 3.7}, {"Yratio2", 5.5 / 1.8}}},
                     {8, {{"Yratio1", 2.0}, {"Yratio2", 2.0}}},
                     {9, {{"Y11", N}, {"Y21", N}, {"Yratio1", N}, {"Yratio2", 1.0}}},
                     {10, {{"Yratio1", 1.7}, {"Yratio2", 3.4 / 1.4}}}},
                    0},
        // drug1 alone: the five values above zero.
        LeftOutRowsCase{"one_sample", "BORVA DATA=sleep DIST=LOGNORMAL; VAR drug1; RUN;", kSleepPairs,
                        "GraphData1Sample",
                    "Observation",
                    {{1, {{"Y1", 0.7}}}, {6, {{"Y1", 3.4}}}, {7, {{"Y1", 3.7}}}, {8, {{"Y1", 0.8}}},
                     {10, {{"Y1", 2.0}}}},
                    0},
        // Levels a and b after their two seed rows: -1 and 0 are left out.
        LeftOutRowsCase{"two_sample", "BORVA DATA=t DIST=LOGNORMAL; CLASS g; VAR y; RUN;",
                    {{"T", "g,y\na,1\na,-1\nb,2\nb,0\nb,3\na,4\n"}}, "GraphData2SampleStacked", "Observation",
                    {{1, {{"Y1", 1}}}, {3, {{"Y1", 2}}}, {5, {{"Y1", 3}}}, {6, {{"Y1", 4}}}},
                    2},
        // Subject 3 (AB, period 1 -1) and subject 6 (BA, period 2 0) are
        // left out of both periods.
        LeftOutRowsCase{"crossover", "BORVA DATA=x DIST=LOGNORMAL; VAR p1 p2 / CROSSOVER=(t1 t2); RUN;",
                    {{"X", "p1,p2,t1,t2\n1.28,1.35,A,B\n1.60,1.52,A,B\n-1,2.68,A,B\n1.41,1.46,A,B\n"
                           "1.2,1.3,B,A\n1.5,0,B,A\n1.7,1.9,B,A\n2.1,1.8,B,A\n"}},
                    "GraphDataABBASemistacked", "ObservationSemistacked",
                    {{1, {{"Y11", 1.28}, {"Y21", 1.35}}}, {2, {{"Y11", 1.60}, {"Y21", 1.52}}},
                     {4, {{"Y11", 1.41}, {"Y21", 1.46}}}, {5, {{"YB1", 1.2}, {"YA1", 1.3}}},
                     {7, {{"YB1", 1.7}, {"YA1", 1.9}}}, {8, {{"YB1", 2.1}, {"YA1", 1.8}}}},
                    2}),
    [](const ::testing::TestParamInfo<LeftOutRowsCase>& info) { return std::string(info.param.name); });

// The graphs and the tables describe the same observations: the row count
// and the geometric mean of the ratios sent are the table's N and
// geometric mean.
TEST(GraphData, LognormalRatiosSentAreTheTablesObservations) {
  const StepData r = run("BORVA DATA=sleep DIST=LOGNORMAL; PAIRED drug2*drug1; RUN;", kSleepPairs);
  const DataObjectRecord& d = r.object("GraphDataPairedPaired");
  ASSERT_EQ(static_cast<double>(d.rows.size()), table_cell(r.result, "Statistics", 0, "N"));
  double log_sum = 0;
  for (size_t row = 0; row < d.rows.size(); ++row) log_sum += std::log(num(d, row, "Yratio1"));
  EXPECT_NEAR(std::exp(log_sum / static_cast<double>(d.rows.size())),
              table_cell(r.result, "Statistics", 0, "GeomMean"), 1e-12);
}

TEST(GraphData, CrossoverObjectsPlaceEachSubjectBySequence) {
  const std::map<std::string, std::string> data = {
      {"X", "y1,y2,t1,t2\n1,2,A,B\n3,5,B,A\n2,4,A,B\n7,6,B,A\n"}};
  const StepData r = run("BORVA DATA=x; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;", data);
  const DataObjectRecord& st = r.object("GraphDataABBAStacked");
  EXPECT_EQ(graph_data_column_names(st), (std::vector<std::string>{"Observation", "ObservationNoMiss", "Y1", "YMean1",
                                                        "VarName1", "Sequence", "SeqName", "MeanSeqName", "TrtNum",
                                                        "Treatment", "Period", "TrtAndPrd", "Cell"}));
  ASSERT_EQ(st.rows.size(), 12u);  // 4 seed rows, two per subject
  const double cells[4][3] = {{1, 1, 1}, {2, 2, 1}, {2, 1, 2}, {1, 2, 2}};  // sequence, period, treatment
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(num(st, k, "Cell"), k + 1.0);
    EXPECT_EQ(num(st, k, "Sequence"), cells[k][0]);
    EXPECT_EQ(num(st, k, "Period"), cells[k][1]);
    EXPECT_EQ(num(st, k, "TrtNum"), cells[k][2]);
    EXPECT_EQ(num(st, k, "Observation"), 0);
  }
  EXPECT_EQ(cell_text(st, 0, "TrtAndPrd"), "A, 1");
  EXPECT_EQ(cell_text(st, 1, "SeqName"), "B-A");
  // The second subject (BA): period 1 as cell 3, period 2 as cell 2.
  EXPECT_EQ(num(st, 6, "Cell"), 3);
  EXPECT_EQ(num(st, 6, "Y1"), 3);
  EXPECT_EQ(cell_text(st, 6, "VarName1"), "y1");
  EXPECT_DOUBLE_EQ(num(st, 6, "YMean1"), (3 + 7) / 2.0);  // treatment B, period 1
  EXPECT_EQ(num(st, 7, "Cell"), 2);
  EXPECT_EQ(cell_text(st, 7, "VarName1"), "y2");
  EXPECT_DOUBLE_EQ(num(st, 4, "YMean1"), (1 + 2) / 2.0);  // treatment A, period 1
  EXPECT_TRUE(missing(num(st, 8, "YMean1")));             // second AB subject
  const DataObjectRecord& semi = r.object("GraphDataABBASemistacked");
  ASSERT_EQ(semi.rows.size(), 6u);
  EXPECT_EQ(num(semi, 3, "YB1"), 3);  // BA: period-1 value under B
  EXPECT_EQ(num(semi, 3, "YA1"), 5);
  EXPECT_DOUBLE_EQ(num(semi, 3, "YAMean1"), (5 + 6) / 2.0);
  const DataObjectRecord& s1 = r.object("GraphDataABBASeq1");
  const DataObjectRecord& s2 = r.object("GraphDataABBASeq2");
  EXPECT_EQ(graph_data_column_names(s2), (std::vector<std::string>{"ObservationSeq2", "ObservationSeq2NoMiss", "YB11", "YA21"}));
  ASSERT_EQ(s1.rows.size(), 2u);
  ASSERT_EQ(s2.rows.size(), 2u);
  EXPECT_EQ(num(s2, 1, "YB11"), 7);
  EXPECT_EQ(num(s2, 1, "YA21"), 6);
}

TEST(GraphData, EveryByGroupWritesItsObjectsAndAFailedGroupNone) {
  const std::map<std::string, std::string> data = {{"B", "k,g,y\n1,a,1\n1,b,2\n1,a,3\n2,a,4\n2,a,5\n3,a,1\n3,b,2\n"}};
  const StepData r = run("BORVA DATA=b; BY k; CLASS g; VAR y; RUN;", data);
  EXPECT_TRUE(r.logged(10));  // group 2 has one CLASS level
  const auto stats = r.named("GraphDataStats");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0]->reference, "GraphDataStats#1");
  EXPECT_EQ(stats[1]->reference, "GraphDataStats#2");
  EXPECT_EQ(r.named("GraphData2SampleClass2").size(), 2u);
  EXPECT_DOUBLE_EQ(stats[1]->by.at(0).number, 3);
}

// What the objects of one name should carry in every BY group: their
// label (empty: not checked) and the labels of some of their columns.
struct ExpectedLabels {
  const char* object;
  size_t groups;
  const char* label;
  std::vector<std::pair<std::string, std::string>> columns;
};

void expect_labels(const StepData& run, const ExpectedLabels& e) {
  SCOPED_TRACE(e.object);
  const auto objects = run.named(e.object);
  ASSERT_EQ(objects.size(), e.groups) << run.log_text();
  for (const DataObjectRecord* d : objects) {
    SCOPED_TRACE(d->reference);
    if (*e.label != '\0') {
      EXPECT_EQ(d->label, e.label);
    }
    for (const auto& [column, label] : e.columns) EXPECT_EQ(column_label(*d, column), label) << column;
  }
}

// The labels of objects and columns that come from the catalogue (its
// texts written out here) stand in every BY group, and in the next step of
// another design, as the first group has them.
TEST(GraphData, CatalogueLabelsStandInEveryByGroupAndTheNextStep) {
  const StepData one = run("BORVA DATA=b; BY k; VAR y; RUN;", {{"B", "k,y\n1,1\n1,2\n2,4\n2,5\n3,1\n3,2\n"}});
  expect_labels(one, {"GraphDataStats", 3, "",
                      {{"CIMainMean1", "Mean"}, {"CIMainLCL1", "Lower Limit"}, {"CIMainUCL1", "Upper Limit"}}});
  expect_labels(one, {"GraphData1Sample", 3, "One-Sample Observations",
                      {{"Observation", "Observation"},
                       {"ObservationNoMiss", "Observation"},
                       {"CIBandLCL1", "Lower Limit"},
                       {"CIBandUCL1", "Upper Limit"}}});
  // On the lognormal scale the mean is the geometric one.
  const StepData ratios = run("BORVA DATA=b DIST=LOGNORMAL; BY k; VAR y; RUN;",
                              {{"B", "k,y\n1,1\n1,2\n2,4\n2,5\n"}});
  expect_labels(ratios, {"GraphDataStats", 2, "", {{"CIMainMean1", "Geometric Mean"}}});
  const StepData paired = run("BORVA DATA=p; PAIRED a*b; RUN;", kPairs);
  expect_labels(paired, {"GraphDataPairedStacked", 1, "Paired Observations, Stacked", {{"Position", "Position"}}});
  expect_labels(paired, {"GraphDataPairedPaired", 1, "Paired Observations",
                         {{"CIBandLCL1", "Lower Limit"}, {"CIBandUCL1", "Upper Limit"}}});
}

// Column labels made of characters (a variable's label, else its name; a
// label message filled with a pair's names in a text buffer) are each the
// current analysis's, in every BY group, though the buffer they are made in
// holds another analysis's label in between.
TEST(GraphData, LabelsMadeOfCharactersAreEachAnalysisOwn) {
  const std::map<std::string, std::string> data = {
      {"B", "k,x,y,z\n1,1,2,3\n1,2,4,1\n2,4,3,5\n2,5,1,1\n"},
      {"B.META", "label x \"Response time\"\n"}};
  expect_labels(run("BORVA DATA=b; BY k; VAR x y; RUN;", data),
                {"GraphData1Sample", 2, "", {{"Y1", "Response time"}, {"Y2", "y"}}});
  expect_labels(run("BORVA DATA=b; BY k; PAIRED x*y z*x; RUN;", data),
                {"GraphDataPairedStacked", 2, "",
                 {{"Y1", "Response (x, y)"},
                  {"YMean1", "Mean (x, y)"},
                  {"Y2", "Response (z, x)"},
                  {"YMean2", "Mean (z, x)"}}});
}

TEST(GraphData, GraphicsOffWritesNoneAndTablesAreTheSame) {
  const std::string program = "BORVA DATA=b; BY k; CLASS g; VAR y; RUN;";
  const std::map<std::string, std::string> data = {{"B", "k,g,y\n1,a,1\n1,b,2\n1,a,3\n3,a,1\n3,b,2\n3,b,7\n"}};
  const StepData on = run(program, data, true);
  const std::string on_json = platform::output::outputs_to_json(platform::output::step_recording(on.result.step_number).outputs).dump();
  const StepData off = run(program, data, false);
  EXPECT_TRUE(off.objects.empty());
  nlohmann::json tables_on = nlohmann::json::parse(on_json), tables_off =
      platform::output::outputs_to_json(platform::output::step_recording(off.result.step_number).outputs);
  nlohmann::json kept = nlohmann::json::array();
  // Graphics on adds the graph data objects and the graphs, nothing else.
  for (auto& o : tables_on)
    if (o["kind"] != "data" && o["kind"] != "graph") kept.push_back(o);
  EXPECT_EQ(kept, tables_off);
  EXPECT_EQ(on.result.return_code, off.result.return_code);
  size_t data_outputs = 0;
  for (auto& o : tables_on)
    if (o["kind"] == "data") {
      ++data_outputs;
      EXPECT_FALSE(o["reference"].get<std::string>().empty());
    }
  EXPECT_EQ(data_outputs, on.objects.size());
}

TEST(GraphData, SummaryInputWritesOnlyTheStatistics) {
  const StepData r = run("BORVA DATA=s; VAR y; RUN;",
                    {{"S", "_TYPE_,y\nN,5\nMEAN,10\nSTD,1.5\nMIN,8\nMAX,12\n"}});
  ASSERT_EQ(r.objects.size(), 1u);
  EXPECT_EQ(r.objects[0]->name, "GraphDataStats");
}

TEST(GraphData, HugeFrequencySkipsTheObservationObjectsWithAWarning) {
  const StepData r = run("BORVA DATA=h; VAR y; FREQ f; RUN;", {{"H", "y,f\n1,1\n2,2000000000\n3,1\n"}});
  EXPECT_TRUE(r.logged(870));
  EXPECT_GE(r.result.return_code, 4);
  EXPECT_EQ(r.named("GraphData1Sample").size(), 0u);
  EXPECT_EQ(r.named("GraphDataStats").size(), 1u);
}

// A rewind that fails, and one that leaves the cursor where it is.
int32_t failing_rewind(zav::DatasetHandle*, int32_t, void*) { return 0; }
int32_t graph_data_idle_rewind(zav::DatasetHandle*, int32_t, void*) { return 1; }

TEST(GraphData, ASecondPassThatReadsOtherwiseIsAnError) {
  const auto saved = platform::installed_entry<platform::service::host_rewind_by_group>();
  for (auto rewind : {&failing_rewind, &graph_data_idle_rewind}) {
    platform::install<platform::service::host_rewind_by_group>(rewind);
    const StepData r = run("BORVA DATA=one; VAR y; RUN;", kOne);
    platform::install<platform::service::host_rewind_by_group>(saved);
    EXPECT_TRUE(r.logged(871));
    EXPECT_GE(r.result.return_code, 112);
    EXPECT_EQ(r.named("GraphData1Sample").size(), 0u);
  }
}

TEST(GraphData, ARefusedObjectEndsTheStepWithAnError) {
  // The output manager is the first object made, the statistics object the
  // second: the group's graph data come before its tables.
  platform::inject_message_status(zav::MSG_CREATE_OBJECT, 2, static_cast<int32_t>(0x80008010u));
  const StepData r = run("BORVA DATA=one; VAR y; RUN;", kOne);
  EXPECT_TRUE(r.logged(872));
  EXPECT_EQ(r.result.return_code, zav::RC_SYSTEM_ERROR);
}

}  // namespace
