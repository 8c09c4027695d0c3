// The host's table objects on their own, driven by messages as the module
// sends them: cells read at each row (doubles bit for bit, text cells at
// their width), strict mode's forgotten-cell sentinel and cell checker, and
// the refusals of messages out of order.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "common/step_run.h"
#include "data/session.h"
#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "host_api.h"
#include "output/output_internal.h"
#include "output/output_system.h"

namespace {

using namespace zav;

// Runs f(manager) as one step with the step's output manager.
platform::StepResult run(std::function<void(HostObject*)> f, bool strict = true) {
  return step_test::run_with_manager(
             [&](HostObject* manager) {
               ASSERT_NE(manager, nullptr);
               f(manager);
             },
             {.strict = strict})
      .result;
}

// Runs f(manager) as a step that keeps no recording (not strict): its
// listing to `listing` and its outputs to `sink` when given. Afterwards
// recordings are kept again, with no listing stream and no sink (the
// tests' defaults).
platform::StepResult run_unkept(std::function<void(HostObject*)> f, std::ostream* listing,
                                platform::output::OutputSink* sink) {
  struct Restore {
    ~Restore() {
      platform::output::set_output_sink(nullptr);
      platform::output::set_listing_stream(nullptr);
      platform::output::set_keep_recordings(true);
    }
  } restore;
  platform::output::set_keep_recordings(false);
  if (listing) platform::output::set_listing_stream(listing);
  if (sink) platform::output::set_output_sink(sink);
  return run(std::move(f), false);
}

HostObject* create_table(HostObject* manager, const char* name) {
  ObjectItem items[6] = {item_string(TAG_CLASS_FAMILY, "qrx", 3), item_string(TAG_CLASS_NAME, "data", 4),
                         item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr), item_int(TAG_POSITION, -1),
                         item_text(TAG_NAME, platform::make_text(name)),
                         item_text(TAG_LABEL, platform::make_text("A table"))};
  EXPECT_EQ(send_message(manager, nullptr, MSG_CREATE_OBJECT, 6, items), 0);
  return static_cast<HostObject*>(items[2].value.ptr);
}

int32_t add_column(HostObject* table, const char* name, int32_t type, void* cell, int32_t length = 0) {
  ObjectItem items[5] = {item_int(TAG_COLUMN_TYPE, type), item_text(TAG_NAME, platform::make_text(name)),
                         item_text(TAG_LABEL, platform::make_text(name)), item_pointer(TAG_DATA, ITEM_POINTER, cell),
                         item_int(TAG_LENGTH, length)};
  return send_message(table, nullptr, MSG_ADD_COLUMN, length ? 5 : 4, items);
}

HostObject* open_output(HostObject* manager, HostObject* table) {
  ObjectItem items[3] = {item_pointer(TAG_NONE, ITEM_OBJECT, nullptr), item_pointer(TAG_NONE, ITEM_OBJECT, table),
                         item_text(TAG_TEMPLATE, platform::make_text("Quor.Borva.Test"))};
  EXPECT_EQ(send_message(manager, nullptr, MSG_OPEN_OUTPUT, 3, items), 0);
  return static_cast<HostObject*>(items[0].value.ptr);
}

void close_output(HostObject* manager, HostObject* table, HostObject* opened) {
  ObjectItem end[1] = {item_int(TAG_END_FLAG, 1)};
  send_message(table, nullptr, MSG_END_OBJECT, 1, end);
  ObjectItem close[1] = {item_pointer(TAG_NONE, ITEM_OBJECT, opened)};
  EXPECT_EQ(send_message(manager, nullptr, MSG_CLOSE_OUTPUT, 1, close), 0);
}

struct Cells {
  double number = 0;
  char text[8];
};

TEST(OutputObjects, RowsReadEveryCellAndStrictModeFlagsForgottenCells) {
  Cells cells;  // on the stack: every bound cell counts as inside its block
  platform::output::set_cell_checker([](const void*, std::size_t) { return true; });
  const double tiny = std::bit_cast<double>(0x0000000000000001ull);  // a subnormal, kept bit for bit
  auto result = run([&](HostObject* manager) {
    HostObject* table = create_table(manager, "Demo");
    EXPECT_EQ(add_column(table, "Name", 6, cells.text, 5), 0);
    EXPECT_EQ(add_column(table, "Value", 5, &cells.number), 0);
    EXPECT_EQ(send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr), 0);
    HostObject* opened = open_output(manager, table);
    std::memcpy(cells.text, "abcdefgh", 8);
    cells.number = tiny;
    send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
    // The host overwrote the number with its sentinel; this row forgets it.
    std::memcpy(cells.text, "xy     ", 7);
    send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
    close_output(manager, table, opened);
    release_object(table);
  });
  EXPECT_EQ(result.return_code, 0);
  const auto& rec = platform::output::step_recording(result.step_number);
  auto tables = platform::output::step_tables(result.step_number, "Demo");
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0]->rows.size(), 2u);
  EXPECT_EQ(tables[0]->rows[0][0].text, "abcde");  // exactly the column's width
  EXPECT_EQ(std::bit_cast<uint64_t>(tables[0]->rows[0][1].number), 1u);
  EXPECT_EQ(tables[0]->rows[1][0].text, "xy   ");
  platform::output::set_cell_checker(nullptr);
  ASSERT_EQ(rec.violations.size(), 1u);
  EXPECT_NE(rec.violations[0].find("Value"), std::string::npos);
  EXPECT_NE(rec.violations[0].find("not written"), std::string::npos);
}

