// The chunked cell store of graph data rows (see cell_rows.h).
#include "output/cell_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "output/output_record.h"

namespace platform::output {

CellRows::CellRows(const std::vector<ColumnRecord>& columns) {
  for (const ColumnRecord& c : columns) {
    if (c.type == zav::COLUMN_CHARACTER) {
      const size_t width = static_cast<size_t>(c.text_width() > 0 ? c.text_width() : 0);
      kinds_.push_back({true, text_bytes_per_row_, width});
      text_bytes_per_row_ += width;
    } else {
      kinds_.push_back({false, numeric_per_row_, 0});
      ++numeric_per_row_;
    }
  }
}

void CellRows::next_row(double** numbers, char** texts) {
  if (chunks_.empty() || rows_ - chunks_.back().first_row == chunks_.back().capacity) {
    Chunk chunk;
    chunk.first_row = rows_;
    chunk.capacity = std::min(kRowsPerChunk, std::max(kFirstChunkRows, rows_));
    chunk.numbers.resize(chunk.capacity * numeric_per_row_);
    chunk.texts.resize(chunk.capacity * text_bytes_per_row_);
    chunks_.push_back(std::move(chunk));
  }
  Chunk& chunk = chunks_.back();
  const size_t in_chunk = rows_ - chunk.first_row;
  *numbers = chunk.numbers.data() + in_chunk * numeric_per_row_;
  *texts = chunk.texts.data() + in_chunk * text_bytes_per_row_;
  ++rows_;
}

const CellRows::Chunk& CellRows::chunk_of(size_t r, size_t* in_chunk) const {
  auto it = std::upper_bound(chunks_.begin(), chunks_.end(), r,
                             [](size_t row, const Chunk& c) { return row < c.first_row; });
  const Chunk& chunk = *(it - 1);
  *in_chunk = r - chunk.first_row;
  return chunk;
}

void CellRows::push_back(const std::vector<Cell>& row) {
  double* numbers;
  char* texts;
  next_row(&numbers, &texts);
  for (size_t c = 0; c < kinds_.size(); ++c) {
    const Kind& k = kinds_[c];
    const Cell* cell = c < row.size() ? &row[c] : nullptr;
    if (k.text) {
      std::memset(texts + k.offset, ' ', k.width);
      if (cell) std::memcpy(texts + k.offset, cell->text.data(), std::min(k.width, cell->text.size()));
    } else {
      numbers[k.offset] = cell ? cell->number : 0.0;
    }
  }
}

void CellRows::append_bound(const std::vector<ColumnRecord>& columns) {
  double* numbers;
  char* texts;
  next_row(&numbers, &texts);
  for (size_t c = 0; c < kinds_.size() && c < columns.size(); ++c) {
    const Kind& k = kinds_[c];
    const ColumnRecord& column = columns[c];
    if (column.text_handle) {
      const std::string text = column.handle_text();
      std::memcpy(texts + k.offset, text.data(), std::min(k.width, text.size()));
    } else if (k.text) {
      std::memcpy(texts + k.offset, column.cell, k.width);
    } else if (column.type == zav::COLUMN_DOUBLE) {
      std::memcpy(&numbers[k.offset], column.cell, sizeof(double));
    } else {
      int32_t v;
      std::memcpy(&v, column.cell, sizeof v);
      numbers[k.offset] = v;
    }
  }
  for (size_t c = columns.size(); c < kinds_.size(); ++c)
    if (!kinds_[c].text) numbers[kinds_[c].offset] = 0.0;
}

double CellRows::number(size_t r, size_t c) const {
  const Kind& k = kinds_[c];
  size_t in_chunk;
  const Chunk& chunk = chunk_of(r, &in_chunk);
  return k.text ? 0.0 : chunk.numbers[in_chunk * numeric_per_row_ + k.offset];
}

std::vector<double> CellRows::column_numbers(size_t c) const {
  std::vector<double> values;
  if (c >= kinds_.size() || kinds_[c].text) return values;
  values.reserve(rows_);
  const size_t offset = kinds_[c].offset;
  for (const Chunk& chunk : chunks_) {
    const size_t n = std::min(chunk.capacity, rows_ - chunk.first_row);
    const double* at = chunk.numbers.data() + offset;
    for (size_t i = 0; i < n; ++i, at += numeric_per_row_) values.push_back(*at);
  }
  return values;
}

std::vector<std::string_view> CellRows::column_texts(size_t c) const {
  std::vector<std::string_view> values;
  if (c >= kinds_.size() || !kinds_[c].text) return values;
  values.reserve(rows_);
  const Kind& k = kinds_[c];
  for (const Chunk& chunk : chunks_) {
    const size_t n = std::min(chunk.capacity, rows_ - chunk.first_row);
    const char* at = chunk.texts.data() + k.offset;
    for (size_t i = 0; i < n; ++i, at += text_bytes_per_row_) values.emplace_back(at, k.width);
  }
  return values;
}

Cell CellRows::cell(size_t r, size_t c) const {
  const Kind& k = kinds_[c];
  size_t in_chunk;
  const Chunk& chunk = chunk_of(r, &in_chunk);
  Cell out;
  if (k.text) {
    out.is_text = true;
    out.text.assign(chunk.texts.data() + in_chunk * text_bytes_per_row_ + k.offset, k.width);
  } else {
    out.number = chunk.numbers[in_chunk * numeric_per_row_ + k.offset];
  }
  return out;
}

CellRows::Row CellRows::operator[](size_t r) const { return Row(this, r); }
CellRows::Row CellRows::at(size_t r) const {
  if (r >= rows_) throw std::out_of_range("graph data row " + std::to_string(r));
  return Row(this, r);
}
CellRows::Row CellRows::front() const { return Row(this, 0); }
CellRows::Row CellRows::back() const { return Row(this, rows_ - 1); }
CellRows::RowIterator CellRows::begin() const { return RowIterator(this, 0); }
CellRows::RowIterator CellRows::end() const { return RowIterator(this, rows_); }

Cell CellRows::Row::operator[](size_t c) const { return rows_->cell(r_, c); }
Cell CellRows::Row::at(size_t c) const {
  if (c >= size()) throw std::out_of_range("graph data column " + std::to_string(c));
  return rows_->cell(r_, c);
}
CellRows::Row::Iterator CellRows::Row::begin() const { return Iterator(this, 0); }
CellRows::Row::Iterator CellRows::Row::end() const { return Iterator(this, size()); }

Cell CellRows::Row::Iterator::operator*() const { return row_[c_]; }

}  // namespace platform::output
