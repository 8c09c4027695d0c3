// Character columns in blocks of bytes (see text_column.h).
#include "data/text_column.h"

#include <algorithm>

#include "data/format.h"
#include "data/values.h"

namespace platform::data {

// Gathers character values into blocks and joins the parts of several builders into one column.
// Values collect end to end in an open block; sealing rewrites it as blank-padded slots or keeps
// it packed, whichever takes fewer bytes. Block borders follow the column's row numbers, not the
// builder's, so joining has to merge blocks only where a part begins inside a block.
size_t TextColumn::held_bytes() const {
  size_t n = 0;
  for (const Block& b : blocks_)
    n += b.bytes.size() + b.short_ends.size() * sizeof(uint16_t) + b.ends.size() * sizeof(uint32_t);
  return n;
}

void TextColumn::Builder::push_back(std::string_view value) {
  value = value.substr(0, static_cast<size_t>(kMaxCharacterLength));
  bytes_.append(value);
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  block_longest_ = std::max(block_longest_, value.size());
  longest_ = std::max(longest_, value.size());
  ++rows_;
  if ((first_row_ + rows_) % kBlockRows == 0) seal();
}

void TextColumn::Builder::seal() {
  if (ends_.empty()) return;
  Block b;
  b.rows = static_cast<uint32_t>(ends_.size());
  // An end can be as large as the byte count itself, and 65535 is the most that 2 bytes hold.
  const bool short_ends = bytes_.size() < 65536;
  const size_t packed = bytes_.size() + ends_.size() * (short_ends ? sizeof(uint16_t) : sizeof(uint32_t));
  const size_t slots = ends_.size() * block_longest_;
  // Values of 1, 2 and 2 bytes take 3 * 2 = 6 bytes as slots but 5 + 3 * 2 = 11 packed, so they
  // become slots. A tie also goes to slots.
  if (slots <= packed) {
    b.slot_width = static_cast<int32_t>(block_longest_);
    b.bytes.resize(slots);
    char* out = b.bytes.data();  // (null when every value is blank)
    uint32_t begin = 0;
    for (const uint32_t end : ends_) {
      std::copy(bytes_.data() + begin, bytes_.data() + end, out);
      std::fill(out + (end - begin), out + block_longest_, ' ');
      out += block_longest_;
      begin = end;
    }
  } else {
    b.bytes.assign(bytes_.begin(), bytes_.end());
    if (short_ends)
      b.short_ends.assign(ends_.begin(), ends_.end());
    else
      b.ends.assign(ends_.begin(), ends_.end());
  }
  sealed_.push_back(std::move(b));
  bytes_.clear();  // the open block's room serves the next one
  ends_.clear();
  block_longest_ = 0;
}

TextColumn TextColumn::Builder::finish() && {
  std::vector<Builder> parts;
  parts.push_back(std::move(*this));
  return join(parts);
}

TextColumn TextColumn::Builder::join(std::vector<Builder>& parts) {
  TextColumn column;
  for (Builder& part : parts) {
    part.seal();
    size_t at = part.first_row_;
    for (Block& b : part.sealed_) {
      // With parts of 5000 and 4000 rows, the second part's first block starts at row 5000: its
      // 3192 rows join the 904 already in the column's last block, which makes 4096.
      if (at % kBlockRows == 0) {
        column.blocks_.push_back(std::move(b));
      } else {
        // the rest of a block the part before began: both made into one
        Builder merged(at - column.blocks_.back().rows);
        const Block& head = column.blocks_.back();
        for (size_t i = 0; i < head.rows; ++i) merged.push_back(head.value(i));
        for (size_t i = 0; i < b.rows; ++i) merged.push_back(b.value(i));
        // Does nothing when the merged rows filled the block, because push_back has sealed it by
        // then.
        merged.seal();
        column.blocks_.back() = std::move(merged.sealed_.front());
      }
      at += b.rows;
      column.rows_ += b.rows;
    }
    std::vector<Block>().swap(part.sealed_);
    part.bytes_ = std::string();
    part.ends_ = std::vector<uint32_t>();
  }
  return column;
}

}  // namespace platform::data
