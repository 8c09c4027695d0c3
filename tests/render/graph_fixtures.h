// Hand-made graphs and graph data objects shaped as the module emits them
// for each design (object and column names, dynamics), for driving the
// template table, the checks and the renderer without running a step.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "output/output_record.h"
#include "render/graph_inputs.h"

namespace zav_test {

using zav::output::Cell;
using zav::output::DataObjectRecord;
using zav::output::GraphRecord;

inline const double kMissing = std::nan("");

// A column of numbers or texts; the rows of an object are built column-wise.
struct FixtureColumn {
  FixtureColumn(std::string n, std::vector<double> v, std::vector<std::string> t = {})
      : name(std::move(n)), numbers(std::move(v)), texts(std::move(t)) {}
  std::string name;
  std::vector<double> numbers;
  std::vector<std::string> texts;  // a text column when not empty
};

inline DataObjectRecord data_object(const std::string& name, const std::vector<FixtureColumn>& columns) {
  DataObjectRecord d;
  d.name = name;
  d.reference = name + "#1";
  d.graph_data = true;
  std::size_t rows = 0;
  for (const FixtureColumn& c : columns) {
    zav::output::ColumnRecord record;
    record.name = c.name;
    record.type = c.texts.empty() ? zav::COLUMN_DOUBLE : zav::COLUMN_CHARACTER;
    // A character cell holds the longest text and three blanks.
    for (const std::string& t : c.texts) record.length = std::max<std::int32_t>(record.length, static_cast<std::int32_t>(t.size()) + 3);
    d.columns.push_back(record);
    rows = std::max(rows, c.texts.empty() ? c.numbers.size() : c.texts.size());
  }
  d.rows = zav::output::CellRows(d.columns);
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<Cell> row(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) {
      Cell& cell = row[k];
      if (!columns[k].texts.empty()) {
        cell.is_text = true;
        cell.text = r < columns[k].texts.size() ? columns[k].texts[r] + "   " : std::string();
      } else {
        cell.number = r < columns[k].numbers.size() ? columns[k].numbers[r] : kMissing;
      }
    }
    d.rows.push_back(row);
  }
  return d;
}

// A dynamic as text ("Y1") or as a number.
struct Dyn {
  Dyn(std::string n, std::string t) : name(std::move(n)), text(std::move(t)) {}
  Dyn(std::string n, double v) : name(std::move(n)), number(v), is_number(true) {}
  std::string name;
  std::string text;
  double number = 0;
  bool is_number = false;
};

inline GraphRecord graph(const std::string& name, const std::string& short_template, const std::vector<Dyn>& dyns,
                         const std::vector<const DataObjectRecord*>& data) {
  GraphRecord g;
  g.message = zav::MSG_EMIT_GRAPH;
  g.name = name;
  g.label = name + " label";
  g.template_name = "Quor.Borva." + short_template;
  for (const Dyn& d : dyns) {
    zav::output::AttributeValue v;
    v.item_type = d.is_number ? zav::ITEM_DOUBLE : zav::ITEM_TEXT;
    v.number = d.number;
    v.text = d.text;
    g.dynamics.push_back({d.name, v});
  }
  for (const DataObjectRecord* d : data) g.data.push_back(d->reference);
  return g;
}

inline std::vector<double> iota(int n, double from = 1) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) v.push_back(from + k);
  return v;
}

// One design's data objects and graphs, objects in graph_data_refs order.
struct DesignFixture {
  std::vector<DataObjectRecord> objects;
  std::vector<GraphRecord> graphs;
  const DataObjectRecord* at(std::size_t k) const { return &objects[k]; }
};

inline const std::vector<double> kDrug1 = {0.7, -1.6, -0.2, -1.2, -0.1, 3.4, 3.7, 0.8, 0.0, 2.0};
inline const std::vector<double> kDrug2 = {1.9, 0.8, 1.1, 0.1, -0.1, 4.4, 5.5, 1.6, 4.6, 3.4};

