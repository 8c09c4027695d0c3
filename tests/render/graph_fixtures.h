// The graphs and graph data objects of each design as the module emits
// them, recorded from real steps on the bundled examples' data, for driving
// the template table, the checks and the renderer; and the pieces tests
// build their own small cases from (an object of columns, a graph of
// dynamics).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/step_run.h"

#include "output/output_record.h"
#include "render/cairo_renderer.h"
#include "render/graph_inputs.h"
#include "render/template_table.h"

namespace zav_test {

using platform::output::Cell;
using platform::output::DataObjectRecord;
using platform::output::GraphRecord;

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
    platform::output::ColumnRecord record;
    record.name = c.name;
    record.type = c.texts.empty() ? zav::COLUMN_DOUBLE : zav::COLUMN_CHARACTER;
    // A character cell holds the longest text and three blanks.
    for (const std::string& t : c.texts) record.length = std::max<std::int32_t>(record.length, static_cast<std::int32_t>(t.size()) + 3);
    d.columns.push_back(record);
    rows = std::max(rows, c.texts.empty() ? c.numbers.size() : c.texts.size());
  }
  d.rows = platform::output::CellRows(d.columns);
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
    platform::output::AttributeValue v;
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

// The data of the bundled examples: the sleep data (Student, Biometrika
// 1908) as pairs and as two groups, and an AB/BA crossover of twelve
// subjects, six in each sequence.
inline const std::map<std::string, std::string>& fixture_datasets() {
  static const std::map<std::string, std::string> data = {
      {"SLEEP",
    "patient,drug1,drug2,diff\n"
    "1,0.7,1.9,1.2\n"
    "2,-1.6,0.8,2.4\n"
    "3,-0.2,1.1,1.3\n"
    "4,-1.2,0.1,1.3\n"
    "5,-0.1,-0.1,0.0\n"
    "6,3.4,4.4,1.0\n"
    "7,3.7,5.5,1.8\n"
    "8,0.8,1.6,0.8\n"
    "9,0.0,4.6,4.6\n"
    "10,2.0,3.4,1.4\n"},
      {"SLEEP_GROUPS",
    "id,group,extra\n"
    "1,1,0.7\n"
    "2,1,-1.6\n"
    "3,1,-0.2\n"
    "4,1,-1.2\n"
    "5,1,-0.1\n"
    "6,1,3.4\n"
    "7,1,3.7\n"
    "8,1,0.8\n"
    "9,1,0.0\n"
    "10,1,2.0\n"
    "1,2,1.9\n"
    "2,2,0.8\n"
    "3,2,1.1\n"
    "4,2,0.1\n"
    "5,2,-0.1\n"
    "6,2,4.4\n"
    "7,2,5.5\n"
    "8,2,1.6\n"
    "9,2,4.6\n"
    "10,2,3.4\n"},
      {"CROSSOVER",
    "subject,seq,p1,p2,t1,t2\n"
    "1,AB,1.28,1.35,A,B\n"
    "2,AB,1.60,1.52,A,B\n"
    "3,AB,2.46,2.68,A,B\n"
    "4,AB,1.41,1.46,A,B\n"
    "5,AB,1.40,1.90,A,B\n"
    "6,AB,1.12,1.27,A,B\n"
    "7,BA,1.90,1.61,B,A\n"
    "8,BA,1.69,1.47,B,A\n"
    "9,BA,1.42,1.38,B,A\n"
    "10,BA,2.10,2.01,B,A\n"
    "11,BA,1.49,1.31,B,A\n"
    "12,BA,1.32,1.23,B,A\n"},
  };
  return data;
}

// What the steps of the programs emitted: their data objects and graphs
// in output order. The objects of a later step are told apart from those of
// the first by "-2", "-3" after their references (each step numbers its
// own from #1).
inline DesignFixture recorded_fixture(const std::vector<std::string>& programs,
                                      const std::map<std::string, std::string>& datasets = fixture_datasets()) {
  DesignFixture f;
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const step_test::StepRun run = step_test::run_step(programs[k], datasets);
    EXPECT_EQ(run.result.return_code, 0) << programs[k] << "\n" << run.log_text();
    if (!run.recording) {
      ADD_FAILURE() << "no recording of " << programs[k];
      continue;
    }
    const std::string apart = k == 0 ? std::string() : "-" + std::to_string(k + 1);
    for (const platform::output::OutputEntry& entry : run.recording->outputs) {
      if (const auto* object = std::get_if<DataObjectRecord>(&entry)) {
        f.objects.push_back(*object);
        f.objects.back().reference += apart;
      }
      if (const auto* g = std::get_if<GraphRecord>(&entry)) {
        f.graphs.push_back(*g);
        for (std::string& reference : f.graphs.back().data) reference += apart;
      }
    }
  }
  return f;
}

