// The graphs of one-sample analyses: which graphs each PLOTS= case makes,
// and each graph stated exactly (head, label, title and every dynamic) as
// the default, TOST, one-sided, SHOWH0 and lognormal analyses make them.
#include <gtest/gtest.h>

#include "graphs/graph_cases.h"

using namespace zav;

namespace {

using graph_test::DesignStep;
using graph_test::ExactGraph;
using graph_test::number_text;
using graph_test::PlotsCase;

// x has a label longer than its name, y none, z a label as long as its name.
const DesignStep kOneSample = {
    "one",
    "VAR x;",
    {{"ONE", "x,y,z\n4.1,3,1\n5.3,4,2\n6.0,,3\n5.5,6,4\n4.8,5,5\n"},
     {"ONE.META", "label x \"Weight gain\"\nlabel z \"Z\"\n"}},
};

const std::string kOneSampleSummary = "SummaryPanel [Graphics.Summary1] data: GraphData1Sample,GraphDataStats";
const std::string kOneSampleHistogram = "Histogram [Graphics.HistDens1] data: GraphData1Sample";
const std::string kOneSampleBox = "BoxPlot [Graphics.Box1] data: GraphData1Sample,GraphDataStats";
const std::string kOneSampleInterval = "Interval [Graphics.Interval] data: GraphDataStats";
const std::string kOneSampleQQ = "QQPlot [Graphics.QQ1] data: GraphData1Sample";
const std::string kOneSampleInGroup = " <Summary Panel>";

TEST(OneSampleGraphs, EachPlotsCaseMakesItsGraphsInOrder) {
  graph_test::check_plots_cases(
      kOneSample,
      {
          {"", {kOneSampleSummary, kOneSampleQQ}},  // the defaults: SUMMARY and QQ
          {"PLOTS(ONLY)=HISTOGRAM", {kOneSampleHistogram}},
          {"PLOTS(ONLY)=BOX", {kOneSampleBox}},
          {"PLOTS(ONLY)=INTERVAL", {kOneSampleInterval}},
          {"PLOTS(ONLY)=SUMMARY", {kOneSampleSummary}},
          {"PLOTS(ONLY)=QQ", {kOneSampleQQ}},
          {"PLOTS=HISTOGRAM", {kOneSampleSummary, kOneSampleHistogram, kOneSampleQQ}},  // the defaults stay without ONLY
          {"PLOTS=ALL", {kOneSampleSummary, kOneSampleHistogram, kOneSampleBox, kOneSampleInterval, kOneSampleQQ}},
          {"PLOTS=NONE", {}},
          {"PLOTS(UNPACK)=SUMMARY", {kOneSampleHistogram + kOneSampleInGroup, kOneSampleBox + kOneSampleInGroup, kOneSampleQQ}},
          {"PLOTS(ONLY)=SUMMARY(UNPACK)", {kOneSampleHistogram + kOneSampleInGroup, kOneSampleBox + kOneSampleInGroup}},
          // A box plot asked for as well is made once, in the group.
          {"PLOTS(ONLY UNPACK)=(SUMMARY BOX INTERVAL)", {kOneSampleHistogram + kOneSampleInGroup, kOneSampleBox + kOneSampleInGroup, kOneSampleInterval}},
          {"PLOTS(ONLY SHOWH0)=ALL", {kOneSampleSummary, kOneSampleHistogram, kOneSampleBox, kOneSampleInterval, kOneSampleQQ}},
          {"PLOTS(ONLY)=ALL SIDES=L", {kOneSampleSummary, kOneSampleHistogram, kOneSampleBox, kOneSampleInterval, kOneSampleQQ}},
          {"PLOTS(ONLY)=ALL SIDES=U", {kOneSampleSummary, kOneSampleHistogram, kOneSampleBox, kOneSampleInterval, kOneSampleQQ}},
          {"PLOTS(ONLY)=ALL TOST(4, 6)", {kOneSampleSummary, kOneSampleHistogram, kOneSampleBox, kOneSampleInterval, kOneSampleQQ}},
          {"PLOTS(ONLY)=ALL DIST=LOGNORMAL", {kOneSampleSummary, kOneSampleHistogram, kOneSampleBox, kOneSampleInterval, kOneSampleQQ}},
      });
}

// The data of x: minimum 4.1, maximum 6.0 (the one-sided view limits).
const double kMin = 4.1, kMax = 6.0;

TEST(OneSampleGraphs, EachGraphCarriesTheDynamicsOfItsDesign) {
  const std::string xlab = "_VARNAME=x; _XLAB=Weight gain; _SHORTXLAB=x";
  const std::string band = "_LCL=CIBandLCL1; _UCL=CIBandUCL1";
  const std::string conf95 = "_CONFIDENCE=95      ; _CONFLAB=95% Confidence";
  const std::string conf90 = "_CONFIDENCE=90      ; _CONFLAB=90% Confidence";
  const std::string row1 = "_YVAL1=One; _MEAN1=CIMainMean1; _LCL1=CIMainLCL1; _UCL1=CIMainUCL1";
  graph_test::check_exact_graphs(
      kOneSample,
      {
          {"PLOTS=ALL", 0, kOneSampleSummary, "Summary Panel for x", "Summary Panel",
           "_Y=Y1; " + band + "; " + xlab + "; " + conf95 + "; _OBSVAR=Observation"},
          {"PLOTS=ALL", 1, kOneSampleHistogram, "Histogram for x", "Distribution", "_Y=Y1; " + xlab},
          {"PLOTS=ALL", 2, kOneSampleBox, "Box Plot for x", "Box Plot",
           "_Y=Y1; " + xlab + "; " + band + "; " + conf95 + "; _OBSVAR=Observation"},
          {"PLOTS=ALL", 3, kOneSampleInterval, "Confidence Interval for x", "Mean and Confidence Interval",
           row1 + "; _IS2SIDED1=y; " + xlab + "; _CONFIDENCE=95      ; _ONESAMP=y"},
          {"PLOTS=ALL", 4, kOneSampleQQ, "Q-Q Plot for x", "Q-Q Plot",
           "_Y=Y1; _VARNAME=x; _YLAB=Weight gain; _SHORTYLAB=x; _OBSVAR=ObservationNoMiss"},
          // SHOWH0: the null value in the panel, the box plot and the row.
          {"PLOTS(SHOWH0)=ALL", 0, kOneSampleSummary, "Summary Panel for x", "Summary Panel",
           "_Y=Y1; " + band + "; _H0=H0; " + xlab + "; " + conf95 + "; _OBSVAR=Observation"},
          {"PLOTS(SHOWH0)=ALL", 3, kOneSampleInterval, "Confidence Interval for x", "Mean and Confidence Interval",
           "_YVAL1=One; _H01=H0; _MEAN1=CIMainMean1; _LCL1=CIMainLCL1; _UCL1=CIMainUCL1; _IS2SIDED1=y; " + xlab +
               "; _CONFIDENCE=95      ; _ONESAMP=y"},
          // TOST: the bounds, the equivalence row and 100 (1 - 2 alpha).
          {"PLOTS=ALL TOST(4, 6)", 0, kOneSampleSummary, "Summary Panel for x", "Summary Panel",
           "_Y=Y1; " + band + "; _LEQB=LEB; _UEQB=UEB; " + xlab + "; " + conf90 + "; _TOST=y; _OBSVAR=Observation"},
          {"PLOTS=ALL TOST(4, 6)", 2, kOneSampleBox, "Box Plot for x", "Box Plot",
           "_Y=Y1; " + xlab + "; " + band + "; _LEQB=LEB; _UEQB=UEB; " + conf90 + "; _TOST=y; _OBSVAR=Observation"},
          {"PLOTS=ALL TOST(4, 6)", 3, kOneSampleInterval, "Confidence Interval for x", "Mean and Confidence Interval",
           row1 + "; _IS2SIDED1=y; _LABEL2=CIEqBLabel; _LCL2=LEB; _UCL2=UEB; _ISEQB2=y; " + xlab +
               "; _CONFIDENCE=90      ; _TOST=y; _ONESAMP=y"},
          // One-sided: the band's open side is a number, the sides flags.
          {"PLOTS=ALL SIDES=L", 0, kOneSampleSummary, "Summary Panel for x", "Summary Panel",
           "_Y=Y1; _LCL=" + number_text(kMin - 0.5 * (kMax - kMin)) + "; _VIEWMIN=" +
               number_text(kMin - 0.2 * (kMax - kMin)) + "; _UCL=CIBandUCL1; " + xlab + "; " + conf95 +
               "; _OBSVAR=Observation; _ISLOWER=y"},
          {"PLOTS=ALL SIDES=L", 3, kOneSampleInterval, "Confidence Interval for x", "Mean and Confidence Interval",
           row1 + "; _ISLOWER1=y; " + xlab + "; _CONFIDENCE=95      ; _ONESAMP=y"},
          {"PLOTS=ALL SIDES=U", 2, kOneSampleBox, "Box Plot for x", "Box Plot",
           "_Y=Y1; " + xlab + "; _LCL=CIBandLCL1; _UCL=" + number_text(kMax + 0.5 * (kMax - kMin)) + "; _VIEWMAX=" +
               number_text(kMax + 0.2 * (kMax - kMin)) + "; " + conf95 + "; _OBSVAR=Observation; _ISUPPER=y"},
          // With TOST the band is the columns even one-sided; the flag stays.
          {"PLOTS=ALL SIDES=U TOST(4, 6)", 2, kOneSampleBox, "Box Plot for x", "Box Plot",
           "_Y=Y1; " + xlab + "; " + band + "; _LEQB=LEB; _UEQB=UEB; " + conf90 +
               "; _TOST=y; _OBSVAR=Observation; _ISUPPER=y"},
          // Lognormal: the flag everywhere, the quantile plot's texts in log().
          {"PLOTS=ALL DIST=LOGNORMAL", 1, kOneSampleHistogram, "Histogram for x", "Distribution",
           "_Y=Y1; " + xlab + "; _LOGNORMAL=y"},
          {"PLOTS=ALL DIST=LOGNORMAL", 4, kOneSampleQQ, "Q-Q Plot for x", "Q-Q Plot",
           "_Y=Y1; _LOGNORMAL=y; _VARNAME=log(x); _YLAB=log(Weight gain); _SHORTYLAB=log(x); "
           "_OBSVAR=ObservationNoMiss"},
          {"PLOTS(ONLY)=SUMMARY(UNPACK)", 1, kOneSampleBox + "", "Box Plot for x", "Box Plot",
           "_Y=Y1; " + xlab + "; " + band + "; " + conf95 + "; _OBSVAR=Observation"},
      });
}

TEST(OneSampleGraphs, TheNameRuleAndTheAnalysisNumberFollowEachVariable) {
  const DesignStep three = {kOneSample.data, "VAR x y z;", kOneSample.datasets};
  graph_test::check_exact_graphs(
      three, {
                 {"PLOTS(ONLY)=HISTOGRAM", 1, "Histogram [Graphics.HistDens1] data: GraphData1Sample",
                  "Histogram for y", "Distribution", "_Y=Y2; _VARNAME=y; _XLAB=y; _SHORTXLAB=y"},
                 // A label as long as the name goes into both texts.
                 {"PLOTS(ONLY)=HISTOGRAM", 2, "Histogram [Graphics.HistDens1] data: GraphData1Sample",
                  "Histogram for z", "Distribution", "_Y=Y3; _VARNAME=z; _XLAB=Z; _SHORTXLAB=Z"},
                 {"PLOTS(ONLY)=INTERVAL NOBYVAR", 2, "Interval [Graphics.Interval] data: GraphDataStats",
                  "Confidence Interval for z", "Mean and Confidence Interval",
                  "_YVAL1=One; _MEAN1=CIMainMean3; _LCL1=CIMainLCL3; _UCL1=CIMainUCL3; _IS2SIDED1=y; "
                  "_VARNAME=z; _XLAB=Z; _SHORTXLAB=Z; _CONFIDENCE=95      ; _ONESAMP=y"},
             });
}

// A name of the longest length a variable may have reaches the texts whole;
// the columns the graph names are the stems and the analysis number alone.
TEST(OneSampleGraphs, TheLongestVariableNameReachesTheTextsWhole) {
  const std::string name = "a_variable_name_of_32_characters";
  ASSERT_EQ(name.size(), 32u);
  const DesignStep long_name = {"long", "VAR " + name + ";", {{"LONG", name + "\n1\n2\n4\n"}}};
  graph_test::check_exact_graphs(
      long_name, {
                     {"PLOTS(ONLY)=QQ", 0, "QQPlot [Graphics.QQ1] data: GraphData1Sample", "Q-Q Plot for " + name,
                      "Q-Q Plot",
                      "_Y=Y1; _VARNAME=" + name + "; _YLAB=" + name + "; _SHORTYLAB=" + name +
                          "; _OBSVAR=ObservationNoMiss"},
                 });
}

}  // namespace
