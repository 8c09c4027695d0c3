// The data services as the module calls them: through its stubs, the
// HostRoot vector tables and the entries platform/data installs. Covers
// descriptors and lookup, default variable lists, BY groups with rewinding,
// readers on both read paths and both transfers, values, attributes,
// requests, utility files, bad handles, and the step hook that opens a
// step's data sets and closes them after it.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "common/step_run.h"
#include "data/messages.h"
#include "data/values.h"
#include "data/module_read.h"
#include "data/session.h"
#include "data/session_fixture.h"
#include "data/temp_dir.h"
#include "host/host_services.h"
#include "host_api.h"

namespace platform::data {
namespace {

// SVC is the one small data set these tests count on: g is variable 0, name 1, y 2, w 3 and _TYPE_
// 4. Its three observations form two groups of g, two rows with 1 and one row with 2. y is missing
// in observation 2 and w is .A in observation 3, so numeric, character, labelled and missing
// values are all at hand.
class DataServices : public zav_test::DataSessionTest {
 protected:
  void SetUp() override {
    // The base goes first because it binds the module, empties the log and resets the read options
    // that the services consult.
    DataSessionTest::SetUp();
    library().add_text("SVC",
                       "g,name,y,w,_TYPE_\n1,ann,2.5,1,N\n1,bo,.,2,MEAN\n2,cy,4,.A,STD\n",
                       "label y \"Yield\"\nformat y 6.2\nvalue-label g 1 \"low\"\nvalue-label g 2 \"high\"\n");
  }

