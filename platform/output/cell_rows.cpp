// The chunked cell store of graph data rows (see cell_rows.h).
#include "output/cell_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "output/output_record.h"
#include "zav/verify.h"

namespace platform::output {

namespace {

// The most values a packed column names by a byte.
constexpr size_t kMostCodes = 256;
// The widest spread of whole numbers a packed column keeps in two bytes,
// and the bound below which every whole double is an exact int64 and the
// sum of one and an offset exact.
constexpr int64_t kWidestOffset = 65535;
constexpr double kWholeLimit = 9007199254740992.0;  // 2^53

// Keys and comparisons use the bits because == on doubles would take -0 and 0 as one value and
// would never match a NaN with itself.
uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }

// The packed forms are plain byte vectors, so values are copied out rather than read through a
// cast pointer; this asks nothing of the address's alignment.
double double_at(const unsigned char* at) {
  double x;
  std::memcpy(&x, at, sizeof x);
  return x;
}

uint16_t offset_at(const unsigned char* at) {
  uint16_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// The distinct values of a chunk's column as they first come, each named
// by its index, while there are at most kMostCodes of them: a table of
// twice as many places, probed in turn from the key's hash.
template <class Key, class Hash>
class FewValues {
 public:
  // The index of `key` (added when new), or -1 once there would be more
  // than kMostCodes values.
  int index(const Key& key) {
    // The mask works because kPlaces, 512, is a power of two. At most 256 places are ever used, so
    // the probe must meet either the key or a free place and cannot go round for ever.
    size_t at = Hash{}(key) & (kPlaces - 1);
    while (used_[at]) {
      if (keys_[at] == key) return codes_[at];
      at = (at + 1) & (kPlaces - 1);
    }
    // The limit is tested only after the probe, so a full table still finds the values it knows
    // and refuses just the 257th distinct one.
    if (count_ == kMostCodes) return -1;
    used_[at] = true;
    keys_[at] = key;
    codes_[at] = static_cast<uint8_t>(count_);
    // Kept in code order besides the hashed places, so that the packers can write value number
    // `code` at position `code` without searching.
    in_order_[count_] = key;
    return static_cast<int>(count_++);
  }
  size_t count() const { return count_; }
  // The value of index `code`.
  const Key& value(size_t code) const { return in_order_[code]; }

 private:
  static constexpr size_t kPlaces = 2 * kMostCodes;
  std::array<bool, kPlaces> used_{};
  std::array<Key, kPlaces> keys_{};
  // A byte is enough: codes run from 0 to 255.
  std::array<uint8_t, kPlaces> codes_{};
  std::array<Key, kMostCodes> in_order_{};
  size_t count_ = 0;
};

// Fibonacci hashing of a double's bits: nearby whole numbers spread over
// the table.
struct BitsHash {
  size_t operator()(uint64_t bits) const { return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32); }
};

// The whole numbers of a chunk's column, when every value is one below
// 2^53 (an exact int64, and sums of such that stay below it exact too).
// Worked out without floating-point arithmetic that could raise anything:
// rows are packed while the step's traps are set, and a missing value (a
// NaN) must raise nothing.
bool whole_numbers(const double* values, size_t stride, size_t n, std::vector<int64_t>& whole) {
  whole.resize(n);
  for (size_t r = 0; r < n; ++r) {
    const double x = values[r * stride];
    // The finite test comes first and ends the expression for a NaN, since an ordered comparison
    // with one would raise the invalid exception. A -0 passes and becomes the integer 0;
    // pack_numbers finds that loss by comparing bits.
    if (!std::isfinite(x) || !(std::fabs(x) < kWholeLimit) || std::trunc(x) != x) return false;
    whole[r] = static_cast<int64_t>(x);
  }
  return true;
}

}  // namespace

// Gives each column its place in a row: an index among the doubles or a byte offset among the
// texts, counted apart. A number, a text of 8, a number and a text of 3 get offsets 0, 0, 1 and 8,
// and a row takes 2 doubles and 11 bytes. A width below zero counts as zero.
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