TEST(OutputObjects, OutOfOrderMessagesAreRefused) {
  double cell = 0;
  auto result = run([&](HostObject* manager) {
    HostObject* table = create_table(manager, "Early");
    EXPECT_LT(add_column(table, "NoCell", 5, nullptr), 0);
    EXPECT_LT(add_column(table, "BadType", 9, &cell), 0);
    EXPECT_LT(add_column(table, "NoWidth", 6, &cell, 0), 0);
    EXPECT_EQ(add_column(table, "Kept", 5, &cell), 0);
    ObjectItem items[3] = {item_pointer(TAG_NONE, ITEM_OBJECT, nullptr), item_pointer(TAG_NONE, ITEM_OBJECT, table),
                           item_text(TAG_TEMPLATE, platform::make_text("Quor.Borva.Test"))};
    // Output before the end of the columns, and a row before it too.
    EXPECT_LT(send_message(manager, nullptr, MSG_OPEN_OUTPUT, 3, items), 0);
    EXPECT_LT(send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr), 0);
    EXPECT_EQ(send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr), 0);
    EXPECT_LT(add_column(table, "Late", 5, &cell), 0);
    EXPECT_LT(send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr), 0);
    release_object(table);
  });
  const auto& rec = platform::output::step_recording(result.step_number);
  EXPECT_GE(rec.violations.size(), 5u);
  // The refused columns left nothing behind: the table has the one it took.
  std::vector<std::string> names;
  for (const auto& def : rec.definitions)
    if (def.name == "Early")
      for (const auto& column : def.columns) names.push_back(column.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Kept"}));
}

// The cell checker places cells inside live blocks; a column bound outside
// them is a violation at its definition and at each row.
const char* allowed_begin = nullptr;
const char* allowed_end = nullptr;
bool inside_allowed(const void* cell, std::size_t size) {
  const char* p = static_cast<const char*>(cell);
  return p >= allowed_begin && p + size <= allowed_end;
}

TEST(OutputObjects, CellsOutsideTheirBlockAreViolations) {
  double block[2] = {1.5, 2.5};
  double elsewhere = 3.5;
  allowed_begin = reinterpret_cast<const char*>(block);
  allowed_end = allowed_begin + sizeof block;
  platform::output::set_cell_checker(&inside_allowed);
  auto result = run([&](HostObject* manager) {
    HostObject* table = create_table(manager, "Bounds");
    add_column(table, "Inside", 5, &block[1]);
    add_column(table, "Outside", 5, &elsewhere);
    send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
    send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
    release_object(table);
  });
  platform::output::set_cell_checker(nullptr);
  const auto& v = platform::output::step_recording(result.step_number).violations;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NE(v[0].find("Outside"), std::string::npos);
  EXPECT_NE(v[1].find("outside its block"), std::string::npos);
}

// Without a checker installed, a strict step checks bound cells against the
// live blocks of the host's allocators.
TEST(OutputObjects, StrictStepsCheckCellsAgainstHostBlocks) {
  double elsewhere = 3.5;
  auto result = run([&](HostObject* manager) {
    auto* block = static_cast<double*>(platform::allocate(platform::root_allocator(), 2 * sizeof(double), 0x3006));
    block[1] = 2.5;
    HostObject* table = create_table(manager, "Bounds");
    add_column(table, "Inside", 5, &block[1]);
    add_column(table, "Outside", 5, &elsewhere);
    send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
    send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
    release_object(table);
    platform::release(platform::root_allocator(), block);
  });
  const auto& v = platform::output::step_recording(result.step_number).violations;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NE(v[0].find("Outside"), std::string::npos);
  EXPECT_NE(v[1].find("Outside"), std::string::npos);
}

// Titles and groups: instances carry the title lines and the group path in
// effect when they opened; clearing a line clears the lines below it.
TEST(OutputObjects, TitlesAndGroupPaths) {
  double cell = 1;
  auto result = run([&](HostObject* manager) {
    auto title = [&](int32_t line, const char* text) {
      ObjectItem items[6] = {make_item(TAG_NONE, 0), item_int(TAG_LINE, line), item_bool(TAG_SUBTITLE, true),
                             item_int(TAG_POSITION, -1), item_text(TAG_TEXT, platform::make_text(text)),
                             item_char(TAG_JUSTIFY, 'c')};
      send_message(manager, nullptr, MSG_SET_TITLE, 6, items);
    };
    auto clear = [&](int32_t line) {
      ObjectItem items[2] = {make_item(TAG_NONE, 0), item_int(TAG_CLEAR_LINE, line)};
      send_message(manager, nullptr, MSG_SET_TITLE, 2, items);
    };
    title(1, "Main");
    title(3, "Heading A");
    title(4, "Alpha note");
    ObjectItem group[4] = {item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr), item_bool(TAG_GROUP_OPTION, false),
                           item_text(TAG_NAME, platform::make_text("a")),
                           item_text(TAG_LABEL, platform::make_text("Group a"))};
    send_message(manager, nullptr, MSG_OPEN_GROUP, 4, group);
    HostObject* table = create_table(manager, "T");
    add_column(table, "V", 5, &cell);
    send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
    close_output(manager, table, open_output(manager, table));
    release_object(static_cast<HostObject*>(group[0].value.ptr));
    clear(3);
    title(3, "Heading B");
    close_output(manager, table, open_output(manager, table));
    release_object(table);
  });
  auto tables = platform::output::step_tables(result.step_number, "T");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]->titles, (std::vector<std::string>{"Main", "", "Heading A", "Alpha note"}));
  EXPECT_EQ(tables[0]->path, (std::vector<std::string>{"Group a"}));
  EXPECT_EQ(tables[1]->titles, (std::vector<std::string>{"Main", "", "Heading B"}));
  EXPECT_TRUE(tables[1]->path.empty());
}

