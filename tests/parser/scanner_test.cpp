// The scanner: statements split at their semicolons (not inside quotes),
// comments passed over, token kinds and values; date, time and datetime
// constants against their day and second counts from 1 January 1960.
#include <gtest/gtest.h>

#include "parser/scanner.h"
#include "parser_harness.h"
#include "common/case_names.h"

namespace parser_test {
namespace {

using platform::parser::RawKind;
using platform::parser::scan_statements;

// Checks how text is cut into statements and tokens, mostly by calling scan_statements directly. A
// fixed table feeds one-token texts to a parameterised test that compares kind, text and value.
// The last test goes through parse() instead, to show that literals still work once the grammar
// and the data set's variables are involved.
TEST(Scanner, SplitsStatementsAndSkipsComments) {
  const auto s = scan_statements("BORVA /* a; b */ DATA='a;b' ; * skip this ;\n;VAR y");
  // The comment statement and the lone semicolon after it leave no statement behind.
  ASSERT_EQ(s.size(), 2u);
  // BORVA, DATA, the equals sign, the quoted text and the statement end.
  ASSERT_EQ(s[0].tokens.size(), 5u);
  EXPECT_EQ(s[0].tokens[3].kind, RawKind::kQuoted);
  EXPECT_EQ(s[0].tokens[3].text, "a;b");
  EXPECT_EQ(s[0].tokens[4].kind, RawKind::kStatementEnd);
  EXPECT_EQ(s[0].source, "BORVA /* a; b */ DATA='a;b' ;");
  EXPECT_EQ(s[1].source, "VAR y");  // ended by the text, not by ';'
  EXPECT_EQ(s[1].tokens.back().kind, RawKind::kWord);
}

// value_text is the token's text after quotes and suffix are removed and doubled quotes are
// joined. value is 0 for kinds that carry no number and is not compared for kInvalid.
struct KindCase {
  const char* text;
  RawKind kind;
  const char* value_text;
  double value;
};

// Rows worth noting: .a comes back as .A, though words keep their case. The year 60 is read as
// 1960, a leap year, so 1 March is day 31 + 29 = 60. A time may pass 24 hours, 25:00 being 90000
// seconds, but 60 minutes is invalid, as is 29 February 2001.
const KindCase kKinds[] = {
    {"x_1", RawKind::kWord, "x_1", 0},
    {"'it''s'", RawKind::kQuoted, "it's", 0},
    {"\"q\"", RawKind::kQuoted, "q", 0},
    {"'my var'n", RawKind::kNameLiteral, "my var", 0},
    {"12", RawKind::kInteger, "12", 12},
    {"1.25", RawKind::kNumber, "1.25", 1.25},
    {".5", RawKind::kNumber, ".5", 0.5},
    {"2E3", RawKind::kNumber, "2E3", 2000},
    {".", RawKind::kMissing, ".", 0},
    {".a", RawKind::kMissing, ".A", 0},
    {"lib.trial", RawKind::kCompound, "lib.trial", 0},
    {"best12.", RawKind::kFormat, "best12.", 0},
    {"12ab", RawKind::kInvalid, "12ab", 0},
    // Days from 1 January 1960: 1 January 2000 is 40 years with 10 leap days.
    {"'01JAN1960'd", RawKind::kDateLiteral, "01JAN1960", 0},
    {"'31dec1959'D", RawKind::kDateLiteral, "31dec1959", -1},
    {"'01jan2000'd", RawKind::kDateLiteral, "01jan2000", 40 * 365 + 10},
    {"'01mar60'd", RawKind::kDateLiteral, "01mar60", 31 + 29},
    {"'12:30:15't", RawKind::kTimeLiteral, "12:30:15", 12 * 3600 + 30 * 60 + 15},
    {"'02JAN1960:00:01'dt", RawKind::kDateTimeLiteral, "02JAN1960:00:01", 86400 + 60},
    {"'29FEB2001'd", RawKind::kInvalid, "29FEB2001", 0},
    {"'25:00't", RawKind::kTimeLiteral, "25:00", 25 * 3600},
    {"'1:60't", RawKind::kInvalid, "1:60", 0},
    {"'abc'x", RawKind::kInvalid, "abc", 0},
};

class TokenKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(TokenKinds, ReadsKindAndValue) {
  const KindCase& c = GetParam();
  const auto s = scan_statements(c.text);
  ASSERT_EQ(s.size(), 1u);
  // None of the texts has a semicolon, so no kStatementEnd token follows the one under test.
  ASSERT_EQ(s[0].tokens.size(), 1u);
  EXPECT_EQ(s[0].tokens[0].kind, c.kind);
  EXPECT_EQ(s[0].tokens[0].text, c.value_text);
  if (c.kind != RawKind::kInvalid) {
    EXPECT_EQ(s[0].tokens[0].value, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenKinds, ::testing::ValuesIn(kKinds),
                         zav_test::named_by([](const KindCase& c) { return std::string(c.text); }));

// Name literals stand for names, quoted strings for data set names.
TEST(Scanner, LiteralsReachTheParser) {
  const auto p = parse("BORVA DATA=\"scores\"; VAR 'x2'n;");
  EXPECT_EQ(p->result->status, 0) << p->log.all;
  const zav::ValueSlot& v = p->result->block()->value_slots[zav::SLOT_VAR];
  ASSERT_EQ(v.item_count, 1);
  // The slot holds variable numbers, not names: x2 is the second variable of scores, so 1.
  EXPECT_EQ(v.item_list[0], var("x2"));
}

}  // namespace
}  // namespace parser_test