inline DataObjectRecord stats_object(std::vector<FixtureColumn> analysis_columns, bool tost = false) {
  std::vector<FixtureColumn> c = {{"Zero", {0}}, {"One", {1}}, {"Two", {2}}, {"Three", {3}}, {"Four", {4}}};
  if (tost) c.push_back({"CIEqBLabel", {}, {"Equivalence bounds"}});
  for (FixtureColumn& a : analysis_columns) c.push_back(std::move(a));
  if (tost) {
    c.push_back({"LEB", {-0.5}});
    c.push_back({"UEB", {3}});
  } else {
    c.push_back({"H0", {0}});
  }
  return data_object("GraphDataStats", c);
}

// One-sample on diff = drug2 - drug1 (sleep data), two-sided.
inline DesignFixture one_sample_fixture() {
  std::vector<double> diff;
  for (std::size_t k = 0; k < kDrug1.size(); ++k) diff.push_back(kDrug2[k] - kDrug1[k]);
  DesignFixture f;
  f.objects.push_back(stats_object({{"CIMainLabel", {}, {"Mean"}},
                                    {"CIMainMean1", {1.58}},
                                    {"CIMainLCL1", {0.7001}},
                                    {"CIMainUCL1", {2.4599}}}));
  f.objects.push_back(data_object("GraphData1Sample", {{"Observation", iota(10)},
                                                       {"ObservationNoMiss", iota(10)},
                                                       {"Y1", diff},
                                                       {"CIBandLCL1", std::vector<double>(10, 0.7001)},
                                                       {"CIBandUCL1", std::vector<double>(10, 2.4599)}}));
  const auto* stats = f.at(0);
  const auto* obs = f.at(1);
  const std::vector<Dyn> names = {{"_VARNAME", "diff"}, {"_XLAB", "diff"}, {"_SHORTXLAB", "diff"}};
  auto with = [&](std::vector<Dyn> d) {
    d.insert(d.end(), names.begin(), names.end());
    d.push_back({"_TITLE", "Distribution of diff"});
    return d;
  };
  f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary1",
                           with({{"_Y", "Y1"}, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"}, {"_H0", "H0"},
                                 {"_CONFIDENCE", "95      "}, {"_CONFLAB", "95% Confidence"},
                                 {"_OBSVAR", "Observation"}}),
                           {obs, stats}));
  f.graphs.push_back(graph("Histogram", "Graphics.HistDens1", with({{"_Y", "Y1"}}), {obs}));
  f.graphs.push_back(graph("BoxPlot", "Graphics.Box1",
                           with({{"_Y", "Y1"}, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"}, {"_H0", "H0"},
                                 {"_CONFLAB", "95% Confidence"}, {"_OBSVAR", "Observation"}}),
                           {obs, stats}));
  f.graphs.push_back(graph("Interval", "Graphics.Interval",
                           with({{"_YVAL1", "One"}, {"_H01", "H0"}, {"_MEAN1", "CIMainMean1"},
                                 {"_LCL1", "CIMainLCL1"}, {"_UCL1", "CIMainUCL1"}, {"_IS2SIDED1", "y"},
                                 {"_CONFIDENCE", "95      "}, {"_ONESAMP", "y"}}),
                           {stats}));
  f.graphs.push_back(graph("QQPlot", "Graphics.QQ1",
                           with({{"_Y", "Y1"}, {"_YLAB", "diff"}, {"_SHORTYLAB", "diff"},
                                 {"_OBSVAR", "ObservationNoMiss"}}),
                           {obs}));
  return f;
}

