// The chunked store of graph data rows read back by whole columns: every
// row across chunk boundaries, in order, each column's own cells; and
// full chunks packed column by column, each cell read back bit for bit
// whatever form its column took.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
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

// Columns whose chunks pack each way, and the values at the edge of each
// way, which must come back as the very bits that went in.
struct PackedColumn {
  const char* what;
  std::function<double(size_t)> value;
};

const double kMissingA = data::missing_value(0xD1);  // a host missing value: a NaN with its own payload
const double kMissingDot = data::missing_value(0);

const PackedColumn kPackedColumns[] = {
    {"one value in every row", [](size_t) { return 2.5; }},
    {"one missing value in every row", [](size_t) { return kMissingA; }},
    {"-0 in every row", [](size_t) { return -0.0; }},
    {"a mean in the first row, missing after", [](size_t r) { return r == 0 ? 1.58 : kMissingDot; }},
    {"two positions in turn", [](size_t r) { return 1.0 + static_cast<double>(r % 2); }},
    {"256 values", [](size_t r) { return 0.1 * static_cast<double>(r % 256); }},
    {"257 values", [](size_t r) { return 0.1 * static_cast<double>(r % 257); }},
    {"257 values, two missing values and -0 among them",
     [](size_t r) { return r % 300 == 7 ? kMissingA : r % 300 == 8 ? kMissingDot : r % 300 == 9 ? -0.0 : 0.1 * static_cast<double>(r % 257); }},
    {"observation numbers", [](size_t r) { return static_cast<double>(r + 1); }},
    {"observation numbers, each twice", [](size_t r) { return static_cast<double>(r / 2 + 1); }},
    {"observation numbers each twice after three rows of 0", [](size_t r) { return r < 3 ? 0.0 : static_cast<double>((r - 3) / 2 + 1); }},
    {"falling by three", [](size_t r) { return 1e6 - 3 * static_cast<double>(r); }},
    {"runs of three, then of two", [](size_t r) { return static_cast<double>(r % 4096 < 3 ? 0 : (r % 4096 - 3) / 2 + 1); }},
    {"steps of 2^40 up to 2^53", [](size_t r) { return 1099511627776.0 * static_cast<double>(r); }},
    {"-0, then steps", [](size_t r) { return r == 4096 ? -0.0 : static_cast<double>(static_cast<int64_t>(r) - 4096); }},
    {"negative whole numbers", [](size_t r) { return -1e6 + static_cast<double>(r % 3000); }},
    {"whole numbers 65,535 apart", [](size_t r) { return r % 2 ? 65535.0 : 0.0; }},
    {"whole numbers 65,535 apart and more values", [](size_t r) { return static_cast<double>((r * 37) % 65536); }},
    {"whole numbers 65,536 apart", [](size_t r) { return r % 300 == 0 ? 65536.0 : static_cast<double>(r % 300); }},
    {"whole numbers and -0", [](size_t r) { return r == 4100 ? -0.0 : static_cast<double>(r % 1000); }},
    {"whole numbers and a missing value", [](size_t r) { return r % 5000 == 4099 ? kMissingA : static_cast<double>(r); }},
    {"whole numbers near 2^53", [](size_t r) { return 9007199254740990.0 - static_cast<double>(r % 300); }},
    {"whole numbers past 2^53", [](size_t r) { return 9007199254740992.0 * static_cast<double>(1 + r % 300); }},
    {"the largest doubles", [](size_t r) { return r % 2 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max(); }},
    {"infinities and the largest doubles",
     [](size_t r) { return r % 3 == 0 ? HUGE_VAL : r % 3 == 1 ? -std::numeric_limits<double>::max() : static_cast<double>(r); }},
    {"data", [](size_t r) { return std::sin(static_cast<double>(r)) * 1e3; }},
    {"the smallest subnormal among data", [](size_t r) { return r % 9 ? std::cos(static_cast<double>(r)) : 4.9406564584124654e-324; }},
};

TEST(CellRowsPacking, EveryCellReadsBackBitForBitWhateverItsColumnPacksInto) {
  // Chunks of 4,096 rows are packed once full; 10,001 rows end in a chunk
  // not yet full, and 300 rows in chunks too small to pack.
  for (size_t rows : {size_t{300}, size_t{10001}}) {
    std::vector<ColumnRecord> columns;
    for (const PackedColumn& c : kPackedColumns) columns.push_back(jr::column(c.what, "", zav::COLUMN_DOUBLE));
    CellRows store(columns);
    // Rows are packed as they come in, while the step's traps are set (as
    // the test program sets them): no value may raise one.
    for (size_t r = 0; r < rows; ++r) {
      std::vector<Cell> row;
      for (const PackedColumn& c : kPackedColumns) row.push_back(jr::number(c.value(r)));
      store.push_back(row);
    }
    ASSERT_EQ(store.size(), rows);
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::vector<double> whole = store.column_numbers(c);
      ASSERT_EQ(whole.size(), rows);
      for (size_t r = 0; r < rows; ++r) {
        const uint64_t want = std::bit_cast<uint64_t>(kPackedColumns[c].value(r));
        ASSERT_EQ(std::bit_cast<uint64_t>(whole[r]), want) << kPackedColumns[c].what << ", row " << r << " of " << rows;
        ASSERT_EQ(std::bit_cast<uint64_t>(store.number(r, c)), want) << kPackedColumns[c].what << ", row " << r;
        ASSERT_EQ(std::bit_cast<uint64_t>(store.cell(r, c).number), want) << kPackedColumns[c].what << ", row " << r;
      }
    }
    // Rows read one by one, as the --json document reads them.
    size_t r = 0;
    for (const auto row : store) {
      size_t c = 0;
      for (const Cell cell : row) ASSERT_EQ(std::bit_cast<uint64_t>(cell.number), std::bit_cast<uint64_t>(kPackedColumns[c++].value(r)));
      ++r;
    }
    EXPECT_EQ(r, rows);
  }
}

