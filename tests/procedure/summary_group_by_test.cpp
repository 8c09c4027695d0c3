// Data too large for one machine: a data set of summary statistics, made by
// one GROUP BY of an SQL engine (docs/data.md, "Data that do not fit in memory"),
// gives the results of the raw observations it summarises. The GROUP BY
// (count, mean, sample standard deviation, minimum and maximum of every
// variable per BY group, and CLASS level for two samples, one row per
// statistic) is worked here by the test's own code over 10^6 rows, as the
// engine would: no SQL engine is installed for the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/fp_traps.h"
#include "common/step_run.h"

namespace {

constexpr int kGroupByRows = 1000000;
constexpr int kGroupByGroups = 8;
constexpr int kGroupByVariables = 2;

struct GroupByRow {
  int g, c;
  double v[kGroupByVariables];
};

struct GroupByData {
  std::string csv;  // g,c,v0,v1
  std::vector<GroupByRow> rows;
};

const GroupByData& group_by_data() {
  static const GroupByData d = [] {
    zav_test::TrapsOff off;  // the test's own arithmetic runs with the traps masked
    GroupByData out;
    out.csv = "g,c,v0,v1\n";
    out.rows.reserve(kGroupByRows);
    uint64_t state = 2024;
    char field[32];
    for (int i = 0; i < kGroupByRows; ++i) {
      GroupByRow row{i / (kGroupByRows / kGroupByGroups) + 1, i % 3 == 0 ? 2 : 1, {}};
      out.csv += std::to_string(row.g) + "," + std::to_string(row.c);
      for (int v = 0; v < kGroupByVariables; ++v) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double x = 50.0 * (v + 1) + row.g + 0.5 * row.c + static_cast<double>(state >> 40) / 1e6;
        std::snprintf(field, sizeof field, "%.4f", x);
        out.csv += std::string(",") + field;
        row.v[v] = std::strtod(field, nullptr);
      }
      out.csv += "\n";
      out.rows.push_back(row);
    }
    return out;
  }();
  return d;
}

// The result of
//   SELECT g[, c], s._STAT_, CASE s._STAT_ WHEN 'N' THEN count(v) WHEN 'MEAN' THEN avg(v)
//     WHEN 'STD' THEN stddev_samp(v) WHEN 'MIN' THEN min(v) WHEN 'MAX' THEN max(v) END AS v, ...
//   FROM obs CROSS JOIN (VALUES ('N'), ('MEAN'), ('STD'), ('MIN'), ('MAX')) AS s(_STAT_)
//   GROUP BY g[, c], s._STAT_
// as CSV, with doubles written to 17 digits.
std::string group_by(bool with_class) {
  zav_test::TrapsOff off;
  struct Agg {
    double n = 0, sum = 0, min = INFINITY, max = -INFINITY, css = 0;
  };
  std::map<std::pair<int, int>, std::vector<Agg>> groups;
  for (const GroupByRow& r : group_by_data().rows) {
    std::vector<Agg>& aggs = groups[{r.g, with_class ? r.c : 0}];
    aggs.resize(kGroupByVariables);
    for (int v = 0; v < kGroupByVariables; ++v) {
      Agg& a = aggs[static_cast<size_t>(v)];
      a.n += 1;
      a.sum += r.v[v];
      a.min = std::min(a.min, r.v[v]);
      a.max = std::max(a.max, r.v[v]);
    }
  }
  for (const GroupByRow& r : group_by_data().rows) {  // the squared deviations about each group's mean
    std::vector<Agg>& aggs = groups[{r.g, with_class ? r.c : 0}];
    for (int v = 0; v < kGroupByVariables; ++v) {
      Agg& a = aggs[static_cast<size_t>(v)];
      const double d = r.v[v] - a.sum / a.n;
      a.css += d * d;
    }
  }
  std::string csv = with_class ? "g,c,_STAT_,v0,v1\n" : "g,_STAT_,v0,v1\n";
  char line[256];
  for (const auto& [key, aggs] : groups) {
    const auto row = [&](const char* stat, auto value) {
      const std::string head = std::to_string(key.first) + (with_class ? "," + std::to_string(key.second) : "");
      std::snprintf(line, sizeof line, "%s,%s,%.17g,%.17g\n", head.c_str(), stat, value(aggs[0]), value(aggs[1]));
      csv += line;
    };
    row("N", [](const Agg& a) { return a.n; });
    row("MEAN", [](const Agg& a) { return a.sum / a.n; });
    row("STD", [](const Agg& a) { return std::sqrt(a.css / (a.n - 1)); });
    row("MIN", [](const Agg& a) { return a.min; });
    row("MAX", [](const Agg& a) { return a.max; });
  }
  return csv;
}

// Every numeric cell of every results table of the raw run against the
// cell of the same table, row and column of the summary run, but for the
// limits of a sample's standard deviation, which summary input does not give.
void expect_same_results(const step_test::StepRun& raw, const step_test::StepRun& summary) {
  ASSERT_EQ(raw.result.return_code, 0) << raw.log_text();
  ASSERT_EQ(summary.result.return_code, 0) << summary.log_text();
  zav_test::TrapsOff off;  // cells may hold missing values (NaNs)
  int compared = 0;
  for (const char* name : {"Statistics", "ConfLimits", "TTests", "Equality"}) {
    const auto a = raw.tables(name), b = summary.tables(name);
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t t = 0; t < a.size(); ++t) {
      ASSERT_EQ(a[t]->rows.size(), b[t]->rows.size()) << name;
      for (const auto& column : a[t]->columns) {
        if (column.type == zav::COLUMN_CHARACTER || !step_test::has_column(*b[t], column.name)) continue;
        for (size_t r = 0; r < a[t]->rows.size(); ++r) {
          const double x = step_test::number(*a[t], r, column.name), y = step_test::number(*b[t], r, column.name);
          const std::string where = std::string(name) + " #" + std::to_string(t) + " " + column.name + " row " +
                                    std::to_string(r);
          // summary input gives no limits of a sample's SD (those of a difference it does)
          if (column.name.find("CLStdDev") != std::string::npos && std::isnan(y)) continue;
          if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(y)) << where;
            continue;
          }
          EXPECT_NEAR(y, x, 1e-9 * std::max(1.0, std::fabs(x))) << where;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, kGroupByGroups * 10);
}

TEST(SummaryFromGroupBy, OneSampleByGroupGivesTheRawResults) {
  const auto raw = step_test::run_step("BORVA DATA=OBS H0=60;\n BY g;\n VAR v0 v1;\nRUN;\n", {{"OBS", group_by_data().csv}});
  const auto summary =
      step_test::run_step("BORVA DATA=SUMMARY H0=60;\n BY g;\n VAR v0 v1;\nRUN;\n", {{"SUMMARY", group_by(false)}});
  expect_same_results(raw, summary);
}

TEST(SummaryFromGroupBy, TwoSampleByGroupGivesTheRawResults) {
  const auto raw =
      step_test::run_step("BORVA DATA=OBS;\n BY g;\n CLASS c;\n VAR v0 v1;\nRUN;\n", {{"OBS", group_by_data().csv}});
  const auto summary = step_test::run_step("BORVA DATA=SUMMARY;\n BY g;\n CLASS c;\n VAR v0 v1;\nRUN;\n",
                                           {{"SUMMARY", group_by(true)}});
  expect_same_results(raw, summary);
}

}  // namespace
