// The rows of a table instance: every cell of every row in one block, row
// after row, so that a table of a few rows costs one allocation however
// many columns it has. Rows read back as views of their cells (size, [],
// at, iteration), like the vector of cells each row once was.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/cell.h"

namespace platform::output {

// The cells of one row, in column order.
template <class C>
class RowCells {
 public:
  RowCells(C* first, std::size_t size) : first_(first), size_(size) {}
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  C& operator[](std::size_t c) const { return first_[c]; }
  C& at(std::size_t c) const {
    if (c >= size_) throw std::out_of_range("table row cell " + std::to_string(c));
    return first_[c];
  }
  C& front() const { return first_[0]; }
  C& back() const { return first_[size_ - 1]; }
  C* begin() const { return first_; }
  C* end() const { return first_ + size_; }

 private:
  C* first_;
  std::size_t size_;
};

class TableRows {
 public:
  using Row = RowCells<const Cell>;

  TableRows() = default;
  // Rows of one width (the first row's).
  TableRows(std::initializer_list<std::vector<Cell>> rows);

  std::size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  // Cells per row.
  std::size_t width() const { return width_; }

  Row operator[](std::size_t r) const { return Row(cells_.data() + r * width_, width_); }
  RowCells<Cell> operator[](std::size_t r) { return RowCells<Cell>(cells_.data() + r * width_, width_); }
  Row at(std::size_t r) const;  // throws std::out_of_range past the last row
  Row front() const { return (*this)[0]; }
  Row back() const { return (*this)[rows_ - 1]; }

  class Iterator {
   public:
    Iterator(const TableRows* rows, std::size_t r) : rows_(rows), r_(r) {}
    Row operator*() const { return (*rows_)[r_]; }
    Iterator& operator++() {
      ++r_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return r_ == o.r_; }

   private:
    const TableRows* rows_;
    std::size_t r_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, rows_); }

  // Appends a row of cells. The first row of an empty table sets the width;
  // a later row of another width is cut or filled with empty cells to it.
  void push_back(std::vector<Cell> row);
  // Appends a row of `width` empty cells (the table's width once it has
  // rows) and returns its first cell, for the caller to fill.
  Cell* append(std::size_t width);
  // The rows as vectors of cells.
  std::vector<std::vector<Cell>> copy_rows() const;

 private:
  std::vector<Cell> cells_;
  std::size_t width_ = 0;
  std::size_t rows_ = 0;
};

}  // namespace platform::output
