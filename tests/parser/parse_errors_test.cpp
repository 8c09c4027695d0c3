// Syntax errors with their repair, and the errors of values, variables and
// data sets, as the user reads them in the log: the statement with a marker
// under the place, the message, and the parse status that stops the step.
#include <gtest/gtest.h>

#include "parser_harness.h"

namespace parser_test {
namespace {

using platform::parser::kStatusSyntaxError;
using platform::parser::kStatusValueError;

struct ErrorCase {
  const char* text;
  int status;
  const char* statement;  // the statement shown above the marker (after its line number)
  const char* marker;     // the marker line under it
  std::vector<const char*> log;  // every message, in order
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.text; }

// Each keyword once, in its main spelling: no alias (CL, DISTRIBUTION,
// PLOT, SIDE, SIDED, nor HO, the unmarked second spelling of H0) and not the
// developer option XDEVTESTX.
const char* const kProcOptions =
    "\";\", \"ALPHA\", \"BYVAR\", \"CI\", \"COCHRAN\", \"DATA\", \"DIST\", \"H0\", \"NOBYVAR\", "
    "\"ORDER\", \"PLOTS\", \"SIDES\", \"TEST\", \"TOST\"";

const std::string kMissingSemicolon = "ERROR: Syntax error at \"VAR\" (line 1), expecting one of the following: \";\", "
                                      "\"(\", " + std::string(kProcOptions).substr(5) + ".";
// Two edits from COCHRAN, which the ERROR names first.
const std::string kMisspelt = "ERROR: Syntax error at \"CHOCRAN\" (line 1): did you mean COCHRAN? Expecting one of "
                              "the following: " + std::string(kProcOptions) + ".";

const ErrorCase kCases[] = {
    // A missing semicolon: the statement is closed before the next one.
    {"BORVA DATA=scores VAR y;", kStatusSyntaxError, "BORVA DATA=scores VAR y;", "                  ^^^",
     {kMissingSemicolon.c_str(), "NOTE: The statement was repaired: it was read as if \";\" stood before \"VAR\"."}},
    {"BORVA; VAR y", kStatusSyntaxError, "VAR y", "     ^",
     {"ERROR: Syntax error: the statement ends (line 1) where one of the following is expected: \";\", a name, "
      "a name literal, \"-\", \"/\", \":\", \"_ALL_\", \"_CHARACTER_\", \"_NUMERIC_\".",
      "NOTE: The statement was repaired: it was read as if \";\" stood at its end."}},
    // A misspelt keyword: the expected keywords are listed; the cheapest
    // repair reads it as the DATA= name (insert costs 10 + 10).
    {"BORVA CHOCRAN;", kStatusSyntaxError, "BORVA CHOCRAN;", "      ^^^^^^^",
     {kMisspelt.c_str(), "NOTE: The statement was repaired: it was read as if \"DATA =\" stood before \"CHOCRAN\"."}},
    // SIDES= takes an integer only.
    {"BORVA SIDES=1.5;", kStatusSyntaxError, "BORVA SIDES=1.5;", "            ^^^",
     {"ERROR: Syntax error at \"1.5\" (line 1), expecting one of the following: an integer, \"L\", \"U\".",
      "NOTE: The statement was repaired: it was read as if an integer \"ALPHA =\" stood before \"1.5\"."}},
    // Deleting a stray token (cost 10) is cheaper than anything else.
    {"BORVA; VAR y % w;", kStatusSyntaxError, "VAR y % w;", "      ^",
     {"ERROR: Syntax error at \"%\" (line 1), expecting one of the following: \";\", a name, a name literal, "
      "\"-\", \"/\", \":\", \"_ALL_\", \"_CHARACTER_\", \"_NUMERIC_\".",
      "NOTE: The statement was repaired: it was read without \"%\"."}},
    // CHAR, the second spelling of CHARACTER, is not listed beside it.
    {"BORVA; VAR a- ;", kStatusSyntaxError, "VAR a- ;", "       ^",
     {"ERROR: Syntax error at \";\" (line 1), expecting one of the following: a name, a name literal, \"-\", "
      "\"CHARACTER\", \"NUMERIC\".",
      "NOTE: The statement was repaired: it was read as if a name stood before \";\"."}},
    // Deleting a name costs 50, still within the limit of 63.
    {"BORVA; CLASS a b;", kStatusSyntaxError, "CLASS a b;", "        ^",
     {"ERROR: Syntax error at \"b\" (line 1), expecting one of the following: \";\".",
      "NOTE: The statement was repaired: it was read without \"b\"."}},
    {"BORVA; PAIRED a b;", kStatusSyntaxError, "PAIRED a b;", "         ^",
     {"ERROR: Syntax error at \"b\" (line 1), expecting one of the following: \"*\", \":\".",
      "NOTE: The statement was repaired: it was read as if \"*\" stood before \"b\"."}},
    {"BORVA H0=;", kStatusSyntaxError, "BORVA H0=;", "         ^",
     {"ERROR: Syntax error at \";\" (line 1), expecting one of the following: an integer, a number, a date "
      "constant, a time constant, a datetime constant.",
      "NOTE: The statement was repaired: it was read as if an integer stood before \";\"."}},
    // A repair beyond the cost limit: the statement is passed over.
    {"BORVA; VAR y / 12 34;", kStatusSyntaxError, "VAR y / 12 34;", "        ^^",
     {"ERROR: Syntax error at \"12\" (line 1), expecting one of the following: \";\", \"CROSSOVER\", "
      "\"IGNOREPERIOD\".",
      "ERROR: The statement could not be repaired and is ignored."}},
    {"BORVA; VAR 'abc;", kStatusSyntaxError, "VAR 'abc;", "    ^^^^^",
     {"ERROR: The quoted string is not terminated.",
      "NOTE: The statement was repaired: it was read without \"abc;\", and as if \";\" stood at its end."}},
    // Values, variables and data sets.
    {"BORVA ALPHA=1.5;", kStatusValueError, "BORVA ALPHA=1.5;", "            ^^^",
     {"ERROR: The value 1.5 is out of range: it must lie strictly between 0 and 1."}},
    {"BORVA ALPHA=0;", kStatusValueError, "BORVA ALPHA=0;", "            ^",
     {"ERROR: The value 0 is out of range: it must lie strictly between 0 and 1."}},
    {"BORVA; VAR y nosuch;", kStatusValueError, "VAR y nosuch;", "      ^^^^^^",
     {"ERROR: Variable nosuch not found."}},
    {"BORVA; VAR x1-x9;", kStatusValueError, "VAR x1-x9;", "    ^^^^^",
     {"ERROR: Variable x6 not found."}},
    {"BORVA; VAR y name;", kStatusValueError, "VAR y name;", "      ^^^^",
     {"ERROR: Variable name is character; this list takes numeric variables only."}},
    {"BORVA; FREQ grp;", kStatusValueError, "FREQ grp;", "     ^^^",
     {"ERROR: Variable grp is character; this list takes numeric variables only."}},
    {"BORVA; PAIRED a*t1;", kStatusValueError, "PAIRED a*t1;", "         ^^",
     {"ERROR: Variable t1 is character; this list takes numeric variables only."}},
    {"BORVA; VAR x1-y;", kStatusValueError, "VAR x1-y;", "    ^^^^",
     {"ERROR: The range x1-y is not valid: both names need the same stem and a number, in data set order for "
      "\"--\"."}},
    {"BORVA; VAR y--x1;", kStatusValueError, "VAR y--x1;", "    ^^^^^",
     {"ERROR: The range y--x1 is not valid: both names need the same stem and a number, in data set order for "
      "\"--\"."}},
    {"BORVA; VAR q:;", kStatusValueError, "VAR q:;", "    ^", {"ERROR: No variable of the type this list takes matches q:."}},
    {"BORVA; VAR name-CHAR-t2;", kStatusValueError, "VAR name-CHAR-t2;", "    ^^^^^^^^^^^^",
     {"ERROR: No variable of the type this list takes matches name-CHARACTER-t2."}},
    // Empty sides of PAIRED requests.
    {"BORVA; PAIRED ()*b;", kStatusValueError, "PAIRED ()*b;", "         ^",
     {"ERROR: The left side of PAIRED request 1 is empty."}},
    {"BORVA; PAIRED a*b c:();", kStatusValueError, "PAIRED a*b c:();", "              ^",
     {"ERROR: The right side of PAIRED request 2 is empty."}},
    {"BORVA DATA=nosuch; VAR y;", kStatusSyntaxError, "BORVA DATA=nosuch;", "           ^^^^^^",
     {"ERROR: Data set nosuch cannot be opened: it does not exist."}},
};

class ParseErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, ShowStatementPlaceAndMessage) {
  const ErrorCase& c = GetParam();
  const auto p = parse(c.text);
  EXPECT_EQ(p->result->status, c.status) << p->log.all;
  std::string want;
  for (const char* m : c.log) want += std::string(m) + "\n";
  EXPECT_EQ(p->log.all, want);
  ASSERT_GE(p->log.lines.size(), 2u);
  // The statement's line after its number, the marker under the place.
  EXPECT_EQ(p->log.lines[0], std::string("1     ") + c.statement);
  EXPECT_EQ(p->log.lines[1], std::string("      ") + c.marker);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseErrors, ::testing::ValuesIn(kCases));

// A missing semicolon is repaired so that the next statement still counts:
// the variables of the VAR statement are there, only the status stops the step.
TEST(ParseRepair, MissingSemicolonKeepsTheNextStatement) {
  const auto p = parse("BORVA DATA=scores NOBYVAR VAR y w; CLASS grp;");
  EXPECT_EQ(p->result->status, kStatusSyntaxError);
  const zav::ParsedStatements& b = *p->result->block();
  EXPECT_TRUE(zav::option_flag_set(b, zav::OPT_NOBYVAR));
  ASSERT_EQ(b.value_slots[zav::SLOT_VAR].item_count, 2);
  EXPECT_EQ(b.value_slots[zav::SLOT_VAR].item_list[1], var("w"));
  EXPECT_EQ(b.value_slots[zav::SLOT_CLASS].item_count, 1);
}

// A repair's inserted tokens carry no values: no made-up variable, number
// or data set, and no error of their own.
TEST(ParseRepair, InsertedTokensCarryNoValues) {
  const auto p = parse("BORVA; VAR y / CROSSOVER=(t1);");
  EXPECT_EQ(p->result->status, kStatusSyntaxError);
  EXPECT_EQ(p->log.messages.size(), 2u) << p->log.all;
  const zav::ValueSlot* slots = p->result->block()->value_slots;
  EXPECT_EQ(slots[zav::SLOT_CROSSOVER_SECOND].item_count, 0);
  const auto q = parse("BORVA H0=;");
  EXPECT_EQ(q->result->block()->value_slots[zav::SLOT_H0].given, 0);
}

// Errors in several statements are all reported; the worst status stays.
TEST(ParseRepair, EveryStatementIsChecked) {
  const auto p = parse("BORVA ALPHA=2; VAR nosuch; CLASS a b;");
  ASSERT_EQ(p->log.messages.size(), 4u) << p->log.all;
  EXPECT_EQ(p->result->status, kStatusValueError);
  EXPECT_EQ(p->result->error_count, 3);
}

}  // namespace
}  // namespace parser_test