// Paired drug2*drug1 with TOST(-0.5, 3) and SIDES=U: the band's upper
// side is a number, the interval gets the equivalence row.
inline DesignFixture paired_fixture() {
  std::vector<double> diff, stacked_y, stacked_mean, position, ids;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < kDrug1.size(); ++k) {
    diff.push_back(kDrug2[k] - kDrug1[k]);
    for (int m = 0; m < 2; ++m) {
      stacked_y.push_back(m == 0 ? kDrug2[k] : kDrug1[k]);
      stacked_mean.push_back(k == 0 ? (m == 0 ? 2.33 : 0.75) : kMissing);
      position.push_back(m + 1);
      ids.push_back(static_cast<double>(k + 1));
      names.push_back(m == 0 ? "drug2" : "drug1");
    }
  }
  std::vector<double> mean1(10, kMissing), mean2(10, kMissing);
  mean1[0] = 2.33;
  mean2[0] = 0.75;
  DesignFixture f;
  f.objects.push_back(stats_object({{"CIMainLabel", {}, {"Mean"}},
                                    {"CIMainMean1", {1.58}},
                                    {"CIMainLCL1", {0.8669}},
                                    {"CIMainUCL1", {2.2931}}},
                                   true));
  f.objects.push_back(data_object("GraphDataPairedStacked", {{"Observation", ids},
                                                             {"ObservationNoMiss", ids},
                                                             {"Y1", stacked_y},
                                                             {"YMean1", stacked_mean},
                                                             {"VarName1", {}, names},
                                                             {"Position", position}}));
  f.objects.push_back(data_object("GraphDataPairedPaired", {{"ObservationPaired", iota(10)},
                                                            {"ObservationPairedNoMiss", iota(10)},
                                                            {"Y11", kDrug2},
                                                            {"Y21", kDrug1},
                                                            {"Ydif1", diff},
                                                            {"Y1Mean1", mean1},
                                                            {"Y2Mean1", mean2},
                                                            {"CIBandLCL1", std::vector<double>(10, 0.8669)},
                                                            {"CIBandUCL1", std::vector<double>(10, 2.2931)}}));
  const auto* stats = f.at(0);
  const auto* stacked = f.at(1);
  const auto* paired = f.at(2);
  const Dyn pair{"_VARNAME", "drug2 - drug1"};
  const Dyn xlab{"_XLAB", "Difference"};
  f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary1",
                           {{"_Y", "Ydif1"}, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"}, {"_LEQB", "LEB"},
                            {"_UEQB", "UEB"}, pair, xlab, {"_CONFIDENCE", "90      "}, {"_CONFLAB", "90% Confidence"},
                            {"_TOST", "y"}, {"_PAIRED", "y"}, {"_OBSVAR", "ObservationPaired"}, {"_ISUPPER", "y"}},
                           {paired, stats}));
  f.graphs.push_back(graph("Histogram", "Graphics.HistDens1", {{"_Y", "Ydif1"}, pair, xlab, {"_PAIRED", "y"}},
                           {paired}));
  f.graphs.push_back(graph("BoxPlot", "Graphics.Box1",
                           {{"_Y", "Ydif1"}, pair, xlab, {"_LCL", "CIBandLCL1"}, {"_UCL", "CIBandUCL1"},
                            {"_LEQB", "LEB"}, {"_UEQB", "UEB"}, {"_CONFLAB", "90% Confidence"}, {"_TOST", "y"},
                            {"_PAIRED", "y"}, {"_OBSVAR", "ObservationPaired"}, {"_ISUPPER", "y"}},
                           {paired, stats}));
  f.graphs.push_back(graph("Interval", "Graphics.Interval",
                           {{"_YVAL1", "One"}, {"_MEAN1", "CIMainMean1"}, {"_LCL1", "CIMainLCL1"},
                            {"_UCL1", "CIMainUCL1"}, {"_ISUPPER1", "y"}, {"_LABEL2", "CIEqBLabel"},
                            {"_LCL2", "LEB"}, {"_UCL2", "UEB"}, {"_ISEQB2", "y"}, pair, xlab,
                            {"_CONFIDENCE", "90      "}, {"_TOST", "y"}, {"_PAIRED", "y"}},
                           {stats}));
  f.graphs.push_back(graph("ProfilesPlot", "Graphics.ProfilesP",
                           {{"_VARNAMEVAR", "VarName1"}, {"_Y", "Y1"}, {"_YMEAN", "YMean1"},
                            {"_VARNAME1", "drug2"}, {"_VARNAME2", "drug1"}, {"_OBSVAR", "ObservationNoMiss"}},
                           {stacked}));
  f.graphs.push_back(graph("AgreementPlot", "Graphics.AgreementP",
                           {{"_Y1", "Y11"}, {"_Y2", "Y21"}, {"_Y1MEAN", "Y1Mean1"}, {"_Y2MEAN", "Y2Mean1"},
                            {"_VARNAME1", "drug2"}, {"_VARNAME2", "drug1"}, {"_LAB1", "drug2"},
                            {"_SHORTLAB1", "drug2"}, {"_LAB2", "drug1"}, {"_SHORTLAB2", "drug1"},
                            {"_OBSVAR", "ObservationPairedNoMiss"}},
                           {paired}));
  f.graphs.push_back(graph("QQPlot", "Graphics.QQ1",
                           {{"_Y", "Ydif1"}, pair, {"_YLAB", "Difference"}, {"_PAIRED", "y"},
                            {"_OBSVAR", "ObservationPairedNoMiss"}},
                           {paired}));
  return f;
}

