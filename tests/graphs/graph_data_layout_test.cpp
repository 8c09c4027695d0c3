// What the graph data objects declare before their rows: the columns and
// values of the statistics object of a crossover with IGNOREPERIOD, the row
// count each observation object announces (each observation once, whatever
// its frequency), and the widths of the text columns, which are never below
// 1 even for an empty text.
#include <gtest/gtest.h>

#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/fp_traps.h"
#include "common/step_run.h"
#include "host_api.h"
#include "output/data_objects.h"
#include "output/output_system.h"
#include "zav/host_records.h"
#include "graphs/objects_named.h"

using namespace zav;

namespace {

using platform::output::DataObjectRecord;

using graph_tests::objects_named;

const DataObjectRecord& only(const step_test::StepRun& step, const std::string& name) {
  static const DataObjectRecord none;
  const auto found = objects_named(step, name);
  if (found.size() != 1) {
    ADD_FAILURE() << name << " written " << found.size() << " times\n" << step.log_text();
    return none;
  }
  return *found[0];
}

std::vector<std::string> column_names(const DataObjectRecord& d) {
  std::vector<std::string> names;
  for (const auto& c : d.columns) names.push_back(c.name);
  return names;
}

double cell(const DataObjectRecord& d, const std::string& column) {
  for (size_t k = 0; k < d.columns.size(); ++k)
    if (d.columns[k].name == column && !d.rows.empty()) return d.rows[0][k].number;
  ADD_FAILURE() << "no cell " << column << " in " << d.name;
  return 0;
}

// ---- the statistics object of a crossover with IGNOREPERIOD

// Treatment A minus treatment B within each subject, ignoring the period:
// subjects AB give y1 - y2 (-1, -2, 0), subjects BA y2 - y1 (2, -1); mean
// -0.4, variance 9.2 / 4 = 2.3, n 5. The second pair is the first doubled.
TEST(GraphDataStats, CrossoverIgnoringPeriodHasTheTreatmentTestColumns) {
  const std::map<std::string, std::string> data = {
      {"X", "y1,y2,z1,z2,t1,t2\n1,2,2,4,A,B\n3,5,6,10,B,A\n2,4,4,8,A,B\n7,6,14,12,B,A\n4,4,8,8,A,B\n"}};
  const step_test::StepRun step =
      step_test::run_step("BORVA DATA=x SIDES=U; VAR y1 y2 z1 z2 / CROSSOVER=(t1 t2) IGNOREPERIOD; RUN;", data);
  ASSERT_EQ(step.result.return_code, 0) << step.log_text();
  const DataObjectRecord& s = only(step, "GraphDataStats");
  std::vector<std::string> expected = {"Zero", "One", "Two", "Three", "Four", "CIMainLabel", "CITrtAPrd1Label",
                                       "CITrtAPrd2Label", "CITrtBPrd1Label", "CITrtBPrd2Label", "H0"};
  for (const char* analysis : {"1", "2"}) {
    for (const char* cellname : {"TrtAPrd1", "TrtAPrd2", "TrtBPrd1", "TrtBPrd2", "TrtTest"})
      for (const char* part : {"Mean", "LCL", "UCL"}) expected.push_back(std::string("CI") + cellname + part + analysis);
  }
  EXPECT_EQ(column_names(s), expected);  // no pooled or Satterthwaite label, no far or view column
  double half;
  {
    zav_test::TrapsOff off;
    half = boost::math::quantile(boost::math::students_t(4), 0.95) * std::sqrt(2.3 / 5);
  }
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const std::string n = std::to_string(k);
    EXPECT_NEAR(cell(s, "CITrtTestMean" + n), -0.4 * k, 1e-12);
    EXPECT_NEAR(cell(s, "CITrtTestLCL" + n), k * (-0.4 - half), 1e-12);
    EXPECT_NEAR(cell(s, "CITrtTestUCL" + n), k * (-0.4 + 1.25 * half), 1e-12);  // the far limit of SIDES=U
    // Treatment A in period 1: the AB subjects' y1, 1, 2 and 4.
    EXPECT_NEAR(cell(s, "CITrtAPrd1Mean" + n), k * 7.0 / 3, 1e-12);
  }
  EXPECT_NEAR(cell(s, "CITrtTestLCL1"), step_test::number(step.table("ConfLimits"), 4, "LowerCLMean"), 1e-12);
}

// ---- announced row counts

