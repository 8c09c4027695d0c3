// The graphs of AB/BA crossover analyses: which graphs each PLOTS= case
// makes (the INTERVAL, PROFILES and AGREEMENT TYPE= options, IGNOREPERIOD),
// and each graph stated exactly.
#include <gtest/gtest.h>

#include "graphs/graph_cases.h"

using namespace zav;

namespace {

using graph_test::DesignStep;
using graph_test::PlotsCase;

// p1 has a label longer than its name, p2 none.
const std::map<std::string, std::string> kData = {
    {"CROSS", "t1,t2,p1,p2\nA,B,10,12\nA,B,11,13\nB,A,12,10\nB,A,13,12\nA,B,9,11\nB,A,14,12\n"},
    {"CROSS.META", "label p1 \"Period one response\"\n"},
};
// The datasets member is held by value, so this copies kData while the file's globals are being
// initialised. They initialise in the order written, so kData has to stay above both designs.
const DesignStep kCrossover = {"cross", "VAR p1 p2 / CROSSOVER=(t1 t2);", kData};
// IGNOREPERIOD belongs to the VAR statement, not to the procedure options, so it can't be passed
// as a case's options text and needs a design of its own.
const DesignStep kIgnoringPeriod = {"cross", "VAR p1 p2 / CROSSOVER=(t1 t2) IGNOREPERIOD;", kData};

// These constants are compared whole with graph_head(): name, template and data sets must match to
// the character, including the comma without a space between two data sets.
const std::string kHistogram = "Histogram [Graphics.HistDensC] data: GraphDataABBASeq1,GraphDataABBASeq2";
const std::string kBox = "BoxPlot [Graphics.BoxC] data: GraphDataABBAStacked";
// All TYPE= forms of the interval plot share this one head, so a head comparison can't tell
// TREATMENT, PERGROUP and PERIOD apart. Only the label, title and dynamics in the exact test below
// separate them.
const std::string kInterval = "Interval [Graphics.Interval] data: GraphDataStats";
const std::string kProfilesTrt = "ProfilesOverTrt [Graphics.ProfilesOverTreatmentC] data: GraphDataABBAStacked";
// The period form reads the same stacked data as the treatment form; name and template are what
// change, so unlike the interval plot a wrong TYPE= shows up in the head.
const std::string kProfilesPrd = "ProfilesOverPrd [Graphics.ProfilesOverPeriodC] data: GraphDataABBAStacked";
const std::string kAgreementTrt =
    "AgreementOfTreatments [Graphics.AgreementOfTreatments] data: GraphDataABBASemistacked";
const std::string kAgreementPrd = "AgreementOfPeriods [Graphics.AgreementOfPeriods] data: GraphDataABBASemistacked";
const std::string kQQ = "QQPlot [Graphics.QQC] data: GraphDataABBASeq1,GraphDataABBASeq2";

TEST(CrossoverGraphs, EachPlotsCaseMakesItsGraphsInOrder) {
  // Each list is compared as a whole, so a missing, extra or reordered graph fails its case.
  // Without ONLY a request adds to the defaults: PLOTS=ALL puts the interval plot third, turning
  // five graphs into six. Asking for PROFILES and AGREEMENT with TYPE=PERIOD still gives five,
  // because the period forms take the places of the treatment forms. SHOWH0, SIDES=, TOST and
  // DIST= leave the list of ALL unchanged.
  graph_test::check_plots_cases(
      kCrossover,
      {
          {"", {kHistogram, kBox, kProfilesTrt, kAgreementTrt, kQQ}},  // the defaults
          {"PLOTS(ONLY)=HISTOGRAM", {kHistogram}},
          {"PLOTS(ONLY)=BOX", {kBox}},
          {"PLOTS(ONLY)=INTERVAL", {kInterval}},  // TYPE=TREATMENT
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP)", {kInterval}},
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERIOD)", {kInterval}},
          {"PLOTS(ONLY)=PROFILES", {kProfilesTrt}},
          {"PLOTS(ONLY)=PROFILES(TYPE=PERIOD)", {kProfilesPrd}},
          {"PLOTS(ONLY)=AGREEMENT", {kAgreementTrt}},
          {"PLOTS(ONLY)=AGREEMENT(TYPE=PERIOD)", {kAgreementPrd}},
          {"PLOTS(ONLY)=QQ", {kQQ}},
          {"PLOTS=ALL", {kHistogram, kBox, kInterval, kProfilesTrt, kAgreementTrt, kQQ}},
          {"PLOTS=(PROFILES(TYPE=PERIOD) AGREEMENT(TYPE=PERIOD))",
           {kHistogram, kBox, kProfilesPrd, kAgreementPrd, kQQ}},
          {"PLOTS=NONE", {}},
          {"PLOTS(ONLY SHOWH0)=ALL SIDES=U", {kHistogram, kBox, kInterval, kProfilesTrt, kAgreementTrt, kQQ}},
          {"PLOTS(ONLY)=ALL TOST(0.8, 1.25) DIST=LOGNORMAL",
           {kHistogram, kBox, kInterval, kProfilesTrt, kAgreementTrt, kQQ}},
      });
  // Dropping the period effect keeps the head the same; the single row that replaces the pooled
  // and Satterthwaite rows is checked in the exact test.
  graph_test::check_plots_cases(kIgnoringPeriod, {{"PLOTS(ONLY)=INTERVAL", {kInterval}}});
}