// Instances share their table's columns and the step's titles while those
// stay the same; a column format changed after an output keeps the earlier
// instances as they were opened.
TEST(OutputObjects, InstancesKeepTheColumnsTheyWereOpenedWith) {
  double cell = 1;  // on the stack: every bound cell counts as inside its block
  platform::output::set_cell_checker([](const void*, std::size_t) { return true; });
  auto result = run([&](HostObject* manager) {
    HostObject* table = create_table(manager, "T");
    add_column(table, "A", 5, &cell);
    add_column(table, "B", 5, &cell);
    send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
    for (int k = 0; k < 3; ++k) {
      if (k == 2) {
        ObjectItem format[2] = {item_int(TAG_COLUMN_NUMBER, 2), item_text(TAG_FORMAT_NAME, platform::make_text("PVALUE6.4"))};
        EXPECT_EQ(send_message(table, nullptr, MSG_SET_COLUMN_FORMAT, 2, format), 0);
      }
      HostObject* opened = open_output(manager, table);
      for (int row = 0; row < 2; ++row) {
        cell = 10 * k + row;
        send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
      }
      close_output(manager, table, opened);
    }
    release_object(table);
  });
  platform::output::set_cell_checker(nullptr);
  EXPECT_TRUE(platform::output::step_recording(result.step_number).violations.empty());
  auto tables = platform::output::step_tables(result.step_number, "T");
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_TRUE(tables[0]->columns.same_as(tables[1]->columns));
  EXPECT_TRUE(tables[0]->titles.same_as(tables[1]->titles));
  EXPECT_EQ(tables[1]->columns[1].format_name, "");
  EXPECT_EQ(tables[2]->columns[1].format_name, "PVALUE6.4");
  EXPECT_EQ(tables[2]->columns[0], tables[1]->columns[0]);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(tables[k]->rows.size(), 2u);
    ASSERT_EQ(tables[k]->rows[1].size(), 2u);
    EXPECT_EQ(tables[k]->rows[1][1].number, 10 * k + 1);
  }
}

// The objects the module leaves unreleased or unclosed are reported when
// the step ends, each as what it is; those it released or closed are not.
TEST(OutputObjects, ObjectsLeftOpenAreReportedAtTheStepEnd) {
  double cell = 1;
  auto result = run([&](HostObject* manager) {
    ObjectItem group[2] = {item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr),
                           item_text(TAG_LABEL, platform::make_text("Group a"))};
    send_message(manager, nullptr, MSG_OPEN_GROUP, 2, group);
    HostObject* done = create_table(manager, "Done");
    add_column(done, "V", 5, &cell);
    send_message(done, nullptr, MSG_END_COLUMNS, 0, nullptr);
    close_output(manager, done, open_output(manager, done));
    release_object(done);
    HostObject* left = create_table(manager, "Left");
    add_column(left, "V", 5, &cell);
    send_message(left, nullptr, MSG_END_COLUMNS, 0, nullptr);
    open_output(manager, left);
  }, false);
  std::vector<std::string> left = result.leftover_objects;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"data object Left", "opened output of Left", "output group Group a"}));
}

}  // namespace

namespace {

// Without kept recordings (as quor runs), an output and what it holds go as
// soon as the module is done with it; in a step without BY groups the
// handles stay answerable for the step (the records of earlier BY groups
// are taken again, see the test after): a closed output keeps its
// reference and a second close, a second release or an output of a
// released table is refused as before. Enough outputs to fill several
// pages of object records.
TEST(OutputObjects, WithoutKeptRecordingsHandlesStayAnswerable) {
  double cell = 0;  // on the stack: every bound cell counts as inside its block
  platform::output::set_cell_checker([](const void*, std::size_t) { return true; });
  platform::output::set_keep_recordings(false);
  std::vector<std::string> references;
  std::string stranger, unknown;
  std::optional<platform::output::ReferencedRows> closed_rows;
  int32_t second_close = 0, second_release = 0, open_released = 0;
  auto result = run([&](HostObject* manager) {
    HostObject* table = create_table(manager, "Many");
    EXPECT_EQ(add_column(table, "Value", 5, &cell), 0);
    EXPECT_EQ(send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr), 0);
    std::vector<HostObject*> opened;
    for (int k = 0; k < 2500; ++k) {
      ObjectItem group[2] = {item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr),
                             item_text(TAG_LABEL, platform::make_text("Group"))};
      EXPECT_EQ(send_message(manager, nullptr, MSG_OPEN_GROUP, 2, group), 0);
      opened.push_back(open_output(manager, table));
      cell = k;
      send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
      close_output(manager, table, opened.back());
      release_object(static_cast<HostObject*>(group[0].value.ptr));
    }
    for (HostObject* o : {opened.front(), opened[1234], opened.back()}) references.push_back(platform::output::output_reference(o));
    closed_rows = platform::output::referenced_rows(opened.front());  // written and let go
    ObjectItem close[1] = {item_pointer(TAG_NONE, ITEM_OBJECT, opened[7])};
    second_close = send_message(manager, nullptr, MSG_CLOSE_OUTPUT, 1, close);
    release_object(table);
    second_release = release_object(table);
    ObjectItem open[3] = {item_pointer(TAG_NONE, ITEM_OBJECT, nullptr), item_pointer(TAG_NONE, ITEM_OBJECT, table),
                          item_text(TAG_TEMPLATE, platform::make_text("Quor.Borva.Test"))};
    open_released = send_message(manager, nullptr, MSG_OPEN_OUTPUT, 3, open);
    static double not_an_object = 0;
    stranger = platform::output::output_reference(&not_an_object);
    unknown = platform::output::output_reference(reinterpret_cast<const char*>(opened[5]) + 8);  // inside a record
  });
  platform::output::set_keep_recordings(true);
  platform::output::set_cell_checker(nullptr);
  EXPECT_EQ(result.return_code, 0);
  EXPECT_EQ(references, (std::vector<std::string>{"Many#1", "Many#1235", "Many#2500"}));
  EXPECT_FALSE(closed_rows.has_value());
  EXPECT_LT(second_close, 0);
  EXPECT_LT(second_release, 0);
  EXPECT_LT(open_released, 0);
  EXPECT_EQ(stranger, "unknown object");
  EXPECT_EQ(unknown, "unknown object");
  const auto& rec = platform::output::step_recording(result.step_number);
  EXPECT_TRUE(rec.outputs.empty());  // every table written and dropped
  EXPECT_TRUE(rec.groups.empty());   // group records are kept only with the recordings
  EXPECT_EQ(rec.violations, (std::vector<std::string>{"MSG_CLOSE_OUTPUT of an object that is no open output",
                                                       "host object released twice",
                                                       "MSG_OPEN_OUTPUT of an object that is no live table or data object"}));
}

