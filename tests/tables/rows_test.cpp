// The one-sample and paired rows: every accumulator and result field set to
// a distinct value, every recorded cell checked bit for bit against the
// field the table layout names for it, with the missing-value rules, the
// text cells at their exact widths and the cells a table does not rewrite.
// Also emit_table's protocol: NOBYVAR blocks, the alpha heading and the
// refused objects.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "output/value_format.h"
#include "tables/table_fixture.h"
#include "tables/table_output.h"
#include "tables/table_protocol.h"

using namespace zav;

namespace table_test {
namespace {

using platform::output::Cell;
using platform::output::TableInstance;

// Every double of the accumulator and results records gets its own value:
// 1000 + its index in the record (accumulators), 5000 + index (results),
// plus a fraction, so that no two fields share a value.
void fill_distinct(BorvaState* s) {
  for (int32_t i = 0; i < s->analysis_count; ++i) {
    auto fill = [](void* record, size_t first_double_offset, size_t size, double base) {
      auto* bytes = static_cast<unsigned char*>(record);
      for (size_t off = first_double_offset, k = 0; off + sizeof(double) <= size; off += sizeof(double), ++k) {
        double v = base + static_cast<double>(k) + 0.0625;
        std::memcpy(bytes + off, &v, sizeof v);
      }
    };
    AnalysisAccumulator& a = s->acc_main[i];
    const int32_t variable = a.variable, second = a.second_variable;
    fill(&a, offsetof(AnalysisAccumulator, shift), offsetof(AnalysisAccumulator, record_count), 1000.0 + 100 * i);
    a.variable = variable;
    a.second_variable = second;
    if (s->acc_ratio)
      fill(&s->acc_ratio[i], offsetof(AnalysisAccumulator, shift), offsetof(AnalysisAccumulator, record_count),
           3000.0 + 100 * i);
    fill(&s->results[i], 0, offsetof(AnalysisResults, main_equivalence) + offsetof(EquivalenceTest, upper_within),
         5000.0 + 100 * i);
    s->results[i].main_equivalence.upper_within = 0;
    s->results[i].main_equivalence.lower_within = 1;
    s->results[i].main_equivalence.equivalent = 0;
  }
  s->lower_bound = -0.75;
  s->upper_bound = 1.5;
}

double standard_missing() { return platform::host_root()->constants->standard_missing_value; }
double not_applicable() { return platform::data::missing_value(0xD2); }

// The expected number of a column in row r, by the table layouts: the
// accumulator, ratio or results field, the bound, or a missing code.
double expected_number(const BorvaState* s, int32_t i, const std::string& table, const std::string& column, int row) {
  const AnalysisAccumulator& a = s->acc_main[i];
  const EquivalenceTest& e = s->results[i].main_equivalence;
  const TestResult& t = s->results[i].main_test;
  auto copy = zav::tables::cell_value;
  if (table == "EquivTests") {
    if (row == 2) {
      if (column != "Probt") return not_applicable();
      auto ordinary = [](double v) {
        uint64_t b = bits(v);
        return (b & 0x7FF0000000000000ull) != 0x7FF0000000000000ull && b != 0x0010000000000000ull;
      };
      return ordinary(e.prob_lower) && ordinary(e.prob_upper) ? std::max(e.prob_lower, e.prob_upper)
                                                              : standard_missing();
    }
    if (column == "Null") return copy(row == 0 ? s->lower_bound : s->upper_bound);
    if (column == "tValue") return copy(row == 0 ? e.t_lower : e.t_upper);
    if (column == "DF") return copy(e.df);
    if (column == "Probt") return copy(row == 0 ? e.prob_lower : e.prob_upper);
  }
  if (table == "TTests") {
    if (column == "tValue") return copy(t.t_value);
    if (column == "DF") return copy(t.df);
    if (column == "Probt") return copy(t.prob);
  }
  if (table == "EquivLimits") {
    if (column == "LowerBound") return copy(s->lower_bound);
    if (column == "UpperBound") return copy(s->upper_bound);
    if (column == "LowerCLMean" || column == "LowerCLGeomMean") return copy(e.lower_limit);
    if (column == "UpperCLMean" || column == "UpperCLGeomMean") return copy(e.upper_limit);
  }
  if (s->ratio_forms && (column == "Minimum" || column == "Maximum"))
    return copy(column == "Minimum" ? s->acc_ratio[i].minimum : s->acc_ratio[i].maximum);
  static const std::map<std::string, double AnalysisAccumulator::*> fields = {
      {"N", &AnalysisAccumulator::n},
      {"Mean", &AnalysisAccumulator::mean},
      {"GeomMean", &AnalysisAccumulator::geometric_mean},
      {"LowerCLMean", &AnalysisAccumulator::mean_lcl},
      {"UpperCLMean", &AnalysisAccumulator::mean_ucl},
      {"LowerCLGeomMean", &AnalysisAccumulator::geomean_lcl},
      {"UpperCLGeomMean", &AnalysisAccumulator::geomean_ucl},
      {"StdDev", &AnalysisAccumulator::std_dev},
      {"CV", &AnalysisAccumulator::cv},
      {"LowerCLStdDev", &AnalysisAccumulator::std_dev_lcl},
      {"UpperCLStdDev", &AnalysisAccumulator::std_dev_ucl},
      {"UMPULowerCLStdDev", &AnalysisAccumulator::std_dev_umpu_lcl},
      {"UMPUUpperCLStdDev", &AnalysisAccumulator::std_dev_umpu_ucl},
      {"LowerCLCV", &AnalysisAccumulator::cv_lcl},
      {"UpperCLCV", &AnalysisAccumulator::cv_ucl},
      {"UMPULowerCLCV", &AnalysisAccumulator::cv_umpu_lcl},
      {"UMPUUpperCLCV", &AnalysisAccumulator::cv_umpu_ucl},
      {"StdErr", &AnalysisAccumulator::std_err},
      {"Minimum", &AnalysisAccumulator::minimum},
      {"Maximum", &AnalysisAccumulator::maximum},
  };
  auto it = fields.find(column);
  EXPECT_NE(it, fields.end()) << column;
  return it == fields.end() ? 0.0 : copy(a.*(it->second));
}

std::string padded(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// The expected text of a character column in row r.
std::string expected_text(const BorvaState* s, int32_t i, const std::string& column, int row, size_t width) {
  const EquivalenceTest& e = s->results[i].main_equivalence;
  const bool paired = s->analysis_kind == KIND_PAIRED;
  const std::string first = paired ? kVariableNames[s->acc_main[i].variable] : kVariableNames[s->variable_numbers[i]];
  const std::string second = paired ? kVariableNames[s->acc_main[i].second_variable] : "";
  auto flag = [](int32_t f) { return std::string(f == 1 ? "<" : f == 0 ? ">" : " "); };
  if (column == "Variable" || column == "Variable1") return padded(first, width);
  if (column == "Variable2") return padded(second, width);
  if (column == "Ratio") return padded(first + " / " + second, width);
  if (column == "Difference") return padded(first + " - " + second, width);
  if (column == "LowerComparator") return flag(e.lower_within);
  if (column == "UpperComparator") return flag(e.upper_within);
  if (column == "Assessment")
    return padded(platform::message_text(zav::CATALOG_PROCEDURE, e.equivalent == 1 ? 501 : e.equivalent == 0 ? 502 : 503), width);
  if (column == "Test") return padded(platform::message_text(zav::CATALOG_PROCEDURE, row == 0 ? 505 : row == 1 ? 504 : 506), width);
  ADD_FAILURE() << "no text column " << column;
  return {};
}

// Checks every cell of every row of a recorded table instance; analysis is
// the analysis of the first row block, rows_per_analysis its block size.
void check_instance(const BorvaState* s, const TableInstance& t, int32_t first_analysis, int rows_per_analysis) {
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const int32_t i = first_analysis + static_cast<int32_t>(r) / rows_per_analysis;
    const int row = static_cast<int>(r) % rows_per_analysis;
    ASSERT_EQ(t.rows[r].size(), t.columns.size());
    for (size_t c = 0; c < t.columns.size(); ++c) {
      const auto& col = t.columns[c];
      const Cell& cell = t.rows[r][c];
      SCOPED_TRACE(t.name + " row " + std::to_string(r) + " " + col.name);
      if (col.type == 6) {
        ASSERT_TRUE(cell.is_text);
        EXPECT_EQ(cell.text, expected_text(s, i, col.name, row, static_cast<size_t>(col.length)));
      } else {
        EXPECT_EQ(bits(cell.number), bits(expected_number(s, i, t.name, col.name, row)));
      }
    }
  }
}

struct RowCase {
  const char* title;
  bool paired;
  uint8_t lognormal, ratio, ratio_forms, tost;
};

TEST(OneSamplePairedRows, EveryCellFromItsField) {
  const RowCase cases[] = {
      {"one-sample normal", false, 0, 0, 0, 0},
      {"one-sample lognormal", false, 1, 1, 0, 0},
      {"one-sample TOST", false, 0, 0, 0, 1},
      {"one-sample lognormal TOST", false, 1, 1, 0, 1},
      {"paired difference", true, 0, 0, 0, 0},
      {"paired lognormal ratio TOST", true, 1, 1, 0, 1},
      {"paired ratio forms", true, 0, 1, 1, 0},
      {"paired ratio forms TOST", true, 0, 1, 1, 1},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.title);
    TableFixture fixture(c.paired);
    BorvaState* s = fixture.state();
    s->lognormal = c.lognormal;
    s->ratio = c.ratio;
    s->ratio_forms = c.ratio_forms;
    s->tost = c.tost;
    fill_distinct(s);
    // The missing-value rules: not computed becomes the standard missing
    // value; missing codes and the not-applicable code pass unchanged.
    s->acc_main[0].n = NOT_COMPUTED;
    s->acc_main[0].mean_lcl = platform::data::missing_value(0xB2);
    s->acc_main[0].geomean_ucl = platform::data::missing_value(0xB6);
    s->results[0].main_test.prob = NOT_COMPUTED;
    s->results[0].main_equivalence.t_upper = NOT_COMPUTED;
    auto result = fixture.run([](BorvaState* st) {
      define_design_tables(st);
      for (int32_t slot = 0; slot < 5; ++slot)
        if (st->table_objects[slot]) emit_table(st, slot, 1, 1);
    });
    EXPECT_EQ(result.return_code, 0);
    const auto& rec = fixture.recording();
    EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
    size_t instances = 0;
    for (const auto& entry : rec.outputs) {
      const auto* t = std::get_if<TableInstance>(&entry);
      if (!t) continue;
      ++instances;
      EXPECT_EQ(t->rows.size(), t->name == "EquivTests" ? 3u : 1u) << t->name;
      EXPECT_EQ(t->template_name, "Quor.Borva." + t->name);
      check_instance(s, *t, 0, t->name == "EquivTests" ? 3 : 1);
    }
    EXPECT_EQ(instances, rec.definitions.size());
  }
}

// The overall p-value of EquivTests: the larger one-sided p-value, or the
// standard missing value when either is not an ordinary number; and a
// standard missing value other than the default is the one written.
TEST(OneSamplePairedRows, OverallPValueAndTheHostsMissingValue) {
  struct Probabilities {
    double lower, upper, overall;
  };
  const double host_missing = platform::data::missing_value(0xD1);
  auto* constants = const_cast<zav::HostConstants*>(platform::host_root()->constants);
  const double saved = constants->standard_missing_value;
  const double custom = std::bit_cast<double>(0xFFFFD10000000007ull);
  for (double standard : {host_missing, custom}) {
    constants->standard_missing_value = standard;
    for (const Probabilities& p : {Probabilities{0.03, 0.01, 0.03}, Probabilities{0.01, 0.03, 0.03},
                                   Probabilities{NOT_COMPUTED, 0.01, standard},
                                   Probabilities{0.03, platform::data::missing_value(0xD1), standard}}) {
      TableFixture fixture(false);
      BorvaState* s = fixture.state();
      s->tost = 1;
      fill_distinct(s);
      s->results[0].main_equivalence.prob_lower = p.lower;
      s->results[0].main_equivalence.prob_upper = p.upper;
      s->acc_main[0].mean = NOT_COMPUTED;
      fixture.run([](BorvaState* st) {
        define_design_tables(st);
        emit_table(st, 3, 1, 1);
        emit_table(st, 4, 1, 1);
      });
      const auto& outputs = fixture.recording().outputs;
      ASSERT_EQ(outputs.size(), 2u);
      const auto& limits = std::get<TableInstance>(outputs[0]);
      const auto& equiv = std::get<TableInstance>(outputs[1]);
      EXPECT_EQ(bits(limits.rows[0][1].number), bits(standard));  // Mean not computed
      EXPECT_EQ(bits(equiv.rows[2].back().number), bits(p.overall)) << p.lower << " " << p.upper;
      EXPECT_EQ(bits(equiv.rows[2][2].number), bits(not_applicable()));
    }
  }
  constants->standard_missing_value = saved;
}

// EquivLimits flags and assessment; the cells that a table does not read
// keep what an earlier table wrote.
TEST(OneSamplePairedRows, ComparatorsAssessmentAndKeptCells) {
  struct Flags {
    int32_t lower, upper, equivalent;
    const char* lower_text;
    const char* upper_text;
    int message;
  };
  for (const Flags& f : {Flags{1, 0, 0, "<", ">", 502}, Flags{1, 1, 1, "<", "<", 501},
                         Flags{-1, 0, -1, " ", ">", 503}}) {
    TableFixture fixture(true);
    BorvaState* s = fixture.state();
    s->tost = 1;
    s->ratio = 1;
    fill_distinct(s);
    auto& e = s->results[0].main_equivalence;
    e.lower_within = f.lower;
    e.upper_within = f.upper;
    e.equivalent = f.equivalent;
    fixture.run([](BorvaState* st) {
      define_design_tables(st);
      emit_table(st, 3, 1, 1);
      emit_table(st, 4, 1, 1);
    });
    const auto& limits = std::get<TableInstance>(fixture.recording().outputs[0]);
    EXPECT_EQ(limits.rows[0][5].text, f.lower_text);
    EXPECT_EQ(limits.rows[0][8].text, f.upper_text);
    const std::string assessment = platform::message_text(zav::CATALOG_PROCEDURE, f.message);
    EXPECT_EQ(limits.rows[0][10].text.substr(0, assessment.size()), assessment);
    EXPECT_EQ(limits.rows[0][2].text.substr(0, 14), "before / after");
    // EquivTests does not read the Assessment cell: it still holds the text.
    EXPECT_EQ(std::string(s->row_cells[9], assessment.size()), assessment);
    EXPECT_EQ(std::string(s->row_cells[9] + assessment.size(), 33 - assessment.size()),
              std::string(33 - assessment.size(), ' '));
  }
}

// NOBYVAR: one table output holds one block of rows per analysis; opened
// once, ended and closed once.
TEST(EmitTable, NobyvarBlocksOpenOnceAndCloseOnce) {
  TableFixture fixture(false, 3);
  BorvaState* s = fixture.state();
  s->variables_in_one_table = 1;
  s->tost = 1;
  fill_distinct(s);
  fixture.run([](BorvaState* st) {
    define_design_tables(st);
    for (int32_t slot : {0, 1, 3, 4})
      for (int32_t k = 0; k < st->analysis_count; ++k) {
        st->current_analysis = k;
        emit_table(st, slot, k == 0, k == st->analysis_count - 1);
      }
  });
  const auto& rec = fixture.recording();
  EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
  ASSERT_EQ(rec.outputs.size(), 4u);
  for (const auto& d : rec.definitions) EXPECT_EQ(d.outputs_opened, 1) << d.name;
  for (const auto& entry : rec.outputs) {
    const auto& t = std::get<TableInstance>(entry);
    const int per = t.name == "EquivTests" ? 3 : 1;
    EXPECT_EQ(t.rows.size(), static_cast<size_t>(3 * per)) << t.name;
    check_instance(s, t, 0, per);
  }
  // The alpha heading: only before the first equivalence table, cleared
  // first, message 744 with alpha.
  ASSERT_EQ(rec.titles.size(), 2u);
  EXPECT_TRUE(rec.titles[0].clear);
  EXPECT_EQ(rec.titles[0].line, 4);
  EXPECT_EQ(rec.titles[1].line, 4);
  EXPECT_TRUE(rec.titles[1].subtitle);
  EXPECT_EQ(rec.titles[1].text, "TOST Level 0.05 Equivalence Analysis");
  EXPECT_EQ(rec.titles[1].heading_style, 3);
  const auto& limits = std::get<TableInstance>(rec.outputs[2]);
  ASSERT_GE(limits.titles.size(), 4u);
  EXPECT_EQ(limits.titles[3], "TOST Level 0.05 Equivalence Analysis");
  EXPECT_TRUE(std::get<TableInstance>(rec.outputs[0]).titles.size() < 4u);
}

// A refused create, end of columns or open of output ends the step with a
// logged status and a return code of RC_SYSTEM_ERROR, never with a negative
// code that would look like success.
TEST(EmitTable, RefusedObjectsEndTheStepAsAnError) {
  const int32_t refused = static_cast<int32_t>(0x80008042u);
  for (int32_t message : {zav::MSG_CREATE_OBJECT, zav::MSG_END_COLUMNS, zav::MSG_OPEN_OUTPUT}) {
    SCOPED_TRACE(message);
    TableFixture fixture(false);
    fill_distinct(fixture.state());
    // The manager's own create is the first MSG_CREATE_OBJECT of the step.
    const int32_t nth = message == zav::MSG_CREATE_OBJECT ? 3 : 2;
    auto result = fixture.run([&](BorvaState* st) {
      platform::inject_message_status(message, nth, refused);
      define_design_tables(st);
      for (int32_t slot : {0, 1, 2}) emit_table(st, slot, 1, 1);
    });
    EXPECT_EQ(result.return_code, zav::RC_SYSTEM_ERROR);
    EXPECT_EQ(fixture.state()->error_flag, 1);
    bool logged = false;
    for (const auto& entry : result.log) logged |= entry.severity == platform::Severity::Error;
    EXPECT_TRUE(logged);
  }
}

}  // namespace
}  // namespace table_test

namespace table_test {
namespace {

// A variable whose descriptor the host cannot give: the name cells stay
// blank instead of being copied from an unset descriptor.
TEST(OneSamplePairedRows, UnknownVariableLeavesTheNameBlank) {
  TableFixture fixture(true);
  BorvaState* s = fixture.state();
  fill_distinct(s);
  s->acc_main[0].second_variable = 99;  // no such variable
  fixture.run([](BorvaState* st) {
    define_design_tables(st);
    emit_table(st, 2, 1, 1);
  });
  const auto& t = std::get<platform::output::TableInstance>(fixture.recording().outputs.at(0));
  EXPECT_EQ(t.rows[0][0].text, padded("before", 10));
  EXPECT_EQ(t.rows[0][1].text, std::string(10, ' '));
  EXPECT_EQ(t.rows[0][2].text, padded("before - ", 14));
}

}  // namespace
}  // namespace table_test
