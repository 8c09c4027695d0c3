// The graphs of paired analyses: which graphs each PLOTS= case makes, and
// each graph stated exactly, for differences, lognormal ratios and ratios of
// normal means, with TOST, SIDES and SHOWH0.
#include <gtest/gtest.h>

#include "graphs/graph_cases.h"

using namespace zav;

namespace {

using graph_test::DesignStep;
using graph_test::PlotsCase;

// a has a label longer than its name, b none.
const DesignStep kPaired = {
    "pair",
    "PAIRED a*b;",
    {{"PAIR", "a,b\n10,12\n11,11\n9,12\n12,15\n"}, {"PAIR.META", "label a \"Before\"\n"}},
};

// Each of these heads is the graph's name, its template in brackets and the data objects it draws
// from, joined by a comma without a space. The tests state heads as whole strings, so a change in
// spacing or in the order of the objects shows as a difference. The summary panel and the box plot
// list the statistics object after the observations, while the histogram and the Q-Q plot list the
// observations alone.
const std::string kPairedSummary = "SummaryPanel [Graphics.Summary1] data: GraphDataPairedPaired,GraphDataStats";
const std::string kPairedHistogram = "Histogram [Graphics.HistDens1] data: GraphDataPairedPaired";
const std::string kPairedBox = "BoxPlot [Graphics.Box1] data: GraphDataPairedPaired,GraphDataStats";
// The interval plot draws from the statistics alone, so no object with observations appears in its
// head.
const std::string kPairedInterval = "Interval [Graphics.Interval] data: GraphDataStats";
// The profiles plot is the one paired graph here that names the stacked object; the agreement plot
// names the same paired object as the histogram.
const std::string kProfiles = "ProfilesPlot [Graphics.ProfilesP] data: GraphDataPairedStacked";
const std::string kAgreement = "AgreementPlot [Graphics.AgreementP] data: GraphDataPairedPaired";
const std::string kPairedQQ = "QQPlot [Graphics.QQ1] data: GraphDataPairedPaired";
// This is appended to a head when the summary panel is unpacked, so the leading space belongs to
// the text.
const std::string kPairedInGroup = " <Summary Panel>";

// Graphs are listed in one fixed sequence: summary, histogram, box, interval, profiles, agreement,
// Q-Q. Other requests leave gaps in it but do not reorder it. Unpacking puts the histogram and the
// box plot in the summary's place, both with the group suffix: PLOTS(UNPACK)=SUMMARY gives those
// two and then the three other defaults, five graphs in all, while adding ONLY leaves just the
// two.
TEST(PairedGraphs, EachPlotsCaseMakesItsGraphsInOrder) {
  graph_test::check_plots_cases(
      kPaired,
      {
          {"", {kPairedSummary, kProfiles, kAgreement, kPairedQQ}},  // the defaults
          {"PLOTS(ONLY)=HISTOGRAM", {kPairedHistogram}},
          {"PLOTS(ONLY)=BOX", {kPairedBox}},
          {"PLOTS(ONLY)=INTERVAL", {kPairedInterval}},
          {"PLOTS(ONLY)=SUMMARY", {kPairedSummary}},
          {"PLOTS(ONLY)=PROFILES", {kProfiles}},
          {"PLOTS(ONLY)=AGREEMENT", {kAgreement}},
          {"PLOTS(ONLY)=QQ", {kPairedQQ}},
          {"PLOTS=ALL", {kPairedSummary, kPairedHistogram, kPairedBox, kPairedInterval, kProfiles, kAgreement, kPairedQQ}},
          {"PLOTS=NONE", {}},
          {"PLOTS(UNPACK)=SUMMARY", {kPairedHistogram + kPairedInGroup, kPairedBox + kPairedInGroup, kProfiles, kAgreement, kPairedQQ}},
          {"PLOTS(ONLY)=SUMMARY(UNPACK)", {kPairedHistogram + kPairedInGroup, kPairedBox + kPairedInGroup}},
          {"PLOTS(ONLY SHOWH0)=(SUMMARY INTERVAL)", {kPairedSummary, kPairedInterval}},
          {"PLOTS(ONLY)=ALL SIDES=U TOST(-1, 1)", {kPairedSummary, kPairedHistogram, kPairedBox, kPairedInterval, kProfiles, kAgreement, kPairedQQ}},
          // A ratio of normal means has no interval plot under ALL.
          {"PLOTS=ALL TEST=RATIO DIST=NORMAL", {kPairedSummary, kPairedHistogram, kPairedBox, kProfiles, kAgreement, kPairedQQ}},
          {"PLOTS=ALL TEST=RATIO", {kPairedSummary, kPairedHistogram, kPairedBox, kPairedInterval, kProfiles, kAgreement, kPairedQQ}},
      });
}

// The number after the options is the zero-based place of the graph in the list that those options
// make, so it shifts when a graph drops out. Under PLOTS=ALL the Q-Q plot is number 6, but with
// TEST=RATIO DIST=NORMAL there is no interval plot and it becomes number 5. A change to the lists
// in the test above therefore moves the numbers here too.
TEST(PairedGraphs, EachGraphCarriesTheDynamicsOfItsDesign) {
  // Shared by the graphs with an x-axis label. The Q-Q plot sends the label as _YLAB and the ratio
  // cases say Ratio, so both spell their texts out.
  const std::string diff = "_VARNAME=Difference a - b; _XLAB=Difference";
  // The values are column names ending in the analysis number, not limits. The band uses the
  // CIBand columns, whereas the interval plot's row uses the CIMain ones.
  const std::string band = "_LCL=CIBandLCL1; _UCL=CIBandUCL1";
  // The level is padded with blanks to eight characters, two digits and six blanks, and the
  // padding is part of the expected text. The interval plot sends the level without _CONFLAB and
  // so writes it out itself. With TOST the level is 90, from 100 (1 - 2 * 0.05).
  const std::string conf95 = "_CONFIDENCE=95      ; _CONFLAB=95% Confidence";
  // The final 1 of a dynamic's name is the row of the plot, while that of a column is the
  // analysis. TOST adds a second row for the equivalence bounds after this one. SHOWH0 puts _H01
  // between _YVAL1 and _MEAN1, so that case cannot use this string and states the row in full.
  const std::string row1 = "_YVAL1=One; _MEAN1=CIMainMean1; _LCL1=CIMainLCL1; _UCL1=CIMainUCL1";
  // The order of the dynamics is part of what is stated: the summary panel has the band before the
  // variable texts, the box plot has it after them. Keep that order when joining the fragments.
  graph_test::check_exact_graphs(
      kPaired,
      {
          {"PLOTS=ALL", 0, kPairedSummary, "Summary Panel for a - b", "Summary Panel",
           "_Y=Ydif1; " + band + "; " + diff + "; " + conf95 + "; _PAIRED=y; _OBSVAR=ObservationPaired"},
          {"PLOTS=ALL", 1, kPairedHistogram, "Histogram for a - b", "Distribution", "_Y=Ydif1; " + diff + "; _PAIRED=y"},
          {"PLOTS=ALL", 2, kPairedBox, "Box Plot for a - b", "Box Plot",
           "_Y=Ydif1; " + diff + "; " + band + "; " + conf95 + "; _PAIRED=y; _OBSVAR=ObservationPaired"},
          {"PLOTS=ALL", 3, kPairedInterval, "Confidence Interval for a - b", "Difference and Confidence Interval",
           row1 + "; _IS2SIDED1=y; " + diff + "; _CONFIDENCE=95      ; _PAIRED=y"},
          {"PLOTS=ALL", 4, kProfiles, "Paired Profiles for (a, b)", "Paired Profiles",
           "_VARNAMEVAR=VarName1; _Y=Y1; _YMEAN=YMean1; _VARNAME1=a; _VARNAME2=b; _OBSVAR=ObservationNoMiss"},
          // The first variable's label and name, the second's name twice.
          {"PLOTS=ALL", 5, kAgreement, "Agreement of a and b", "Agreement of Paired Measurements",
           "_Y1=Y11; _Y2=Y21; _Y1MEAN=Y1Mean1; _Y2MEAN=Y2Mean1; _VARNAME1=a; _VARNAME2=b; _LAB1=Before; "
           "_SHORTLAB1=a; _LAB2=b; _SHORTLAB2=b; _OBSVAR=ObservationPairedNoMiss"},
          {"PLOTS=ALL", 6, kPairedQQ, "Q-Q Plot for a - b", "Q-Q Plot",
           "_Y=Ydif1; _VARNAME=Difference a - b; _YLAB=Difference; _PAIRED=y; _OBSVAR=ObservationPairedNoMiss"},
          // A lognormal ratio: the ratio texts and flags; log() on the quantile plot.
          {"PLOTS=ALL TEST=RATIO", 3, kPairedInterval, "Confidence Interval for a / b", "Ratio and Confidence Interval",
           row1 + "; _IS2SIDED1=y; _VARNAME=Ratio a / b; _XLAB=Ratio; _CONFIDENCE=95      ; _PAIRED=y; _RATIO=y; "
                  "_LOGNORMAL=y"},
          {"PLOTS=ALL TEST=RATIO", 6, kPairedQQ, "Q-Q Plot for a / b", "Q-Q Plot",
           "_Y=Yratio1; _LOGNORMAL=y; _VARNAME=log(Ratio a / b); _YLAB=log(Ratio); _PAIRED=y; _RATIO=y; "
           "_OBSVAR=ObservationPairedNoMiss"},
          {"PLOTS=ALL TEST=RATIO", 4, kProfiles, "Paired Profiles for (a, b)", "Paired Profiles",
           "_VARNAMEVAR=VarName1; _Y=Y1; _YMEAN=YMean1; _VARNAME1=a; _VARNAME2=b; _OBSVAR=ObservationNoMiss; "
           "_LOGNORMAL=y"},
          // A ratio of normal means: ratio texts without the lognormal flag.
          {"PLOTS=ALL TEST=RATIO DIST=NORMAL", 5, kPairedQQ, "Q-Q Plot for a / b", "Q-Q Plot",
           "_Y=Yratio1; _VARNAME=Ratio a / b; _YLAB=Ratio; _PAIRED=y; _RATIO=y; _OBSVAR=ObservationPairedNoMiss"},
          {"PLOTS=ALL TEST=RATIO DIST=NORMAL", 0, kPairedSummary, "Summary Panel for a / b", "Summary Panel",
           "_Y=Yratio1; " + band + "; _VARNAME=Ratio a / b; _XLAB=Ratio; " + conf95 +
               "; _PAIRED=y; _RATIO=y; _OBSVAR=ObservationPaired"},
          // TOST and one-sided sides on the interval plot.
          {"PLOTS=ALL TOST(-1, 1)", 3, kPairedInterval, "Confidence Interval for a - b", "Difference and Confidence Interval",
           row1 + "; _IS2SIDED1=y; _LABEL2=CIEqBLabel; _LCL2=LEB; _UCL2=UEB; _ISEQB2=y; " + diff +
               "; _CONFIDENCE=90      ; _TOST=y; _PAIRED=y"},
          {"PLOTS(SHOWH0)=ALL SIDES=L", 3, kPairedInterval, "Confidence Interval for a - b",
           "Difference and Confidence Interval",
           "_YVAL1=One; _H01=H0; _MEAN1=CIMainMean1; _LCL1=CIMainLCL1; _UCL1=CIMainUCL1; _ISLOWER1=y; " + diff +
               "; _CONFIDENCE=95      ; _PAIRED=y"},
      });
}

}  // namespace
