// Data sets over outputs and utility data sets, used the way a paging graph
// builder uses them: an output of eleven rows opened as views ("firstobs=
// obs=" and "where=(X = k)") and released; a sorted copy made with the data
// set sort (keys with the descending marker) and copied page by page into a
// second utility data set through an observation writer (fast and slow
// transfers); and the refusals: bad views, bad sort keys, writes without a
// record, writers on data sets that are not written, and data sets closed
// twice or left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "data/dataset_rows.h"
#include "data/messages.h"
#include "data/values.h"
#include "data/session.h"
#include "data/utility_datasets.h"
#include "host/object_messages.h"
#include "common/step_run.h"
#include "procedure/borva_state.h"
#include "procedure/read_observations.h"
#include "zav/modelling_records.h"

namespace {

using namespace zav;

// Builds a missing value: the top 16 bits are ones and the code fills the byte below them, so 0xD1
// gives 0xFFFFD10000000000. All of these are NaNs, so they must be told apart by their bits or
// through is_missing, not with ==.
double missing(unsigned code) { return std::bit_cast<double>(0xFFFF000000000000ull | (std::uint64_t{code} << 40)); }

// The odds-ratio rows of the output: group, odds ratio and effect text.
struct OrRow {
  double group;
  double ratio;
  const char* effect;
};
// Groups 0 and 1 have four rows each and group 2 has three, in mixed order. Equal ratios within a
// group (a and i, c and e, f and h) show whether a sort keeps data order, and d and j carry two
// different missing values. The effect letters identify the rows.
const std::vector<OrRow> kRows = {
    {0, 1.5, "a"}, {0, 0.7, "b"}, {1, 2.0, "c"}, {0, missing(0xD1), "d"}, {1, 2.0, "e"}, {2, 0.3, "f"},
    {1, 9.0, "g"}, {2, 0.3, "h"}, {0, 1.5, "i"}, {2, missing(0xBE), "j"}, {1, 0.1, "k"},
};

// The step's output manager and the odds-ratio data object, output with a
// reference and closed, as a fitting procedure leaves it before the plot.
// The cells live in a host block, as the module's do (strict steps read
// only cells inside live blocks).
struct OrCells {
  // One row's worth of cells. The columns are given the addresses of these fields, and each added
  // row takes what they hold at that moment.
  double group;
  double ratio;
  char effect[8];
};

// The constructor plays the whole life of an output: manager, data object, columns, open, rows,
// end, close. What remains is the manager and the reference, through which the tests open views.
// Views should be released before the fixture goes, because releasing them is a message to the
// manager.
struct OutputFixture {
  HostObject* manager = nullptr;
  void* reference = nullptr;
  // Allocated by the member initializer, so the block exists before the constructor body passes
  // its addresses to the columns.
  OrCells* cells = static_cast<OrCells*>(platform::allocate(platform::root_allocator(), sizeof(OrCells), ALLOC_PROCEDURE));