// Counts the row before its cells are written, so the caller must fill every numeric cell at the
// two places returned. The places serve only until the next call, which may pack the chunk and
// free them.
void CellRows::next_row(double** numbers, char** texts) {
  if (chunks_.empty() || rows_ - chunks_.back().first_row == chunks_.back().capacity) {
    // A chunk is packed when the row after its last one arrives, not when it fills up, because the
    // caller is still to write that last row after next_row returns.
    if (!chunks_.empty() && chunks_.back().capacity >= kPackedRows) pack(chunks_.back());
    Chunk chunk;
    chunk.first_row = rows_;
    // A new chunk is as large as all rows before it, between 16 and 4096, which gives 16, 16, 32,
    // 64 and so on. chunk_of computes chunk numbers from this very sequence, so the two must
    // change together.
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

// Expects a full chunk, as the column packers read `capacity` rows. A filled `packed` is also the
// sign by which readers choose the packed form.
void CellRows::pack(Chunk& chunk) const {
  chunk.packed.reserve(kinds_.size());
  for (const Kind& k : kinds_) chunk.packed.push_back(k.text ? pack_texts(chunk, k) : pack_numbers(chunk, k));
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  decltype(chunk.numbers)().swap(chunk.numbers);
  std::vector<char>().swap(chunk.texts);
}

// Tries the forms from the fewest bytes per row upwards and returns the first that fits: same,
// steps, codes, offsets, every.
CellRows::Packed CellRows::pack_numbers(const Chunk& chunk, const Kind& k) const {
  const size_t n = chunk.capacity;
  const double* first = chunk.numbers.data() + k.offset;
  auto value = [&](size_t i) { return first[i * numeric_per_row_]; };
  // Each value read back as the very bits it came in: -0 and a whole
  // number's payload-free twin are not the same.
  auto gives_back = [&](size_t i, double x) { return bits_of(x) == bits_of(value(i)); };
  Packed p;
  // At most kMostCodes values: one, or a byte per row naming it.
  FewValues<uint64_t, BitsHash> few;
  std::vector<unsigned char> codes(n);
  size_t i = 0;
  // Stops at the first row whose value would be the 257th, so i reaches n only if every row has a
  // code.
  for (int code; i < n && (code = few.index(bits_of(value(i)))) >= 0; ++i) codes[i] = static_cast<unsigned char>(code);
  const bool few_values = i == n;
  if (few_values && few.count() == 1) {
    p.packing = Packing::same;
    p.values.resize(sizeof(double));
    std::memcpy(p.values.data(), &few.value(0), sizeof(double));
    return p;
  }
  std::vector<int64_t> whole;
  const bool whole_column = whole_numbers(first, numeric_per_row_, n, whole);
  // Whole numbers in steps (1, 2, 3, ... or 1, 1, 2, 2, ...): no bytes a row.
  if (whole_column) {
    // c1 is the row where the value first changes and c2 the row where it changes again. The run
    // length is taken from the second run, since the first may have begun in the chunk before. For
    // 5, 6, 6, 7, 7 this gives c1 = 1, c2 = 3, run 2 and phase 1, so row 0 gives 5 + (0 + 1) / 2 =
    // 5 and row 3 gives 5 + (3 + 1) / 2 = 7.
    size_t c1 = 1;
    while (c1 < n && whole[c1] == whole[0]) ++c1;
    size_t c2 = c1 + 1;
    while (c2 < n && whole[c2] == whole[c1]) ++c2;
    const size_t run = std::min(c2, n) - c1;
    // c1 equals n when the column mixes only 0 and -0, which are the same integer. A first run
    // longer than the second fits no phase, and run - c1 would wrap.
    if (c1 < n && c1 <= run) {
      p.first = whole[0];
      p.step = whole[c1] - whole[0];
      p.run = static_cast<uint32_t>(run);
      p.phase = static_cast<uint32_t>(run - c1);
      // The start of the column only suggests a pattern; each row is now rebuilt with the function
      // the readers use. Stopping at the first mismatch also keeps the products in stepped() from
      // growing far beyond the values themselves.
      size_t r = 0;
      while (r < n && gives_back(r, stepped(p, r))) ++r;
      if (r == n) {
        p.packing = Packing::steps;
        return p;
      }
    }
  }
  // Comes after steps, which need no bytes per row, and before offsets, which need two. The codes
  // were already filled in by the loop above.
  if (few_values) {
    p.packing = Packing::codes;
    p.values.resize(few.count() * sizeof(uint64_t));
    for (size_t code = 0; code < few.count(); ++code)
      std::memcpy(&p.values[code * sizeof(uint64_t)], &few.value(code), sizeof(uint64_t));
    p.rows = std::move(codes);
    return p;
  }
  // Whole numbers near one another: two bytes per row above the least.
  if (whole_column) {
    const int64_t least = *std::min_element(whole.begin(), whole.end());
    std::vector<unsigned char> offsets(2 * n);
    size_t r = 0;
    for (; r < n; ++r) {
      // Cannot overflow, as both numbers are below 2^53 in size.
      const int64_t d = whole[r] - least;
      if (d > kWidestOffset) break;
      const uint16_t offset = static_cast<uint16_t>(d);
      // With a least of 1000, the value 1003 is kept as 3 and read back as 1000.0 + 3. A -0 would
      // come back as 0, so it rules this form out.
      if (!gives_back(r, static_cast<double>(least) + offset)) break;
      std::memcpy(&offsets[2 * r], &offset, sizeof offset);
    }
    // After a break r is short of n, and the half-filled offsets are dropped in favour of the last
    // form.
    if (r == n) {
      p.packing = Packing::offsets;
      p.base = static_cast<double>(least);
      p.rows = std::move(offsets);
      return p;
    }
  }
  p.packing = Packing::every;
  p.values.resize(n * sizeof(double));
  for (size_t q = 0; q < n; ++q) {
    const double x = value(q);
    std::memcpy(&p.values[q * sizeof(double)], &x, sizeof x);
  }
  return p;
}

// The table's keys are views into chunk.texts, so the bytes are copied into p.values here, before
// pack() lets the texts go.
CellRows::Packed CellRows::pack_texts(const Chunk& chunk, const Kind& k) const {
  const size_t n = chunk.capacity;
  auto text = [&](size_t i) { return std::string_view(chunk.texts.data() + i * text_bytes_per_row_ + k.offset, k.width); };
  Packed p;
  FewValues<std::string_view, std::hash<std::string_view>> few;
  std::vector<unsigned char> codes(n);
  size_t i = 0;
  for (int code; i < n && (code = few.index(text(i))) >= 0; ++i) codes[i] = static_cast<unsigned char>(code);
  if (i == n) {
    p.packing = few.count() == 1 ? Packing::same : Packing::codes;
    p.values.resize(few.count() * k.width);
    // Cells of width zero are all equal and pack as `same` with no bytes; indexing the empty
    // `values` must then be avoided.
    if (k.width > 0)
      for (size_t code = 0; code < few.count(); ++code) std::memcpy(&p.values[code * k.width], few.value(code).data(), k.width);
    if (p.packing == Packing::codes) p.rows = std::move(codes);
    return p;
  }
  p.packing = Packing::every;
  p.values.resize(n * k.width);
  for (size_t r = 0; r < n; ++r) std::memcpy(&p.values[r * k.width], text(r).data(), k.width);
  return p;
}

const CellRows::Chunk& CellRows::chunk_of(size_t r, size_t* in_chunk) const {
  // Chunk k > 0 of the growing ones starts at row 16 * 2^(k - 1); the full
  // ones follow one another from row kRowsPerChunk.
  constexpr size_t kGrowing = std::bit_width(kRowsPerChunk) - std::bit_width(kFirstChunkRows) + 1;
  // bit_width finds the chunk only if the sizes are powers of two. With 16 and 4096 there are 13 -
  // 5 + 1 = 9 growing chunks, which together hold 4096 rows.
  static_assert(kRowsPerChunk % kFirstChunkRows == 0 && std::has_single_bit(kRowsPerChunk) &&
                std::has_single_bit(kFirstChunkRows));
  // Row 100 has bit width 7, so k = 7 - 5 + 1 = 3, the chunk of rows 64 to 127, and its index
  // there is 36. Row 10000 gives 9 + 5904 / 4096 = 10, the chunk that starts at row 8192.
  const size_t k = r < kFirstChunkRows  ? 0
                   : r < kRowsPerChunk  ? std::bit_width(r) - std::bit_width(kFirstChunkRows) + 1
                                        : kGrowing + (r - kRowsPerChunk) / kRowsPerChunk;
  // r must be below size(): the assertion tests the chunk's capacity, which may exceed the rows it
  // has so far.
  ZAV_ASSERT(k < chunks_.size() && r >= chunks_[k].first_row && r - chunks_[k].first_row < chunks_[k].capacity);
  const Chunk& chunk = chunks_[k];
  *in_chunk = r - chunk.first_row;
  return chunk;
}

double CellRows::number_in(const Chunk& chunk, size_t c, size_t i) const {
  if (chunk.packed.empty()) return chunk.numbers[i * numeric_per_row_ + kinds_[c].offset];
  const Packed& p = chunk.packed[c];
  switch (p.packing) {
    case Packing::same: return double_at(p.values.data());
    case Packing::codes: return double_at(&p.values[p.rows[i] * sizeof(double)]);
    case Packing::steps: return stepped(p, i);
    case Packing::offsets: return p.base + offset_at(&p.rows[2 * i]);
    case Packing::every: break;
  }
  return double_at(&p.values[i * sizeof(double)]);
}

// The pointer leads into the chunk's own memory with no terminator, so callers pair it with the
// column's width. Rows with equal texts may share one address in a packed chunk.
const char* CellRows::text_in(const Chunk& chunk, size_t c, size_t i) const {
  const Kind& k = kinds_[c];
  if (chunk.packed.empty()) return chunk.texts.data() + i * text_bytes_per_row_ + k.offset;
  const Packed& p = chunk.packed[c];
  const auto* values = reinterpret_cast<const char*>(p.values.data());
  switch (p.packing) {
    case Packing::same: return values;
    case Packing::codes: return values + p.rows[i] * k.width;
    // pack_texts never makes steps or offsets; they are named so that the switch covers the whole
    // enum.
    case Packing::steps:
    case Packing::offsets:
    case Packing::every: break;
  }
  return values + i * k.width;
}

void CellRows::push_back(const std::vector<Cell>& row) {
  double* numbers;
  char* texts;
  next_row(&numbers, &texts);
  for (size_t c = 0; c < kinds_.size(); ++c) {
    const Kind& k = kinds_[c];
    const Cell* cell = c < row.size() ? &row[c] : nullptr;
    if (k.text) {
      // Blanks go in first, so a short or absent text ends in blanks and a long one is cut: at
      // width 4, "ab" becomes "ab" and two blanks, and "abcdef" becomes "abcd".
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
      // The bound cell must have at least the width that the layout took from the column when the
      // store was made.
      std::memcpy(texts + k.offset, column.cell, k.width);
    } else if (column.type == zav::COLUMN_DOUBLE) {
      std::memcpy(&numbers[k.offset], column.cell, sizeof(double));
    } else {
      // The remaining types are read as four-byte integers, which a double holds exactly.
      int32_t v;
      std::memcpy(&v, column.cell, sizeof v);
      numbers[k.offset] = v;
    }
  }
  // Numbers are not zeroed when a chunk is made, so numeric columns without a record must be set
  // here. Texts need nothing, as their bytes start as zeros.
  for (size_t c = columns.size(); c < kinds_.size(); ++c)
    if (!kinds_[c].text) numbers[kinds_[c].offset] = 0.0;
}

double CellRows::number(size_t r, size_t c) const {
  if (kinds_[c].text) return 0.0;
  size_t in_chunk;
  const Chunk& chunk = chunk_of(r, &in_chunk);
  return number_in(chunk, c, in_chunk);
}

std::string_view CellRows::text(size_t r, size_t c) const {
  const Kind& k = kinds_[c];
  if (!k.text) return {};
  size_t in_chunk;
  const Chunk& chunk = chunk_of(r, &in_chunk);
  return {text_in(chunk, c, in_chunk), k.width};
}

std::vector<double> CellRows::column_numbers(size_t c) const {
  std::vector<double> values;
  if (c >= kinds_.size() || kinds_[c].text) return values;
  values.resize(rows_);
  double* out = values.data();
  const size_t offset = kinds_[c].offset;
  for (const Chunk& chunk : chunks_) {
    // Only the last chunk can be partly filled; its unused places are left out.
    const size_t n = std::min(chunk.capacity, rows_ - chunk.first_row);
    if (chunk.packed.empty()) {
      const double* at = chunk.numbers.data() + offset;
      for (size_t i = 0; i < n; ++i, at += numeric_per_row_) *out++ = *at;
      continue;
    }
    const Packed& p = chunk.packed[c];
    switch (p.packing) {
      case Packing::same: out = std::fill_n(out, n, double_at(p.values.data())); break;
      case Packing::codes:
        for (size_t i = 0; i < n; ++i) *out++ = double_at(&p.values[p.rows[i] * sizeof(double)]);
        break;
      case Packing::steps:
        for (size_t i = 0; i < n; ++i) *out++ = stepped(p, i);
        break;
      case Packing::offsets:
        for (size_t i = 0; i < n; ++i) *out++ = p.base + offset_at(&p.rows[2 * i]);
        break;
      case Packing::every:
        // This form already has the doubles one after another in row order, so the block is copied
        // whole.
        std::memcpy(out, p.values.data(), n * sizeof(double));
        out += n;
        break;
    }
  }
  return values;
}

std::vector<std::string_view> CellRows::column_texts(size_t c) const {
  std::vector<std::string_view> values;
  if (c >= kinds_.size() || !kinds_[c].text) return values;
  values.reserve(rows_);
  const size_t width = kinds_[c].width;
  for (const Chunk& chunk : chunks_) {
    const size_t n = std::min(chunk.capacity, rows_ - chunk.first_row);
    for (size_t i = 0; i < n; ++i) values.emplace_back(text_in(chunk, c, i), width);
  }
  return values;
}

// Counts capacities rather than sizes, so spare room in the vectors is included.
size_t CellRows::bytes() const {
  size_t total = 0;
  for (const Chunk& chunk : chunks_) {
    total += chunk.numbers.capacity() * sizeof(double) + chunk.texts.capacity();
    for (const Packed& p : chunk.packed) total += p.values.capacity() + p.rows.capacity();
  }
  return total;
}

Cell CellRows::cell(size_t r, size_t c) const {
  const Kind& k = kinds_[c];
  size_t in_chunk;
  const Chunk& chunk = chunk_of(r, &in_chunk);
  Cell out;
  if (k.text) {
    out.is_text = true;
    out.text.assign(text_in(chunk, c, in_chunk), k.width);
  } else {
    out.number = number_in(chunk, c, in_chunk);
  }
  return out;
}

CellRows::Row CellRows::operator[](size_t r) const { return Row(this, r); }
CellRows::Row CellRows::at(size_t r) const {
  if (r >= rows_) throw std::out_of_range("graph data row " + std::to_string(r));
  return Row(this, r);
}
CellRows::Row CellRows::front() const { return Row(this, 0); }
// Needs at least one row; with none, rows_ - 1 wraps round to the largest size_t.
CellRows::Row CellRows::back() const { return Row(this, rows_ - 1); }
CellRows::RowIterator CellRows::begin() const { return RowIterator(this, 0); }
CellRows::RowIterator CellRows::end() const { return RowIterator(this, rows_); }

// A Row keeps only the store's address and a row number, so the store must outlive it, and each
// access looks up the chunk afresh and returns a copy of the cell.
Cell CellRows::Row::operator[](size_t c) const { return rows_->cell(r_, c); }
Cell CellRows::Row::at(size_t c) const {
  if (c >= size()) throw std::out_of_range("graph data column " + std::to_string(c));
  return rows_->cell(r_, c);
}
CellRows::Row::Iterator CellRows::Row::begin() const { return Iterator(this, 0); }
CellRows::Row::Iterator CellRows::Row::end() const { return Iterator(this, size()); }

// The iterator has its own copy of the Row, so it stays usable after the Row that made it is gone.
Cell CellRows::Row::Iterator::operator*() const { return row_[c_]; }

}  // namespace platform::output