// Without kept recordings, the records of the objects a BY group is done
// with (its output group, its table outputs, its graph data) are taken
// again by the objects of later BY groups, through thousands of BY groups
// (the store's generations wrap around many times): no handle is handed
// out twice, the handles of the BY group being written still answer, and
// those of earlier BY groups are refused as released objects are, a data
// object's by its name.
TEST(OutputObjects, WithoutKeptRecordingsTheRecordsOfEarlierByGroupsAreTakenAgain) {
  double cell = 0;
  platform::output::set_cell_checker([](const void*, std::size_t) { return true; });
  platform::output::set_keep_recordings(false);
  const int groups = 3000;
  std::string csv = "g,y\n";
  for (int g = 1; g <= groups; ++g) csv += std::to_string(g) + ",1\n";
  step_test::StepOptions options;
  options.datasets = {{"D", csv}};
  std::set<HostObject*> handed;
  bool handles_fresh = true;
  std::set<std::size_t> slots;  // the records' places in the store
  struct Early {
    HostObject* group = nullptr;
    HostObject* opened = nullptr;
    HostObject* data = nullptr;
  } early;
  std::string current_reference, early_reference, early_data_reference;
  int32_t release_early = 0, close_early = 0, open_early_data = 0, column_early_data = 0, release_current = 0;
  auto result = step_test::run_with_manager(
      [&](HostObject* manager) {
        DatasetHandle* ds = platform::data::open_for_step("d");
        ASSERT_TRUE(platform::data::set_by_groups(ds, {{0, false}}, false));
        HostObject* table = create_table(manager, "T");
        add_column(table, "V", 5, &cell);
        send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
        HostObject* group = nullptr;
        HostObject* opened = nullptr;
        auto fresh = [&](HostObject* h) { handles_fresh = handed.insert(h).second && handles_fresh; };
        for (int g = 1; host_next_by_group(ds) > 0; ++g) {
          // The BY group's graph data, made before the group before is
          // closed, as the module makes them.
          ObjectItem scope[1] = {item_text(TAG_SCOPE_NAME, platform::make_text("DS"))};
          send_message(manager, nullptr, MSG_SCOPE, 1, scope);
          HostObject* data = create_table(manager, "GraphObs");
          add_column(data, "Value", 5, &cell);
          send_message(data, nullptr, MSG_END_COLUMNS, 0, nullptr);
          cell = g;
          send_message(data, nullptr, MSG_ADD_ROW, 0, nullptr);
          HostObject* data_opened = open_output(manager, data);
          close_output(manager, data, data_opened);
          send_message(manager, nullptr, MSG_SCOPE, 0, nullptr);
          if (group) release_object(group);
          ObjectItem open[2] = {item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr),
                                item_text(TAG_LABEL, platform::make_text("Group"))};
          send_message(manager, nullptr, MSG_OPEN_GROUP, 2, open);
          group = static_cast<HostObject*>(open[0].value.ptr);
          opened = open_output(manager, table);
          send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
          close_output(manager, table, opened);
          for (HostObject* h : {data, data_opened, group, opened}) fresh(h);
          // What a graph of the group names: its own graph data.
          if (platform::output::output_reference(data_opened) != "GraphObs#" + std::to_string(g)) handles_fresh = false;
          for (HostObject* h : {data, data_opened, group, opened})
            slots.insert(platform::output::internal::recorder().objects.index_of(platform::output::internal::find_object(h)));
          if (g == 10) early = {group, opened, data};
        }
        current_reference = platform::output::output_reference(opened);
        early_reference = platform::output::output_reference(early.opened);
        early_data_reference = platform::output::output_reference(early.data);
        release_early = release_object(early.group);
        ObjectItem close[1] = {item_pointer(TAG_NONE, ITEM_OBJECT, early.opened)};
        close_early = send_message(manager, nullptr, MSG_CLOSE_OUTPUT, 1, close);
        ObjectItem open[3] = {item_pointer(TAG_NONE, ITEM_OBJECT, nullptr), item_pointer(TAG_NONE, ITEM_OBJECT, early.data),
                              item_text(TAG_TEMPLATE, platform::make_text("Quor.Borva.Test"))};
        open_early_data = send_message(manager, nullptr, MSG_OPEN_OUTPUT, 3, open);
        column_early_data = add_column(early.data, "More", 5, &cell);
        release_current = release_object(group);
        release_object(table);
      },
      options);
  platform::output::set_keep_recordings(true);
  platform::output::set_cell_checker(nullptr);
  EXPECT_EQ(result.result.return_code, 0);
  EXPECT_TRUE(handles_fresh);
  EXPECT_EQ(handed.size(), static_cast<std::size_t>(4 * groups));
  // The records stay few: those of two BY groups at a time, and the slots
  // spent as the generations wrap around.
  EXPECT_LT(slots.size(), static_cast<std::size_t>(16 * (groups / 256 + 2)));
  EXPECT_EQ(current_reference, "T#" + std::to_string(groups));
  EXPECT_EQ(early_reference, "unknown object");
  EXPECT_EQ(early_data_reference, "unknown object");
  EXPECT_LT(release_early, 0);
  EXPECT_LT(close_early, 0);
  EXPECT_LT(open_early_data, 0);
  EXPECT_LT(column_early_data, 0);
  EXPECT_EQ(release_current, 0);
  const auto& rec = platform::output::step_recording(result.result.step_number);
  EXPECT_EQ(rec.violations, (std::vector<std::string>{"host object released twice",
                                                       "MSG_CLOSE_OUTPUT of an object that is no open output",
                                                       "MSG_OPEN_OUTPUT of an object that is no live table or data object",
                                                       "column added to GraphObs after the end of its columns"}));
}