  OutputFixture() {
    HostObject* root = nullptr;
    host_get_output_root(&root, 0);
    ObjectItem create[3] = {item_string(TAG_CLASS_FAMILY, "qrx", 3), item_string(TAG_CLASS_NAME, "manager", 7),
                            item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr)};
    EXPECT_EQ(send_message(root, nullptr, MSG_CREATE_OBJECT, 3, create), 0);
    // The result item is sent empty and comes back filled, so the new object is picked up from the
    // same array.
    manager = static_cast<HostObject*>(create[2].value.ptr);
    ObjectItem object[5] = {item_string(TAG_CLASS_FAMILY, "qrx", 3), item_string(TAG_CLASS_NAME, "data", 4),
                            item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr), item_int(TAG_POSITION, -1),
                            item_text(TAG_NAME, platform::make_text("OddsRatios"))};
    EXPECT_EQ(send_message(manager, nullptr, MSG_CREATE_OBJECT, 5, object), 0);
    auto* data = static_cast<HostObject*>(object[2].value.ptr);
    column(data, "Group", COLUMN_DOUBLE, &cells->group, 0);
    column(data, "_ODDSRATIO", COLUMN_DOUBLE, &cells->ratio, 0);
    column(data, "_EFFECT", COLUMN_CHARACTER, cells->effect, sizeof cells->effect);
    EXPECT_EQ(send_message(data, nullptr, MSG_END_COLUMNS, 0, nullptr), 0);
    // The first item goes in as null and comes back holding the opened output; the close message
    // below sends that pointer back.
    ObjectItem open[4] = {item_pointer(TAG_NONE, ITEM_OBJECT, nullptr), item_pointer(TAG_NONE, ITEM_OBJECT, data),
                          item_text(TAG_TEMPLATE, platform::make_text("Quor.Test.OddsRatios")),
                          item_pointer(TAG_REFERENCE, ITEM_HANDLE_POINTER, &reference)};
    EXPECT_EQ(send_message(manager, nullptr, MSG_OPEN_OUTPUT, 4, open), 0);
    for (const OrRow& r : kRows) {
      cells->group = r.group;
      cells->ratio = r.ratio;
      // Character cells have a fixed length and no NUL, so the old text is blanked before the
      // shorter new one is copied in. An effect may have at most 8 characters.
      std::memset(cells->effect, ' ', sizeof cells->effect);
      std::memcpy(cells->effect, r.effect, std::strlen(r.effect));
      send_message(data, nullptr, MSG_ADD_ROW, 0, nullptr);
    }
    ObjectItem end[1] = {item_int(TAG_END_FLAG, 1)};
    send_message(data, nullptr, MSG_END_OBJECT, 1, end);
    ObjectItem close[1] = {item_pointer(TAG_NONE, ITEM_OBJECT, open[0].value.ptr)};
    EXPECT_EQ(send_message(manager, nullptr, MSG_CLOSE_OUTPUT, 1, close), 0);
    // The fixture gives up its own hold on the data object here. The rows stay readable through
    // the reference.
    release_object(data);
  }
  ~OutputFixture() {
    // The cells go last because the columns were set up with their addresses.
    release_object(manager);
    platform::release(platform::root_allocator(), cells);
  }

  static void column(HostObject* data, const char* name, int32_t type, void* cell, int32_t length) {
    ObjectItem items[5] = {item_int(TAG_COLUMN_TYPE, type), item_text(TAG_NAME, platform::make_text(name)),
                           item_text(TAG_LABEL, platform::make_text(name)),
                           item_pointer(TAG_DATA, ITEM_POINTER, cell), item_int(TAG_LENGTH, length)};
    // The length item stands last so that it can be dropped: numeric columns pass 0 and send four
    // items, character columns send five.
    EXPECT_EQ(send_message(data, nullptr, MSG_ADD_COLUMN, length ? 5 : 4, items), 0);
  }

  // MSG_OPEN_REFERENCE with the view (none when null): the status and the
  // data set in the slot.
  int32_t open_view(const char* view, DatasetHandle** out) const {
    ObjectItem items[3] = {item_pointer(TAG_REFERENCE, ITEM_TEXT, reference),
                           item_text(TAG_ARRAY_CODE, view ? platform::make_text(view) : 0),
                           item_pointer(TAG_DATASET, ITEM_POINTER, nullptr)};
    // Without a view the dataset item moves up to second place and only two items are sent. The
    // answer must then be read from that place, which the conditional index below does.
    if (!view) items[1] = items[2];
    const int32_t status = send_message(manager, nullptr, MSG_OPEN_REFERENCE, view ? 3 : 2, items);
    *out = static_cast<DatasetHandle*>(items[view ? 2 : 1].value.ptr);
    return status;
  }
  // The status is returned unchecked, so that a test can also expect a refusal.
  int32_t release(DatasetHandle* ds) const {
    ObjectItem items[1] = {item_pointer(TAG_DATASET, ITEM_POINTER, ds)};
    return send_message(manager, nullptr, MSG_RELEASE_DATASET, 1, items);
  }
};

int64_t row_count(DatasetHandle* ds) {
  // -1 can be no row count, so an attribute call that writes nothing shows in the comparison.
  int64_t n = -1;
  EXPECT_EQ(host_dataset_attribute(ds, ATTRIBUTE_ROW_COUNT, &n), 0);
  return n;
}