// Sees every message `message` that objects of a host class answer: the
// host's method runs first, then the observer with the items as the method
// left them and its status. The class's own method is restored at the end.
class MethodSpy {
 public:
  using Observer = std::function<void(int64_t count, const zav::ObjectItem* items, int32_t status)>;
  MethodSpy(zav::ObjectClass* object_class, int32_t message, Observer observer) : observer_(std::move(observer)) {
    if (object_class == nullptr) return;
    const auto bucket = static_cast<uint32_t>(message) & static_cast<uint32_t>(object_class->bucket_mask);
    for (zav::MethodEntry* e = object_class->buckets[bucket]; e; e = e->next)
      if (e->message_id == message) entry_ = e;
    if (entry_ == nullptr) return;
    saved_impl_ = entry_->impl;
    saved_data_ = entry_->data;
    spy_.function = &spy;
    spy_.kind = saved_impl_->kind;
    entry_->impl = &spy_;
    entry_->data = this;
  }
  ~MethodSpy() {
    if (entry_ == nullptr) return;
    entry_->impl = saved_impl_;
    entry_->data = saved_data_;
  }
  MethodSpy(const MethodSpy&) = delete;
  MethodSpy& operator=(const MethodSpy&) = delete;
  bool installed() const { return entry_ != nullptr; }

 private:
  static int32_t spy(zav::HostObject* object, void* data, int64_t kind, int64_t count, zav::ObjectItem* items) {
    auto* self = static_cast<MethodSpy*>(data);
    const int32_t status = self->saved_impl_->function(object, self->saved_data_, kind, count, items);
    self->observer_(count, items, status);
    return status;
  }
  Observer observer_;
  zav::MethodEntry* entry_ = nullptr;
  const zav::MethodImpl* saved_impl_ = nullptr;
  void* saved_data_ = nullptr;
  zav::MethodImpl spy_{};
};

const zav::ObjectItem* find_item(int64_t count, const zav::ObjectItem* items, int16_t tag) {
  for (int64_t k = 0; k < count; ++k)
    if (items[k].tag == tag) return &items[k];
  return nullptr;
}

std::string item_name(int64_t count, const zav::ObjectItem* items) {
  const zav::ObjectItem* name = find_item(count, items, zav::TAG_NAME);
  return name != nullptr && name->type == zav::ITEM_TEXT ? platform::text_or_empty(name->value.text) : "";
}

// The class of the output manager, and of the data objects it makes.
zav::ObjectClass* manager_class() {
  zav::ObjectClass* c = nullptr;
  step_test::run_with_manager([&](zav::HostObject* manager) { c = manager->object_class; });
  return c;
}

zav::ObjectClass* data_object_class() {
  zav::ObjectClass* c = nullptr;
  MethodSpy create(manager_class(), zav::MSG_CREATE_OBJECT, [&](int64_t count, const zav::ObjectItem* items, int32_t) {
    const zav::ObjectItem* result = find_item(count, items, zav::TAG_RESULT);
    if (result != nullptr && result->value.ptr != nullptr) c = static_cast<zav::HostObject*>(result->value.ptr)->object_class;
  });
  step_test::run_step("BORVA DATA=d; VAR y; RUN;", {{"D", "y\n1\n2\n"}});
  return c;
}