// Two-sample: extra by group (sleep data as two groups), SIDES=L on the test.
inline DesignFixture two_sample_fixture() {
  std::vector<double> stacked = {kMissing, kMissing};
  std::vector<std::string> classes = {"1", "2"};
  for (double v : kDrug1) stacked.push_back(v), classes.push_back("1");
  for (double v : kDrug2) stacked.push_back(v), classes.push_back("2");
  std::vector<double> ids = {0, 0};
  for (double v : iota(20)) ids.push_back(v);
  DesignFixture f;
  f.objects.push_back(stats_object({{"CIClass1Label", {}, {"group = 1"}},
                                    {"CIClass2Label", {}, {"group = 2"}},
                                    {"CIPooledLabel", {}, {"Pooled"}},
                                    {"CISattLabel", {}, {"Satterthwaite"}},
                                    {"CIClass1Mean1", {0.75}},
                                    {"CIClass1LCL1", {-0.5298}},
                                    {"CIClass1UCL1", {2.0298}},
                                    {"CIClass2Mean1", {2.33}},
                                    {"CIClass2LCL1", {0.9026}},
                                    {"CIClass2UCL1", {3.7574}},
                                    {"CIPooledMean1", {-1.58}},
                                    {"CIPooledLCL1", {kMissing}},
                                    {"CIPooledUCL1", {-0.1066}},
                                    {"CISattMean1", {-1.58}},
                                    {"CISattLCL1", {kMissing}},
                                    {"CISattUCL1", {-0.1051}}}));
  f.objects.push_back(data_object("GraphData2SampleStacked",
                                  {{"Observation", ids}, {"ObservationNoMiss", ids}, {"Y1", stacked},
                                   {"Class", {}, classes}}));
  f.objects.push_back(data_object("GraphData2SampleClass1",
                                  {{"ObservationClass1", iota(10)}, {"ObservationClass1NoMiss", iota(10)},
                                   {"Y11", kDrug1}}));
  f.objects.push_back(data_object("GraphData2SampleClass2",
                                  {{"ObservationClass2", iota(10, 11)}, {"ObservationClass2NoMiss", iota(10, 11)},
                                   {"Y21", kDrug2}}));
  const auto* stats = f.at(0);
  const auto* stacked_object = f.at(1);
  const auto* c1 = f.at(2);
  const auto* c2 = f.at(3);
  const std::vector<Dyn> names = {{"_VARNAME", "extra"}, {"_XLAB", "extra"}, {"_SHORTXLAB", "extra"}};
  const std::vector<Dyn> cls = {{"_CLASS1", "1"}, {"_CLASS2", "2"}, {"_CLASSNAME", "group"}};
  auto with = [&](std::vector<Dyn> d, bool classes) {
    d.insert(d.end(), names.begin(), names.end());
    if (classes) d.insert(d.end(), cls.begin(), cls.end());
    return d;
  };
  f.graphs.push_back(graph("SummaryPanel", "Graphics.Summary2",
                           with({{"_Y1", "Y11"}, {"_Y2", "Y21"}, {"_Y", "Y1"}, {"_OBSVAR", "Observation"}}, true),
                           {c1, c2, stacked_object}));
  f.graphs.push_back(graph("Histogram", "Graphics.HistDens2", with({{"_Y1", "Y11"}, {"_Y2", "Y21"}}, true), {c1, c2}));
  f.graphs.push_back(graph("BoxPlot", "Graphics.Box2",
                           with({{"_Y", "Y1"}, {"_CLASSNAME", "group"}, {"_OBSVAR", "Observation"}}, false),
                           {stacked_object}));
  f.graphs.push_back(graph("Interval", "Graphics.Interval",
                           with({{"_YVAL1", "One"}, {"_LABEL1", "CIClass1Label"}, {"_MEAN1", "CIClass1Mean1"},
                                 {"_LCL1", "CIClass1LCL1"}, {"_UCL1", "CIClass1UCL1"}, {"_IS2SIDED1", "y"},
                                 {"_YVAL2", "Two"}, {"_LABEL2", "CIClass2Label"}, {"_MEAN2", "CIClass2Mean1"},
                                 {"_LCL2", "CIClass2LCL1"}, {"_UCL2", "CIClass2UCL1"}, {"_IS2SIDED2", "y"},
                                 {"_CONFIDENCE", "95      "}, {"_TWOSAMP_PERGRP", "y"}},
                                false),
                           {stats}));
  f.graphs.push_back(graph("Interval", "Graphics.Interval",
                           {{"_YVAL1", "One"}, {"_LABEL1", "CIPooledLabel"}, {"_H01", "H0"},
                            {"_MEAN1", "CIPooledMean1"}, {"_LCL1", "CIPooledLCL1"}, {"_UCL1", "CIPooledUCL1"},
                            {"_ISLOWER1", "y"}, {"_YVAL2", "Two"}, {"_LABEL2", "CISattLabel"}, {"_H02", "H0"},
                            {"_MEAN2", "CISattMean1"}, {"_LCL2", "CISattLCL1"}, {"_UCL2", "CISattUCL1"},
                            {"_ISLOWER2", "y"}, {"_VARNAME", "extra (1 - 2)"}, {"_XLAB", "Difference"},
                            {"_CONFIDENCE", "95      "}, {"_TWOSAMP_TEST", "y"}},
                           {stats}));
  f.graphs.push_back(graph("QQPlot", "Graphics.QQ2",
                           {{"_Y1", "Y11"}, {"_Y2", "Y21"}, {"_VARNAME", "extra"}, {"_YLAB", "extra"},
                            {"_SHORTYLAB", "extra"}, cls[0], cls[1], cls[2],
                            {"_OBSVAR1", "ObservationClass1NoMiss"}, {"_OBSVAR2", "ObservationClass2NoMiss"}},
                           {c1, c2}));
  return f;
}