int32_t variable(DatasetHandle* ds, const char* name) {
  int32_t number = -1;
  // The length is passed without a NUL or padding, and case does not matter: callers ask for both
  // "Group" and "group".
  EXPECT_EQ(host_find_variable(ds, name, static_cast<int32_t>(std::strlen(name)), &number, 0), 0) << name;
  return number;
}

// Reads every observation left through the procedure's own read path and
// gives (group, ratio, effect) of each.
std::vector<std::string> read_all(DatasetHandle* ds) {
  // Reading starts wherever the data set stands and runs to its end. A data set that has been read
  // or written before must be put into DATASET_MODE_READ first.
  BorvaState state{};
  DatasetRequest request{};
  request.dataset = ds;
  const int32_t g = variable(ds, "group"), r = variable(ds, "_oddsratio"), e = variable(ds, "_EFFECT");
  std::vector<std::string> rows;
  while (read_next_record(&state, &request, ds) != nullptr) {
    double group = 0, ratio = 0;
    // Eight bytes are filled with blank-padded text; the ninth stays zero and ends the string.
    char effect[9] = {};
    host_get_numeric_value(ds, g, &group);
    host_get_numeric_value(ds, r, &ratio);
    host_get_character_value(ds, e, 8, effect);
    rows.push_back(std::to_string(static_cast<int>(group)) + "/" +
                   (platform::data::is_missing(ratio) ? platform::data::missing_display(ratio) : std::to_string(ratio)) + "/" +
                   std::string(platform::data::trim_right(effect)));
  }
  return rows;
}

// The same form as read_all gives: row {0, 1.5, "a"} becomes "0/1.500000/a", and a missing ratio
// is shown by its display text.
std::string expected(const OrRow& r) {
  return std::to_string(static_cast<int>(r.group)) + "/" +
         (platform::data::is_missing(r.ratio) ? platform::data::missing_display(r.ratio) : std::to_string(r.ratio)) + "/" + r.effect;
}

std::vector<std::string> expected_rows(const std::vector<OrRow>& rows) {
  std::vector<std::string> out;
  for (const OrRow& r : rows) out.push_back(expected(r));
  return out;
}

DatasetHandle* create_utility(const char* name) {
  UtilityDatasetBlock block{};
  // The name is copied without its NUL; the block carries the length in a field of its own.
  block.name_length = static_cast<int16_t>(std::strlen(name));
  std::memcpy(block.name, name, std::strlen(name));
  block.kind = 2;
  block.limit = -1;
  block.start = 0;
  DatasetHandle* ds = nullptr;
  EXPECT_EQ(host_create_utility_dataset(&ds, &block, nullptr, 0), 0);
  return ds;
}

// A sort control block as the paging builder fills it.
int32_t sort(DatasetHandle* in, DatasetHandle* out, std::vector<int32_t> keys, int32_t* status = nullptr) {
  SortControlBlock block{};
  block.record.input = in;
  block.record.output = out;
  // Descending markers are entries of the key list and count too: group, marker and ratio give 3.
  // keys is this function's own copy, so the pointer in the block stays good during the call.
  block.record.key_count = static_cast<int32_t>(keys.size());
  block.record.keys = keys.data();
  block.record.dataset_flags[0] = 1;
  block.record.dataset_flags[1] = 1;
  const int32_t result = host_sort_dataset(&block, 0);
  std::int32_t at_652;
  // The sort leaves its status inside the control block, and it is fetched by byte offset. Copying
  // the bytes avoids reading the block through a pointer of another type. A change to the layout
  // of SortControlBlock has to keep this offset in step.
  std::memcpy(&at_652, reinterpret_cast<const char*>(&block) + 652, sizeof at_652);
  if (status) *status = at_652;
  return result;
}