TEST(GraphDataObjects, EachObjectAnnouncesItsObservationsOnceWhateverTheirFrequency) {
  struct Case {
    const char* what;
    std::string program;
    std::string csv;
    std::vector<std::pair<std::string, int32_t>> announced;  // observation objects only
    std::vector<size_t> rows;                                // rows each received
  };
  // Counted by hand: obs_used observations with a value to analyse, and
  // those of each level or sequence.
  const Case cases[] = {
      {"one-sample: five used, one with frequency 3", "BORVA DATA=d; VAR y z; FREQ f; RUN;",
       "y,z,f\n8,1,1\n9,.,3\n10,3,1\n11,.,1\n12,5,1\n.,.,1\n", {{"GraphData1Sample", 5}}, {7}},
      {"two-sample: levels a (one) and b (three)", "BORVA DATA=d; CLASS g; VAR y; FREQ f; RUN;",
       "g,y,f\nb,1,2\na,2,1\nb,3,1\n,4,1\nb,5,1\n",
       {{"GraphData2SampleStacked", 6}, {"GraphData2SampleClass1", 1}, {"GraphData2SampleClass2", 3}},
       {7, 1, 4}},
      {"two-sample in data order: b first", "BORVA DATA=d ORDER=DATA; CLASS g; VAR y; FREQ f; RUN;",
       "g,y,f\nb,1,2\na,2,1\nb,3,1\n,4,1\nb,5,1\n",
       {{"GraphData2SampleStacked", 6}, {"GraphData2SampleClass1", 3}, {"GraphData2SampleClass2", 1}},
       {7, 4, 1}},
      {"paired: three complete pairs", "BORVA DATA=d; PAIRED a*b; RUN;", "a,b\n1,2\n4,0\n.,3\n6,3\n",
       {{"GraphDataPairedStacked", 6}, {"GraphDataPairedPaired", 3}}, {6, 3}},
      {"crossover: three AB and two BA subjects, one BA of frequency 2",
       "BORVA DATA=d; VAR y1 y2 / CROSSOVER=(t1 t2); FREQ f; RUN;",
       "y1,y2,t1,t2,f\n1,2,A,B,1\n3,5,B,A,2\n2,4,A,B,1\n7,6,B,A,1\n4,4,A,B,1\n",
       {{"GraphDataABBAStacked", 14}, {"GraphDataABBASemistacked", 7}, {"GraphDataABBASeq1", 3},
        {"GraphDataABBASeq2", 2}},
       {16, 8, 3, 3}},
      {"crossover: the first subject BA", "BORVA DATA=d; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;",
       "y1,y2,t1,t2\n3,5,B,A\n1,2,A,B\n7,6,B,A\n2,4,A,B\n6,6,B,A\n",
       {{"GraphDataABBAStacked", 14}, {"GraphDataABBASemistacked", 7}, {"GraphDataABBASeq1", 2},
        {"GraphDataABBASeq2", 3}},
       {14, 7, 2, 3}},
  };
  // (object name, announced rows) of the observation objects, in creation order.
  std::vector<std::pair<std::string, int32_t>> seen;
  MethodSpy spy(manager_class(), zav::MSG_CREATE_OBJECT, [&](int64_t count, const zav::ObjectItem* items, int32_t) {
    const std::string name = item_name(count, items);
    const zav::ObjectItem* rows = find_item(count, items, zav::TAG_ROW_COUNT);
    if (name.rfind("GraphData", 0) == 0 && name != "GraphDataStats") seen.emplace_back(name, rows ? rows->value.i32 : -1);
  });
  ASSERT_TRUE(spy.installed());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    const step_test::StepRun step = step_test::run_step(c.program, {{"D", c.csv}});
    ASSERT_EQ(step.result.return_code, 0) << step.log_text();
    EXPECT_EQ(seen, c.announced);
    for (size_t k = 0; k < c.announced.size() && k < c.rows.size(); ++k)
      EXPECT_EQ(only(step, c.announced[k].first).rows.size(), c.rows[k]) << c.announced[k].first;
  }
}

// ---- widths of the text columns

struct Width {
  std::string object, column;
  int32_t length;
};

void expect_widths(const step_test::StepRun& step, const std::vector<Width>& widths) {
  for (const Width& w : widths) {
    SCOPED_TRACE(w.object + "." + w.column);
    const DataObjectRecord& d = only(step, w.object);
    const platform::output::ColumnRecord* c = d.column(w.column);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->length, w.length);
    const int32_t declared = std::max(w.length, 1);
    ASSERT_TRUE(c->attribute("MinimumWidth") && c->attribute("MaximumWidth"));
    EXPECT_EQ(c->attribute("MinimumWidth")->integer, declared);
    EXPECT_EQ(c->attribute("MaximumWidth")->integer, declared);
  }
}