// AB/BA crossover, lognormal, six subjects per sequence.
inline DesignFixture crossover_fixture() {
  const std::vector<double> p1 = {1.2, 1.5, 1.1, 1.9, 1.4, 1.6, 2.1, 2.4, 1.8, 2.6, 2.2, 2.0};
  const std::vector<double> p2 = {2.0, 2.2, 1.7, 2.5, 2.3, 2.4, 1.3, 1.6, 1.2, 1.9, 1.5, 1.4};
  std::vector<double> obs = {0, 0, 0, 0}, y = {kMissing, kMissing, kMissing, kMissing},
                      ymean = {kMissing, kMissing, kMissing, kMissing}, seq = {1, 2, 2, 1}, trtnum = {1, 1, 2, 2},
                      period = {1, 2, 1, 2}, cell = {1, 2, 3, 4};
  std::vector<std::string> seqname = {"A-B", "B-A", "B-A", "A-B"},
                           meanseq = {"Mean A-B", "Mean B-A", "Mean B-A", "Mean A-B"},
                           trt = {"A", "A", "B", "B"}, trtprd = {"A, 1", "A, 2", "B, 1", "B, 2"},
                           varname = {"p1", "p2", "p1", "p2"};
  std::vector<double> s_obs = {0, 0}, s_y1 = {kMissing, kMissing}, s_y2 = s_y1, s_ya = s_y1, s_yb = s_y1,
                      s_y1m = s_y1, s_y2m = s_y1, s_yam = s_y1, s_ybm = s_y1, s_seq = {1, 2};
  std::vector<std::string> s_seqname = {"A-B", "B-A"}, s_meanseq = {"Mean A-B", "Mean B-A"};
  std::vector<double> ya1, yb2, yb1, ya2, seq1_ids, seq2_ids;
  for (std::size_t k = 0; k < p1.size(); ++k) {
    const bool ab = k < 6;
    const double id = static_cast<double>(k + 1);
    const bool first = k == 0 || k == 6;
    for (int m = 0; m < 2; ++m) {
      obs.push_back(id);
      y.push_back(m == 0 ? p1[k] : p2[k]);
      ymean.push_back(first ? (m == 0 ? (ab ? 1.43 : 2.17) : (ab ? 2.17 : 1.48)) : kMissing);
      seq.push_back(ab ? 1 : 2);
      const bool a = (m == 0) == ab;
      trtnum.push_back(a ? 1 : 2);
      period.push_back(m + 1);
      cell.push_back(ab ? (m == 0 ? 1 : 4) : (m == 0 ? 3 : 2));
      seqname.push_back(ab ? "A-B" : "B-A");
      meanseq.push_back(ab ? "Mean A-B" : "Mean B-A");
      trt.push_back(a ? "A" : "B");
      trtprd.push_back(std::string(a ? "A" : "B") + ", " + std::to_string(m + 1));
      varname.push_back(m == 0 ? "p1" : "p2");
    }
    s_obs.push_back(id);
    s_y1.push_back(p1[k]);
    s_y2.push_back(p2[k]);
    s_ya.push_back(ab ? p1[k] : p2[k]);
    s_yb.push_back(ab ? p2[k] : p1[k]);
    s_y1m.push_back(first ? (ab ? 1.43 : 2.17) : kMissing);
    s_y2m.push_back(first ? (ab ? 2.17 : 1.48) : kMissing);
    s_yam.push_back(first ? (ab ? 1.43 : 1.48) : kMissing);
    s_ybm.push_back(first ? 2.17 : kMissing);
    s_seq.push_back(ab ? 1 : 2);
    s_seqname.push_back(ab ? "A-B" : "B-A");
    s_meanseq.push_back(ab ? "Mean A-B" : "Mean B-A");
    if (ab) {
      ya1.push_back(p1[k]);
      yb2.push_back(p2[k]);
      seq1_ids.push_back(id);
    } else {
      yb1.push_back(p1[k]);
      ya2.push_back(p2[k]);
      seq2_ids.push_back(id);
    }
  }
  DesignFixture f;
  std::vector<FixtureColumn> stats;
  const char* cells[] = {"CITrtAPrd1", "CITrtAPrd2", "CITrtBPrd1", "CITrtBPrd2"};
  const char* labels[] = {"A, period 1", "A, period 2", "B, period 1", "B, period 2"};
  const double means[] = {1.43, 1.48, 2.17, 2.17};
  for (int k = 0; k < 4; ++k) {
    stats.push_back({std::string(cells[k]) + "Label", {}, {labels[k]}});
    stats.push_back({std::string(cells[k]) + "Mean1", {means[k]}});
    stats.push_back({std::string(cells[k]) + "LCL1", {means[k] * 0.8}});
    stats.push_back({std::string(cells[k]) + "UCL1", {means[k] * 1.25}});
  }
  stats.push_back({"CIPooledLabel", {}, {"Pooled"}});
  stats.push_back({"CISattLabel", {}, {"Satterthwaite"}});
  for (const char* s : {"CITrtPooled", "CITrtSatt", "CIPrdPooled", "CIPrdSatt"}) {
    stats.push_back({std::string(s) + "Mean1", {0.66}});
    stats.push_back({std::string(s) + "LCL1", {0.58}});
    stats.push_back({std::string(s) + "UCL1", {0.75}});
  }
  f.objects.push_back(stats_object(stats));
  f.objects.push_back(data_object("GraphDataABBAStacked",
                                  {{"Observation", obs}, {"ObservationNoMiss", obs}, {"Y1", y}, {"YMean1", ymean},
                                   {"VarName1", {}, varname}, {"Sequence", seq}, {"SeqName", {}, seqname},
                                   {"MeanSeqName", {}, meanseq}, {"TrtNum", trtnum}, {"Treatment", {}, trt},
                                   {"Period", period}, {"TrtAndPrd", {}, trtprd}, {"Cell", cell}}));
  f.objects.push_back(data_object("GraphDataABBASemistacked",
                                  {{"ObservationSemistacked", s_obs}, {"ObservationSemistackedNoMiss", s_obs},
                                   {"Y11", s_y1}, {"Y21", s_y2}, {"YA1", s_ya}, {"YB1", s_yb}, {"Y1Mean1", s_y1m},
                                   {"Y2Mean1", s_y2m}, {"YAMean1", s_yam}, {"YBMean1", s_ybm}, {"Sequence", s_seq},
                                   {"SeqName", {}, s_seqname}, {"MeanSeqName", {}, s_meanseq}}));
  f.objects.push_back(data_object("GraphDataABBASeq1", {{"ObservationSeq1", seq1_ids},
                                                        {"ObservationSeq1NoMiss", seq1_ids},
                                                        {"YA11", ya1},
                                                        {"YB21", yb2}}));
  f.objects.push_back(data_object("GraphDataABBASeq2", {{"ObservationSeq2", seq2_ids},
                                                        {"ObservationSeq2NoMiss", seq2_ids},
                                                        {"YB11", yb1},
                                                        {"YA21", ya2}}));
  const auto* st = f.at(0);
  const auto* stacked = f.at(1);
  const auto* semi = f.at(2);
  const auto* s1 = f.at(3);
  const auto* s2 = f.at(4);
  const std::vector<Dyn> resp = {{"_VARNAME1", "p1"}, {"_VARNAME2", "p2"}, {"_TRTA", "A"}, {"_TRTB", "B"}};
  auto with = [&](std::vector<Dyn> d) {
    d.insert(d.end(), resp.begin(), resp.end());
    return d;
  };
  f.graphs.push_back(graph("Histogram", "Graphics.HistDensC",
                           with({{"_YA1", "YA11"}, {"_YA2", "YA21"}, {"_YB1", "YB11"}, {"_YB2", "YB21"},
                                 {"_LAB1", "p1"}, {"_SHORTLAB1", "p1"}, {"_LAB2", "p2"}, {"_SHORTLAB2", "p2"},
                                 {"_LOGNORMAL", "y"}}),
                           {s1, s2}));
  f.graphs.push_back(graph("BoxPlot", "Graphics.BoxC",
                           {{"_Y", "Y1"}, {"_VARNAMES", "p1, p2"}, {"_TRTPRDLABEL", "Treatment, Period"},
                            {"_OBSVAR", "Observation"}, {"_LOGNORMAL", "y"}},
                           {stacked}));
  std::vector<Dyn> rows;
  const char* positions[] = {"One", "Two", "Three", "Four"};
  for (int k = 0; k < 4; ++k) {
    const std::string d = std::to_string(k + 1);
    rows.push_back({"_YVAL" + d, positions[k]});
    rows.push_back({"_LABEL" + d, std::string(cells[k]) + "Label"});
    rows.push_back({"_MEAN" + d, std::string(cells[k]) + "Mean1"});
    rows.push_back({"_LCL" + d, std::string(cells[k]) + "LCL1"});
    rows.push_back({"_UCL" + d, std::string(cells[k]) + "UCL1"});
    rows.push_back({"_IS2SIDED" + d, "y"});
  }
  rows.push_back({"_VARNAME", "p1, p2"});
  rows.push_back({"_XLAB", "Response"});
  rows.push_back({"_CONFIDENCE", "95      "});
  rows.push_back({"_CROSSOVER_PERGRP", "y"});
  f.graphs.push_back(graph("Interval", "Graphics.Interval", rows, {st}));
  f.graphs.push_back(graph("Interval", "Graphics.Interval",
                           {{"_YVAL1", "One"}, {"_LABEL1", "CIPooledLabel"}, {"_H01", "H0"},
                            {"_MEAN1", "CITrtPooledMean1"}, {"_LCL1", "CITrtPooledLCL1"},
                            {"_UCL1", "CITrtPooledUCL1"}, {"_IS2SIDED1", "y"}, {"_YVAL2", "Two"},
                            {"_LABEL2", "CISattLabel"}, {"_H02", "H0"}, {"_MEAN2", "CITrtSattMean1"},
                            {"_LCL2", "CITrtSattLCL1"}, {"_UCL2", "CITrtSattUCL1"}, {"_IS2SIDED2", "y"},
                            {"_VARNAME", "Ratio of treatments"}, {"_XLAB", "Ratio"}, {"_CONFIDENCE", "95      "},
                            {"_CROSSOVER_TRT", "y"}, {"_RATIO", "y"}, {"_LOGNORMAL", "y"}},
                           {st}));
  f.graphs.push_back(graph("ProfilesOverTrt", "Graphics.ProfilesOverTreatmentC",
                           {{"_Y", "Y1"}, {"_YMEAN", "YMean1"}, {"_VARNAMES", "p1, p2"}, resp[0], resp[1],
                            {"_OBSVAR", "ObservationNoMiss"}, {"_TIPVAR", "VarName1"}},
                           {stacked}));
  f.graphs.push_back(graph("ProfilesOverPrd", "Graphics.ProfilesOverPeriodC",
                           {{"_Y", "Y1"}, {"_YMEAN", "YMean1"}, resp[0], resp[1], {"_YLAB1", "p1"},
                            {"_SHORTYLAB1", "p1"}, {"_YLAB2", "p2"}, {"_SHORTYLAB2", "p2"},
                            {"_OBSVAR", "ObservationNoMiss"}, {"_TIPVAR", "VarName1"}},
                           {stacked}));
  f.graphs.push_back(graph("AgreementOfTreatments", "Graphics.AgreementOfTreatments",
                           {{"_YA", "YA1"}, {"_YB", "YB1"}, {"_YAMEAN", "YAMean1"}, {"_YBMEAN", "YBMean1"},
                            {"_VARNAMES", "p1, p2"}, resp[2], resp[3], {"_OBSVAR", "ObservationSemistackedNoMiss"}},
                           {semi}));
  f.graphs.push_back(graph("AgreementOfPeriods", "Graphics.AgreementOfPeriods",
                           {{"_Y1", "Y11"}, {"_Y2", "Y21"}, {"_Y1MEAN", "Y1Mean1"}, {"_Y2MEAN", "Y2Mean1"},
                            resp[0], resp[1], {"_LAB1", "p1"}, {"_SHORTLAB1", "p1"}, {"_LAB2", "p2"},
                            {"_SHORTLAB2", "p2"}, {"_OBSVAR", "ObservationSemistackedNoMiss"}},
                           {semi}));
  f.graphs.push_back(graph("QQPlot", "Graphics.QQC",
                           with({{"_YA1", "YA11"}, {"_YA2", "YA21"}, {"_YB1", "YB11"}, {"_YB2", "YB21"},
                                 {"_LOGNORMAL", "y"}, {"_YLAB1", "log(p1)"}, {"_SHORTYLAB1", "log(p1)"},
                                 {"_YLAB2", "log(p2)"}, {"_SHORTYLAB2", "log(p2)"},
                                 {"_OBSVARSEQ1", "ObservationSeq1NoMiss"}, {"_OBSVARSEQ2", "ObservationSeq2NoMiss"}}),
                           {s1, s2}));
  return f;
}

// The data objects a graph of the fixture attaches, pointing into the
// fixture itself (so they live as long as it does).
inline std::vector<const zav::output::DataObjectRecord*> objects_of(const DesignFixture& f,
                                                                    const zav::output::GraphRecord& g) {
  std::vector<zav::output::OutputEntry> outputs;
  for (const auto& o : f.objects) outputs.emplace_back(o);
  std::vector<const zav::output::DataObjectRecord*> found = zav::render::attached_objects(g, outputs);
  for (auto& p : found)
    for (const auto& o : f.objects)
      if (p && p->reference == o.reference) p = &o;
  return found;
}

}  // namespace zav_test
