// Character columns in blocks and observation lines as runs: every value
// and line comes back as it went in, whatever layout each block takes and
// wherever the parts of a column were cut; and a column of short values
// takes no more room than its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/observation_lines.h"
#include "data/text_column.h"

namespace platform::data {
namespace {

constexpr size_t kBlock = TextColumn::kBlockRows;

// Values whose blocks take each layout: codes of one length (slots), words
// of very different lengths in a small block (2-byte ends), long ones that
// make a block of more than 65535 bytes (4-byte ends); blank values, inner
// and leading blanks among them.
std::vector<std::string> mixed_values() {
  std::vector<std::string> v;
  for (size_t i = 0; i < kBlock; ++i) v.push_back("C" + std::to_string(100000 + i));
  for (size_t i = 0; i < kBlock; ++i) v.push_back(i % 5 == 0 ? "" : std::string(1 + i % 23, 'a' + i % 26));
  for (size_t i = 0; i < kBlock; ++i) v.push_back(i % 3 ? " lead and inner " + std::string(i % 40, 'z') : "x");
  v.push_back("tail");
  v.push_back("");
  return v;
}

std::vector<std::string> values_of(const TextColumn& c) {
  std::vector<std::string> out;
  for (size_t i = 0; i < c.size(); ++i) out.emplace_back(c[i]);
  return out;
}

TEST(TextColumn, EveryLayoutGivesItsValuesBack) {
  const std::vector<std::string> values = mixed_values();
  TextColumn::Builder b;
  for (const std::string& s : values) b.push_back(s);
  EXPECT_EQ(b.longest(), 16 + 39u);
  const TextColumn c = std::move(b).finish();
  EXPECT_EQ(values_of(c), values);
}

TEST(TextColumn, PartsCutAnywhereJoinToTheWholeColumn) {
  const std::vector<std::string> values = mixed_values();
  // part sizes that end inside blocks, on their edges, and are empty
  const std::vector<std::vector<size_t>> cuts = {
      {1, kBlock - 1, kBlock + 1, 0, 5, values.size() - 2 * kBlock - 6},
      {values.size()},
      {kBlock, kBlock, values.size() - 2 * kBlock},
      {3, 3, 3, values.size() - 9},
  };
  for (const std::vector<size_t>& sizes : cuts) {
    std::vector<TextColumn::Builder> parts;
    size_t at = 0;
    for (size_t n : sizes) {
      parts.emplace_back(at);
      for (size_t i = 0; i < n; ++i) parts.back().push_back(values[at + i]);
      at += n;
    }
    ASSERT_EQ(at, values.size());
    EXPECT_EQ(values_of(TextColumn::Builder::join(parts)), values) << sizes.size() << " parts";
  }
}

// The room a column takes: a flag a byte a value, codes of one length
// their length, words of very different lengths their text and 2 bytes.
TEST(TextColumn, HeldAtTheSizeOfItsText) {
  const size_t rows = 3 * kBlock + 100;
  TextColumn::Builder flags, codes, words;
  size_t word_bytes = 0;
  for (size_t i = 0; i < rows; ++i) {
    flags.push_back(i % 2 ? "Y" : "N");
    codes.push_back("K" + std::to_string(1000000 + i));
    const std::string w(i % 7 == 0 ? 30 : 2, 'w');
    word_bytes += w.size();
    words.push_back(w);
  }
  EXPECT_EQ(std::move(flags).finish().held_bytes(), rows);
  EXPECT_EQ(std::move(codes).finish().held_bytes(), 8 * rows);
  EXPECT_EQ(std::move(words).finish().held_bytes(), word_bytes + 2 * rows);
}

TEST(ObservationLines, RunsOfLinesAndPartsAppended) {
  // lines with gaps (empty lines, values over several lines), in two parts
  const std::vector<int64_t> lines = {2, 3, 4, 7, 8, 9, 10, 12, 13, 20};
  ObservationLines whole;
  for (int64_t l : lines) whole.add(l);
  ObservationLines first = ObservationLines::starting_at(0), second = ObservationLines::starting_at(5);
  for (size_t i = 0; i < lines.size(); ++i) (i < 5 ? first : second).add(lines[i]);
  ObservationLines joined;
  joined.append(first);
  joined.append(ObservationLines::starting_at(5));  // an empty part
  joined.append(second);
  ASSERT_EQ(whole.end(), 10);
  ASSERT_EQ(joined.end(), 10);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(whole.line(static_cast<int64_t>(i)), lines[i]) << i;
    EXPECT_EQ(joined.line(static_cast<int64_t>(i)), lines[i]) << i;
  }
  // a part without gaps is one run, from its first observation on
  ObservationLines gapless = ObservationLines::starting_at(3);
  for (int64_t l = 40; l < 45; ++l) gapless.add(l);
  for (int64_t i = 3; i < 8; ++i) EXPECT_EQ(gapless.line(i), 37 + i) << i;
  // observations not read from text are on no line
  const ObservationLines none(4);
  EXPECT_EQ(none.end(), 4);
  for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(none.line(i), 0);
}

}  // namespace
}  // namespace platform::data
