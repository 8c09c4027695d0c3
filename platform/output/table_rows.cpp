// The one-block rows of a table instance (see table_rows.h).
#include "output/table_rows.h"

#include <utility>

namespace platform::output {

TableRows::TableRows(std::initializer_list<std::vector<Cell>> rows) {
  for (const std::vector<Cell>& row : rows) push_back(row);
}

TableRows::Row TableRows::at(std::size_t r) const {
  if (r >= rows_) throw std::out_of_range("table row " + std::to_string(r));
  return (*this)[r];
}

void TableRows::push_back(std::vector<Cell> row) {
  // Given a width of 3, a row of 2 cells leaves the third empty and a row of 5 loses its last two.
  Cell* cells = append(rows_ == 0 && width_ == 0 ? row.size() : width_);
  for (std::size_t c = 0; c < row.size() && c < width_; ++c) cells[c] = std::move(row[c]);
}

Cell* TableRows::append(std::size_t width) {
  if (rows_ == 0) width_ = width;
  if (cells_.capacity() == 0) cells_.reserve(width_);
  cells_.resize(cells_.size() + width_);
  ++rows_;
  // Points into cells_, so the next append may move the block and leave the pointer dangling: a
  // row must be filled before another is added. With width 3, the third row starts at cell 6.
  return cells_.data() + (rows_ - 1) * width_;
}

std::vector<std::vector<Cell>> TableRows::copy_rows() const {
  std::vector<std::vector<Cell>> out;
  out.reserve(rows_);
  for (const Row row : *this) out.emplace_back(row.begin(), row.end());
  return out;
}

}  // namespace platform::output
