// The values of one character variable, held at the size of their text: a
// block of bytes per 4096 rows rather than a string per value. A block
// keeps its values in whichever of three ways is smallest for it:
//   - slots: every value blank-padded to the block's longest one, for
//     values of about the same length (codes, flags). Values never end in
//     a blank, so a slot without its trailing blanks is the value;
//   - packed: the values one after another and where each ends, in 2 bytes
//     a value while the block's bytes are fewer than 65536, else in 4.
// Readers get views into the blocks, valid as long as the column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::data {

class TextColumn {
 public:
  static constexpr unsigned kBlockBits = 12;
  static constexpr size_t kBlockRows = size_t{1} << kBlockBits;

  class Builder;

  size_t size() const { return rows_; }
  // The value of row `row` (0-based), without trailing blanks.
  std::string_view operator[](size_t row) const {
    return blocks_[row >> kBlockBits].value(row & (kBlockRows - 1));
  }
  // The bytes the column's blocks hold: values, padding and ends.
  size_t held_bytes() const;

 private:
  struct Block {
    std::vector<char> bytes;
    std::vector<uint16_t> short_ends;  // packed in fewer than 65536 bytes: where each value ends
    std::vector<uint32_t> ends;        // packed in more
    int32_t slot_width = -1;           // slots: the width of every slot; -1 when packed
    uint32_t rows = 0;

    std::string_view value(size_t i) const {
      if (slot_width >= 0) {
        const auto w = static_cast<size_t>(slot_width);
        const char* const slot = bytes.data() + i * w;
        size_t n = w;
        while (n > 0 && slot[n - 1] == ' ') --n;
        return std::string_view(slot, n);
      }
      if (!short_ends.empty()) {
        const uint32_t begin = i == 0 ? 0 : short_ends[i - 1];
        return std::string_view(bytes.data() + begin, short_ends[i] - begin);
      }
      const uint32_t begin = i == 0 ? 0 : ends[i - 1];
      return std::string_view(bytes.data() + begin, ends[i] - begin);
    }
  };
  std::vector<Block> blocks_;  // block k holds rows k * kBlockRows on
  size_t rows_ = 0;
};

// Gathers values in row order into the blocks of a column. A builder may
// start at any row of the column (a part of it that another builder
// continues): its blocks then break where the column's do, and `join`
// puts the parts together.
class TextColumn::Builder {
 public:
  explicit Builder(size_t first_row = 0) : first_row_(first_row) {}

  // Appends a value, which must have no trailing blanks and at most
  // kMaxCharacterLength bytes (a longer one is cut there).
  void push_back(std::string_view value);
  size_t size() const { return rows_; }
  size_t first_row() const { return first_row_; }
  // The longest value so far (0 when there is none).
  size_t longest() const { return longest_; }

  // The column of this builder's values; it must start at row 0.
  TextColumn finish() &&;
  // The column of parts in row order, each starting at the row after the
  // one before it ends (the first at row 0); the parts are used up.
  static TextColumn join(std::vector<Builder>& parts);

 private:
  void seal();

  size_t first_row_;
  size_t rows_ = 0, longest_ = 0;
  std::vector<Block> sealed_;
  // The open block: its values packed, and its longest one.
  std::string bytes_;
  std::vector<uint32_t> ends_;
  size_t block_longest_ = 0;
};

}  // namespace platform::data