// Widths from the texts: Treatment max(a, b), TrtAndPrd max(a, b) + 3
// (", 1"), SeqName a + b + 1 ("Ref-Test"), MeanSeqName m + a + b + 3 with m
// the length of "Mean" (4) or "Geometric Mean" (14); VarName the longer
// response name; Class the longer level; the statistics labels their
// message texts ("g = abcde" 9, "Ref, Period 1" 13).
TEST(GraphDataObjects, TextColumnsDeclareTheWidthsOfTheirTexts) {
  const step_test::StepRun crossover = step_test::run_step(
      "BORVA DATA=x; VAR y1 long2 / CROSSOVER=(t1 t2); RUN;",
      {{"X", "y1,long2,t1,t2\n1,2,Ref,Test\n3,5,Test,Ref\n2,4,Ref,Test\n7,6,Test,Ref\n"}});
  expect_widths(crossover, {{"GraphDataABBAStacked", "VarName1", 5},
                            {"GraphDataABBAStacked", "SeqName", 8},
                            {"GraphDataABBAStacked", "MeanSeqName", 14},
                            {"GraphDataABBAStacked", "Treatment", 4},
                            {"GraphDataABBAStacked", "TrtAndPrd", 7},
                            {"GraphDataABBASemistacked", "SeqName", 8},
                            {"GraphDataABBASemistacked", "MeanSeqName", 14},
                            {"GraphDataStats", "CITrtAPrd1Label", 13},
                            {"GraphDataStats", "CITrtBPrd2Label", 14}});
  // Four characters and seven: Treatment 7, TrtAndPrd 10, SeqName 12.
  const step_test::StepRun lognormal = step_test::run_step(
      "BORVA DATA=x DIST=LOGNORMAL; VAR y1 y2 / CROSSOVER=(t1 t2); RUN;",
      {{"X", "y1,y2,t1,t2\n1,2,Drug,Placebo\n3,5,Placebo,Drug\n2,4,Drug,Placebo\n7,6,Placebo,Drug\n"}});
  expect_widths(lognormal, {{"GraphDataABBAStacked", "Treatment", 7},
                            {"GraphDataABBAStacked", "TrtAndPrd", 10},
                            {"GraphDataABBAStacked", "SeqName", 12},
                            {"GraphDataABBAStacked", "MeanSeqName", 14 + 4 + 7 + 3}});
  const step_test::StepRun two = step_test::run_step("BORVA DATA=t; CLASS g; VAR y; RUN;",
                                                     {{"T", "g,y\nabcde,1\nab,2\nabcde,3\nab,4\n"}});
  expect_widths(two, {{"GraphData2SampleStacked", "Class", 5},
                      {"GraphDataStats", "CIClass1Label", 6},
                      {"GraphDataStats", "CIClass2Label", 9}});
}

// A stand-in for the host's message formatting that gives the interval
// label "Mean" (181/750) as an empty text.
int32_t empty_main_label(char* buffer, int32_t capacity, int32_t catalog, int32_t number, ...) {
  platform::ServiceGuard guard;
  std::string text;
  if (!(catalog == 181 && number == 750)) {
    va_list args;
    va_start(args, number);
    text = platform::format_message(catalog, number, args);
    va_end(args);
  }
  const int32_t n = std::min(static_cast<int32_t>(text.size()), capacity);
  if (n > 0) std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  guard.leave();
  return n;
}

TEST(GraphDataObjects, AnEmptyLabelDeclaresLengthZeroAndWidthOne) {
  // (length, minimum width, maximum width) of every text column sent.
  struct Declared {
    int32_t length = -1, minimum = -1, maximum = -1;
  };
  std::map<std::string, Declared> declared;
  MethodSpy columns(data_object_class(), zav::MSG_ADD_COLUMN, [&](int64_t count, const zav::ObjectItem* items, int32_t) {
    const zav::ObjectItem* type = find_item(count, items, zav::TAG_COLUMN_TYPE);
    if (type == nullptr || type->value.i32 != zav::COLUMN_CHARACTER) return;
    Declared d;
    if (const zav::ObjectItem* length = find_item(count, items, zav::TAG_LENGTH)) d.length = length->value.i32;
    for (int64_t k = 0; k + 1 < count; ++k) {
      if (items[k].tag != zav::TAG_ATTR_NAME) continue;
      const std::string attribute = platform::text_or_empty(items[k].value.text);
      if (attribute == "MinimumWidth") d.minimum = items[k + 1].value.i32;
      if (attribute == "MaximumWidth") d.maximum = items[k + 1].value.i32;
    }
    declared[item_name(count, items)] = d;
  });
  ASSERT_TRUE(columns.installed());
  zav::HostEntry& slot = platform::host_root()->vectors[30][74];  // host_message_to_buffer
  const zav::HostEntry saved = slot;
  platform::install_service(30, 74, reinterpret_cast<zav::HostEntry>(&empty_main_label));
  const step_test::StepRun step =
      step_test::run_step("BORVA DATA=d TOST(8, 12); VAR y; RUN;", {{"D", "y\n8\n9\n11\n12\n"}});
  platform::install_service(30, 74, saved);
  ASSERT_EQ(step.result.return_code, 0) << step.log_text();
  ASSERT_TRUE(declared.count("CIMainLabel") && declared.count("CIEqBLabel"));
  EXPECT_EQ(declared["CIMainLabel"].length, 0);
  EXPECT_EQ(declared["CIMainLabel"].minimum, 1);
  EXPECT_EQ(declared["CIMainLabel"].maximum, 1);
  EXPECT_EQ(declared["CIEqBLabel"].length, 18);  // "Equivalence Bounds"
  EXPECT_EQ(declared["CIEqBLabel"].minimum, 18);
  EXPECT_EQ(declared["CIEqBLabel"].maximum, 18);
}

}  // namespace