namespace parser_test {
namespace {

// In a statement over several lines the error's own line is shown, with
// its number in the program.
TEST(ParsePlace, ShowsTheLineOfTheError) {
  const auto p = parse("BORVA DATA=scores\n  ALPHA=0.1\n  SIDES=1.5;", {false, false, 7});
  ASSERT_GE(p->log.lines.size(), 2u);
  EXPECT_EQ(p->log.lines[0], "9       SIDES=1.5;");
  EXPECT_EQ(p->log.lines[1], "              ^^^");
  ASSERT_FALSE(p->log.messages.empty());
  EXPECT_EQ(p->log.messages[0].args[1], "9");
}

}  // namespace
}  // namespace parser_test

namespace parser_test {
namespace {

// A statement with many errors shows the first kMaxStatementErrors of them
// (each with its line, marker and repair), then one message that says the
// rest are not shown; every error still counts, and the next statement's
// errors are shown again.
TEST(ParseErrorCap, ManyErrorsInOneStatement) {
  using platform::parser::kMaxStatementErrors;
  std::string text = "BORVA;\nVAR y";
  for (int i = 0; i < 100; ++i) text += " % y y y y y y";
  text += ";\nCLASS a b;";
  const auto p = parse(text);
  int syntax = 0, repaired = 0, capped = 0;
  for (const LoggedMessage& m : p->log.messages) {
    syntax += m.number == platform::parser::MSG_SYNTAX_ERROR;
    repaired += m.number == platform::parser::MSG_REPAIRED;
    capped += m.number == platform::parser::MSG_TOO_MANY_ERRORS;
  }
  EXPECT_EQ(syntax, kMaxStatementErrors + 1) << p->log.all;  // the VAR statement's, and CLASS's
  EXPECT_EQ(repaired, kMaxStatementErrors + 1);
  EXPECT_EQ(capped, 1);
  EXPECT_NE(p->log.all.find("ERROR: The statement that starts on line 2 has more than 20 errors; the rest of its "
                            "errors are not shown."),
            std::string::npos)
      << p->log.all;
  EXPECT_NE(p->log.all.find("Syntax error at \"b\" (line 3)"), std::string::npos);
  EXPECT_EQ(p->log.lines.size(), 2u * (kMaxStatementErrors + 1));  // a line and its marker per error shown
  EXPECT_EQ(p->result->error_count, 101);
  EXPECT_EQ(p->result->status, kStatusSyntaxError);
}

}  // namespace
}  // namespace parser_test