TEST(CellRowsPacking, TextColumnsReadBackTheirBytesWhateverTheyPackInto) {
  const std::vector<ColumnRecord> columns = {
      jr::column("Same", "", zav::COLUMN_CHARACTER, 8), jr::column("Two", "", zav::COLUMN_CHARACTER, 2),
      jr::column("Many", "", zav::COLUMN_CHARACTER, 7), jr::column("Empty", "", zav::COLUMN_CHARACTER, 0),
      jr::column("Few", "", zav::COLUMN_CHARACTER, 4), jr::column("X", "", zav::COLUMN_DOUBLE)};
  // Each row's texts: blank-padded to the width or cut, a NUL byte and a
  // byte above 127 kept as they are.
  auto texts = [](size_t r) -> std::vector<std::string> {
    return {"Mean", r % 2 ? "v1" : "v0", "s" + std::to_string(r), "", r % 256 == 3 ? std::string("\0\xff", 2) : "c" + std::to_string(r % 255),
            ""};
  };
  auto padded = [](std::string t, size_t width) {
    t.resize(width, ' ');
    return t;
  };
  const size_t rows = 10001;
  CellRows store(columns);
  for (size_t r = 0; r < rows; ++r) {
    const std::vector<std::string> t = texts(r);
    store.push_back({jr::text(t[0]), jr::text(t[1]), jr::text(t[2]), jr::text(t[3]), jr::text(t[4]),
                     jr::number(static_cast<double>(r))});
  }
  const size_t widths[] = {8, 2, 7, 0, 4};
  for (size_t c = 0; c < 5; ++c) {
    const std::vector<std::string_view> whole = store.column_texts(c);
    ASSERT_EQ(whole.size(), rows);
    for (size_t r = 0; r < rows; ++r) {
      const std::string want = padded(texts(r)[c], widths[c]);
      ASSERT_EQ(whole[r], want) << columns[c].name << ", row " << r;
      const Cell cell = store.cell(r, c);
      ASSERT_TRUE(cell.is_text);
      ASSERT_EQ(cell.text, want) << columns[c].name << ", row " << r;
    }
  }
  EXPECT_EQ(store.number(rows - 1, 5), static_cast<double>(rows - 1));
}

// Packing is what makes graph data of millions of rows cheap: columns of
// one value or of observation numbers (most columns of the paired and
// crossover objects) take no bytes a row, columns of a few values a byte,
// observation numbers out of order two, and a column of data its 8.
TEST(CellRowsPacking, ColumnsOfFewValuesOrObservationNumbersTakeAtMostAByteARow) {
  // The last chunk, not full, keeps its rows as they came: 4,096 rows
  // of 8 bytes a number, a quarter of a byte a row here.
  const size_t rows = 400000;
  auto bytes_of = [&](const std::vector<ColumnRecord>& columns, const std::function<Cell(size_t, size_t)>& cell) {
    CellRows store(columns);
    for (size_t r = 0; r < rows; ++r) {
      std::vector<Cell> row;
      for (size_t c = 0; c < columns.size(); ++c) row.push_back(cell(r, c));
      store.push_back(row);
    }
    return static_cast<double>(store.bytes()) / static_cast<double>(rows);
  };
  const double numbers = bytes_of({jr::column("Observation", "", zav::COLUMN_DOUBLE), jr::column("Mean", "", zav::COLUMN_DOUBLE),
                                   jr::column("Pair", "", zav::COLUMN_DOUBLE), jr::column("Pair after a mean", "", zav::COLUMN_DOUBLE),
                                   jr::column("Position", "", zav::COLUMN_INT)},
                                  [](size_t r, size_t c) {
                                    const double x[] = {static_cast<double>(r + 1), kMissingDot, static_cast<double>(r / 2 + 1),
                                                        static_cast<double>((r + 1) / 2), 1.0 + static_cast<double>(r % 2)};
                                    return jr::number(x[c]);
                                  });
  EXPECT_LE(numbers, 0 + 0 + 0 + 0 + 1 + 0.5);  // none but Position's byte, and the last chunk
  const double shuffled = bytes_of({jr::column("Observation", "", zav::COLUMN_DOUBLE)},
                                   [](size_t r, size_t) { return jr::number(static_cast<double>((r ^ 5) + 1)); });
  EXPECT_LE(shuffled, 2 + 0.5);  // two bytes, and the last chunk
  const double texts = bytes_of({jr::column("Name", "", zav::COLUMN_CHARACTER, 20)},
                                [](size_t r, size_t) { return jr::text(r % 2 ? "Geometric Mean: A-B" : "Geometric Mean: B-A"); });
  EXPECT_LE(texts, 1 + 0.5);  // a byte, and the last chunk
  const double data = bytes_of({jr::column("Y", "", zav::COLUMN_DOUBLE)},
                               [](size_t r, size_t) { return jr::number(std::sin(static_cast<double>(r))); });
  EXPECT_GE(data, 8);
}

}  // namespace
}  // namespace platform::output
