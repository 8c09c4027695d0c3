// Loading in byte ranges on several threads gives what one scan from the
// start gives, for every text: the same variables, values and lines, or
// the same first error. Short texts split into ranges of a few bytes (so
// ranges begin inside quoted fields, inside CRLF pairs and inside runs of
// empty lines) and scanned through windows of a few bytes (so every row is
// scanned again when its window runs out). With the other tests that
// start threads, so that the thread sanitizer build runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "data/dataset.h"
#include "data/loader_internal.h"
#include "data/temp_dir.h"

namespace platform::data {
namespace {

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

LoadResult load(const std::string& csv, const detail::LoadOptions& options) {
  return detail::parse_dataset_text("T", csv, "t.csv", {}, {}, options);
}

// Empty when a and b are the same load; else the first difference.
std::string difference(const LoadResult& a, const LoadResult& b) {
  if (bool(a) != bool(b))
    return std::string("one loads, the other fails: ") + (a ? b.error().message() : a.error().message());
  if (!a) return a.error().message() == b.error().message() ? "" : a.error().message() + " | " + b.error().message();
  const Dataset &x = *a.value(), &y = *b.value();
  if (x.variable_count() != y.variable_count()) return "variable count";
  if (x.observation_count() != y.observation_count()) return "observation count";
  for (size_t j = 0; j < x.variable_count(); ++j) {
    const Variable &u = x.variable(j), &v = y.variable(j);
    if (u.name != v.name || u.type != v.type || u.length != v.length || u.format.name() != v.format.name())
      return "variable " + u.name;
    // the field that made the variable character, whatever the source is called
    auto cause = [j](const Dataset& d) {
      const std::string_view c = d.character_cause(j);
      return std::string(c.substr(std::min(c.find(", line "), c.size())));
    };
    if (cause(x) != cause(y)) return "cause of " + u.name + ": " + cause(x) + " | " + cause(y);
    for (int64_t i = 0; i < x.observation_count(); ++i) {
      const bool same = u.type == VarType::Numeric ? bits(x.number(j, i)) == bits(y.number(j, i))
                                                   : x.text(j, i) == y.text(j, i);
      if (!same) return "value of " + u.name + " in observation " + std::to_string(i + 1);
    }
  }
  for (int64_t i = 0; i < x.observation_count(); ++i)
    if (x.record(i).number != y.record(i).number || x.record(i).line != y.record(i).line)
      return "record " + std::to_string(i + 1);
  return "";
}

// Each text through one scan; then through windows of every size up to
// the text's (so a window ends at every byte of it); then in ranges of 1 to
// 7 bytes, on one thread and on two.
void expect_same_in_ranges(const std::string& csv, const std::string& what) {
  const LoadResult whole = load(csv, {1, 0, 0});
  for (size_t window = 1; window <= csv.size(); ++window)
    EXPECT_EQ(difference(whole, load(csv, {1, 0, window})), "") << what << ", window " << window;
  const detail::LoadOptions splits[] = {{1, 1, 64}, {1, 2, 64}, {1, 3, 1}, {1, 7, 64}, {2, 1, 1}};
  for (const detail::LoadOptions& o : splits)
    EXPECT_EQ(difference(whole, load(csv, o)), "")
        << what << ", ranges of " << o.range_bytes << " bytes on " << o.threads << " threads, window " << o.window_bytes;
}

std::string crlf(std::string s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(CsvThreadedLoad, RangesGiveWhatOneScanGives) {
  struct Case {
    const char* what;
    std::string csv;
  };
  const Case cases[] = {
      {"numbers and missing codes", "a,b\n1,2\n.,.A\n-3.5e2,._\n+.5, 7 \n\"8\",9\n"},
      {"quoted line ends that look like rows", "id,note,x\n1,\"two\n2,lines\n3,more\",4\n5,\"a\r\nb\",6\n7,\"\n\n\",8\n"},
      {"a quoted field that looks like the rest of the file",
       "a,b\n1,\"x\n2,y,z\n\"\"3\"\",\"\"\n\",4\n5,6\n"},
      {"doubled quotes and commas in quotes", "a,b\n\"say \"\"hi\"\"\",1\n\",\",\"\"\"\"\n\"x,\"\"y\"\",z\",3\n"},
      {"CRLF line ends", crlf("a,b\n1,x\n2,\"y\nz\"\n3,w\n")},
      {"empty lines of both kinds", "\n\r\na,b\n\n1,2\r\n\r\n\n3,4\n\n\n\r\n5,6\n\n"},
      {"a lone CR inside fields", "a,b\n1\r2,x\ry\n3,\"q\rr\"\n"},
      {"byte order mark", "\xEF\xBB\xBFid,v\n1,2\n3,4\n"},
      {"no line end at the end", "a,b\n1,2\n3,4"},
      {"a CR at the very end", "a,b\n1,2\n3,4\r"},
      {"a trailing comma at the end", "a,b\n1,2\n3,"},
      {"blanks around fields", "a , b\n  1 ,\t\"  q  \"  \n 2\t, x \n"},
      {"a column turns to text late", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n10,x,11\n12,13,y\n14,15,16\n"},
      {"a column turns to text at its first row", "a,b\nx,1\n2,3\n4,5\n"},
      {"a column whose first value is missing turns to text", "a,b,c\n.,1,\n,2,.\nx,3,\"\"\"q\"\n"},
      {"text after an out-of-range number", "a,b\n1,1e999\n2,inf\n3,word\n4,-1e999\n"},
      {"header only", "a,b,c\n"},
      {"header only without a line end", "a,b,c"},
      {"only empty lines after the header", "a\n\n\n\r\n"},
      {"a value . in a character column", "c,n\nx,1\n.,2\n\".\",3\n"},
      // errors: the first in the text, with its line
      {"a ragged row after quoted line ends", "a,b\n1,\"x\ny\"\n2,3\n4\n5,6,7\n"},
      {"an unterminated quote", "a,b\n1,2\n3,\"open\n4,5\n6,7\n"},
      {"text after a closing quote", "a,b\n1,\"x\ny\"z\n2,\"w\"q\n"},
      {"a ragged row before an unterminated quote", "a,b\n1\n2,\"open\n"},
      {"out of range in the second column before a NaN in the first", "a,b\n1,2\n3,1e999\nnan,4\n"},
      {"a non-finite number after a ragged row", "a\n1\ninf\n2,3\n"},
      {"an error in a row split over lines", "a,b\n\"1\n2\",\"3\n4\n5\"x\n"},
      {"a bad header", "a,\"b\nc\",a\n1,2,3\n"},
      {"an unterminated quote in the header", "a,\"b\n1,2\n"},
      {"a NUL byte in a value", std::string("a,b\n1,x\n2,y\0z\n3,\0\n", 18)},
      {"an empty file", ""},
      {"only a byte order mark", "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) expect_same_in_ranges(c.csv, c.what);
}

// The ranges reach the right answer, not only the same one.
TEST(CsvThreadedLoad, SplitLoadsKeepLinesAndTypes) {
  const detail::LoadOptions tiny{3, 3, 2};
  auto r = load("id,note\n1,\"two\nlines\"\n\n2,x\r\n3,\"a,\"\"b\"\"\"\n", tiny);
  ASSERT_TRUE(r) << r.error().message();
  const Dataset& d = *r.value();
  ASSERT_EQ(d.observation_count(), 3);
  EXPECT_EQ(d.record(0).line, 2);
  EXPECT_EQ(d.record(1).line, 5);
  EXPECT_EQ(d.record(2).line, 6);
  EXPECT_EQ(d.text(1, 0), "two\nlines");
  EXPECT_EQ(d.text(1, 2), "a,\"b\"");
  EXPECT_EQ(d.number(0, 2), 3);

  // a column that turns to text in a late range: its early rows read as text
  std::string csv = "a,b\n";
  for (int i = 1; i <= 40; ++i) csv += std::to_string(i) + "," + (i == 37 ? "x" : std::to_string(i * 2)) + "\n";
  auto t = load(csv, tiny);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t.value()->variable(0).type, VarType::Numeric);
  ASSERT_EQ(t.value()->variable(1).type, VarType::Character);
  EXPECT_EQ(t.value()->text(1, 0), "2");
  EXPECT_EQ(t.value()->text(1, 36), "x");
  EXPECT_EQ(t.value()->text(1, 39), "80");
  EXPECT_EQ(t.value()->variable(1).length, 2);

  // the first error in the text wins over a later one in an earlier-scanned range
  auto e = load("a,b\n1,2\n3,4\n5\n6,\"open\n", tiny);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().line, 4);
  EXPECT_NE(e.error().what.find("1 fields where the first line names 2"), std::string::npos) << e.error().what;
}

// A value longer than a character variable may be: found in any range, the
// first by line and column is reported.
TEST(CsvThreadedLoad, TooLongValuesInAnyRange) {
  const std::string long_value(kMaxCharacterLength + 1, 'w');
  const std::string csv = "a,b\n1,x\n2," + long_value + "\n" + long_value + ",y\n3," + long_value + "\n";
  const LoadResult whole = load(csv, {1, 0, 0});
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().line, 3);
  EXPECT_NE(whole.error().what.find("the value of b is longer than 32767 bytes"), std::string::npos) << whole.error().what;
  for (uint64_t range : {1000, 20000})
    EXPECT_EQ(difference(whole, load(csv, {3, range, 512})), "") << range;
  // a number that long in a column that turns to text is too long as text
  const std::string long_number(kMaxCharacterLength + 1, '7');
  const std::string late = "a\n" + long_number + "\n1\nx\n";
  const LoadResult text = load(late, {1, 0, 0});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().line, 2);
  EXPECT_EQ(difference(text, load(late, {3, 5000, 512})), "");
}

// Character columns of many blocks, cut into ranges inside blocks: codes
// of one length, words of many lengths, values over several lines, and a
// column that holds numbers until its last rows.
TEST(CsvThreadedLoad, TextColumnsAcrossRanges) {
  const int rows = 5000;
  std::vector<std::string> codes, words, late;
  std::string csv = "code,x,word,late\n";
  for (int i = 0; i < rows; ++i) {
    codes.push_back("K" + std::to_string(100000 + i));
    words.push_back(i % 11 == 0 ? "" : i % 13 == 0 ? "two\nlines" : std::string(1 + i % 37, static_cast<char>('a' + i % 26)));
    late.push_back(i == rows - 2 ? "word" : std::to_string(i % 100));
    csv += codes.back() + "," + std::to_string(i) + ",\"" + words.back() + "\"," + late.back() + "\n";
  }
  const LoadResult whole = load(csv, {1, 0, 0});
  ASSERT_TRUE(whole) << whole.error().message();
  const Dataset& d = *whole.value();
  ASSERT_EQ(d.observation_count(), rows);
  ASSERT_EQ(d.variable(3).type, VarType::Character);
  EXPECT_EQ(d.variable(2).length, 37);
  for (int i = 0; i < rows; ++i) {
    ASSERT_EQ(d.text(0, i), codes[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(d.text(2, i), words[static_cast<size_t>(i)]) << i;
    ASSERT_EQ(d.text(3, i), late[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(d.record(rows - 1).line, 2 + (rows - 1) + (rows - 1) / 13 - (rows - 1) / 143);
  for (uint64_t range : {9999, 70001})
    EXPECT_EQ(difference(whole, load(csv, {4, range, 4096})), "") << range;
}

// A file is read in ranges too (each thread reads its own part).
TEST(CsvThreadedLoad, FilesInRanges) {
  zav_test::TempDir dir;
  std::string csv = "g,x,c\n";
  for (int i = 0; i < 500; ++i)
    csv += std::to_string(i / 50) + "," + std::to_string(i * 0.25) + ",\"" + (i % 7 ? "a" : "b\nc") + "\"\n";
  const auto path = dir.write("f.csv", csv);
  const LoadResult whole = load(csv, {1, 0, 0});
  ASSERT_TRUE(whole) << whole.error().message();
  for (uint64_t range : {7, 4096}) {
    const LoadResult split = detail::parse_dataset_file("T", path, {}, {}, {4, range, 16});
    EXPECT_EQ(difference(whole, split), "") << range;
    ASSERT_TRUE(split) << split.error().message();
    EXPECT_EQ(split.value()->observation_count(), 500);
    EXPECT_EQ(split.value()->record(499).line, 2 + 499 + 499 / 7 + 1);
  }
}

}  // namespace
}  // namespace platform::data