  // Messages logged since the last call, as (number, text).
  std::vector<std::pair<int32_t, std::string>> logged() {
    std::vector<std::pair<int32_t, std::string>> out;
    // Taking the log empties it, so a test that expects exactly one message must have taken the
    // earlier ones before.
    for (const platform::LogEntry& e : platform::take_session_log()) out.emplace_back(e.number, e.text);
    return out;
  }

};

TEST_F(DataServices, DescriptorsLookupAndCounts) {
  zav::DatasetHandle* ds = open_for_step("svc");
  ASSERT_NE(ds, nullptr);
  int32_t count = 0;
  host_variable_count(ds, &count);
  EXPECT_EQ(count, 5);
  // No variable has the number -1, so a lookup that answers 0 without writing a number would show.
  int32_t number = -1;
  EXPECT_EQ(host_find_variable(ds, "_TYPE_  ", 8, &number, 0), 0);  // blank-padded, as the module asks
  EXPECT_EQ(number, 4);
  // Lookup ignores case: "Y" finds the variable that the header spells y.
  EXPECT_EQ(host_find_variable(ds, "Y", 1, &number, 0), 0);
  EXPECT_EQ(number, 2);
  EXPECT_NE(host_find_variable(ds, "_STAT_  ", 8, &number, 0), 0);
  // NUL padding ends the name just as blanks do: 8 bytes are passed, but only the first four
  // count.
  EXPECT_EQ(host_find_variable(ds, "name\0\0\0\0", 8, &number, 0), 0);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(host_find_variable(ds, "g", -1, &number, 0), 0);  // -1: up to the terminating NUL
  EXPECT_EQ(number, 0);
  zav::VariableInfo* info = nullptr;
  ASSERT_EQ(host_get_variable_info(ds, 2, &info), 0);
  EXPECT_EQ(std::string(info->name, static_cast<size_t>(info->name_length)), "y");
  EXPECT_EQ(std::string(info->label, static_cast<size_t>(info->label_length)), "Yield");
  // The width comes from the format 6.2 in the metadata, not from the values.
  EXPECT_EQ(info->formatted_width, 6);
  ASSERT_EQ(host_get_variable_info(ds, 4, &info), 0);
  EXPECT_EQ(info->type, zav::VARIABLE_CHARACTER);
  // A character variable is as long as its longest value, here MEAN with 4 characters.
  EXPECT_EQ(info->length, 4);
  // Number 5 is one past the last of five variables. The pointer still holds the descriptor of
  // variable 4, so the null below shows that a failed call clears it.
  EXPECT_NE(host_get_variable_info(ds, 5, &info), 0);
  EXPECT_EQ(info, nullptr);
  int32_t vars[] = {0, 1};
  EXPECT_EQ(host_prepare_variable_formats(ds, 70, vars, 2), 0);
  int32_t bad[] = {9};
  EXPECT_NE(host_prepare_variable_formats(ds, 70, bad, 1), 0);
  auto log = logged();
  // One message in all: the failed lookup and the descriptor number out of range answer by status
  // alone, and only the bad format list is logged.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, MSG_BAD_VARIABLE);
  EXPECT_NE(log[0].second.find("variable number 9"), std::string::npos) << log[0].second;
}

TEST_F(DataServices, DefaultVariableListLeavesOutTheExcludedAndCharacterVariables) {
  zav::DatasetHandle* ds = open_for_step("svc");
  // The slot is handed over by address, so its layout matters: the padding puts count at offset 8
  // and the list pointer at 16.
  struct Slot { uint8_t given; uint8_t pad[7]; int32_t count; int32_t distinct; int32_t* list; };
  int32_t by[] = {0};
  int32_t weight[] = {3};
  // by_slot and wt are marked as given, with one variable each; cls and freq stay zero, which
  // means the statement was not given.
  Slot var{}, by_slot{1, {}, 1, 0, by}, cls{}, freq{}, wt{1, {}, 1, 0, weight};
  host_default_variable_list(ds, 1, &var, 4, &by_slot, &cls, &freq, &wt);
  ASSERT_EQ(var.count, 1);
  EXPECT_EQ(var.list[0], 2);  // y: g is BY, w is WEIGHT, name and _TYPE_ are character
  Slot all{};
  host_default_variable_list(ds, 1, &all, 4, &cls, &cls, &freq, &cls);
  // With nothing given to exclude, the list is every numeric variable in data set order: g, y and
  // w.
  ASSERT_EQ(all.count, 3);
  EXPECT_EQ(std::vector<int32_t>(all.list, all.list + 3), (std::vector<int32_t>{0, 2, 3}));
}

TEST_F(DataServices, ByGroupsThroughTheStubsWithRewind) {
  for (bool general : {false, true})
    for (bool fast : {false, true}) {
      // The options are shared by all tests in the process, so each of the four rounds sets both
      // switches before it opens the data set.
      read_options() = ReadOptions{general, false, fast};
      zav::DatasetHandle* ds = open_for_step("svc");
      // Each key is a variable number with its descending switch; the last argument is the
      // NOTSORTED switch.
      ASSERT_TRUE(set_by_groups(ds, {{0, false}}, false));
      int32_t ready = 0;
      EXPECT_EQ(host_dataset_attribute(ds, zav::ATTRIBUTE_BY_READY, &ready), 0);
      EXPECT_EQ(ready, 1);
      zav::ObservationReader* reader = nullptr;
      host_reader_create(ds, 3, &reader, 0);
      ASSERT_NE(reader, nullptr);
      double y = 0;
      char name[5], level[5];
      // The reader fills exactly four bytes of each text and adds no NUL, so the fifth byte is set
      // once here and ends the string for every row.
      name[4] = level[4] = 0;
      host_reader_bind(reader, 2, 0, &y, 8, zav::BIND_NUMERIC, 0, 0);
      host_reader_bind(reader, 1, 0, name, 4, zav::BIND_CHARACTERS, 0, 0);
      // g is bound by its formatted value, so level receives the value label, "low " or "high",
      // rather than the number.
      host_reader_bind(reader, 0, 0, level, 4, zav::BIND_FORMATTED, 0, 0);
      host_reader_complete(reader);
      std::vector<std::string> seen;
      while (host_next_by_group(ds) > 0) {
        // seen is empty only before the first group has been read, which makes this test a switch
        // between the two groups.
        const std::string line = seen.empty() ? "g=low" : "g=high";
        EXPECT_EQ(by_line(ds), line);
        // The second pass must give the same rows again after the rewind. The rewind after that
        // pass leaves the group at its start too, and the outer loop must still move on to the
        // next group.
        for (int pass = 0; pass < 2; ++pass) {
          zav::DatasetRequest request{};
          while (zav_test::module_read_one(ds, reader, request))
            seen.push_back(std::string(level) + "|" + name + "|" + (is_missing(y) ? "." : std::to_string(y)));
          EXPECT_NE(host_rewind_by_group(ds, 66, nullptr), 0);
          EXPECT_EQ(by_line(ds), line);  // the group's, however often asked
        }
      }
      // Once the groups have run out there is no current group and so no BY line.
      EXPECT_EQ(by_line(ds), "");
      EXPECT_EQ(seen, (std::vector<std::string>{"low |ann |2.500000", "low |bo  |.", "low |ann |2.500000",
                                               "low |bo  |.", "high|cy  |4.000000", "high|cy  |4.000000"}))
          << general << fast;
      host_reader_free(reader);
      EXPECT_EQ(OpenDataset::from(ds)->reader_count(), 0u);
      // The next round opens the same data set again, so this one is closed here rather than left
      // to TearDown.
      close_step_datasets();
    }
  EXPECT_TRUE(logged().empty());
}

TEST_F(DataServices, ByGroupsOutOfOrderStopTheStepBeforeItReads) {
  library().add_text("UNSORTED", "g,y\n2,1\n1,2\n");
  zav::DatasetHandle* ds = open_for_step("unsorted");
  ASSERT_NE(ds, nullptr);
  EXPECT_FALSE(set_by_groups(ds, {{0, false}}, false));
  auto log = logged();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, MSG_BY_OUT_OF_ORDER);
  EXPECT_NE(log[0].second.find("out of order: (inline data set UNSORTED), line 3: observation 2 (g=1) comes after observation 1 (g=2)"), std::string::npos)
      << log[0].second;
  // 7 is no answer the service gives here, so the -1 below must have been written by the call. It
  // marks a BY order that was refused, and the group loop then has nothing to run over.
  int32_t ready = 7;
  EXPECT_EQ(host_dataset_attribute(ds, zav::ATTRIBUTE_BY_READY, &ready), 0);
  EXPECT_EQ(ready, -1);
  EXPECT_EQ(host_next_by_group(ds), 0);
  // DESCENDING and NOTSORTED accept the same data
  EXPECT_TRUE(set_by_groups(ds, {{0, true}}, false));
  // This call replaces the descending order set just before. With NOTSORTED each change of value
  // starts a group, so g=2 and g=1 give two groups and then 0.
  EXPECT_TRUE(set_by_groups(ds, {{0, false}}, true));
  EXPECT_EQ(host_next_by_group(ds), 1);
  EXPECT_EQ(host_next_by_group(ds), 1);
  EXPECT_EQ(host_next_by_group(ds), 0);
}

TEST_F(DataServices, ValuesAttributesAndRequests) {
  zav::DatasetHandle* ds = open_for_step("svc");
  // The counts are answered as 64-bit numbers, while the flags further down take 32 bits.
  int64_t n = 0;
  EXPECT_EQ(host_dataset_attribute(ds, zav::ATTRIBUTE_OBS_COUNT, &n), 0);
  EXPECT_EQ(n, 3);
  n = 0;
  EXPECT_EQ(host_dataset_attribute(ds, zav::ATTRIBUTE_ROW_COUNT, &n), 0);
  EXPECT_EQ(n, 3);
  int32_t flag = 0;
  EXPECT_EQ(host_dataset_attribute(ds, zav::ATTRIBUTE_OBS_NUMBERS, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_NE(host_dataset_attribute(ds, 99, &flag), 0);
  host_dataset_prepare(ds);
  host_dataset_set_mode(ds, 0x1000001);

  zav::DatasetRequest req{};
  req.dataset = ds;
  req.kind = zav::REQUEST_START_PASS;
  host_dataset_pass_request(&req);
  req.kind = zav::REQUEST_READ_NEXT;
  // The flag makes each successful read add one to the handle's observation_counter, so two reads
  // leave it at 2.
  req.flags = zav::REQUEST_COUNT_OBSERVATION;
  ASSERT_EQ(host_dataset_read_request(&req), 0);
  ASSERT_EQ(host_dataset_read_request(&req), 0);
  EXPECT_EQ(ds->observation_counter, 2);
  zav::DatasetRequest info{};
  info.dataset = ds;
  info.kind = zav::REQUEST_OBS_NUMBER;
  host_dataset_info_request(&info, nullptr);
  EXPECT_EQ(info.result, 2);
  double v = 0;
  host_get_numeric_value(ds, 2, &v);
  // A missing value is a NaN, which never compares equal, so the bits are compared instead.
  EXPECT_EQ(std::bit_cast<uint64_t>(v), 0xFFFFD10000000000ull);
  host_get_numeric_value(ds, 3, &v);
  EXPECT_EQ(v, 2);
  char buf[9];
  // The mark in the ninth byte shows that the service fills the eight bytes asked for and adds no
  // NUL behind them.
  buf[8] = '#';
  host_get_character_value(ds, 1, 8, buf);
  EXPECT_EQ(std::string(buf, 9), "bo      #");
  host_get_formatted_value(ds, 0, 6, buf);
  // A value label is set to the left and padded with blanks; the missing number below is set to
  // the right of the same width.
  EXPECT_EQ(std::string(buf, 6), "low   ");
  host_get_formatted_value(ds, 2, 6, buf);
  EXPECT_EQ(std::string(buf, 6), "     .");
  // req still asks for the next observation, so this third read makes observation 3 current, where
  // w is .A and is shown by its letter.
  ASSERT_EQ(host_dataset_read_request(&req), 0);
  host_get_formatted_value(ds, 3, 3, buf);
  EXPECT_EQ(std::string(buf, 3), "  A");
  EXPECT_NE(host_dataset_read_request(&req), 0);  // no observation left
  // a pass request starts the pass again
  req.kind = zav::REQUEST_START_PASS;
  host_dataset_pass_request(&req);
  req.kind = zav::REQUEST_READ_NEXT;
  EXPECT_EQ(host_dataset_read_request(&req), 0);
  EXPECT_EQ(static_cast<ObservationRecord*>(req.record)->number, 1);
  EXPECT_TRUE(logged().empty());

  // a data set without observations answers 0 before the BY loop, with a note
  library().add_text("EMPTY", "y\n");
  zav::DatasetHandle* empty = open_for_step("empty");
  // 5 is a start value the service has to overwrite with 0.
  int32_t ready = 5;
  EXPECT_EQ(host_dataset_attribute(empty, zav::ATTRIBUTE_BY_READY, &ready), 0);
  EXPECT_EQ(ready, 0);
  auto log = logged();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, MSG_NO_OBSERVATIONS);
  EXPECT_EQ(host_next_by_group(empty), 0);
}

TEST_F(DataServices, ReadFailureEndsTheLoopInsteadOfRepeatingARecord) {
  zav::DatasetHandle* ds = open_for_step("svc");
  ASSERT_EQ(host_next_by_group(ds), 1);
  zav::DatasetRequest req{};
  // Without a reader no variable is transferred; the read just makes the record current on the
  // handle.
  ASSERT_TRUE(zav_test::module_read_one(ds, nullptr, req));
  ASSERT_NE(ds->current_record, nullptr);
  host_read_status(&req, -5, 1);  // a failed read as the module reports it
  // A loop that tests the current record would otherwise go on with the last good one for ever, so
  // reporting the failure clears it.
  EXPECT_EQ(ds->current_record, nullptr);
  auto log = logged();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, MSG_READ_FAILED);
  EXPECT_NE(log[0].second.find("status -5"), std::string::npos);
}

TEST_F(DataServices, BadHandlesAndBindingsAreLogged) {
  int junk[32] = {};
  auto* bogus = reinterpret_cast<zav::DatasetHandle*>(junk);
  EXPECT_LT(host_next_by_group(bogus), 0);
  // The start values of count and r are wrong on purpose: on a bad handle the services must still
  // write 0 and null, so that a caller never goes on with leftovers.
  int32_t count = 9;
  host_variable_count(bogus, &count);
  EXPECT_EQ(count, 0);
  zav::ObservationReader* r = reinterpret_cast<zav::ObservationReader*>(&count);
  host_reader_create(bogus, 1, &r, 0);
  EXPECT_EQ(r, nullptr);
  auto log = logged();
  ASSERT_EQ(log.size(), 3u);
  for (const auto& [num, text] : log) EXPECT_EQ(num, MSG_NOT_A_DATASET) << text;
  // The message names the service that was called, which is how the three otherwise equal errors
  // are told apart.
  EXPECT_NE(log[0].second.find("host_next_by_group"), std::string::npos);

  zav::DatasetHandle* ds = open_for_step("svc");
  host_reader_create(ds, 1, &r, 0);
  double d;
  // Variable 1 is name, a character variable, so binding it as a number is refused at once, before
  // the reader is completed.
  host_reader_bind(r, 1, 0, &d, 8, zav::BIND_NUMERIC, 0, 0);
  log = logged();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, MSG_BAD_BINDING);
  EXPECT_NE(log[0].second.find("name is character"), std::string::npos) << log[0].second;
}

