// The helpers and column attribute checks shared by the definition tests.
#include "tables/column_checks.h"

#include <gtest/gtest.h>

#include "host_api.h"

namespace table_test {

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find(' ', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) words.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

void expect_print_it(const zav::output::ColumnRecord& col, int ci_equal, int ci_umpu) {
  ASSERT_EQ(col.attributes.size(), 1u);
  EXPECT_EQ(col.attributes[0].name, "PrintIt");
  EXPECT_EQ(col.attributes[0].value.item_type, zav::ITEM_BOOL);
  int expected = ci_equal;
  if (col.name == "StdDev" || col.name == "CV") expected = ci_equal == 1 || ci_umpu == 1;
  if (col.name.rfind("UMPU", 0) == 0) expected = ci_umpu;
  EXPECT_EQ(col.attributes[0].value.integer, expected);
}

void expect_probt_header(const zav::output::ColumnRecord& col, const std::string& table, int sides) {
  ASSERT_EQ(col.attributes.size(), 1u);
  EXPECT_EQ(col.attributes[0].name, "ProbtHeader");
  EXPECT_EQ(col.attributes[0].value.item_type, zav::ITEM_TEXT);
  const int header = table == "EquivTests" ? 626 : 623 + sides;
  EXPECT_EQ(col.attributes[0].value.text, platform::message_text(181, header));
  EXPECT_FALSE(col.has_format_width);
}

}  // namespace table_test