TEST(CrossoverGraphs, EachGraphCarriesTheDynamicsOfItsDesign) {
  // The fragments below are joined into the expected dynamics, which are compared as one string.
  // Order, separators and padding all count, such as the six blanks after 95 in _CONFIDENCE. Most
  // fragments have no trailing separator, so each use adds its own "; ".
  const std::string names = "_VARNAME1=p1; _VARNAME2=p2";
  // p1 shows its label in _LAB1 and its name in _SHORTLAB1, while p2, having no label, shows its
  // name in both. A mix-up of long and short text would therefore show only on p1.
  const std::string labs = "_LAB1=Period one response; _SHORTLAB1=p1; _LAB2=p2; _SHORTLAB2=p2";
  // Same texts as labs under the _YLAB names, used by the quantile plot and the period profiles.
  // The lognormal quantile plot can't reuse it: there each text is wrapped in log() and the
  // dynamics run variable by variable, _VARNAME1, _YLAB1, _SHORTYLAB1, then those of p2.
  const std::string ylabs = "_YLAB1=Period one response; _SHORTYLAB1=p1; _YLAB2=p2; _SHORTYLAB2=p2";
  const std::string cells = "_YA1=YA11; _YA2=YA21; _YB1=YB11; _YB2=YB21";
  const std::string trt_label = "Confidence Intervals for the Treatment Difference of p1, p2";
  const std::string trt_title = "Treatment Difference and Confidence Intervals";
  // Two two-sided rows, pooled at One and Satterthwaite at Two. TOST keeps both and appends a
  // third row with the bounds LEB and UEB, which has no mean, and lowers _CONFIDENCE from 95 to
  // 90, that is 100(1 - 2 * 0.05). DIST=LOGNORMAL keeps these rows too and changes only the texts
  // and flags after them.
  const std::string trt_rows =
      "_YVAL1=One; _LABEL1=CIPooledLabel; _MEAN1=CITrtPooledMean1; _LCL1=CITrtPooledLCL1; _UCL1=CITrtPooledUCL1; "
      "_IS2SIDED1=y; _YVAL2=Two; _LABEL2=CISattLabel; _MEAN2=CITrtSattMean1; _LCL2=CITrtSattLCL1; "
      "_UCL2=CITrtSattUCL1; _IS2SIDED2=y";
  // Unlike the other fragments this one ends in "; " after its last row, so the entry that uses it
  // appends _VARNAME directly.
  std::string per_group;
  // The order fixes the rows: both periods of treatment A, then both of B. It must stay in step
  // with positions, since one index reads both arrays.
  const char* cell_names[] = {"APrd1", "APrd2", "BPrd1", "BPrd2"};
  const char* positions[] = {"One", "Two", "Three", "Four"};
  for (int k = 0; k < 4; ++k) {
    // For k = 0 this gives d = "1" and c = "CITrtAPrd1", so the row reads _YVAL1=One;
    // _LABEL1=CITrtAPrd1Label; _MEAN1=CITrtAPrd1Mean1 and so on. The explicit std::string is
    // needed because two character pointers can't be added.
    const std::string d = std::to_string(k + 1), c = std::string("CITrt") + cell_names[k];
    per_group += "_YVAL" + d + "=" + positions[k] + "; _LABEL" + d + "=" + c + "Label; _MEAN" + d + "=" + c +
                 "Mean1; _LCL" + d + "=" + c + "LCL1; _UCL" + d + "=" + c + "UCL1; _IS2SIDED" + d + "=y; ";
  }
  // The second field is the graph's zero-based place in the step, so it depends on the order
  // checked in the test above: 2 is the interval plot under PLOTS=ALL but 0 when it is the only
  // graph. Entries with identical options share one run, so these fourteen entries need seven
  // steps. A one-sided request swaps _IS2SIDED for _ISUPPER on both rows and leaves _CONFIDENCE at
  // 95.
  graph_test::check_exact_graphs(
      kCrossover,
      {
          {"PLOTS=ALL", 0, kHistogram, "Histograms for p1, p2 by Sequence", "Distributions",
           cells + "; " + names + "; " + labs + "; _TRTA=A; _TRTB=B"},
          {"PLOTS=ALL", 1, kBox, "Box Plots for p1, p2 by Treatment and Period", "Box Plots",
           "_Y=Y1; _VARNAMES=p1, p2; _TRTPRDLABEL=Treatment and Period; _OBSVAR=Observation"},
          {"PLOTS=ALL", 2, kInterval, trt_label, trt_title,
           trt_rows + "; _VARNAME=p1, p2: A - B; _XLAB=Treatment Difference; _CONFIDENCE=95      ; "
                      "_CROSSOVER_TRT=y"},
          {"PLOTS=ALL", 3, kProfilesTrt, "Profiles over Treatment for p1, p2", "Profiles over Treatment",
           "_Y=Y1; _YMEAN=YMean1; _VARNAMES=p1, p2; " + names + "; _OBSVAR=ObservationNoMiss; _TIPVAR=VarName1"},
          {"PLOTS=ALL", 4, kAgreementTrt, "Agreement of Treatments for p1, p2", "Agreement of Treatments",
           "_YA=YA1; _YB=YB1; _YAMEAN=YAMean1; _YBMEAN=YBMean1; _VARNAMES=p1, p2; _TRTA=A; _TRTB=B; "
           "_OBSVAR=ObservationSemistackedNoMiss"},
          {"PLOTS=ALL", 5, kQQ, "Q-Q Plots for p1, p2 by Sequence", "Q-Q Plots",
           cells + "; " + names + "; " + ylabs +
               "; _TRTA=A; _TRTB=B; _OBSVARSEQ1=ObservationSeq1NoMiss; _OBSVARSEQ2=ObservationSeq2NoMiss"},
          {"PLOTS(ONLY)=PROFILES(TYPE=PERIOD)", 0, kProfilesPrd, "Profiles over Period for p1, p2",
           "Profiles over Period",
           "_Y=Y1; _YMEAN=YMean1; " + names + "; " + ylabs + "; _OBSVAR=ObservationNoMiss; _TIPVAR=VarName1"},
          {"PLOTS(ONLY)=AGREEMENT(TYPE=PERIOD)", 0, kAgreementPrd, "Agreement of Periods for p1, p2",
           "Agreement of Periods",
           "_Y1=Y11; _Y2=Y21; _Y1MEAN=Y1Mean1; _Y2MEAN=Y2Mean1; " + names + "; " + labs +
               "; _OBSVAR=ObservationSemistackedNoMiss"},
          // Per group: four two-sided rows and 1 - alpha, with TOST and SIDES too.
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERGROUP) TOST(-1, 1)", 0, kInterval,
           "Confidence Intervals for p1, p2 by Treatment and Period", "Means and Confidence Intervals",
           per_group + "_VARNAME=p1, p2; _XLAB=Response; _CONFIDENCE=95      ; _CROSSOVER_PERGRP=y"},
          {"PLOTS(ONLY)=INTERVAL(TYPE=PERIOD) SIDES=U", 0, kInterval,
           "Confidence Intervals for the Period Difference of p1, p2", "Period Difference and Confidence Intervals",
           "_YVAL1=One; _LABEL1=CIPooledLabel; _MEAN1=CIPrdPooledMean1; _LCL1=CIPrdPooledLCL1; "
           "_UCL1=CIPrdPooledUCL1; _ISUPPER1=y; _YVAL2=Two; _LABEL2=CISattLabel; _MEAN2=CIPrdSattMean1; "
           "_LCL2=CIPrdSattLCL1; _UCL2=CIPrdSattUCL1; _ISUPPER2=y; _VARNAME=p1, p2: Period 1 - Period 2; "
           "_XLAB=Period Difference; _CONFIDENCE=95      ; _CROSSOVER_PRD=y"},
          {"PLOTS(ONLY)=INTERVAL TOST(-1, 1)", 0, kInterval, trt_label, trt_title,
           trt_rows + "; _LABEL3=CIEqBLabel; _LCL3=LEB; _UCL3=UEB; _ISEQB3=y; _VARNAME=p1, p2: A - B; "
                      "_XLAB=Treatment Difference; _CONFIDENCE=90      ; _TOST=y; _CROSSOVER_TRT=y"},
          // Lognormal: ratio texts; log() on the quantile plot only.
          {"PLOTS=ALL DIST=LOGNORMAL", 2, kInterval, "Confidence Intervals for the Treatment Ratio of p1, p2",
           "Treatment Ratio and Confidence Intervals",
           trt_rows + "; _VARNAME=p1, p2: A / B; _XLAB=Treatment Ratio; _CONFIDENCE=95      ; _CROSSOVER_TRT=y; "
                      "_RATIO=y; _LOGNORMAL=y"},
          {"PLOTS=ALL DIST=LOGNORMAL", 3, kProfilesTrt, "Profiles over Treatment for p1, p2",
           "Profiles over Treatment",
           "_Y=Y1; _YMEAN=YMean1; _VARNAMES=p1, p2; " + names + "; _OBSVAR=ObservationNoMiss; _TIPVAR=VarName1"},
          {"PLOTS=ALL DIST=LOGNORMAL", 5, kQQ, "Q-Q Plots for p1, p2 by Sequence", "Q-Q Plots",
           cells + "; _LOGNORMAL=y; _VARNAME1=log(p1); _YLAB1=log(Period one response); _SHORTYLAB1=log(p1); "
                   "_VARNAME2=log(p2); _YLAB2=log(p2); _SHORTYLAB2=log(p2); _TRTA=A; _TRTB=B; "
                   "_OBSVARSEQ1=ObservationSeq1NoMiss; _OBSVARSEQ2=ObservationSeq2NoMiss"},
      });
  // With the period ignored there is one test row, without a _LABEL1, and the closing flag is
  // _CROSSOVER_TRT_IP. The TOST bounds therefore move up to row 2, where the full model has them
  // in row 3. SHOWH0 adds _H01 right after _YVAL1, and SIDES=L marks the row with _ISLOWER1.
  graph_test::check_exact_graphs(
      kIgnoringPeriod,
      {
          {"PLOTS(ONLY SHOWH0)=INTERVAL SIDES=L", 0, kInterval, trt_label, trt_title,
           "_YVAL1=One; _H01=H0; _MEAN1=CITrtTestMean1; _LCL1=CITrtTestLCL1; _UCL1=CITrtTestUCL1; _ISLOWER1=y; "
           "_VARNAME=p1, p2: A - B; _XLAB=Treatment Difference; _CONFIDENCE=95      ; _CROSSOVER_TRT_IP=y"},
          {"PLOTS(ONLY)=INTERVAL TOST(-1, 1)", 0, kInterval, trt_label, trt_title,
           "_YVAL1=One; _MEAN1=CITrtTestMean1; _LCL1=CITrtTestLCL1; _UCL1=CITrtTestUCL1; _IS2SIDED1=y; "
           "_LABEL2=CIEqBLabel; _LCL2=LEB; _UCL2=UEB; _ISEQB2=y; _VARNAME=p1, p2: A - B; "
           "_XLAB=Treatment Difference; _CONFIDENCE=90      ; _TOST=y; _CROSSOVER_TRT_IP=y"},
      });
}

}  // namespace