// Graph data without kept recordings: each group's graph data objects are
// readable while the group is open (its graphs draw from them) and let go
// when it closes, so that neither the kept objects nor the definitions grow
// with the groups; the references stay, and an output of an object let go
// is refused.
TEST(OutputObjects, WithoutKeptRecordingsGraphDataGoWithTheirGroup) {
  double cell = 0;
  platform::output::set_cell_checker([](const void*, std::size_t) { return true; });
  platform::output::set_keep_recordings(false);
  std::vector<std::string> references;
  std::size_t largest_kept = 0, largest_definitions = 0;
  bool rows_while_open = true;
  int32_t open_gone = 0;
  HostObject* first_opened = nullptr;
  HostObject* last_object = nullptr;
  auto result = run([&](HostObject* manager) {
    for (int k = 0; k < 400; ++k) {
      ObjectItem group[2] = {item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr),
                             item_text(TAG_LABEL, platform::make_text("Group"))};
      send_message(manager, nullptr, MSG_OPEN_GROUP, 2, group);
      ObjectItem scope[1] = {item_text(TAG_SCOPE_NAME, platform::make_text("DS"))};
      send_message(manager, nullptr, MSG_SCOPE, 1, scope);
      HostObject* data = create_table(manager, "GraphObservations");
      add_column(data, "Value", 5, &cell);
      send_message(data, nullptr, MSG_END_COLUMNS, 0, nullptr);
      for (int r = 0; r < 3; ++r) {
        cell = 10 * k + r;
        send_message(data, nullptr, MSG_ADD_ROW, 0, nullptr);
      }
      HostObject* opened = open_output(manager, data);
      close_output(manager, data, opened);
      send_message(manager, nullptr, MSG_SCOPE, 0, nullptr);
      // What a graph of the group reads: this group's rows.
      const std::optional<platform::output::ReferencedRows> rows = platform::output::referenced_rows(data);
      rows_while_open = rows_while_open && rows && rows->rows.size() == 3 && rows->rows[2][0].number == 10 * k + 2;
      if (k == 0) first_opened = opened;
      last_object = data;
      const platform::output::StepRecording& rec = platform::output::step_recording(platform::current_step_number());
      largest_kept = std::max(largest_kept, rec.kept.size());
      largest_definitions = std::max(largest_definitions, rec.definitions.size());
      release_object(static_cast<HostObject*>(group[0].value.ptr));
    }
    references.push_back(platform::output::output_reference(first_opened));
    references.push_back(platform::output::output_reference(last_object));
    ObjectItem open[3] = {item_pointer(TAG_NONE, ITEM_OBJECT, nullptr), item_pointer(TAG_NONE, ITEM_OBJECT, last_object),
                          item_text(TAG_TEMPLATE, platform::make_text("Quor.Borva.Test"))};
    open_gone = send_message(manager, nullptr, MSG_OPEN_OUTPUT, 3, open);
  });
  platform::output::set_keep_recordings(true);
  platform::output::set_cell_checker(nullptr);
  EXPECT_EQ(result.return_code, 0);
  EXPECT_TRUE(rows_while_open);
  EXPECT_LE(largest_kept, 1u);         // the open group's object only
  EXPECT_LE(largest_definitions, 2u);  // taken again group after group
  EXPECT_EQ(references, (std::vector<std::string>{"GraphObservations#1", "GraphObservations"}));
  EXPECT_LT(open_gone, 0);
  EXPECT_TRUE(platform::output::step_recording(result.step_number).kept.empty());
}



