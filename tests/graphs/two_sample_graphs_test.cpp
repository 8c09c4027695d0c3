// The graphs of two-sample analyses: which graphs each PLOTS= case makes
// (INTERVAL of the test by default, or per group), each graph stated
// exactly, and the summary panel left out when a CLASS level is empty.
#include <gtest/gtest.h>

#include "graphs/graph_cases.h"

using namespace zav;

namespace {

using graph_test::DesignStep;
using graph_test::PlotsCase;

// x has a label longer than its name; w has no value in level trt.
const DesignStep kTwoSample = {
    "two",
    "CLASS g; VAR x;",
    {{"TWO", "g,x,w\nctl,5,1\nctl,6,2\nctl,7,4\ntrt,8,\ntrt,9.5,\ntrt,7,\n"},
     {"TWO.META", "label x \"Response time\"\n"}},
};

// Each text gives the graph's kind, its template in brackets and the data sets it reads. The
// panel's list joins those of the histogram (one data set per class) and the box plot (the stacked
// one), the two graphs it splits into when unpacked.
const std::string kTwoSampleSummary =
    "SummaryPanel [Graphics.Summary2] data: GraphData2SampleClass1,GraphData2SampleClass2,GraphData2SampleStacked";
const std::string kTwoSampleHistogram = "Histogram [Graphics.HistDens2] data: GraphData2SampleClass1,GraphData2SampleClass2";
const std::string kTwoSampleBox = "BoxPlot [Graphics.Box2] data: GraphData2SampleStacked";
// The TYPE=TEST and TYPE=PERGROUP forms share this text, so the first test cannot tell them apart;
// the titles and dynamics in the second test do.
const std::string kTwoSampleInterval = "Interval [Graphics.Interval] data: GraphDataStats";
const std::string kTwoSampleQQ = "QQPlot [Graphics.QQ2] data: GraphData2SampleClass1,GraphData2SampleClass2";
// Suffix for a graph drawn on its own because the summary panel was unpacked. The Q-Q plot is not
// part of the panel and goes without it.
const std::string kTwoSampleInGroup = " <Summary Panel>";

// Without ONLY a request adds to the default graphs, the summary panel and the Q-Q plot; with ONLY
// the defaults drop out. So PLOTS(UNPACK)=SUMMARY still ends with the Q-Q plot, while
// PLOTS(ONLY)=SUMMARY gives the panel alone. Graphs come in a fixed order: summary, histogram,
// box, interval, Q-Q.
TEST(TwoSampleGraphs, EachPlotsCaseMakesItsGraphsInOrder) {
  graph_test::check_plots_cases(
      kTwoSample,
      {
          {"", {kTwoSampleSummary, kTwoSampleQQ}},
          {"PLOTS(ONLY)=HISTOGRAM", {kTwoSampleHistogram}},
          {"PLOTS(ONLY)=BOX", {kTwoSampleBox}},
          {"PLOTS(ONLY)=INTERVAL", {kTwoSampleInterval}},
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP)", {kTwoSampleInterval}},
          {"PLOTS(ONLY)=INTERVAL(TYPE=TEST)", {kTwoSampleInterval}},
          {"PLOTS(ONLY)=SUMMARY", {kTwoSampleSummary}},
          {"PLOTS(ONLY)=QQ", {kTwoSampleQQ}},
          {"PLOTS=ALL", {kTwoSampleSummary, kTwoSampleHistogram, kTwoSampleBox, kTwoSampleInterval, kTwoSampleQQ}},
          {"PLOTS=NONE", {}},
          {"PLOTS(UNPACK)=SUMMARY", {kTwoSampleHistogram + kTwoSampleInGroup, kTwoSampleBox + kTwoSampleInGroup, kTwoSampleQQ}},
          {"PLOTS(ONLY SHOWH0)=ALL SIDES=L", {kTwoSampleSummary, kTwoSampleHistogram, kTwoSampleBox, kTwoSampleInterval, kTwoSampleQQ}},
          {"PLOTS(ONLY)=ALL TOST(0.8, 1.25) DIST=LOGNORMAL", {kTwoSampleSummary, kTwoSampleHistogram, kTwoSampleBox, kTwoSampleInterval, kTwoSampleQQ}},
      });
}

