// Statement texts to ParsedStatements: every statement and option of the
// grammar, with the flags, value slots and lists (with their markers) that
// the procedure reads, checked against the numbering the procedure relies on.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "parser_harness.h"

namespace parser_test {
namespace {

using namespace zav;

// One statement text with its complete expected outcome. What a row leaves out is checked too: an
// unlisted flag must be clear, and a slot in neither map must not be given. SLOT_DATA is the
// exception, since check handles it through the dataset field alone.
struct Case {
  const char* text;
  std::vector<int> flags;                 // every flag that must be set, no other
  std::map<int, double> numbers;          // number slots that must be given
  // A spec with no words still asks for a given slot, one with an item count of 0. That differs
  // from leaving the slot out of the map, which asks for a slot that is not given.
  std::map<int, const char*> lists;       // list slots that must be given: names and markers
  // Rows whose text has no DATA= keep this default, because the parser is expected to fill
  // SLOT_DATA even then.
  const char* dataset = "scores";         // the data set of SLOT_DATA
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes instead of its statement text.
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

// "-3 a -2 -4 b -5" -> the list entries: integers as they are, names as
// their variable numbers.
std::vector<int32_t> entries(const char* spec) {
  // Order and repeats are kept as written, because check compares the result with the slot's list
  // element by element.
  std::vector<int32_t> out;
  std::istringstream in(spec);
  std::string word;
  while (in >> word) {
    // The first character decides: a minus sign or a digit makes the word an integer, anything
    // else is looked up as a variable name. The cast is needed because std::isdigit is undefined
    // for negative char values.
    if (word[0] == '-' || std::isdigit(static_cast<unsigned char>(word[0])))
      out.push_back(std::stoi(word));
    else
      out.push_back(var(word));
  }
  return out;
}

// Parses the text and compares the whole result with the row: status, log, every flag, then every
// slot. It returns void because the ASSERT macros need that; a failed one leaves only this
// function, so a caller that added steps after it would still run them.
void check(const Case& c) {
  // Both parameterized suites share this function, so the trace is what ties a failure here to its
  // statement.
  SCOPED_TRACE(c.text);
  // p owns the log and the result. The references and pointers taken below reach into it, so it
  // has to live to the end of the function.
  const auto p = parse(c.text);
  const platform::parser::ParseResult& r = *p->result;
  ASSERT_EQ(r.status, 0) << p->log.all;
  // A status of 0 alone is not enough: a message that leaves the status unchanged also fails the
  // row.
  EXPECT_TRUE(p->log.messages.empty()) << p->log.all;
  const ParsedStatements& block = *r.block();
  // Runs over each bit of the flag bytes, eight to a byte, and not just over the named options, so
  // a stray bit that belongs to no option is caught as well.
  for (int n = 0; n < 8 * kOptionFlagBytes; ++n) {
    const bool want = std::find(c.flags.begin(), c.flags.end(), n) != c.flags.end();
    EXPECT_EQ(option_flag_set(block, n), want) << "flag " << n;
  }
  // Must hold before the loop below, which indexes the slots up to kSlotCount.
  ASSERT_EQ(r.slot_count(), kSlotCount);
  const ValueSlot* slots = block.value_slots;
  for (int s = 0; s < kSlotCount; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    // Expected to be given in each row, with or without DATA= in the text. The continue skips the
    // two maps, so an entry for SLOT_DATA in either of them would go unnoticed.
    if (s == SLOT_DATA) {
      EXPECT_EQ(slots[s].given, 1);
      ASSERT_NE(slots[s].dataset_handle, nullptr);
      // The cast is unchecked: it relies on the handle pointing at the DatasetVariables that the
      // parser was given for this data set.
      const auto* v = static_cast<const platform::parser::DatasetVariables*>(slots[s].dataset_handle);
      // Data sets are told apart by their number of variables only. Any name other than "scores"
      // expects 2, so a further data set of another size needs a change here.
      EXPECT_EQ(v->variable_count(), std::string(c.dataset) == "scores" ? scores_variables().variable_count() : 2);
      continue;
    }
    // Numbers are looked up first, so a slot entered in both maps would have only its number
    // checked.
    if (const auto it = c.numbers.find(s); it != c.numbers.end()) {
      EXPECT_EQ(slots[s].given, 1);
      // Exact comparison, with no tolerance. Time constants count seconds, so '01:30't is 1 * 3600
      // + 30 * 60 = 5400. Dates count days from 1 January 1960, and as 1960 has 366 days, ten
      // seconds into 1 January 1961 is 366 * 86400 + 10 = 31622410.
      EXPECT_EQ(slots[s].numeric_value, it->second);
    } else if (const auto lt = c.lists.find(s); lt != c.lists.end()) {
      EXPECT_EQ(slots[s].given, 1);
      // Markers count as items. For "PAIRED a*b c:d;" the spec gives 11 entries: each request has
      // -3 before its left side, -2 for "*" or -1 for ":", and -4 before its right side, while a
      // single -5 closes the whole list.
      const std::vector<int32_t> want = entries(lt->second);
      // Has to stop the check on a mismatch, because the copy below reads item_count elements from
      // item_list.
      ASSERT_EQ(slots[s].item_count, static_cast<int32_t>(want.size()));
      const std::vector<int32_t> got(slots[s].item_list, slots[s].item_list + slots[s].item_count);
      EXPECT_EQ(got, want);
    } else {
      // Catches a value that lands in the wrong slot, which the checks of the expected slots alone
      // would miss.
      EXPECT_EQ(slots[s].given, 0);
    }
  }
}

// The procedure statement and its options. Flag and slot numbers are the
// procedure's (OptionFlag, SlotIndex).
const Case kProcedureCases[] = {
    {"BORVA;", {}, {}, {}},
    {"borva data=scores;", {}, {}, {}},
    {"BORVA DATA=other;", {}, {}, {}, "other"},
    {"BORVA DATA='other';", {}, {}, {}, "other"},
    {"BORVA COCHRAN;", {OPT_COCHRAN}, {}, {}},
    {"BORVA H0=2.5;", {}, {{SLOT_H0, 2.5}}, {}},
    {"BORVA HO=-1;", {}, {{SLOT_H0, -1.0}}, {}},
    {"BORVA H0 = - 1;", {}, {{SLOT_H0, -1.0}}, {}},
    {"BORVA ALPHA=0.1;", {}, {{SLOT_ALPHA, 0.1}}, {}},
    {"BORVA ALPHA=.05;", {}, {{SLOT_ALPHA, 0.05}}, {}},
    {"BORVA ALPHA=1e-2;", {}, {{SLOT_ALPHA, 0.01}}, {}},
    {"BORVA CI=EQUAL;", {OPT_CI_EQUAL}, {}, {}},
    {"BORVA CI=UMPU;", {OPT_CI_UMPU}, {}, {}},
    {"BORVA CL=UMP;", {OPT_CI_UMPU}, {}, {}},
    {"BORVA CI=NONE;", {OPT_CI_NONE}, {}, {}},
    {"BORVA CI=NO;", {OPT_CI_NONE}, {}, {}},
    {"BORVA CI=EQUAL NONE;", {OPT_CI_EQUAL, OPT_CI_NONE}, {}, {}},
    {"BORVA BYVAR;", {}, {}, {}},
    {"BORVA NOBYVAR;", {OPT_NOBYVAR}, {}, {}},
    {"BORVA SIDES=2;", {}, {{SLOT_SIDES, 2.0}}, {}},
    {"BORVA SIDES=1;", {}, {{SLOT_SIDES, 1.0}}, {}},
    {"BORVA SIDES=L;", {OPT_SIDES_L}, {}, {}},
    {"BORVA SIDED=LOWER;", {OPT_SIDES_L}, {}, {}},
    {"BORVA SIDE=U;", {OPT_SIDES_U}, {}, {}},
    {"BORVA SIDES=UPPER;", {OPT_SIDES_U}, {}, {}},
    {"BORVA DIST=NORMAL;", {OPT_DIST_NORMAL}, {}, {}},
    {"BORVA DISTRIBUTION=NORM;", {OPT_DIST_NORMAL}, {}, {}},
    {"BORVA DIST=LOGNORMAL;", {OPT_DIST_LOGNORMAL}, {}, {}},
    {"BORVA DIST=LOG;", {OPT_DIST_LOGNORMAL}, {}, {}},
    {"BORVA TEST=DIFF;", {OPT_TEST_DIFF}, {}, {}},
    {"BORVA TEST=DIFFERENCE;", {OPT_TEST_DIFF}, {}, {}},
    {"BORVA TEST=RATIO;", {OPT_TEST_RATIO}, {}, {}},
    {"BORVA TOST(0.8);", {OPT_TOST}, {{SLOT_TOST_FIRST, 0.8}}, {}},
    {"BORVA TOST(-0.5, 0.5);", {OPT_TOST}, {{SLOT_TOST_FIRST, -0.5}, {SLOT_TOST_SECOND, 0.5}}, {}},
    {"BORVA TOST(-2,+3);", {OPT_TOST}, {{SLOT_TOST_FIRST, -2.0}, {SLOT_TOST_SECOND, 3.0}}, {}},
    {"BORVA ORDER=FORMATTED;", {}, {}, {{SLOT_ORDER, "-38"}}},
    {"BORVA ORDER=DATA;", {}, {}, {{SLOT_ORDER, "-39"}}},
    {"BORVA ORDER=FREQ;", {}, {}, {{SLOT_ORDER, "-40"}}},
    {"BORVA ORDER=INTERNAL;", {}, {}, {{SLOT_ORDER, "-41"}}},
    {"BORVA ORDER=MIXED ORDER=DATA;", {}, {}, {{SLOT_ORDER, "-42 -39"}}},
    {"BORVA PLOTS;", {OPT_PLOTS}, {}, {}},
    {"BORVA PLOT;", {OPT_PLOTS}, {}, {}},
    {"BORVA PLOTS(UNPACK);", {OPT_PLOTS, OPT_PLOTS_UNPACK}, {}, {}},
    {"BORVA PLOTS(UNPACKPANEL ONLY SHOWH0);", {OPT_PLOTS, OPT_PLOTS_UNPACK, OPT_PLOTS_ONLY, OPT_PLOTS_SHOWH0}, {}, {}},
    {"BORVA PLOTS(UNPACKPANELS UNPANEL SHOWNULL);", {OPT_PLOTS, OPT_PLOTS_UNPACK, OPT_PLOTS_SHOWH0}, {}, {}},
    {"BORVA PLOTS=HISTOGRAM;", {OPT_PLOTS, OPT_PLOT_HISTOGRAM}, {}, {}},
    {"BORVA PLOTS=(HIST HISTDENS BOX BOXPLOT QQ QQPLOT ALL NONE);",
     {OPT_PLOTS, OPT_PLOT_HISTOGRAM, OPT_PLOT_BOX, OPT_PLOT_QQ, OPT_PLOTS_ALL, OPT_PLOTS_NONE}, {}, {}},
    {"BORVA PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP TYPE=TEST);",
     {OPT_PLOTS, OPT_PLOTS_ONLY, OPT_PLOT_INTERVAL, OPT_INTERVAL_PERGROUP, OPT_INTERVAL_TEST}, {}, {}},
    {"BORVA PLOTS=INTERVALPLOT(TYPE=PERGRP TYPE=TREATMENT TYPE=TRT TYPE=PERIOD TYPE=PRD);",
     {OPT_PLOTS, OPT_PLOT_INTERVAL, OPT_INTERVAL_PERGROUP, OPT_INTERVAL_TREATMENT, OPT_INTERVAL_PERIOD}, {}, {}},
    {"BORVA PLOTS=(SUMMARY(UNPACK) SUMMARYPLOT);", {OPT_PLOTS, OPT_PLOT_SUMMARY, OPT_SUMMARY_UNPACK}, {}, {}},
    {"BORVA PLOTS=PROFILES(TYPE=TREATMENT);", {OPT_PLOTS, OPT_PLOT_PROFILES, OPT_PROFILES_TREATMENT}, {}, {}},
    {"BORVA PLOTS=PROFILESPLOT(TYPE=PERIOD TYPE=TRT);",
     {OPT_PLOTS, OPT_PLOT_PROFILES, OPT_PROFILES_PERIOD, OPT_PROFILES_TREATMENT}, {}, {}},
    {"BORVA PLOTS=AGREEMENT(TYPE=PERIOD);", {OPT_PLOTS, OPT_PLOT_AGREEMENT, OPT_AGREEMENT_PERIOD}, {}, {}},
    {"BORVA PLOTS=AGREEMENTPLOT(TYPE=TREATMENT TYPE=PRD);",
     {OPT_PLOTS, OPT_PLOT_AGREEMENT, OPT_AGREEMENT_TREATMENT, OPT_AGREEMENT_PERIOD}, {}, {}},
    {"BORVA XDEVTESTX;", {OPT_XDEVTESTX}, {}, {}},
    // Constants of the date, time and datetime classes are numbers too.
    {"BORVA H0='02JAN1960'd;", {}, {{SLOT_H0, 1.0}}, {}},
    {"BORVA H0='01:30't;", {}, {{SLOT_H0, 5400.0}}, {}},
    {"BORVA H0='01jan1961:00:00:10'dt;", {}, {{SLOT_H0, 366.0 * 86400 + 10}}, {}},
    {"BORVA DATA=scores COCHRAN NOBYVAR ALPHA=0.01 SIDES=U TEST=RATIO DIST=LOGNORMAL CI=UMPU;",
     {OPT_COCHRAN, OPT_NOBYVAR, OPT_SIDES_U, OPT_TEST_RATIO, OPT_DIST_LOGNORMAL, OPT_CI_UMPU},
     {{SLOT_ALPHA, 0.01}}, {}},
};

// The statements after the procedure statement.
const Case kStatementCases[] = {
    {"BORVA; VAR;", {}, {}, {{SLOT_VAR, ""}}},
    {"BORVA; VAR y x1;", {}, {}, {{SLOT_VAR, "y x1"}}},
    {"BORVA; VARIABLE y;", {}, {}, {{SLOT_VAR, "y"}}},
    {"BORVA; VARIABLES y;", {}, {}, {{SLOT_VAR, "y"}}},
    {"BORVA; var X1-x3 y;", {}, {}, {{SLOT_VAR, "x1 x2 x3 y"}}},
    {"BORVA; VAR x4-x2;", {}, {}, {{SLOT_VAR, "x4 x3 x2"}}},
    {"BORVA; VAR x2--w;", {}, {}, {{SLOT_VAR, "x2 x3 x4 x5 y w"}}},
    {"BORVA; VAR d-NUMERIC-z10;", {}, {}, {{SLOT_VAR, "d L U DATA TEST ALPHA z10"}}},
    {"BORVA; VAR x:;", {}, {}, {{SLOT_VAR, "x1 x2 x3 x4 x5"}}},
    {"BORVA; VAR _NUMERIC_;", {}, {}, {{SLOT_VAR, "x1 x2 x3 x4 x5 y w f a b c d L U DATA TEST ALPHA z10"}}},
    // _ALL_ in a numeric list keeps the numeric variables.
    {"BORVA; VAR _ALL_;", {}, {}, {{SLOT_VAR, "x1 x2 x3 x4 x5 y w f a b c d L U DATA TEST ALPHA z10"}}},
    // Keywords where the grammar takes only a name are names.
    {"BORVA; VAR L U DATA TEST ALPHA;", {}, {}, {{SLOT_VAR, "L U DATA TEST ALPHA"}}},
    {"BORVA; VAR y / IGNOREPERIOD;", {OPT_IGNOREPERIOD}, {}, {{SLOT_VAR, "y"}}},
    {"BORVA; VAR x1 x2 / CROSSOVER=(t1 t2);", {}, {},
     {{SLOT_VAR, "x1 x2"}, {SLOT_CROSSOVER_FIRST, "t1"}, {SLOT_CROSSOVER_SECOND, "t2"}}},
    {"BORVA; VAR x1 x2 / CROSSOVER=(a b) IGNOREPERIOD;", {OPT_IGNOREPERIOD}, {},
     {{SLOT_VAR, "x1 x2"}, {SLOT_CROSSOVER_FIRST, "a"}, {SLOT_CROSSOVER_SECOND, "b"}}},
    {"BORVA; VAR x1; VAR y;", {}, {}, {{SLOT_VAR, "y"}}},  // a later VAR statement replaces the list
    {"BORVA; CLASS grp;", {}, {}, {{SLOT_CLASS, "grp"}}},
    {"BORVA; CLASSES a;", {}, {}, {{SLOT_CLASS, "a"}}},
    {"BORVA; CLASS DATA;", {}, {}, {{SLOT_CLASS, "DATA"}}},
    {"BORVA; FREQ f;", {}, {}, {{SLOT_FREQ, "f"}}},
    {"BORVA; FREQUENCY f;", {}, {}, {{SLOT_FREQ, "f"}}},
    {"BORVA; WEIGHT w;", {}, {}, {{SLOT_WEIGHT, "w"}}},
    {"BORVA; WEIGHTS w;", {}, {}, {{SLOT_WEIGHT, "w"}}},
    {"BORVA; BY grp;", {}, {}, {{SLOT_BY, "grp"}}},
    {"BORVA; BY DESCENDING grp y NOTSORTED;", {}, {}, {{SLOT_BY, "grp y"}}},
    {"BORVA; BY _CHARACTER_;", {}, {}, {{SLOT_BY, "name grp t1 t2"}}},
    {"BORVA; BY _CHAR_ name-CHARACTER-t1 grp-CHAR-t2;", {}, {}, {{SLOT_BY, "name grp t1 t2 name grp t1 grp t1 t2"}}},
    // The PAIRED example: a * b and c : d.
    {"BORVA; PAIRED a*b c:d;", {}, {}, {{SLOT_PAIRED, "-3 a -2 -4 b -3 c -1 -4 d -5"}}},
    {"BORVA; PAIR (a b)*(c d);", {}, {}, {{SLOT_PAIRED, "-3 a b -2 -4 c d -5"}}},
    {"BORVA; PAIRED (x1-x3):(a b c) L*U;", {}, {},
     {{SLOT_PAIRED, "-3 x1 x2 x3 -1 -4 a b c -3 L -2 -4 U -5"}}},
    {"BORVA DATA=scores H0=1 ALPHA=0.1; CLASS grp; VAR y w; FREQ f; WEIGHT w; BY grp;", {}, {{SLOT_H0, 1.0}, {SLOT_ALPHA, 0.1}},
     {{SLOT_CLASS, "grp"}, {SLOT_VAR, "y w"}, {SLOT_FREQ, "f"}, {SLOT_WEIGHT, "w"}, {SLOT_BY, "grp"}}},
    {"/* comment */ BORVA /* in the middle */ ALPHA=0.2; * a comment statement; VAR y;", {}, {{SLOT_ALPHA, 0.2}},
     {{SLOT_VAR, "y"}}},
};

class ProcedureStatement : public ::testing::TestWithParam<Case> {};
TEST_P(ProcedureStatement, FillsFlagsAndSlots) { check(GetParam()); }
// Test names end in the row's index, so a row inserted in the middle of the table renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Options, ProcedureStatement, ::testing::ValuesIn(kProcedureCases));

// A separate fixture gives the list statements their own suite name, so they can be filtered apart
// from the procedure options.
class OtherStatements : public ::testing::TestWithParam<Case> {};
TEST_P(OtherStatements, FillLists) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Statements, OtherStatements, ::testing::ValuesIn(kStatementCases));

// BY items carry their own order for the host's BY-group service.
TEST(ByStatement, KeepsDescendingAndNotsorted) {
  // DESCENDING applies to the one item that follows it: y stands between two descending items and
  // stays ascending. The value slot holds only variable numbers, so this order is visible in
  // by_variables alone.
  const auto p = parse("BORVA; BY DESCENDING grp y DESCENDING x1 NOTSORTED;");
  ASSERT_EQ(p->result->status, 0) << p->log.all;
  const auto& by = p->result->by_variables();
  // Guards the indexing below.
  ASSERT_EQ(by.size(), 3u);
  EXPECT_EQ(by[0].number, var("grp"));
  EXPECT_TRUE(by[0].descending);
  EXPECT_EQ(by[1].number, var("y"));
  EXPECT_FALSE(by[1].descending);
  EXPECT_EQ(by[2].number, var("x1"));
  EXPECT_TRUE(by[2].descending);
  // NOTSORTED belongs to the statement as a whole, hence one flag on the result and not one per
  // item.
  EXPECT_TRUE(p->result->by_notsorted);

  // A name prefix after DESCENDING passes the order on to each variable it expands to, here x1 to
  // x5.
  const auto q = parse("BORVA; BY DESCENDING x:;");
  // The size is asserted first because the loop below would pass without checking anything on an
  // empty list.
  ASSERT_EQ(q->result->by_variables().size(), 5u);
  for (const auto& item : q->result->by_variables()) EXPECT_TRUE(item.descending);
  EXPECT_FALSE(q->result->by_notsorted);
}

// The slot the data set went into is the one the grammar's data set action
// named (the host hands the BY statement to that slot's data set).
TEST(ParsedStatements, TheDatasetSlotIsTheOneTheGrammarsActionFilled) {
  const auto named = parse("BORVA DATA=other;");
  ASSERT_EQ(named->result->status, 0) << named->log.all;
  EXPECT_EQ(named->result->dataset_slot, SLOT_DATA);
  EXPECT_NE(named->result->slot(SLOT_DATA).dataset_handle, nullptr);
  // With no DATA= the default data set still goes into the same slot, so a BY statement has a data
  // set to refer to.
  const auto by_default = parse("BORVA; BY grp;");
  EXPECT_EQ(by_default->result->dataset_slot, SLOT_DATA);
  // When the named data set cannot be opened the slot number is -1, not SLOT_DATA, so code that
  // uses it as an index has to test it first.
  const auto not_opened = parse("BORVA DATA=nosuch; BY grp;");
  EXPECT_EQ(not_opened->result->dataset_slot, -1);
}

}  // namespace
}  // namespace parser_test
