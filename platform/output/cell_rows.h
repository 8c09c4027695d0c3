// The rows of a graph data object, kept as the values of their cells in
// chunks of rows, so that an object of millions of rows costs little more
// than its values and grows without copying. Rows read back as Cells (a
// double bit for bit, or the exact bytes of a character cell), like the
// rows of a table instance.
//
// Rows come into the last chunk as they are: 8 bytes per numeric cell and
// the column's width per character cell. A full chunk of many rows is then
// packed column by column into the smallest of these forms that gives back
// every cell bit for bit:
//   same     one value for all its rows (a missing mean, a band's limit);
//   steps    whole numbers rising or falling by one step every row or
//            every few rows (observation numbers, each once or once for
//            each of a pair's rows), no bytes per row;
//   codes    at most 256 values, a byte per row naming one (a position, a
//            sequence, a variable's name);
//   offsets  whole numbers within 65,535 of the chunk's least, two bytes
//            per row (observation numbers in another order);
//   every    each row's value (the data themselves).
// Character columns are packed alike (same, codes or every), so that the
// few texts a column repeats are each kept once a chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/number_column.h"

namespace platform::output {

struct Cell;
struct ColumnRecord;

class CellRows {
 public:
  class Row;
  class RowIterator;

  CellRows() = default;
  // The layout of the columns (type and width); rows added before keep it.
  explicit CellRows(const std::vector<ColumnRecord>& columns);

  size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  size_t columns() const { return kinds_.size(); }
  // Whether column c holds numbers (not texts, and not past the last).
  bool numeric_column(size_t c) const { return c < kinds_.size() && !kinds_[c].text; }

  // Appends a row of Cells (one per column, in order).
  void push_back(const std::vector<Cell>& row);
  // Appends a row read from the bound cells of the columns.
  void append_bound(const std::vector<ColumnRecord>& columns);

  Row operator[](size_t r) const;
  Row at(size_t r) const;  // throws std::out_of_range past the last row
  Row front() const;
  Row back() const;
  RowIterator begin() const;
  RowIterator end() const;

  // The cell of row r, column c; its number (0 for a text column) and its
  // bytes (empty for a numeric column), which stay valid until rows are
  // added or the rows go. Each finds the row's chunk from the row's number,
  // so that a column is read row by row as cheaply as whole.
  Cell cell(size_t r, size_t c) const;
  double number(size_t r, size_t c) const;
  std::string_view text(size_t r, size_t c) const;
  // Every row's cell of column c, in order, read chunk by chunk (a graph
  // reads whole columns of millions of rows): the numbers of a numeric
  // column (none for a text column), and the bytes of a text column's
  // cells, each the column's width (none for a numeric column), which stay
  // valid until rows are added or the rows go.
  std::vector<double> column_numbers(size_t c) const;
  std::vector<std::string_view> column_texts(size_t c) const;

  // Bytes the rows hold (their chunks' values and packed forms, not the
  // records around them).
  size_t bytes() const;

 private:
  // Chunks grow with the object from 16 rows to kRowsPerChunk, so that a
  // one-row object costs one row and a large one wastes at most a chunk.
  static constexpr size_t kRowsPerChunk = 4096;
  static constexpr size_t kFirstChunkRows = 16;
  // Chunks of fewer rows stay as they came: packing them would save a few
  // bytes a column and cost a packed column's record.
  static constexpr size_t kPackedRows = 256;

  enum class Packing : uint8_t { same, steps, codes, offsets, every };
  // One column of a packed chunk. `values` holds the values rows name
  // (same: one; codes: up to 256; every: each row's), doubles or texts of
  // the column's width one after another; `rows` the byte (codes) or the
  // two bytes (offsets, from `base`) of each row. Steps: row i's value is
  // first + ((i + phase) / run) * step.
  struct Packed {
    Packing packing = Packing::every;
    uint32_t run = 0, phase = 0;
    double base = 0;
    int64_t first = 0, step = 0;
    std::vector<unsigned char> values;
    std::vector<unsigned char> rows;
  };
  static double stepped(const Packed& p, size_t i) {
    return static_cast<double>(p.first + static_cast<int64_t>((i + p.phase) / p.run) * p.step);
  }
  // Numbers are written row by row as rows come: a chunk's are not zeroed
  // first. Once full, a chunk of kPackedRows or more is packed: `packed`
  // has a record per column and `numbers` and `texts` are let go.
  struct Chunk {
    size_t first_row = 0;
    size_t capacity = 0;
    std::vector<double, data::UnsetAllocator<double>> numbers;  // sized once, for a whole chunk
    std::vector<char> texts;
    std::vector<Packed> packed;
  };
  struct Kind {
    bool text;
    size_t offset;  // index among the numbers, or byte offset among the texts
    size_t width;   // bytes of a character cell
  };
  // The place of the next row, with a new chunk when the last one is full
  // (packing the full one).
  void next_row(double** numbers, char** texts);
  // The chunk holding row r and the row's index in it: chunks are of 16,
  // 16, 32, ..., 2048 rows, then of kRowsPerChunk each.
  const Chunk& chunk_of(size_t r, size_t* in_chunk) const;
  void pack(Chunk& chunk) const;
  Packed pack_numbers(const Chunk& chunk, const Kind& k) const;
  Packed pack_texts(const Chunk& chunk, const Kind& k) const;
  // Row i's number of a numeric column, and the bytes of a text column's
  // cell, in a chunk packed or not.
  double number_in(const Chunk& chunk, size_t c, size_t i) const;
  const char* text_in(const Chunk& chunk, size_t c, size_t i) const;

  std::vector<Kind> kinds_;
  size_t numeric_per_row_ = 0;
  size_t text_bytes_per_row_ = 0;
  std::vector<Chunk> chunks_;
  size_t rows_ = 0;
};

// One row of a CellRows: its cells by column.
class CellRows::Row {
 public:
  class Iterator;
  Row(const CellRows* rows, size_t r) : rows_(rows), r_(r) {}
  size_t size() const { return rows_->columns(); }
  bool empty() const { return size() == 0; }
  Cell operator[](size_t c) const;
  Cell at(size_t c) const;  // throws std::out_of_range past the last column
  Iterator begin() const;
  Iterator end() const;

 private:
  const CellRows* rows_;
  size_t r_;
};

class CellRows::Row::Iterator {
 public:
  Iterator(const Row* row, size_t c) : row_(*row), c_(c) {}
  Cell operator*() const;
  Iterator& operator++() { ++c_; return *this; }
  bool operator!=(const Iterator& o) const { return c_ != o.c_; }
  bool operator==(const Iterator& o) const { return c_ == o.c_; }

 private:
  Row row_;
  size_t c_;
};

class CellRows::RowIterator {
 public:
  RowIterator(const CellRows* rows, size_t r) : rows_(rows), r_(r) {}
  Row operator*() const { return Row(rows_, r_); }
  RowIterator& operator++() { ++r_; return *this; }
  bool operator!=(const RowIterator& o) const { return r_ != o.r_; }
  bool operator==(const RowIterator& o) const { return r_ == o.r_; }

 private:
  const CellRows* rows_;
  size_t r_;
};

}  // namespace platform::output