// Each case holds the options, the zero-based position of the graph among those the options make,
// its text, two titles and its dynamics. Position 3 under PLOTS=ALL is the interval graph, so a
// change to the order in the test above moves these positions too.
TEST(TwoSampleGraphs, EachGraphCarriesTheDynamicsOfItsDesign) {
  // The long label comes from the TWO.META data set of the design, while the short one is the
  // variable's name.
  const std::string xlab = "_VARNAME=x; _XLAB=Response time; _SHORTXLAB=x";
  const std::string levels = "_CLASS1=ctl; _CLASS2=trt; _CLASSNAME=g";
  // Row 1 of the test's interval graph. It stops before _IS2SIDED1 so that a case can append what
  // follows; the SIDES=L case puts _H01 in the middle of the row and therefore spells the whole
  // row out.
  const std::string pooled =
      "_YVAL1=One; _LABEL1=CIPooledLabel; _MEAN1=CIPooledMean1; _LCL1=CIPooledLCL1; _UCL1=CIPooledUCL1";
  // The digit in a dynamic's name is the row, not the column's own suffix: _MEAN2 takes
  // CISattMean1.
  const std::string satt = "_YVAL2=Two; _LABEL2=CISattLabel; _MEAN2=CISattMean1; _LCL2=CISattLCL1; _UCL2=CISattUCL1";
  // Used unchanged by the plain, TOST and SIDES=L cases, which pins that neither option alters the
  // per-group rows.
  const std::string per_group =
      "_YVAL1=One; _LABEL1=CIClass1Label; _MEAN1=CIClass1Mean1; _LCL1=CIClass1LCL1; _UCL1=CIClass1UCL1; "
      "_IS2SIDED1=y; _YVAL2=Two; _LABEL2=CIClass2Label; _MEAN2=CIClass2Mean1; _LCL2=CIClass2LCL1; "
      "_UCL2=CIClass2UCL1; _IS2SIDED2=y; " +
      xlab + "; _CLASSNAME=g";
  const std::string test_label = "Confidence Intervals for the Difference of x";
  // The blanks after 95 and 90 belong to the expected value: the number is padded to eight
  // characters. In the ratio cases the interval graph keeps x and shows ctl / trt, while the Q-Q
  // plot moves to log(x) in its name and both labels.
  graph_test::check_exact_graphs(
      kTwoSample,
      {
          {"PLOTS=ALL", 0, kTwoSampleSummary, "Summary Panel for x", "Summary Panel",
           "_Y1=Y11; _Y2=Y21; _Y=Y1; " + xlab + "; " + levels + "; _OBSVAR=Observation"},
          {"PLOTS=ALL", 1, kTwoSampleHistogram, "Histograms for x by Group", "Distributions",
           "_Y1=Y11; _Y2=Y21; " + xlab + "; " + levels},
          {"PLOTS=ALL", 2, kTwoSampleBox, "Box Plots for x by Group", "Box Plots",
           "_Y=Y1; " + xlab + "; _CLASSNAME=g; _OBSVAR=Observation"},
          {"PLOTS=ALL", 3, kTwoSampleInterval, test_label, "Difference and Confidence Interval",
           pooled + "; _IS2SIDED1=y; " + satt +
               "; _IS2SIDED2=y; _VARNAME=x: ctl - trt; _XLAB=Difference; _CONFIDENCE=95      ; _TWOSAMP_TEST=y"},
          {"PLOTS=ALL", 4, kTwoSampleQQ, "Q-Q Plots for x by Group", "Q-Q Plots",
           "_Y1=Y11; _Y2=Y21; _VARNAME=x; _YLAB=Response time; _SHORTYLAB=x; " + levels +
               "; _OBSVAR1=ObservationClass1NoMiss; _OBSVAR2=ObservationClass2NoMiss"},
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP)", 0, kTwoSampleInterval, "Confidence Intervals for x by Group",
           "Means and Confidence Intervals", per_group + "; _CONFIDENCE=95      ; _TWOSAMP_PERGRP=y"},
          // TOST: a third row and 1 - 2 alpha on the test; the groups keep 1 - alpha.
          {"PLOTS(ONLY)=INTERVAL TOST(-1, 1)", 0, kTwoSampleInterval, test_label, "Difference and Confidence Interval",
           pooled + "; _IS2SIDED1=y; " + satt +
               "; _IS2SIDED2=y; _LABEL3=CIEqBLabel; _LCL3=LEB; _UCL3=UEB; _ISEQB3=y; _VARNAME=x: ctl - trt; "
               "_XLAB=Difference; _CONFIDENCE=90      ; _TOST=y; _TWOSAMP_TEST=y"},
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP) TOST(-1, 1)", 0, kTwoSampleInterval, "Confidence Intervals for x by Group",
           "Means and Confidence Intervals", per_group + "; _CONFIDENCE=95      ; _TWOSAMP_PERGRP=y"},
          // SIDES=L: both rows of the test one-sided, the groups two-sided.
          {"PLOTS(ONLY SHOWH0)=INTERVAL SIDES=L", 0, kTwoSampleInterval, test_label, "Difference and Confidence Interval",
           "_YVAL1=One; _LABEL1=CIPooledLabel; _H01=H0; _MEAN1=CIPooledMean1; _LCL1=CIPooledLCL1; "
           "_UCL1=CIPooledUCL1; _ISLOWER1=y; _YVAL2=Two; _LABEL2=CISattLabel; _H02=H0; _MEAN2=CISattMean1; "
           "_LCL2=CISattLCL1; _UCL2=CISattUCL1; _ISLOWER2=y; _VARNAME=x: ctl - trt; _XLAB=Difference; "
           "_CONFIDENCE=95      ; _TWOSAMP_TEST=y"},
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP) SIDES=L", 0, kTwoSampleInterval, "Confidence Intervals for x by Group",
           "Means and Confidence Intervals", per_group + "; _CONFIDENCE=95      ; _TWOSAMP_PERGRP=y"},
          // A lognormal ratio.
          {"PLOTS=ALL TEST=RATIO", 3, kTwoSampleInterval, "Confidence Intervals for the Ratio of x",
           "Ratio and Confidence Interval",
           pooled + "; _IS2SIDED1=y; " + satt +
               "; _IS2SIDED2=y; _VARNAME=x: ctl / trt; _XLAB=Ratio; _CONFIDENCE=95      ; _TWOSAMP_TEST=y; "
               "_RATIO=y; _LOGNORMAL=y"},
          {"PLOTS=ALL TEST=RATIO", 4, kTwoSampleQQ, "Q-Q Plots for x by Group", "Q-Q Plots",
           "_Y1=Y11; _Y2=Y21; _LOGNORMAL=y; _VARNAME=log(x); _YLAB=log(Response time); _SHORTYLAB=log(x); " +
               levels + "; _OBSVAR1=ObservationClass1NoMiss; _OBSVAR2=ObservationClass2NoMiss"},
      });
}

// All three w values of trt are missing, so only ctl has data. The first request has no ONLY, so
// the summary panel and the Q-Q plot would normally join the histogram and interval; only the Q-Q
// plot does.
TEST(TwoSampleGraphs, AnEmptyLevelLeavesOutTheSummaryPanelOnly) {
  // The same data sets with another VAR. The graph texts above name no variable, so they serve
  // here as well.
  const DesignStep empty_level = {kTwoSample.data, "CLASS g; VAR w;", kTwoSample.datasets};
  graph_test::check_plots_cases(empty_level, {
                                                 {"PLOTS=(HISTOGRAM INTERVAL)", {kTwoSampleHistogram, kTwoSampleInterval, kTwoSampleQQ}},
                                                 // The unpacked form has no such test.
                                                 {"PLOTS(ONLY)=SUMMARY(UNPACK)",
                                                  {kTwoSampleHistogram + kTwoSampleInGroup, kTwoSampleBox + kTwoSampleInGroup}},
                                             });
}

}  // namespace
