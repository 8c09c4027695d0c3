// The helpers and column attribute checks shared by the definition tests,
// and the checks of each form of column (check_form).
#include "tables/column_checks.h"

#include <gtest/gtest.h>

#include "host_api.h"

using namespace zav;

namespace table_test {

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> words;
  size_t start = 0;
  // An iteration takes the text up to the next space and steps past it. For "a  b" the words are
  // "a", then an empty stretch at index 2 that is dropped, then "b".
  while (start < s.size()) {
    size_t end = s.find(' ', start);
    // The last word has no space after it, so it ends at the end of the string, and the next start
    // lies beyond the size, which ends the loop.
    if (end == std::string::npos) end = s.size();
    if (end > start) words.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

void expect_print_it(const platform::output::ColumnRecord& col, int ci_equal, int ci_umpu) {
  // A failed ASSERT returns from this helper only, which keeps the index below in range while the
  // caller goes on.
  ASSERT_EQ(col.attributes.size(), 1u);
  EXPECT_EQ(col.attributes[0].name, "PrintIt");
  EXPECT_EQ(col.attributes[0].value.item_type, zav::ITEM_BOOL);
  int expected = ci_equal;
  // With ci_equal 0 and ci_umpu 1, StdDev expects 1, LowerCLStdDev 0 and UMPULowerCLStdDev 1.
  if (col.name == "StdDev" || col.name == "CV") expected = ci_equal == 1 || ci_umpu == 1;
  // rfind from position 0 matches at the start of the name only, so this is a prefix test.
  if (col.name.rfind("UMPU", 0) == 0) expected = ci_umpu;
  EXPECT_EQ(col.attributes[0].value.integer, expected);
}

void expect_probt_header(const platform::output::ColumnRecord& col, const std::string& table, int sides) {
  ASSERT_EQ(col.attributes.size(), 1u);
  EXPECT_EQ(col.attributes[0].name, "ProbtHeader");
  EXPECT_EQ(col.attributes[0].value.item_type, zav::ITEM_TEXT);
  // A sides value of 0, 1 or 2 gives message 623, 624 or 625; EquivTests ignores sides.
  const int header = table == "EquivTests" ? 626 : 623 + sides;
  EXPECT_EQ(col.attributes[0].value.text, platform::message_text(zav::CATALOG_PROCEDURE, header));
  EXPECT_FALSE(col.has_format_width);
}

Form form_in_table(Form form, const std::string& table, const std::string& column) {
  // Mean and GeomMean are statistics and match neither test, so they keep their form even in
  // ConfLimits.
  if (table == "ConfLimits" && (form == Form::plain || column == "StdDev" || column == "CV")) return Form::printed;
  return form;
}

void expect_label(const platform::output::ColumnRecord& col, int label) {
  if (label) {
    EXPECT_TRUE(col.has_label);
    EXPECT_EQ(col.label, platform::message_text(zav::CATALOG_PROCEDURE, label));
  } else {
    EXPECT_FALSE(col.has_label);
  }
}

void expect_cell(const platform::output::ColumnRecord& col, bool character, const void* cell) {
  // This compares addresses: the column must be bound to this very buffer, not to one with equal
  // contents.
  EXPECT_EQ(col.cell, cell);
  EXPECT_EQ(col.type, character ? 6 : 5);
}

void expect_width_pair(const platform::output::ColumnRecord& col, int w) {
  EXPECT_EQ(col.length, w);
  // Both attributes are asserted first because the lines below dereference what the lookup
  // returns.
  ASSERT_TRUE(col.attribute("MinimumWidth"));
  ASSERT_TRUE(col.attribute("MaximumWidth"));
  EXPECT_EQ(col.attribute("MinimumWidth")->integer, w);
  EXPECT_EQ(col.attribute("MaximumWidth")->integer, w);
}

void expect_print_flag(const platform::output::ColumnRecord& col, const char* print, int nobyvar) {
  ASSERT_TRUE(col.attribute(print));
  EXPECT_EQ(col.attribute(print)->item_type, zav::ITEM_BOOL);
  EXPECT_EQ(col.attribute(print)->integer, nobyvar);
  // The three are the print flag and the two width attributes.
  EXPECT_EQ(col.attributes.size(), 3u);
}

void expect_plain(const platform::output::ColumnRecord& col) {
  EXPECT_FALSE(col.has_format_width);
  EXPECT_TRUE(col.attributes.empty());
}

void expect_one_char(const platform::output::ColumnRecord& col) {
  EXPECT_EQ(col.length, 1);
  EXPECT_EQ(col.format_width, 1);
  EXPECT_TRUE(col.attributes.empty());
}

void check_form(const platform::output::ColumnRecord& col, Form form, const FormDetails& details) {
  switch (form) {
    case Form::lead:
    case Form::text:
      expect_width_pair(col, details.width);
      // A failed assertion inside expect_width_pair returns here and not to the test, so the
      // attribute is looked up again before it is dereferenced.
      ASSERT_TRUE(col.attribute("MinimumWidth"));
      EXPECT_EQ(col.attribute("MinimumWidth")->item_type, zav::ITEM_INT);
      if (form == Form::lead && details.print_flag) {
        expect_print_flag(col, details.print_flag, details.nobyvar);
      } else {
        // A text column, or a lead column without a print flag such as Variable1, carries the two
        // widths and nothing else.
        EXPECT_EQ(col.attributes.size(), 2u);
      }
      break;
    case Form::statistic:
      EXPECT_TRUE(col.has_format_width);
      EXPECT_TRUE(col.format_name.empty());
      EXPECT_FALSE(col.has_length);
      EXPECT_TRUE(col.attributes.empty());
      // With a width of 0 the column must still have a format, but its numbers are left unchecked.
      if (details.statistic_width > 0) {
        EXPECT_TRUE(col.has_format_decimals);
        EXPECT_EQ(col.format_width, details.statistic_width);
        EXPECT_EQ(col.format_decimals, details.statistic_decimals);
      }
      break;
    case Form::probability:
      EXPECT_EQ(col.format_name, "PVALUE");
      EXPECT_TRUE(col.attributes.empty());
      break;
    case Form::plain:
      expect_plain(col);
      break;
    case Form::printed:
      expect_print_it(col, details.ci_equal, details.ci_umpu);
      break;
    case Form::pvalue:
      expect_probt_header(col, details.table, details.sides);
      break;
    case Form::comparator:
    case Form::one_char:
      expect_one_char(col);
      break;
  }
}

}  // namespace table_test