TEST_F(DataServices, OpenErrorsAndTheDefaultDataSet) {
  set_default_dataset_name(std::nullopt);
  EXPECT_EQ(open_default_for_step(), nullptr);
  auto log = logged();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, MSG_NO_DEFAULT_DATASET);

  library().add_text("RAGGED", "a,b\n1,2\n3\n");
  EXPECT_EQ(open_for_step("ragged"), nullptr);
  log = logged();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, MSG_DATASET_UNREADABLE);
  EXPECT_NE(log[0].second.find("RAGGED cannot be used: (inline data set RAGGED), line 3: the row has 1 fields"),
            std::string::npos) << log[0].second;
  EXPECT_EQ(open_for_step("../etc"), nullptr);
  logged();

  zav::DatasetHandle* a = open_for_step("svc");
  ASSERT_NE(a, nullptr);
  // Opening a data set by name also makes it the default, kept in capitals, which is why the next
  // call opens SVC again.
  EXPECT_EQ(default_dataset_name(), "SVC");
  zav::DatasetHandle* b = open_default_for_step();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);  // each opening is a handle of its own
  EXPECT_EQ(view(b)->variable(2).name, "y");
  // Only the two successful openings are listed for the step; the failed ones above left no
  // handle.
  EXPECT_EQ(step_datasets().size(), 2u);
}