TEST(ReferenceViews, RowAndGroupPagesOfAnOutput) {
  const platform::StepResult r = step_test::run_as_step([] {
    OutputFixture out;
    DatasetHandle* whole = nullptr;
    ASSERT_EQ(out.open_view(nullptr, &whole), 0);
    EXPECT_EQ(row_count(whole), 11);
    EXPECT_EQ(read_all(whole), expected_rows(kRows));
    EXPECT_EQ(out.release(whole), 0);

    // Row paging at 5 per page: views 1-5, 6-10 and 11-11.
    const int pages[][2] = {{1, 5}, {6, 10}, {11, 11}};
    // obs= is the number of the last row, not a count of rows: "firstobs=6 obs=10" gives 10 - 6 +
    // 1 = 5 rows, and the last page has just one.
    for (const auto& p : pages) {
      char view[64];
      std::snprintf(view, sizeof view, "firstobs=%d obs=%d", p[0], p[1]);
      DatasetHandle* ds = nullptr;
      ASSERT_EQ(out.open_view(view, &ds), 0) << view;
      EXPECT_EQ(row_count(ds), p[1] - p[0] + 1) << view;
      // View rows count from 1 and iterators from 0, so page 6 to 10 is the range from begin + 5
      // up to, but not including, begin + 10.
      EXPECT_EQ(read_all(ds), expected_rows({kRows.begin() + p[0] - 1, kRows.begin() + p[1]})) << view;
      EXPECT_EQ(out.release(ds), 0);
    }
    // Group paging: one view per group value.
    for (int k = 0; k < 3; ++k) {
      const std::string view = "where=(Group = " + std::to_string(k) + ")";
      std::vector<OrRow> rows;
      std::copy_if(kRows.begin(), kRows.end(), std::back_inserter(rows), [k](const OrRow& x) { return x.group == k; });
      DatasetHandle* ds = nullptr;
      ASSERT_EQ(out.open_view(view.c_str(), &ds), 0) << view;
      // The rows of a group lie scattered in the output; the view must give them in data order.
      EXPECT_EQ(read_all(ds), expected_rows(rows)) << view;
      EXPECT_EQ(out.release(ds), 0);
    }
    // A group without rows and a page past the end give empty views.
    for (const char* view : {"where=(Group = 7)", "firstobs=12 obs=15"}) {
      DatasetHandle* ds = nullptr;
      // An empty result is a valid view with status 0. It is a data set like the others and has to
      // be released as well.
      ASSERT_EQ(out.open_view(view, &ds), 0) << view;
      EXPECT_EQ(row_count(ds), 0) << view;
      EXPECT_EQ(out.release(ds), 0);
    }
  });
  EXPECT_EQ(r.return_code, 0);
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(r.leftover_objects.empty()) << r.leftover_objects.front();
}

TEST(ReferenceViews, RefusedViewsAndReleases) {
  const platform::StepResult r = step_test::run_as_step(
      [] {
        OutputFixture out;
        // One view for each kind of refusal: an unknown variable, a comparison other than =, a
        // first row below 1 and an unknown option.
        for (const char* view : {"where=(Nope = 1)", "where=(Group > 1)", "firstobs=0", "colour=red"}) {
          // The slot starts out non-null, so the null expected below must have been written by the
          // refused call.
          DatasetHandle* ds = reinterpret_cast<DatasetHandle*>(1);
          EXPECT_LT(out.open_view(view, &ds), 0) << view;
          EXPECT_EQ(ds, nullptr) << view;
        }
        DatasetHandle* ds = nullptr;
        ASSERT_EQ(out.open_view("obs=2", &ds), 0);
        EXPECT_EQ(out.release(ds), 0);
        EXPECT_LT(out.release(ds), 0);  // released already
        int64_t n = 0;
        EXPECT_NE(host_dataset_attribute(ds, ATTRIBUTE_ROW_COUNT, &n), 0);  // a stale handle is no data set
        // &n is the address of an ordinary number, not a reference from an opened output, and must
        // be refused.
        ObjectItem bad[2] = {item_pointer(TAG_REFERENCE, ITEM_TEXT, &n), item_pointer(TAG_DATASET, ITEM_POINTER, nullptr)};
        EXPECT_LT(send_message(out.manager, nullptr, MSG_OPEN_REFERENCE, 2, bad), 0);
        // A view left open is reported at the step's end.
        ASSERT_EQ(out.open_view("obs=1", &ds), 0);
      },
      {.strict = true});
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_VIEW, "where= names no variable of OddsRatios: Nope"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_VIEW, "supports only NAME = VALUE"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_VIEW, "firstobs= needs a whole number"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_VIEW, "\"COLOUR\" is no view option"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_NOT_A_DATASET, "host_dataset_attribute"));
  // Just the obs=1 view is left over; the obs=2 view was released, and the refused ones never came
  // to exist.
  ASSERT_EQ(r.leftover_objects.size(), 1u);
  EXPECT_NE(r.leftover_objects[0].find("view of output OddsRatios (obs=1)"), std::string::npos) << r.leftover_objects[0];
}