// The listing shows the BY line of a group whose analysis failed (an ERROR
// logged in it) where its outputs would stand: after an output of the group
// before that was still open, and not again for a group whose outputs carry
// the line already or for its second ERROR.
TEST(OutputObjects, FailedByGroupsGetTheirByLineInOutputOrder) {
  double cell = 0;
  platform::output::set_cell_checker([](const void*, std::size_t) { return true; });
  std::ostringstream listing;
  platform::output::set_listing_stream(&listing);
  step_test::StepOptions options;
  options.datasets = {{"D", "g,y\n1,1\n2,2\n3,3\n4,4\n5,5\n"}};
  auto result = step_test::run_with_manager(
      [&](HostObject* manager) {
        DatasetHandle* ds = platform::data::open_for_step("d");
        ASSERT_TRUE(platform::data::set_by_groups(ds, {{0, false}}, false));
        HostObject* table = create_table(manager, "T");
        add_column(table, "V", 5, &cell);
        send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
        HostObject* left_open = nullptr;
        for (int group = 1; host_next_by_group(ds) > 0; ++group) {
          cell = group;
          if (group == 1 || group == 4) {  // listed, then an ERROR: no second line
            HostObject* opened = open_output(manager, table);
            send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
            close_output(manager, table, opened);
            host_log_message(CATALOG_PROCEDURE, 31);
          } else if (group == 2) {  // its output stays open into group 3
            left_open = open_output(manager, table);
            send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
          } else if (group == 3) {  // fails twice while group 2's output is open
            host_log_message(CATALOG_PROCEDURE, 31);
            host_log_message(CATALOG_PROCEDURE, 32);
            close_output(manager, table, left_open);
          } else {  // fails with nothing open
            host_log_message(CATALOG_PROCEDURE, 31);
          }
        }
        release_object(table);
      },
      options);
  platform::output::set_listing_stream(nullptr);
  platform::output::set_cell_checker(nullptr);
  EXPECT_EQ(result.result.return_code, 0);
  std::vector<std::string> seen;
  std::istringstream lines(listing.str());
  for (std::string line; std::getline(lines, line);) {
    const std::size_t by = line.find(" g=");
    const std::size_t text = line.find_first_not_of(' ');
    if (by != std::string::npos) seen.push_back(line.substr(by + 1, 3));
    else if (text != std::string::npos && line.find_first_not_of(" 0123456789") == std::string::npos)
      seen.push_back("row " + line.substr(text));  // the table's one row
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"g=1", "row 1", "g=2", "row 2", "g=3", "g=4", "row 4", "g=5"}));
}

// Graph data rows are kept only when something reads them. In a step that
// keeps no recording, has no sink and is neither strict nor checked, they
// are counted and not kept, and a data set over them is refused rather than
// made empty (rows sent to an object output as a table say so too); with a
// sink (--json, the graphs page) the same rows reach it. Out-of-order rows
// are refused either way.
TEST(OutputObjects, GraphDataRowsNobodyReadsAreCountedOnly) {
  struct RowCounts : platform::output::OutputSink {
    std::vector<std::size_t> rows;
    void output(const platform::output::OutputEntry& entry) override {
      if (const auto* data = std::get_if<platform::output::DataObjectRecord>(&entry)) rows.push_back(data->rows.size());
    }
  };
  for (const bool with_sink : {false, true}) {
    SCOPED_TRACE(with_sink ? "with a sink" : "nothing reads");
    RowCounts sink;
    double cell = 0;
    int32_t early_row = 0;
    std::optional<platform::output::ReferencedRows> rows;
    auto result = run_unkept(
        [&](HostObject* manager) {
          ObjectItem scope[1] = {item_text(TAG_SCOPE_NAME, platform::make_text("DS"))};
          send_message(manager, nullptr, MSG_SCOPE, 1, scope);
          HostObject* data = create_table(manager, "GraphObservations");
          add_column(data, "Value", 5, &cell);
          early_row = send_message(data, nullptr, MSG_ADD_ROW, 0, nullptr);
          send_message(data, nullptr, MSG_END_COLUMNS, 0, nullptr);
          for (int r = 0; r < 3; ++r) {
            cell = r;
            EXPECT_EQ(send_message(data, nullptr, MSG_ADD_ROW, 0, nullptr), 0);
          }
          HostObject* opened = open_output(manager, data);
          rows = platform::output::referenced_rows(opened);
          close_output(manager, data, opened);
          HostObject* table = create_table(manager, "Table");
          add_column(table, "Value", 5, &cell);
          send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
          send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
          send_message(manager, nullptr, MSG_SCOPE, 0, nullptr);
          close_output(manager, table, open_output(manager, table));
          release_object(table);
        },
        nullptr, with_sink ? &sink : nullptr);
    EXPECT_EQ(result.return_code, 0);
    EXPECT_LT(early_row, 0);
    const std::vector<std::string>& violations = platform::output::step_recording(result.step_number).violations;
    ASSERT_FALSE(violations.empty());
    EXPECT_EQ(violations[0], "row added to GraphObservations before the end of its columns");
    if (with_sink) {
      ASSERT_TRUE(rows.has_value());
      ASSERT_EQ(rows->rows.size(), 3u);
      EXPECT_EQ(rows->rows[2][0].number, 2.0);
      EXPECT_EQ(sink.rows, (std::vector<std::size_t>{3}));
      EXPECT_EQ(violations.size(), 1u);
    } else {
      EXPECT_FALSE(rows.has_value());
      EXPECT_EQ(violations, (std::vector<std::string>{
                                "row added to GraphObservations before the end of its columns",
                                "a data set over graph data whose rows were not kept (nothing else in the step reads them)",
                                "rows sent to Table inside a \"DS\" scope, output as a table, were not kept"}));
    }
  }
}