TEST_F(DataServices, UtilityFiles) {
  void* f = nullptr;
  ASSERT_EQ(host_utility_file_create(&f, 0), 0);
  double a = 1.5, b = -2;
  EXPECT_EQ(host_utility_file_write(f, &a, 8), 0);
  EXPECT_EQ(host_utility_file_write(f, &b, 8), 0);
  host_utility_file_rewind(f, 0);
  double both[2] = {};
  // The file is a run of bytes without record bounds, so one read of 16 bytes spans both writes of
  // 8.
  host_utility_file_read(f, both, 16);
  EXPECT_EQ(both[0], 1.5);
  EXPECT_EQ(both[1], -2);
  // The position is a byte offset passed as a double: 8.0 is the start of the second value.
  host_utility_file_seek(f, 8.0);
  double one = 0;
  host_utility_file_read(f, &one, 8);
  EXPECT_EQ(one, -2);
  EXPECT_EQ(host_utility_file_close(f, 1), 0);
  EXPECT_NE(host_utility_file_close(f, 1), 0);  // already gone
}

// A stand-in step handler: opens its data set as the parser would and
// reads it through the module's stubs; the step runner's hook gives it the
// step's inline data sets and closes the handle afterwards.
int64_t g_sum_seen = 0;
void reading_handler(void*, void*, void*, void*) {
  zav::DatasetHandle* ds = open_for_step("steps");
  // A data set that does not open ends the step with code 8, which the second half of the hook
  // test relies on.
  int32_t code = ds ? 0 : 8;
  if (ds) {
    zav::ObservationReader* r = nullptr;
    host_reader_create(ds, 1, &r, 0);
    double y = 0;
    host_reader_bind(r, 0, 0, &y, 8, zav::BIND_NUMERIC, 0, 0);
    host_reader_complete(r);
    while (host_next_by_group(ds) > 0) {
      zav::DatasetRequest req{};
      while (zav_test::module_read_one(ds, r, req)) g_sum_seen += static_cast<int64_t>(y);
    }
    // the reader is left for the end of the step to take away
  }
  // Reached on both paths, since the step takes its return code from this call.
  host_end_step(code, 0);
}