// The writer's side of copying one row: its fast transfer when it offers
// one, else host_writer_transfer; then the target's write function, a
// failure handed to host_read_status.
void copy_row(ObservationWriter* writer, DatasetHandle* target) {
  if ((writer->flags & READER_FAST_TRANSFER) && writer->source_record && writer->source_record->transfer) {
    // The transfer routine works on the writer's own state, so the word is cleared and the
    // function set before the call. The call goes through the transfer object, which receives
    // itself as its argument.
    writer->cleared_word = 0;
    writer->transfer_function = writer->source_record->transfer;
    writer->transfer_object->function(writer->transfer_object);
  } else {
    host_writer_transfer(writer, 0);
  }
  DatasetRequest request{};
  request.dataset = target;
  // The request names only the target: what is written is the record the transfer has just filled,
  // so the transfer has to come first.
  const int32_t status = target->functions->write_next(&request);
  if (status != 0) host_read_status(&request, status, STATUS_OPERATION_WRITE);
}

// The parameter is the fast transfer switch: the same sort and copy must give equal pages on both
// paths.
class SortedPages : public ::testing::TestWithParam<bool> {};

TEST_P(SortedPages, SortThenCopyEachGroupThroughAWriter) {
  // The switch is set outside the step because the step function captures nothing; the test puts
  // the default options back after the run.
  platform::data::read_options().fast_transfer = GetParam();
  const platform::StepResult r = step_test::run_as_step([] {
    OutputFixture out;
    DatasetHandle* d = nullptr;
    ASSERT_EQ(out.open_view(nullptr, &d), 0);
    DatasetHandle* s = create_utility("OUTSORTD");
    ASSERT_NE(s, nullptr);
    // [group, descending marker, odds ratio]
    ASSERT_EQ(sort(d, s, {variable(d, "Group"), SORT_DESCENDING_NEXT, variable(d, "_ODDSRATIO")}), 0);
    // The sorted data set has rows of its own, so the source view can go before the result is
    // read.
    EXPECT_EQ(out.release(d), 0);

    // Reference: groups ascending, odds ratios descending with missing
    // values (which sort first ascending) last, ties in data order.
    std::vector<OrRow> sorted = kRows;
    // The sort must be stable because ties keep data order. Group 0 comes out as a, i, b, d: the
    // two ratios of 1.5 in data order, then 0.7, then the missing one.
    std::stable_sort(sorted.begin(), sorted.end(), [](const OrRow& a, const OrRow& b) {
      if (a.group != b.group) return a.group < b.group;
      const bool ma = platform::data::is_missing(a.ratio), mb = platform::data::is_missing(b.ratio);
      // A present ratio goes before a missing one; between two missing values the higher rank goes
      // first, which is the ascending order of missing values turned round.
      if (ma || mb) return !ma && mb ? true : (ma && mb ? platform::data::missing_rank(a.ratio) > platform::data::missing_rank(b.ratio) : false);
      return a.ratio > b.ratio;
    });
    // s was just written by the sort, so it is switched to reading before its rows are asked for.
    host_dataset_set_mode(s, DATASET_MODE_READ);
    EXPECT_EQ(read_all(s), expected_rows(sorted));

    int32_t count = 0;
    host_variable_count(s, &count);
    EXPECT_EQ(count, 3);
    for (int k = 0; k < 3; ++k) {
      // read_all and each earlier round leave s at its end; setting the mode again puts it back to
      // the first row for this group.
      host_dataset_set_mode(s, DATASET_MODE_READ);
      DatasetHandle* p = create_utility("OUTSORT2");
      ASSERT_NE(p, nullptr);
      host_dataset_prepare(s);
      void* writer = nullptr;
      host_writer_create(p, count, 0, &writer);
      ASSERT_NE(writer, nullptr);
      // Binds all three variables of s at once. The binding also gives the still empty p its
      // variables, so none are defined by hand.
      host_writer_bind(writer, s, 0, count, 0);
      host_writer_complete(writer);
      auto* w = static_cast<ObservationWriter*>(writer);
      // The writer offers a fast transfer exactly when the option asks for it, so each parameter
      // really tests the path it is named after.
      EXPECT_EQ((w->flags & READER_FAST_TRANSFER) != 0, platform::data::read_options().fast_transfer);
      BorvaState state{};
      DatasetRequest request{};
      request.dataset = s;
      request.flags = REQUEST_COUNT_OBSERVATION;
      const int32_t g = variable(s, "Group");
      int copied = 0;
      // Every round reads all of s and picks out its group, ending at the row count or at the
      // first read that gives no record.
      for (int64_t i = 0; i < row_count(s) && read_next_record(&state, &request, s) != nullptr; ++i) {
        double group = -1;
        host_get_numeric_value(s, g, &group);
        // Skipped rows must not reach copy_row, which would write them to the page.
        if (group != k) continue;
        copy_row(w, p);
        ++copied;
      }
      host_writer_free(writer);
      // Ends the writing of p, after its writer is gone; the row count is asked and the data set
      // switched to reading only then.
      host_dataset_set_mode(p, DATASET_MODE_WRITTEN);
      std::vector<OrRow> page;
      std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(page), [k](const OrRow& x) { return x.group == k; });
      EXPECT_EQ(copied, static_cast<int>(page.size()));
      EXPECT_EQ(row_count(p), copied);
      host_dataset_set_mode(p, DATASET_MODE_READ);
      EXPECT_EQ(read_all(p), expected_rows(page)) << "group " << k;
      // Every round creates its page under the same name, so this one is closed before the next is
      // made.
      host_dataset_close(p, 0);
    }
    host_dataset_close(s, 0);
    // Both utility data sets and all three writers must be gone before the step ends, not merely
    // cleaned up by it.
    EXPECT_EQ(platform::data::open_closable_count(), 0u);
    EXPECT_EQ(platform::data::live_writer_count(), 0u);
  });
  platform::data::read_options() = platform::data::ReadOptions{};
  EXPECT_EQ(r.return_code, 0);
  // A service can report an error and still let the step finish with code 0, so the log is checked
  // as well.
  for (const platform::LogEntry& e : r.log) EXPECT_NE(e.severity, platform::Severity::Error) << e.text;
  EXPECT_TRUE(r.leftover_objects.empty()) << r.leftover_objects.front();
}

