// The chunked store of graph data rows read back by whole columns: every
// row across chunk boundaries, in order, each column's own cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/cell_rows.h"
#include "output/json_records.h"

namespace platform::output {
namespace {

namespace jr = json_records;

// Row r's cells: a 3-byte text, a double, a 5-byte text and an integer.
std::string code_of(size_t r) {
  return std::string(1, static_cast<char>('a' + r % 26)) + std::to_string(10 + r % 90);
}
std::string name_of(size_t r) { return "n" + std::to_string(r % 1000); }

TEST(CellRowsColumns, WholeColumnsReadBackEveryRowAcrossChunks) {
  const std::vector<ColumnRecord> columns = {
      jr::column("Code", "", zav::COLUMN_CHARACTER, 3), jr::column("X", "", zav::COLUMN_DOUBLE),
      jr::column("Name", "", zav::COLUMN_CHARACTER, 5), jr::column("N", "", zav::COLUMN_INT)};
  // Past the first chunks of 16, 16, 32, ... rows and a few of 4096 rows,
  // ending inside a chunk.
  for (size_t rows : {size_t{0}, size_t{1}, size_t{16}, size_t{17}, size_t{10001}}) {
    CellRows store(columns);
    for (size_t r = 0; r < rows; ++r)
      store.push_back({jr::text(code_of(r)), jr::number(0.25 * static_cast<double>(r) - 3), jr::text(name_of(r)),
                       jr::number(static_cast<double>(r % 7))});
    const std::vector<double> x = store.column_numbers(1);
    const std::vector<double> n = store.column_numbers(3);
    const std::vector<std::string_view> code = store.column_texts(0);
    const std::vector<std::string_view> name = store.column_texts(2);
    ASSERT_EQ(x.size(), rows);
    ASSERT_EQ(n.size(), rows);
    ASSERT_EQ(code.size(), rows);
    ASSERT_EQ(name.size(), rows);
    for (size_t r = 0; r < rows; ++r) {
      ASSERT_EQ(x[r], 0.25 * static_cast<double>(r) - 3) << rows << " rows, row " << r;
      ASSERT_EQ(n[r], static_cast<double>(r % 7)) << r;
      ASSERT_EQ(code[r], code_of(r)) << r;
      // A cell holds the column's width: shorter texts padded with blanks.
      std::string padded = name_of(r);
      padded.resize(5, ' ');
      ASSERT_EQ(name[r], padded) << r;
    }
    // A column read as the other kind, or past the last, gives nothing.
    EXPECT_TRUE(store.column_numbers(0).empty());
    EXPECT_TRUE(store.column_texts(1).empty());
    EXPECT_TRUE(store.column_numbers(4).empty());
    EXPECT_TRUE(store.column_texts(4).empty());
  }
}

}  // namespace
}  // namespace platform::output