TEST_F(DataServices, StepHookGivesInlineDataAndClosesAfterTheStep) {
  const auto read_steps = [] { reading_handler(nullptr, nullptr, nullptr, nullptr); };
  step_test::StepOptions options{.strict = false};
  // The second entry, with .META after the name, is the metadata text that belongs to STEPS.
  options.datasets["STEPS"] = "y,c\n1,a\n2,b\n4,c\n";
  options.datasets["STEPS.META"] = "label y \"Why\"\n";
  g_sum_seen = 0;
  platform::StepResult result = step_test::run_as_step(read_steps, options);
  EXPECT_EQ(result.return_code, 0);
  // 1 + 2 + 4: each y was read exactly once.
  EXPECT_EQ(g_sum_seen, 7);
  EXPECT_TRUE(step_datasets().empty());
  // the handler never freed its reader: the step is told so
  EXPECT_EQ(result.leftover_objects, (std::vector<std::string>{"observation reader of data set STEPS"}));
  // The handle is closed, but the library keeps the inline data set and its metadata after the
  // step.
  auto loaded = library().load("steps");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded.value()->variable(0).label, "Why");

  options.datasets["STEPS"] = "y,c\n1,a\n\"2,b\n";
  library().add_text("STEPS", options.datasets["STEPS"]);
  result = step_test::run_as_step(read_steps, options);
  EXPECT_EQ(result.return_code, 8);
  bool found = false;
  for (const platform::LogEntry& e : result.log)
    found |= e.number == MSG_DATASET_UNREADABLE && e.text.find("line 3: unterminated quoted field") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace platform::data