INSTANTIATE_TEST_SUITE_P(Transfers, SortedPages, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "fast" : "slow"; });

TEST(UtilityDatasets, RefusedSortsWritesAndCloses) {
  const platform::StepResult r = step_test::run_as_step(
      [] {
        OutputFixture out;
        DatasetHandle* d = nullptr;
        ASSERT_EQ(out.open_view(nullptr, &d), 0);
        DatasetHandle* s = create_utility("OUTSORTD");
        int32_t status = 0;
        EXPECT_NE(sort(d, s, {7}, &status), 0);  // no variable 7
        EXPECT_NE(status, 0);
        // The marker applies to the key after it, so a list that ends with one is incomplete.
        EXPECT_NE(sort(d, s, {0, SORT_DESCENDING_NEXT}, &status), 0);  // marker without a key
        EXPECT_NE(sort(d, d, {0}, &status), 0);                         // output is no utility data set
        // The three refusals have left s usable: the same data set now takes a correct sort of all
        // 11 rows.
        EXPECT_EQ(sort(d, s, {0}, &status), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(row_count(s), 11);

        // The non-null start value shows that a refused creation writes null.
        void* writer = reinterpret_cast<void*>(1);
        host_writer_create(d, 3, 0, &writer);  // a view is not written
        EXPECT_EQ(writer, nullptr);

        DatasetHandle* p = create_utility("OUTSORT2");
        host_writer_create(p, 3, 0, &writer);
        host_writer_bind(writer, s, 0, 3, 0);
        host_writer_complete(writer);
        DatasetRequest request{};
        request.dataset = p;
        // The writer is complete, but no transfer has run, so there is no record to write. The
        // call must fail and add no row, as the count of 0 below confirms.
        const int32_t failed = p->functions->write_next(&request);  // no record transferred yet
        EXPECT_NE(failed, 0);
        // The write function returns only a status; handing it over here is what puts the message
        // with the name of the data set in the log.
        host_read_status(&request, failed, STATUS_OPERATION_WRITE);
        host_writer_free(writer);
        EXPECT_EQ(row_count(p), 0);
        int32_t count = 0;
        host_variable_count(p, &count);
        EXPECT_EQ(count, 3);  // the variables came with the binding

        EXPECT_EQ(out.release(d), 0);
        host_dataset_close(p, 0);
        host_dataset_close(p, 0);  // closed already
        // s is left open: strict mode reports it.
      },
      {.strict = true});
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_SORT, "variable number 7"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_SORT, "ends with the descending marker"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_SORT, "not an open utility data set"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_BAD_WRITER, "only utility data sets are written"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_WRITE_FAILED, "OUTSORT2"));
  EXPECT_TRUE(step_test::log_has(r, CATALOG_HOST, platform::data::MSG_NOT_A_DATASET, "host_dataset_close"));
  // d and p were closed properly, so only s remains, despite the second close of p.
  ASSERT_EQ(r.leftover_objects.size(), 1u);
  EXPECT_NE(r.leftover_objects[0].find("utility data set OUTSORTD"), std::string::npos) << r.leftover_objects[0];
}

