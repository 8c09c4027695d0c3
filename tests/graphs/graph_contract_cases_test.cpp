// The graph contract over every PLOTS= case of every design, each in BY
// groups with two analyses, in the default layout and with NOBYVAR: every
// graph's template is in the host's table, every column it reads is in the
// object it reads it from, and every dynamic naming a column names one of
// an attached object.
#include <gtest/gtest.h>

#include "graphs/graph_cases.h"

using namespace zav;

namespace {

using graph_test::DesignStep;

// Two BY groups; in each the first variable of a pair or response pair has
// a label and the second none, and the values are positive (lognormal).
const DesignStep kOneSample = {"one", "BY k; VAR x y;",
                               {{"ONE", "k,x,y\n1,5,2\n1,6,3\n1,8,2.5\n2,4,1\n2,7,2\n2,6.5,4\n"},
                                {"ONE.META", "label x \"Response time\"\n"}}};
const DesignStep kPaired = {"pair", "BY k; PAIRED a*b c*b;",
                            {{"PAIR", "k,a,b,c\n1,10,12,3\n1,11,11,4\n1,9,12,6\n2,12,15,2\n2,13,13,5\n2,10,14,3\n"},
                             {"PAIR.META", "label a \"Before\"\n"}}};
const DesignStep kTwoSample = {
    "two", "BY k; CLASS g; VAR x y;",
    {{"TWO", "k,g,x,y\n1,ctl,5,1\n1,ctl,6,2\n1,trt,8,4\n1,trt,9.5,3\n2,ctl,7,2\n2,ctl,6,5\n2,trt,9,3\n2,trt,8,6\n"},
     {"TWO.META", "label x \"Response time\"\n"}}};
const DesignStep kContractCrossover = {
    "cross", "BY k; VAR p1 p2 / CROSSOVER=(t1 t2);",
    {{"CROSS", "k,t1,t2,p1,p2\n1,A,B,10,12\n1,A,B,11,13\n1,B,A,12,10\n1,B,A,13,12\n"
               "2,A,B,9,11\n2,A,B,10,13\n2,B,A,14,12\n2,B,A,12,11\n"},
     {"CROSS.META", "label p1 \"Period one response\"\n"}}};

// Options every design takes: the defaults, ALL, NONE, SHOWH0, the sides,
// TOST and lognormal, alone and together.
const std::vector<std::string> kCommon = {
    "",
    "PLOTS=ALL",
    "PLOTS=NONE",
    "PLOTS(ONLY SHOWH0)=ALL",
    "PLOTS=ALL SIDES=L",
    "PLOTS=ALL SIDES=U",
    "PLOTS(SHOWH0)=ALL SIDES=U",
    "PLOTS=ALL DIST=LOGNORMAL",
    "PLOTS(SHOWH0)=ALL DIST=LOGNORMAL SIDES=L",
};

// Every request alone and its type options, with the common options.
void check_all_cases(const DesignStep& design, const std::vector<std::string>& own) {
  std::vector<std::string> cases = kCommon;
  cases.insert(cases.end(), own.begin(), own.end());
  for (const std::string& options : cases) {
    for (const char* layout : {"", " NOBYVAR"}) {
      const std::string all = options + layout;
      const size_t made = graph_test::check_contract(design, all);
      if (options != "PLOTS=NONE") {
        EXPECT_GT(made, 0u) << all;
      }
    }
  }
}

TEST(GraphContractCases, OneSample) {
  check_all_cases(kOneSample, {"PLOTS(ONLY)=SUMMARY", "PLOTS(ONLY)=HISTOGRAM", "PLOTS(ONLY)=BOX",
                               "PLOTS(ONLY)=INTERVAL", "PLOTS(ONLY)=QQ", "PLOTS(UNPACK)=SUMMARY",
                               "PLOTS(ONLY)=SUMMARY(UNPACK)", "PLOTS(UNPACK)=ALL TOST(4, 6)",
                               "PLOTS=ALL TOST(0.5, 2) DIST=LOGNORMAL"});
}

TEST(GraphContractCases, Paired) {
  check_all_cases(kPaired, {"PLOTS(ONLY)=SUMMARY", "PLOTS(ONLY)=HISTOGRAM", "PLOTS(ONLY)=BOX",
                            "PLOTS(ONLY)=INTERVAL", "PLOTS(ONLY)=PROFILES", "PLOTS(ONLY)=AGREEMENT",
                            "PLOTS(ONLY)=QQ", "PLOTS(UNPACK)=SUMMARY", "PLOTS(UNPACK)=ALL TOST(-1, 1)",
                            "PLOTS=ALL TEST=RATIO", "PLOTS=ALL TEST=RATIO DIST=NORMAL SIDES=U"});
}

TEST(GraphContractCases, TwoSample) {
  check_all_cases(kTwoSample, {"PLOTS(ONLY)=SUMMARY", "PLOTS(ONLY)=HISTOGRAM", "PLOTS(ONLY)=BOX",
                               "PLOTS(ONLY)=INTERVAL", "PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP)",
                               "PLOTS(ONLY)=INTERVAL(TYPE=TEST)", "PLOTS(ONLY)=QQ", "PLOTS(UNPACK)=SUMMARY",
                               "PLOTS(UNPACK)=ALL TOST(-1, 1)", "PLOTS=ALL TOST(0.8, 1.25) DIST=LOGNORMAL"});
}

TEST(GraphContractCases, Crossover) {
  check_all_cases(kContractCrossover,
                  {"PLOTS(ONLY)=HISTOGRAM", "PLOTS(ONLY)=BOX", "PLOTS(ONLY)=INTERVAL",
                   "PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP)", "PLOTS(ONLY)=INTERVAL(TYPE=PERIOD)",
                   "PLOTS(ONLY)=PROFILES", "PLOTS(ONLY)=PROFILES(TYPE=PERIOD)", "PLOTS(ONLY)=AGREEMENT",
                   "PLOTS(ONLY)=AGREEMENT(TYPE=PERIOD)", "PLOTS(ONLY)=QQ", "PLOTS=ALL TOST(-1, 1)",
                   "PLOTS=(INTERVAL(TYPE=PERIOD) PROFILES(TYPE=PERIOD) AGREEMENT(TYPE=PERIOD)) TOST(0.8, 1.25) "
                   "DIST=LOGNORMAL"});
  const DesignStep ignoring_period = {"cross", "BY k; VAR p1 p2 / CROSSOVER=(t1 t2) IGNOREPERIOD;",
                                      kContractCrossover.datasets};
  check_all_cases(ignoring_period, {"PLOTS(ONLY)=INTERVAL TOST(-1, 1)"});
}

}  // namespace