// Graph data outputs nobody reads (no kept recording, no sink, not strict)
// keep their place among the step's outputs and hold nothing: in every BY
// group the tables around them are listed as when a sink reads the graph
// data, and the step keeps no data object. With a sink, each graph data
// output reaches it whole: its name, reference, columns and rows.
TEST(OutputObjects, GraphDataOutputsNobodyReadsKeepTheirPlaceAndHoldNothing) {
  struct Seen : platform::output::OutputSink {
    std::vector<std::string> outputs;  // "data NAME REF columns rows" or "table NAME"
    void output(const platform::output::OutputEntry& entry) override {
      if (const auto* data = std::get_if<platform::output::DataObjectRecord>(&entry))
        outputs.push_back("data " + data->name + " " + data->reference + " " + std::to_string(data->columns.size()) + " " +
                          std::to_string(data->rows.size()));
      else if (const auto* table = std::get_if<platform::output::TableInstance>(&entry))
        outputs.push_back("table " + table->name);
    }
  };
  std::string listings[2];
  for (const bool read : {false, true}) {
    SCOPED_TRACE(read ? "a sink reads" : "nobody reads");
    Seen sink;
    std::ostringstream listing;
    double cell = 0;
    std::vector<std::size_t> held;
    auto result = run_unkept(
        [&](HostObject* manager) {
          for (int group = 1; group <= 3; ++group) {
            cell = group;
            HostObject* before = create_table(manager, "Before");
            add_column(before, "Value", 5, &cell);
            send_message(before, nullptr, MSG_END_COLUMNS, 0, nullptr);
            HostObject* opened_before = open_output(manager, before);
            send_message(before, nullptr, MSG_ADD_ROW, 0, nullptr);
            HostObject* data = create_table(manager, "GraphDataStats");
            add_column(data, "Mean", 5, &cell);
            add_column(data, "N", 5, &cell);
            send_message(data, nullptr, MSG_END_COLUMNS, 0, nullptr);
            ObjectItem scope[1] = {item_text(TAG_SCOPE_NAME, platform::make_text("DS"))};
            send_message(manager, nullptr, MSG_SCOPE, 1, scope);
            for (int r = 0; r < group; ++r) EXPECT_EQ(send_message(data, nullptr, MSG_ADD_ROW, 0, nullptr), 0);
            close_output(manager, data, open_output(manager, data));
            send_message(manager, nullptr, MSG_SCOPE, 0, nullptr);
            // The table opened before the graph data closes after them.
            close_output(manager, before, opened_before);
            release_object(before);
            HostObject* after = create_table(manager, "After");
            add_column(after, "Value", 5, &cell);
            send_message(after, nullptr, MSG_END_COLUMNS, 0, nullptr);
            send_message(after, nullptr, MSG_ADD_ROW, 0, nullptr);
            close_output(manager, after, open_output(manager, after));
            release_object(after);
            held.push_back(platform::output::step_data_objects(platform::current_step_number()).size());
          }
        },
        &listing, read ? &sink : nullptr);
    EXPECT_EQ(result.return_code, 0);
    EXPECT_TRUE(platform::output::step_recording(result.step_number).violations.empty());
    // Data objects held while the step runs, after each group's outputs.
    if (!read) {
      EXPECT_EQ(held, (std::vector<std::size_t>{0, 0, 0}));
    } else {
      EXPECT_GT(held.back(), 0u);
      EXPECT_EQ(sink.outputs, (std::vector<std::string>{
                                  "table Before", "data GraphDataStats GraphDataStats#1 2 1", "table After",
                                  "table Before", "data GraphDataStats GraphDataStats#2 2 2", "table After",
                                  "table Before", "data GraphDataStats GraphDataStats#3 2 3", "table After"}));
    }
    listings[read ? 1 : 0] = listing.str();
  }
  EXPECT_EQ(listings[0], listings[1]);
  EXPECT_NE(listings[0].find("A table"), std::string::npos) << listings[0];
}

// A graph nothing reads (no kept recording, no sink, not strict) is recorded
// for its listing line only; the module gets the same answers as when the
// graph is read: the same line, and a malformed list or data array refused
// with the same status and violation.
TEST(OutputObjects, GraphsNobodyReadsListTheSameLineAndRefuseTheSameItems) {
  const ObjectItem odd_pairs[1] = {item_text(TAG_ATTR_NAME, platform::make_text("a"))};
  const ObjectItem swapped[2] = {item_int(TAG_ATTR_VALUE, 1), item_text(TAG_ATTR_NAME, platform::make_text("a"))};
  struct Case {
    const char* what;
    ObjectItem extra;
    int32_t status;  // 0, or refused
    const char* violation;
  };
  const int32_t refused = static_cast<int32_t>(0x80008010u);
  const Case cases[] = {
      {"a sound list", item_counted(TAG_ATTRIBUTE_LIST, ITEM_LIST, nullptr, 0), 0, nullptr},
      {"an odd list", item_counted(TAG_ATTRIBUTE_LIST, ITEM_LIST, odd_pairs, 1), refused,
       "graph attribute list with 1 items refused"},
      {"a pair out of order", item_counted(TAG_ATTRIBUTE_LIST, ITEM_LIST, swapped, 2), refused,
       "graph attribute list item 0 is no name/value pair"},
      {"a data array without entries", item_counted(TAG_DATA_ARRAY, ITEM_ARRAY, nullptr, 2), refused,
       "graph data array with 2 entries refused"},
  };
  struct Sink : platform::output::OutputSink {
    void output(const platform::output::OutputEntry&) override {}
  };
  for (const Case& c : cases) {
    std::string listings[2];
    for (const bool read : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (read ? ", read" : ", nobody reads"));
      Sink sink;
      std::ostringstream listing;
      int32_t status = 1;
      auto result = run_unkept(
          [&](HostObject* manager) {
            ObjectItem items[4] = {item_text(TAG_NAME, platform::make_text("QQPlot")),
                                   item_text(TAG_LABEL, platform::make_text("Q-Q Plot")),
                                   item_text(TAG_TEMPLATE, platform::make_text("Graphics.QQ1")), c.extra};
            status = send_message(manager, nullptr, MSG_EMIT_GRAPH, 4, items);
          },
          &listing, read ? &sink : nullptr);
      EXPECT_EQ(result.return_code, 0);
      EXPECT_EQ(status, c.status);
      const std::vector<std::string>& violations = platform::output::step_recording(result.step_number).violations;
      if (c.violation) {
        EXPECT_EQ(violations, std::vector<std::string>{c.violation});
      } else {
        EXPECT_TRUE(violations.empty());
      }
      listings[read ? 1 : 0] = listing.str();
    }
    EXPECT_EQ(listings[0], listings[1]);
    if (c.status == 0) {
      EXPECT_NE(listings[0].find("Graph: Q-Q Plot (Graphics.QQ1)"), std::string::npos) << listings[0];
    }
  }
}