// The view options on their own, against a small data set.
TEST(ViewRows, OptionsChooseRows) {
  // Six rows: g is 2 in rows 1, 2 and 4 counted from 0 and missing in row 3, and "bo" stands in
  // rows 1 and 4.
  const auto built = platform::data::DatasetBuilder("V")
                         .numeric("g", {1, 2, 2, platform::data::standard_missing(), 2, 1})
                         .character("name", {"ann", "bo", "cy", "di", "bo", "ed"})
                         .build();
  ASSERT_TRUE(built);
  const platform::data::Dataset& ds = *built.value();
  // rows holds positions from 0, while firstobs= and obs= count from 1: "firstobs=2 obs=3" is rows
  // 1 and 2.
  struct Case {
    const char* options;
    std::vector<int64_t> rows;
    const char* error;  // part of the error, or "" when the options work
  };
  // firstobs= and obs= count within the rows that where= keeps: g = 2 keeps rows 1, 2 and 4, so
  // firstobs=2 leaves 2 and 4. A last row past the end is cut to the data, and one before the
  // first gives no rows without an error; obs=0 is an error.
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4, 5}, ""},
      {"firstobs=2 obs=3", {1, 2}, ""},
      {"FIRSTOBS=5   OBS=100", {4, 5}, ""},
      {"obs=2 firstobs=3", {}, ""},
      {"where=(g = 2)", {1, 2, 4}, ""},
      {"where=(G=2) firstobs=2", {2, 4}, ""},
      {"where=(g = 2) obs=1", {1}, ""},
      {"where=(g = .)", {3}, ""},
      {"where=(name = 'bo')", {1, 4}, ""},
      {"where=(name = \"ed\")", {5}, ""},
      {"obs=0", {}, "obs= needs a whole number"},
      {"firstobs=-1", {}, "firstobs= needs a whole number"},
      {"firstobs", {}, "expected ="},
      {"where=(g = two)", {}, "which is no number"},
      {"where=(name = bo)", {}, "with a quoted text"},
      {"where=(g = 2", {}, "not closed"},
      {"where=g = 2", {}, "needs (NAME = VALUE)"},
  };
  for (const Case& c : cases) {
    const platform::Result<std::vector<int64_t>> v = platform::data::view_rows(ds, c.options);
    // An empty error text marks a case that must succeed; for the others only the error is
    // compared, as there are no rows to look at.
    if (*c.error) {
      ASSERT_FALSE(v) << c.options;
      EXPECT_NE(v.error().why.find(c.error), std::string::npos) << c.options << ": " << v.error().why;
    } else {
      ASSERT_TRUE(v) << c.options << ": " << v.error().why;
      EXPECT_EQ(v.value(), c.rows) << c.options;
    }
  }
}

}  // namespace
