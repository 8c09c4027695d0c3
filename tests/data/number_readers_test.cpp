// Readers whose bindings are all numbers into buffers of their own copy each
// value straight from its column. These check that such a reader gives the
// values a reader with other bindings gives, on both transfers, and that it
// follows new bindings and new contents of its data set.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/step_run.h"
#include "data/dataset.h"
#include "data/module_read.h"
#include "data/open_dataset.h"
#include "data/session.h"
#include "data/session_fixture.h"
#include "host/host_services.h"
#include "host_api.h"

namespace platform::data {
namespace {

class NumberReaders : public zav_test::DataSessionTest {
 protected:
  void SetUp() override {
    DataSessionTest::SetUp();
    // Missing values (".", ".A") are carried as their codes, bit for bit.
    library().add_text("NUMS", "a,name,b,c\n1.5,x,-2,10\n.,y,0.25,.A\n3,z,1e300,-0\n");
  }
};

// Where a reader's cells lie: each a variable of its own, one array in
// binding order (the copies then go to consecutive doubles), or one array
// in the reverse order.
enum class Cells { Apart, InOrder, Reversed };

// The values of a, b and c read through a reader of those three (numbers
// only, with or without the name as a fourth binding), as bit patterns.
std::vector<uint64_t> read_numbers(zav::DatasetHandle* ds, bool with_name, Cells cells, bool* fast_used) {
  zav::ObservationReader* reader = nullptr;
  host_reader_create(ds, 4, &reader, 0);
  double a = 0, b = 0, c = 0;
  double array[3] = {};
  double* cell[3] = {&a, &b, &c};
  if (cells != Cells::Apart)
    for (int k = 0; k < 3; ++k) cell[k] = &array[cells == Cells::InOrder ? k : 2 - k];
  char name[2] = {};
  host_reader_bind(reader, 0, 0, cell[0], 8, zav::BIND_NUMERIC, 0, 0);
  host_reader_bind(reader, 2, 0, cell[1], 8, zav::BIND_PACKED, 0, 0);
  if (with_name) host_reader_bind(reader, 1, 0, name, 1, zav::BIND_CHARACTERS, 0, 0);
  host_reader_bind(reader, 3, 0, cell[2], 8, zav::BIND_NUMERIC, 0, 0);
  host_reader_complete(reader);
  std::vector<uint64_t> seen;
  zav::DatasetRequest request{};
  while (zav_test::module_read_one(ds, reader, request, fast_used))
    for (const double* v : cell) seen.push_back(std::bit_cast<uint64_t>(*v));
  host_reader_free(reader);
  return seen;
}

TEST_F(NumberReaders, GiveTheValuesOfEveryOtherReader) {
  const Dataset& data = *library().load("NUMS").value();
  std::vector<uint64_t> expected;  // straight from the columns
  for (int64_t obs = 0; obs < 3; ++obs)
    for (size_t var : {size_t{0}, size_t{2}, size_t{3}}) expected.push_back(std::bit_cast<uint64_t>(data.number(var, obs)));
  ASSERT_TRUE(std::signbit(std::bit_cast<double>(expected[8])));  // -0 kept as written, its sign too
  for (bool fast : {false, true})
    for (bool with_name : {false, true})
      for (Cells cells : {Cells::Apart, Cells::InOrder, Cells::Reversed}) {
        read_options() = ReadOptions{false, false, fast};
        zav::DatasetHandle* ds = open_for_step("nums");
        bool fast_used = false;
        EXPECT_EQ(read_numbers(ds, with_name, cells, &fast_used), expected)
            << fast << with_name << static_cast<int>(cells);
        EXPECT_EQ(fast_used, fast) << with_name;
        close_step_datasets();
      }
}

// Numbers bound to consecutive cells, as the analysis values are, for every
// count of bindings up to past the widest copy laid out in full: each cell
// gets its own column's value (bit for bit: missing codes and -0 too).
TEST_F(NumberReaders, FillConsecutiveCellsOfAnyWidth) {
  constexpr int kColumns = 20;
  std::string csv;
  for (int v = 0; v < kColumns; ++v) csv += (v ? ",v" : "v") + std::to_string(v);
  csv += "\n";
  for (int row = 0; row < 3; ++row) {
    for (int v = 0; v < kColumns; ++v) {
      const int code = (row * kColumns + v) % 7;
      csv += v ? "," : "";
      csv += code == 3 ? "." : code == 5 ? "-0" : code == 6 ? ".Z" : std::to_string(row * 100 + v) + ".5";
    }
    csv += "\n";
  }
  library().add_text("WIDE", csv);
  const Dataset& data = *library().load("WIDE").value();
  for (int width : {1, 2, 3, 4, 5, 8, 15, 16, 17, 20}) {
    zav::DatasetHandle* ds = open_for_step("wide");
    zav::ObservationReader* reader = nullptr;
    host_reader_create(ds, width, &reader, 0);
    double cells[kColumns + 1];
    for (int v = 0; v < width; ++v) host_reader_bind(reader, v, 0, &cells[v], 8, zav::BIND_NUMERIC, 0, 0);
    host_reader_complete(reader);
    zav::DatasetRequest request{};
    for (int64_t obs = 0; obs < 3; ++obs) {
      cells[width] = 42.0;  // the cell after the last binding
      bool fast = false;
      ASSERT_TRUE(zav_test::module_read_one(ds, reader, request, &fast)) << width;
      EXPECT_TRUE(fast) << width;
      for (int v = 0; v < width; ++v)
        EXPECT_EQ(std::bit_cast<uint64_t>(cells[v]), std::bit_cast<uint64_t>(data.number(static_cast<size_t>(v), obs)))
            << "width " << width << ", observation " << obs << ", cell " << v;
      EXPECT_EQ(cells[width], 42.0) << width;
    }
    host_reader_free(reader);
    close_step_datasets();
  }
}

TEST_F(NumberReaders, FollowABindingAddedAfterTheFirstTransfer) {
  zav::DatasetHandle* ds = open_for_step("nums");
  zav::ObservationReader* reader = nullptr;
  host_reader_create(ds, 2, &reader, 0);
  double a = 0, b = 0;
  host_reader_bind(reader, 0, 0, &a, 8, zav::BIND_NUMERIC, 0, 0);
  host_reader_complete(reader);
  zav::DatasetRequest request{};
  ASSERT_TRUE(zav_test::module_read_one(ds, reader, request));
  EXPECT_EQ(a, 1.5);
  host_reader_bind(reader, 2, 0, &b, 8, zav::BIND_NUMERIC, 0, 0);
  host_reader_complete(reader);
  ASSERT_TRUE(zav_test::module_read_one(ds, reader, request));
  EXPECT_EQ(b, 0.25);  // the new binding is served too
  host_reader_free(reader);
}

TEST_F(NumberReaders, FollowNewContentsOfTheirDataSet) {
  zav::DatasetHandle* ds = open_for_step("nums");
  zav::ObservationReader* reader = nullptr;
  host_reader_create(ds, 1, &reader, 0);
  double a = 0;
  host_reader_bind(reader, 0, 0, &a, 8, zav::BIND_NUMERIC, 0, 0);
  host_reader_complete(reader);
  zav::DatasetRequest request{};
  ASSERT_TRUE(zav_test::module_read_one(ds, reader, request));
  EXPECT_EQ(a, 1.5);
  // New contents in place of the old ones (as a sort in place gives): the
  // reader reads them, not the columns it read before.
  LoadResult replaced = DatasetBuilder("NUMS").numeric("a", {7.0, 8.0}).build();
  ASSERT_TRUE(replaced);
  OpenDataset::from(ds)->replace_data(replaced.value());
  request = zav::DatasetRequest{};
  ASSERT_TRUE(zav_test::module_read_one(ds, reader, request));
  EXPECT_EQ(a, 7.0);
  ASSERT_TRUE(zav_test::module_read_one(ds, reader, request));
  EXPECT_EQ(a, 8.0);
  host_reader_free(reader);
}

}  // namespace
}  // namespace platform::data