// Graphs nobody reads are listed from one record kept for them: a graph
// listed after another shows its own name, label and template and nothing
// of the one before (a graph without a label is listed by its name), and
// graphs that wait behind a table output still open are listed after the
// table, as when they are read.
TEST(OutputObjects, GraphsNobodyReadsAreListedEachByItsOwnTexts) {
  struct Graph {
    const char* name;
    const char* label;  // null: no label item
    const char* template_name;
  };
  const Graph graphs[] = {{"SummaryPanel", "Summary Panel for a rather long variable name", "Graphics.Summary1"},
                          {"QQPlot", nullptr, "Graphics.QQ1"},
                          {"Histogram", "Histogram", "Graphics.HistDens1"}};
  struct Sink : platform::output::OutputSink {
    void output(const platform::output::OutputEntry&) override {}
  };
  for (const bool table_open : {false, true}) {
    std::string listings[2];
    for (const bool read : {false, true}) {
      SCOPED_TRACE(std::string(table_open ? "behind an open table" : "alone") + (read ? ", read" : ", nobody reads"));
      Sink sink;
      std::ostringstream listing;
      double cell = 1.5;
      auto result = run_unkept(
          [&](HostObject* manager) {
            HostObject* table = nullptr;
            HostObject* opened = nullptr;
            if (table_open) {
              table = create_table(manager, "Statistics");
              add_column(table, "Mean", 5, &cell);
              send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
              opened = open_output(manager, table);
              send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
            }
            for (const Graph& g : graphs) {
              ObjectItem items[3];
              int32_t n = 0;
              items[n++] = item_text(TAG_NAME, platform::make_text(g.name));
              if (g.label) items[n++] = item_text(TAG_LABEL, platform::make_text(g.label));
              items[n++] = item_text(TAG_TEMPLATE, platform::make_text(g.template_name));
              EXPECT_EQ(send_message(manager, nullptr, MSG_EMIT_GRAPH, n, items), 0);
            }
            if (table_open) {
              close_output(manager, table, opened);
              release_object(table);
            }
          },
          &listing, read ? &sink : nullptr);
      EXPECT_EQ(result.return_code, 0);
      listings[read ? 1 : 0] = listing.str();
    }
    EXPECT_EQ(listings[0], listings[1]);
    const std::string& listed = listings[0];
    const size_t summary = listed.find("\nGraph: Summary Panel for a rather long variable name (Graphics.Summary1)\n");
    const size_t qq = listed.find("\nGraph: QQPlot (Graphics.QQ1)\n");
    const size_t histogram = listed.find("\nGraph: Histogram (Graphics.HistDens1)\n");
    ASSERT_NE(summary, std::string::npos) << listed;
    ASSERT_NE(qq, std::string::npos) << listed;
    ASSERT_NE(histogram, std::string::npos) << listed;
    EXPECT_LT(summary, qq);
    EXPECT_LT(qq, histogram);
    if (table_open) {
      EXPECT_LT(listed.find("Mean"), summary) << listed;
    }
  }
}

}  // namespace

// Objects of one name described again, as every BY group describes its
// graph data: the same items give the same column records (shared with the
// last object described one by one), and a description that departs from
// that one anywhere (another name, a cell of its own, a column fewer or
// more) gives the records of its own items, as the first object got them.
TEST(OutputObjects, ObjectsDescribedAgainGetTheRecordsOfTheirOwnItems) {
  double a = 1, b = 2, other = 3;  // on the stack: inside their block in a step that is not strict
  struct Column {
    const char* name;
    double* cell;
  };
  const std::vector<std::vector<Column>> objects = {
      {{"A", &a}, {"B", &b}},                  // described one by one
      {{"A", &a}, {"B", &b}},                  // the same items
      {{"A", &a}, {"C", &b}},                  // another name in the second column
      {{"A", &a}},                             // a column fewer
      {{"A", &a}, {"B", &b}, {"D", &other}},   // a column more
      {{"A", &a}, {"B", &other}},              // another cell
      {{"A", &a}, {"B", &b}},                  // the first again
  };
  auto result = run(
      [&](HostObject* manager) {
        for (const auto& columns : objects) {
          HostObject* table = create_table(manager, "F");
          for (const Column& c : columns) EXPECT_EQ(add_column(table, c.name, COLUMN_DOUBLE, c.cell), 0);
          send_message(table, nullptr, MSG_END_COLUMNS, 0, nullptr);
          HostObject* opened = open_output(manager, table);
          send_message(table, nullptr, MSG_ADD_ROW, 0, nullptr);
          close_output(manager, table, opened);
          release_object(table);
        }
      },
      false);
  EXPECT_TRUE(platform::output::step_recording(result.step_number).violations.empty());
  const auto tables = platform::output::step_tables(result.step_number, "F");
  ASSERT_EQ(tables.size(), objects.size());
  for (size_t k = 0; k < objects.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(tables[k]->columns.size(), objects[k].size());
    ASSERT_EQ(tables[k]->rows.size(), 1u);
    for (size_t c = 0; c < objects[k].size(); ++c) {
      const platform::output::ColumnRecord& column = tables[k]->columns[c];
      EXPECT_EQ(column.name, objects[k][c].name);
      EXPECT_EQ(column.label, objects[k][c].name);
      EXPECT_EQ(column.type, COLUMN_DOUBLE);
      EXPECT_EQ(column.cell, objects[k][c].cell);
      EXPECT_EQ(tables[k]->rows[0][c].number, *objects[k][c].cell);
    }
  }
  EXPECT_TRUE(tables[0]->columns.same_as(tables[1]->columns));
  EXPECT_FALSE(tables[0]->columns.same_as(tables[2]->columns));
}