// One-sample on diff = drug2 - drug1 of the sleep data, two-sided, with the
// null value shown. Objects: the statistics row, the observations.
inline DesignFixture one_sample_fixture() {
  static const DesignFixture f = recorded_fixture({"BORVA DATA=sleep H0=0 PLOTS(SHOWH0)=ALL; VAR diff; RUN;"});
  return f;
}

// Paired drug2*drug1 with TOST(-0.5, 3): the interval gets the equivalence row.
inline DesignFixture paired_fixture() {
  static const DesignFixture f = recorded_fixture({"BORVA DATA=sleep TOST(-0.5, 3) PLOTS=ALL; PAIRED drug2*drug1; RUN;"});
  return f;
}

// Two-sample: extra by group (the sleep data as two groups) with SIDES=L;
// the interval plot per group (two-sided), then that of the tests.
inline DesignFixture two_sample_fixture() {
  static const DesignFixture f = recorded_fixture(
      {"BORVA DATA=sleep_groups SIDES=L PLOTS(SHOWH0)=(ALL INTERVAL(TYPE=PERGROUP)); CLASS group; VAR extra; RUN;",
       "BORVA DATA=sleep_groups SIDES=L PLOTS(ONLY SHOWH0)=INTERVAL(TYPE=TEST); CLASS group; VAR extra; RUN;"});
  return f;
}

// AB/BA crossover, lognormal: every graph over treatments, then those over
// periods (one step draws the profiles and agreement of one of them).
inline DesignFixture crossover_fixture() {
  static const DesignFixture f = recorded_fixture(
      {"BORVA DATA=crossover DIST=LOGNORMAL PLOTS(SHOWH0)=ALL; VAR p1 p2 / CROSSOVER=(t1 t2); RUN;",
       "BORVA DATA=crossover DIST=LOGNORMAL PLOTS(ONLY SHOWH0)=(PROFILES(TYPE=PERIOD) AGREEMENT(TYPE=PERIOD) "
       "INTERVAL(TYPE=PERIOD)); VAR p1 p2 / CROSSOVER=(t1 t2); RUN;"});
  return f;
}

// The data objects a graph of the fixture attaches, pointing into the
// fixture itself (so they live as long as it does).
inline std::vector<const platform::output::DataObjectRecord*> objects_of(const DesignFixture& f,
                                                                    const platform::output::GraphRecord& g) {
  std::vector<platform::output::OutputEntry> outputs;
  for (const auto& o : f.objects) outputs.emplace_back(o);
  std::vector<const platform::output::DataObjectRecord*> found = platform::render::attached_objects(g, outputs);
  for (auto& p : found)
    for (const auto& o : f.objects)
      if (p && p->reference == o.reference) p = &o;
  return found;
}

// The fixture's graph drawn from the template of its name (what the renderer
// computes for it); nothing, and a failure, when no template has the name.
inline platform::render::DrawnGraph draw(const DesignFixture& f, const platform::output::GraphRecord& g) {
  const std::vector<const platform::output::DataObjectRecord*> found = objects_of(f, g);
  const platform::render::Template* t = platform::render::find_template(g.template_name);
  EXPECT_NE(t, nullptr) << g.template_name;
  if (!t) return {};
  return platform::render::drawn_graph(*t, platform::render::GraphInputs(g, found));
}

// The which-th graph of the fixture named `name` (a failure, and the first
// graph, when there is none).
inline const platform::output::GraphRecord& graph_named(const DesignFixture& f, const std::string& name,
                                                        int which = 0) {
  for (const auto& g : f.graphs)
    if (g.name == name && which-- == 0) return g;
  ADD_FAILURE() << "no graph " << name;
  return f.graphs.front();
}

// The marks of one kind a drawn plot holds, in their order.
inline std::vector<const platform::render::Mark*> marks_of(const platform::render::DrawnPlot& p,
                                                           platform::render::Mark::Kind kind) {
  std::vector<const platform::render::Mark*> found;
  for (const platform::render::Mark& m : p.model.marks)
    if (m.kind == kind) found.push_back(&m);
  return found;
}

}  // namespace zav_test
