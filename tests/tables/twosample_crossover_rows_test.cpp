// The two-sample and crossover rows: every accumulator and result field set
// to a distinct value, every recorded cell of every row checked bit for bit
// against the record, block and rule the table layouts name for it, with
// the missing-value rules (not computed, missing codes, not applicable),
// the doubled and squared half rows and the texts at their exact widths,
// kept cells included.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

#include "output/value_format.h"
#include "tables/table_output.h"
#include "tables/table_protocol.h"
#include "tables/twosample_crossover_cells.h"

using namespace zav;

namespace table_test {
namespace {

using platform::output::Cell;
using platform::output::TableInstance;
using A = AnalysisAccumulator;

// Shown for an overall p-value when one of its two p-values is unknown. It reads through the host
// root without a null check, so call it while the host root and its constants are set up.
double standard_missing() { return platform::host_root()->constants->standard_missing_value; }
double not_applicable() { return platform::data::missing_value(0xD2); }
// The cell rules of the rows under test.
bool ordinary(double v) { return zav::tables::is_ordinary(v); }
// These three call the same cell rules as the code under test, so a comparison built on them
// proves which field was read, not that the rule itself is right. HalfRowsByHand pins the rules
// with plain numbers such as 1.5 to 3.
double copy(double v) { return zav::tables::cell_value(v); }
double twice(double v) { return zav::tables::cell_value_doubled(v); }
double square(double v) { return zav::tables::cell_value_squared(v); }

// Every double of every accumulator array and of the results record gets
// its own value (base + index + 1/16), so no two fields share one.
void fill_distinct(BorvaState* s) {
  // Treats the byte range from first to end as a run of doubles and stops before one that would
  // cross end. Whatever else lies in the range is overwritten too, so anything that needs a set
  // value has to be written after the fill.
  auto fill = [](void* record, size_t first, size_t end, double base) {
    auto* bytes = static_cast<unsigned char*>(record);
    for (size_t off = first, k = 0; off + sizeof(double) <= end; off += sizeof(double), ++k) {
      const double v = base + static_cast<double>(k) + 0.0625;
      std::memcpy(bytes + off, &v, sizeof v);
    }
  };
  for (int32_t slot = 0; slot < ACCUMULATOR_SLOT_COUNT; ++slot) {
    // Slot 0 starts at 100.0625 and slot 1 at 200.0625, so values stay distinct while a record has
    // at most 100 doubles in the range and the slots stay below the results base of 5000. Only
    // analysis 0 is filled. The added 1/16 is exact in binary, so no rounding blurs two values.
    A& a = accumulator_slot(s, slot)[0];
    fill(&a, offsetof(A, shift), offsetof(A, record_count), 100.0 * (slot + 1));
  }
  AnalysisResults& r = s->results[0];
  fill(&r, 0, offsetof(AnalysisResults, reserved), 5000.0);
  // The flags of the equivalence blocks, each block its own combination.
  auto flags = [](auto& e, int32_t lower, int32_t upper, int32_t equivalent) {
    e.lower_within = lower;
    e.upper_within = upper;
    e.equivalent = equivalent;
  };
  // Expected to show as "<" for the lower flag, ">" for the upper flag and message 502 for the
  // assessment. A flag of -1 in the blocks below stands for neither answer and shows as a blank,
  // or as message 503.
  flags(r.main_equivalence, 1, 0, 0);
  flags(r.unequal_equivalence, 1, 1, 1);
  flags(r.treatment_equivalence, 0, 1, 0);
  flags(r.treatment_unequal_equivalence, -1, 1, -1);
  flags(r.period_equivalence, 1, 1, 1);
  flags(r.period_unequal_equivalence, 0, 0, 0);
  flags(r.ab_equivalence, 1, -1, -1);
  s->lower_bound = 0.8;
  s->upper_bound = 1.25;
}

// The missing-value rules on a few fields of the rows that show them.
void plant_missing_values(BorvaState* s) {
  // These values replace filled ones, so this function has to run after fill_distinct; the other
  // way round they would be lost.
  s->acc_main[0].n = NOT_COMPUTED;
  s->acc_class2[0].mean_lcl = platform::data::missing_value(0xB2);
  s->acc_class_diff[0].geomean_ucl = platform::data::missing_value(0xB6);
  s->acc_class_diff[0].minimum = not_applicable();
  s->acc_seq1_trt_half[0].mean_lcl = platform::data::missing_value(0xB2);  // not doubled
  s->acc_seq1_trt_half[0].std_dev = NOT_COMPUTED;
  // The square would be 4e308, beyond the largest double of about 1.8e308, so the lognormal half
  // row has to show not applicable instead of infinity.
  s->acc_seq2_trt_half[0].geometric_mean = 2e154;  // too large to square
  s->acc_seq2_trt_half[0].cv_4var_umpu_lcl = NOT_COMPUTED;
  // Reaches the unequal variance row of TTests, while the Cochran row keeps an ordinary
  // probability because it takes that from its own block.
  s->results[0].unequal_test.prob = NOT_COMPUTED;
  s->results[0].treatment_equivalence.prob_lower = NOT_COMPUTED;  // overall p not known
  s->results[0].period_unequal_equivalence.prob_upper = platform::data::missing_value(0xD1);
  // The lower p-value is the larger one here, so the overall row must show 0.03; code that simply
  // took the upper one would show 0.01. NullLabelAndOverallPValues covers the opposite order.
  s->results[0].main_equivalence.prob_upper = 0.01;
  s->results[0].main_equivalence.prob_lower = 0.03;
}

// How a row turns record fields into cells: plain copies them; half doubles them, or squares them
// on the log scale; unequal takes the unequal variance limits and shows the spread as not
// applicable; spread_na shows the spread and StdErr as not applicable and copies the rest.
enum class Mode { plain, half, unequal, spread_na };

// One expected row: the record and blocks it reads and its texts (before
// padding), by the table layouts.
struct Expected {
  // The pointers refer into the state, so an expected row must not outlive it. When several are
  // set, expected_number looks at folded first, then test, unequal, equivalence and last the
  // record.
  const A* record = nullptr;
  Mode mode = Mode::plain;
  std::map<std::string, std::string> texts;
  const TestResult* test = nullptr;
  // Set together with test: the t value still comes from test, while DF and the probability come
  // from here.
  const CochranResult* cochran = nullptr;
  const EquivalenceTest* equivalence = nullptr;
  const EquivalenceTestUnequal* unequal = nullptr;
  int part = 0;  // EquivTests: 0 lower, 1 upper, 2 overall
  const FoldedFTest* folded = nullptr;
  // Makes Minimum and Maximum come from acc_ratio instead of the row's own record.
  bool extremes_from_ratio = false;
};

// Finds the field behind a column name and applies the row's mode. The order of the checks
// matters: N comes first because no mode changes it, and the not applicable rules come before any
// field is read. The row must have a record.
double accumulator_number(const BorvaState* s, const Expected& e, const std::string& column) {
  static const std::map<std::string, double A::*> fields = {
      {"N", &A::n},
      {"Mean", &A::mean},
      {"GeomMean", &A::geometric_mean},
      {"LowerCLMean", &A::mean_lcl},
      {"UpperCLMean", &A::mean_ucl},
      {"LowerCLGeomMean", &A::geomean_lcl},
      {"UpperCLGeomMean", &A::geomean_ucl},
      {"StdDev", &A::std_dev},
      {"CV", &A::cv},
      {"LowerCLStdDev", &A::std_dev_lcl},
      {"UpperCLStdDev", &A::std_dev_ucl},
      {"UMPULowerCLStdDev", &A::std_dev_umpu_lcl},
      {"UMPUUpperCLStdDev", &A::std_dev_umpu_ucl},
      {"LowerCLCV", &A::cv_lcl},
      {"UpperCLCV", &A::cv_ucl},
      {"UMPULowerCLCV", &A::cv_umpu_lcl},
      {"UMPUUpperCLCV", &A::cv_umpu_ucl},
      {"StdErr", &A::std_err},
      {"Minimum", &A::minimum},
      {"Maximum", &A::maximum},
  };
  // On the log scale a half row is squared, but the square of a CV is not the CV of the squared
  // value. The CV columns therefore have fields of their own, which are copied as they are.
  static const std::map<std::string, double A::*> half_cv = {
      {"CV", &A::cv_4var},
      {"LowerCLCV", &A::cv_4var_lcl},
      {"UpperCLCV", &A::cv_4var_ucl},
      {"UMPULowerCLCV", &A::cv_4var_umpu_lcl},
      {"UMPUUpperCLCV", &A::cv_4var_umpu_ucl},
  };
  // Columns that are not listed here, such as Mean or StdErr, fall through to the general map even
  // in an unequal row.
  static const std::map<std::string, double A::*> unequal = {
      {"LowerCLMean", &A::mean_lcl_unequal},
      {"UpperCLMean", &A::mean_ucl_unequal},
      {"LowerCLGeomMean", &A::geomean_lcl_unequal},
      {"UpperCLGeomMean", &A::geomean_ucl_unequal},
  };
  // Matches by substring so that the limit columns are caught too, for instance UMPULowerCLStdDev
  // and LowerCLCV. StdErr contains neither string and needs its own check for spread_na.
  const bool spread = column.find("StdDev") != std::string::npos || column.find("CV") != std::string::npos;
  if (column == "N") return copy(e.record->n);
  if ((e.mode == Mode::unequal || e.mode == Mode::spread_na) && spread) return not_applicable();
  if (e.mode == Mode::spread_na && column == "StdErr") return not_applicable();
  if (e.extremes_from_ratio && (column == "Minimum" || column == "Maximum"))
    return copy(column == "Minimum" ? s->acc_ratio[0].minimum : s->acc_ratio[0].maximum);
  if (e.mode == Mode::unequal && unequal.count(column)) return copy(e.record->*unequal.at(column));
  if (e.mode == Mode::half) {
    // Has to come before the general lookup, which also knows the CV columns and would square the
    // ordinary CV fields.
    if (s->lognormal && half_cv.count(column)) return copy(e.record->*half_cv.at(column));
    const double v = e.record->*fields.at(column);
    // A half-difference of 1.5 becomes 3, and a geometric mean of 1.2 becomes 1.2 * 1.2.
    return s->lognormal ? square(v) : twice(v);
  }
  // An unknown column fails the test by name and yields 0.0, so the remaining cells are still
  // checked.
  auto it = fields.find(column);
  EXPECT_NE(it, fields.end()) << column;
  return it == fields.end() ? 0.0 : copy(e.record->*it->second);
}

// Picks the source of a numeric cell from the pointers set in the row. The table name is needed
// because EquivLimits and EquivTests read the same equivalence block in different ways.
double expected_number(const BorvaState* s, const Expected& e, const std::string& table, const std::string& column) {
  if (e.folded) {
    if (column == "NumDF") return copy(e.folded->num_df);
    if (column == "DenDF") return copy(e.folded->den_df);
    if (column == "FValue") return copy(e.folded->f_value);
    // The last column of a block needs no name check, so a new numeric column in this table would
    // be compared with the probability until it gets its own line here.
    return copy(e.folded->prob_f);
  }
  if (e.test) {
    if (column == "tValue") return copy(e.test->t_value);
    if (column == "DF") return copy(e.cochran ? e.cochran->df : e.test->df);
    return copy(e.cochran ? e.cochran->prob : e.test->prob);
  }
  // Both block types are unpacked into the same locals so that the rules below are written once.
  // The unequal block has a DF for each side, while the equal block has one DF that serves both.
  double t_lower, t_upper, df_lower, df_upper, p_lower, p_upper, lcl, ucl;
  if (e.unequal) {
    const auto& q = *e.unequal;
    t_lower = q.t_lower, t_upper = q.t_upper, df_lower = q.df_lower, df_upper = q.df_upper;
    p_lower = q.prob_lower, p_upper = q.prob_upper, lcl = q.lower_limit, ucl = q.upper_limit;
  } else if (e.equivalence) {
    const auto& q = *e.equivalence;
    t_lower = q.t_lower, t_upper = q.t_upper, df_lower = df_upper = q.df;
    p_lower = q.prob_lower, p_upper = q.prob_upper, lcl = q.lower_limit, ucl = q.upper_limit;
  } else {
    return accumulator_number(s, e, column);
  }
  if (table == "EquivTests") {
    // The overall row has just a probability, the larger of the two one-sided ones. Both are
    // tested first, so a missing code never enters std::max and the cell becomes the standard
    // missing value, not the code that caused it.
    if (e.part == 2) {
      if (column != "Probt") return not_applicable();
      return ordinary(p_lower) && ordinary(p_upper) ? std::max(p_lower, p_upper) : standard_missing();
    }
    const bool lower = e.part == 0;
    // The tested bound comes from the state, not from the block: 0.8 in the lower row and 1.25 in
    // the upper one after fill_distinct.
    if (column == "Null") return copy(lower ? s->lower_bound : s->upper_bound);
    if (column == "tValue") return copy(lower ? t_lower : t_upper);
    if (column == "DF") return copy(lower ? df_lower : df_upper);
    return copy(lower ? p_lower : p_upper);
  }
  if (column == "LowerBound") return copy(s->lower_bound);
  if (column == "UpperBound") return copy(s->upper_bound);
  // The limits of EquivLimits come from the equivalence block. The accumulator has fields for the
  // same column names with different filled values, so a mix-up shows as a mismatch.
  if (column == "LowerCLMean" || column == "LowerCLGeomMean") return copy(lcl);
  if (column == "UpperCLMean" || column == "UpperCLGeomMean") return copy(ucl);
  return accumulator_number(s, e, column);  // the mean of the difference record
}

std::string message(int m) { return platform::message_text(zav::CATALOG_PROCEDURE, m); }
// 1 gives "<", 0 gives ">", and any other value, such as -1, gives a blank.
std::string flag(int32_t f) { return f == 1 ? "<" : f == 0 ? ">" : " "; }

// The comparators and the assessment come from the flags of the row's block. Other text columns
// are looked up in the row's own texts, where a missing entry fails the test instead of passing as
// a blank.
std::string expected_text(const Expected& e, const std::string& column) {
  if (e.equivalence || e.unequal) {
    const int32_t lower = e.unequal ? e.unequal->lower_within : e.equivalence->lower_within;
    const int32_t upper = e.unequal ? e.unequal->upper_within : e.equivalence->upper_within;
    const int32_t eq = e.unequal ? e.unequal->equivalent : e.equivalence->equivalent;
    if (column == "LowerComparator") return flag(lower);
    if (column == "UpperComparator") return flag(upper);
    if (column == "Assessment") return message(eq == 1 ? 501 : eq == 0 ? 502 : 503);
  }
  auto it = e.texts.find(column);
  EXPECT_NE(it, e.texts.end()) << "no text for " << column;
  return it == e.texts.end() ? std::string() : it->second;
}

// Cuts or fills to the exact column width: "abcdef" at 4 gives "abcd" and "ab" gives "ab" with two
// blanks. A zero byte inside the text counts as a character and is kept.
std::string padded(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// Walks the columns the table really has, so an expected text for a column it lacks is never
// looked up. That lets the row builders share one set of texts between tables with different
// layouts.
void check_rows(const BorvaState* s, const TableInstance& t, const std::vector<Expected>& rows) {
  // A fatal check, because the loops index both lists by the same row number. It leaves this
  // function but not the calling test, which goes on to its next table.
  ASSERT_EQ(t.rows.size(), rows.size()) << t.name;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < t.columns.size(); ++c) {
      const auto& col = t.columns[c];
      const Cell& cell = t.rows[r][c];
      SCOPED_TRACE(t.name + " row " + std::to_string(r + 1) + " " + col.name);
      if (col.type == 6) {
        EXPECT_EQ(cell.text, padded(expected_text(rows[r], col.name), static_cast<size_t>(col.length)));
      } else {
        // Compared by bits, not by value, so that one missing code cannot pass for another and a
        // result that is off in its last digit is caught.
        EXPECT_EQ(bits(cell.number), bits(expected_number(s, rows[r], t.name, col.name)))
            << cell.number << " vs " << expected_number(s, rows[r], t.name, col.name);
      }
    }
  }
}

// Runs the design's definitions and emits every created table.
std::vector<TableInstance> emit_all(TableFixture& fixture) {
  fixture.run([](BorvaState* st) {
    if (st->analysis_kind == KIND_CROSSOVER)
      define_design_tables(st);
    else
      define_design_tables(st);
    // Slots without a table object were not created for this design and are passed over. Both
    // flags are 1 because a single analysis is the first and the last of its table;
    // NobyvarBlocksAndLeadNames splits them over two calls.
    for (int32_t slot = 0; slot < st->table_count; ++slot)
      if (st->table_objects[slot]) emit_table(st, slot, 1, 1);
  });
  const auto& rec = fixture.recording();
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
  std::vector<TableInstance> tables;
  // The recording holds entries of several kinds in output order. Keeping that order lets tests
  // address tables by position.
  for (const auto& entry : rec.outputs)
    if (const auto* t = std::get_if<TableInstance>(&entry)) tables.push_back(*t);
  return tables;
}

// ---------------------------------------------------------------- two-sample

std::map<std::string, std::vector<Expected>> twosample_rows(const BorvaState* s) {
  // Builds the expected rows of each table, keyed by table name, from the options and records in
  // the state. TTests and the equivalence tables are both built whatever the TOST setting; the
  // caller looks up just the tables that were emitted.
  const AnalysisResults& r = s->results[0];
  const std::string v = "x";  // variable_numbers[0] is 0: "weight"
  const std::string name = kVariableNames[s->variable_numbers[0]];
  const std::string diff = message(s->ratio ? 508 : 507);
  auto with = [&](std::map<std::string, std::string> texts) {
    texts["Variable"] = name;
    return texts;
  };
  const A* d = &s->acc_class_diff[0];
  // With a normal ratio the difference record has no spread of its own to show, so those cells and
  // StdErr are expected as not applicable.
  const Mode diff_mode = s->normal_ratio ? Mode::spread_na : Mode::plain;
  std::map<std::string, std::vector<Expected>> m;
  m["Statistics"] = {
      {.record = &s->acc_main[0], .texts = with({{"Class", "control"}})},
      {.record = &s->acc_class2[0], .texts = with({{"Class", "treated"}})},
      {.record = d, .mode = diff_mode, .texts = with({{"Class", diff}})},
  };
  // The difference record appears twice, first with its ordinary limits and then with the unequal
  // variance ones. The two class rows have blank method cells.
  m["ConfLimits"] = {
      {.record = &s->acc_main[0], .texts = with({{"Class", "control"}, {"Method", " "}, {"Variances", " "}, {"CVs", " "}})},
      {.record = &s->acc_class2[0], .texts = with({{"Class", "treated"}, {"Method", " "}, {"Variances", " "}, {"CVs", " "}})},
      {.record = d, .mode = diff_mode,
       .texts = with({{"Class", diff}, {"Method", message(752)}, {"Variances", message(24)}, {"CVs", message(24)}})},
      {.record = d, .mode = Mode::unequal,
       .texts = with({{"Class", diff}, {"Method", message(28)}, {"Variances", message(23)}, {"CVs", message(23)}})},
  };
  // Variances and CVs get the same message, so the caller need not know which of the two columns a
  // table has.
  auto method = [&](int m1, int m2) {
    return with({{"Method", message(m1)}, {"Variances", message(m2)}, {"CVs", message(m2)}});
  };
  m["TTests"] = {{.texts = method(752, 24), .test = &r.main_test}, {.texts = method(28, 23), .test = &r.unequal_test}};
  // The Cochran row needs the option and no weight variable, a negative number meaning none. The
  // first two cases differ in nothing else and expect three rows and two.
  if (s->cochran && s->weight_variable < 0)
    m["TTests"].push_back({.texts = method(29, 23), .test = &r.unequal_test, .cochran = &r.cochran_test});
  // EquivLimits rows also name the difference in a Class cell, which the EquivTests rows below are
  // not given.
  auto limits = method(752, 24);
  limits["Class"] = diff;
  auto limits2 = method(28, 23);
  limits2["Class"] = diff;
  m["EquivLimits"] = {{.record = d, .texts = limits, .equivalence = &r.main_equivalence},
                      {.record = d, .texts = limits2, .unequal = &r.unequal_equivalence}};
  // Rows come in the order lower, upper, overall, with messages 505, 504 and 506. The equal
  // variance block fills rows 0 to 2 and the unequal one rows 3 to 5.
  for (int part = 0; part < 3; ++part) {
    auto texts = method(752, 24);
    texts["Test"] = message(part == 0 ? 505 : part == 1 ? 504 : 506);
    m["EquivTests"].push_back({.texts = texts, .equivalence = &r.main_equivalence, .part = part});
  }
  for (int part = 0; part < 3; ++part) {
    auto texts = method(28, 23);
    texts["Test"] = message(part == 0 ? 505 : part == 1 ? 504 : 506);
    m["EquivTests"].push_back({.texts = texts, .unequal = &r.unequal_equivalence, .part = part});
  }
  m["Equality"] = {{.texts = with({{"Method", message(509)}}), .folded = &r.equality_test}};
  (void)v;
  return m;
}

struct TwoSampleCase {
  const char* title;
  uint8_t lognormal, ratio, normal_ratio, tost, cochran;
  bool weight;
};

TEST(TwoSampleRows, EveryCellFromItsField) {
  // In these cases normal_ratio is set together with ratio, and the lognormal ones set ratio as
  // well, which selects message 508 instead of 507 for the difference label.
  const TwoSampleCase cases[] = {
      {"normal, COCHRAN", 0, 0, 0, 0, 1, false},
      {"normal, COCHRAN with WEIGHT", 0, 0, 0, 0, 1, true},
      {"lognormal", 1, 1, 0, 0, 0, false},
      {"ratio of means", 0, 1, 1, 0, 0, false},
      {"TOST difference", 0, 0, 0, 1, 0, false},
      {"TOST lognormal", 1, 1, 0, 1, 0, false},
      {"TOST ratio of means", 0, 1, 1, 1, 0, false},
  };
  for (const TwoSampleCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A new fixture for each case keeps cells and options of one case from reaching the next.
    TableFixture fixture(false);
    BorvaState* s = fixture.state();
    DesignCells design(s, KIND_TWO_SAMPLE);
    s->lognormal = c.lognormal;
    s->ratio = c.ratio;
    s->normal_ratio = c.normal_ratio;
    s->tost = c.tost;
    s->cochran = c.cochran;
    s->weight_variable = c.weight ? 3 : -1;
    // Fill first, then plant, and both before the tables are emitted. The expected rows read the
    // same state afterwards, so nothing may change it in between.
    fill_distinct(s);
    plant_missing_values(s);
    const auto tables = emit_all(fixture);
    const auto expected = twosample_rows(s);
    ASSERT_EQ(tables.size(), c.tost ? 5u : 4u);
    // at() throws for a table name the builder does not know, so an unexpected table cannot slip
    // through unchecked.
    for (const TableInstance& t : tables) check_rows(s, t, expected.at(t.name));
  }
}

// A null level label leaves the Class cell blank; the overall p-value of a
// block uses its own two p-values.
TEST(TwoSampleRows, NullLabelAndOverallPValues) {
  TableFixture fixture(false);
  BorvaState* s = fixture.state();
  DesignCells design(s, KIND_TWO_SAMPLE);
  design.set_class("g", "a", nullptr);
  s->tost = 1;
  fill_distinct(s);
  s->results[0].main_equivalence.prob_lower = 0.03;
  s->results[0].main_equivalence.prob_upper = 0.2;
  // One known p-value is not enough: the overall cell must be the standard missing value, neither
  // 0.5 nor the planted code.
  s->results[0].unequal_equivalence.prob_lower = 0.5;
  s->results[0].unequal_equivalence.prob_upper = platform::data::missing_value(0xD1);
  const auto tables = emit_all(fixture);
  ASSERT_EQ(tables.size(), 5u);
  const TableInstance& stats = tables[0];
  // Row 1 is the second class, whose label is null, and column 1 is Class. The cell must hold
  // blanks over its full width.
  EXPECT_EQ(stats.rows[1][1].text, std::string(static_cast<size_t>(stats.columns[1].length), ' '));
  const TableInstance& tests = tables[3];
  ASSERT_EQ(tests.name, "EquivTests");
  // Rows 2 and 5 are the overall rows of the equal and unequal blocks, and their last cell is the
  // probability. The first must be 0.2, the larger of 0.03 and 0.2.
  EXPECT_EQ(bits(tests.rows[2].back().number), bits(0.2));
  EXPECT_EQ(bits(tests.rows[5].back().number), bits(standard_missing()));
}

// ----------------------------------------------------------------- crossover

std::map<std::string, std::vector<Expected>> crossover_rows(const BorvaState* s) {
  const AnalysisResults& r = s->results[0];
  const std::string lead = "before after";
  const std::string diff = message(s->ratio ? 508 : 507);
  const std::string l0 = s->treatment_label[0], l1 = s->treatment_label[1];
  const bool ignore = s->ignore_period != 0;
  const std::string both = message(510);
  // The method and variance texts default to a blank because the group and half rows have none.
  auto texts = [&](std::string seq, std::string trt, std::string per, std::string method = " ",
                   std::string var = " ") {
    return std::map<std::string, std::string>{{"ResponseVariables", lead}, {"Sequence", seq}, {"Treatment", trt},
                                              {"Period", per},           {"Method", method}, {"Variances", var},
                                              {"CVs", var}};
  };
  const Mode na_nr = s->normal_ratio ? Mode::spread_na : Mode::plain;
  std::map<std::string, std::vector<Expected>> m;
  // The response and treatment names are expected with a zero byte after them, then blanks up to
  // the column width. It is added as a character because a "\0" literal would be read as an empty
  // string. In a column no wider than the name, padded cuts it off.
  m["CrossoverVarInfo"] = {
      {.texts = {{"ResponseVariables", lead}, {"Period", "1"}, {"Response", std::string("before") + '\0'},
                 {"Treatment", s->treatment_name[0] + std::string(1, '\0')}}},
      {.texts = {{"ResponseVariables", lead}, {"Period", "2"}, {"Response", std::string("after") + '\0'},
                 {"Treatment", s->treatment_name[1] + std::string(1, '\0')}}},
  };
  // Sequence 1 has the first treatment in period 1 and the second in period 2; sequence 2 has them
  // the other way round. Hence the sequence numbers run 1, 2, 2, 1 while the periods run 1, 2, 1,
  // 2.
  std::vector<Expected> groups = {
      {.record = &s->acc_a_period1[0], .texts = texts("1", l0, "1")},
      {.record = &s->acc_a_period2[0], .texts = texts("2", l0, "2")},
      {.record = &s->acc_b_period1[0], .texts = texts("2", l1, "1")},
      {.record = &s->acc_b_period2[0], .texts = texts("1", l1, "2")},
  };
  m["Statistics"] = m["ConfLimits"] = groups;
  // When the period is ignored, one difference row replaces the half, treatment and period rows.
  // Its sequence text is empty, which padding turns into blanks.
  if (ignore) {
    m["Statistics"].push_back(
        {.record = &s->acc_ab_diff[0], .texts = texts("", diff, " "), .extremes_from_ratio = s->ratio_forms != 0});
    m["ConfLimits"].push_back({.record = &s->acc_ab_diff[0], .texts = texts("", diff, " ")});
  } else {
    const Mode half_statistics = s->normal_ratio ? Mode::spread_na : Mode::half;
    m["Statistics"].insert(
        m["Statistics"].end(),
        {{.record = &s->acc_seq1_trt_half[0], .mode = half_statistics, .texts = texts("1", diff, " ")},
         {.record = &s->acc_seq2_trt_half[0], .mode = half_statistics, .texts = texts("2", diff, " ")},
         {.record = &s->acc_treatment_diff[0], .mode = na_nr, .texts = texts(both, diff, " ")},
         {.record = &s->acc_period_diff[0], .mode = na_nr, .texts = texts(both, " ", diff)}});
    // Six rows follow the four groups: two half rows, then the treatment and the period
    // difference, each with equal and then unequal variances. The half rows have no method text.
    m["ConfLimits"].insert(
        m["ConfLimits"].end(),
        {{.record = &s->acc_seq1_trt_half[0], .mode = Mode::half, .texts = texts("1", diff, " ")},
         {.record = &s->acc_seq2_trt_half[0], .mode = Mode::half, .texts = texts("2", diff, " ")},
         {.record = &s->acc_treatment_diff[0], .mode = na_nr, .texts = texts(both, diff, " ", message(752), message(24))},
         {.record = &s->acc_treatment_diff[0], .mode = Mode::unequal,
          .texts = texts(both, diff, " ", message(28), message(23))},
         {.record = &s->acc_period_diff[0], .mode = na_nr, .texts = texts(both, " ", diff, message(752), message(24))},
         {.record = &s->acc_period_diff[0], .mode = Mode::unequal,
          .texts = texts(both, " ", diff, message(28), message(23))}});
  }
  // The rows with half rules in Statistics under normal_ratio: Mean, its
  // limits and the extremes still doubled (checked separately below).
  const auto treatment = texts("", diff, " ", message(752), message(24));
  const auto treatment_unequal = texts("", diff, " ", message(28), message(23));
  // Period rows carry the difference label in the Period cell and leave Treatment blank, which is
  // what tells them apart from the treatment rows.
  const auto period = texts("", " ", diff, message(752), message(24));
  const auto period_unequal = texts("", " ", diff, message(28), message(23));
  const auto ab = texts("", diff, " ");
  if (ignore) {
    m["TTests"] = {{.texts = ab, .test = &r.ab_test}};
    m["EquivLimits"] = {{.record = &s->acc_ab_diff[0], .texts = ab, .equivalence = &r.ab_equivalence}};
  } else {
    m["TTests"] = {{.texts = treatment, .test = &r.treatment_test},
                   {.texts = treatment_unequal, .test = &r.treatment_unequal_test},
                   {.texts = period, .test = &r.period_test},
                   {.texts = period_unequal, .test = &r.period_unequal_test}};
    m["EquivLimits"] = {
        {.record = &s->acc_treatment_diff[0], .texts = treatment, .equivalence = &r.treatment_equivalence},
        {.record = &s->acc_treatment_diff[0], .texts = treatment_unequal, .unequal = &r.treatment_unequal_equivalence},
        {.record = &s->acc_period_diff[0], .texts = period, .equivalence = &r.period_equivalence},
        {.record = &s->acc_period_diff[0], .texts = period_unequal, .unequal = &r.period_unequal_equivalence}};
  }
  // Derives three test rows from each limits block, so there are twelve rows normally and three
  // when the period is ignored. Adding the EquivTests entry inside the loop is sound because
  // inserting into a std::map leaves references to its other elements valid.
  for (const Expected& block : m["EquivLimits"]) {
    for (int part = 0; part < 3; ++part) {
      Expected row = block;
      // EquivTests cells come from the block and the bounds alone, so the accumulator is not
      // needed.
      row.record = nullptr;
      row.part = part;
      row.texts["Test"] = message(part == 0 ? 505 : part == 1 ? 504 : 506);
      m["EquivTests"].push_back(row);
    }
  }
  m["Equality"] = {{.texts = {{"ResponseVariables", lead}, {"Method", message(509)}},
                    .folded = &r.treatment_equality_test}};
  return m;
}

struct CrossoverCase {
  const char* title;
  uint8_t lognormal, ratio, normal_ratio, ratio_forms, tost, ignore_period;
};

TEST(CrossoverRows, EveryCellFromItsField) {
  const CrossoverCase cases[] = {
      {"normal", 0, 0, 0, 0, 0, 0},
      {"lognormal", 1, 1, 0, 0, 0, 0},
      {"normal TOST", 0, 0, 0, 0, 1, 0},
      {"lognormal TOST", 1, 1, 0, 0, 1, 0},
      {"IGNOREPERIOD", 0, 0, 0, 0, 0, 1},
      {"IGNOREPERIOD lognormal TOST", 1, 1, 0, 0, 1, 1},
      {"ratio forms (IGNOREPERIOD) TOST", 0, 1, 1, 1, 1, 1},
  };
  for (const CrossoverCase& c : cases) {
    SCOPED_TRACE(c.title);
    TableFixture fixture(false);
    BorvaState* s = fixture.state();
    DesignCells design(s, KIND_CROSSOVER);
    // The letters of "before" and "after" together, without the blank between them.
    s->pair_name_width = 11;
    s->lognormal = c.lognormal;
    s->ratio = c.ratio;
    s->normal_ratio = c.normal_ratio;
    s->ratio_forms = c.ratio_forms;
    s->tost = c.tost;
    s->ignore_period = c.ignore_period;
    fill_distinct(s);
    plant_missing_values(s);
    s->acc_seq1_trt_half[0].geometric_mean = 1.2;  // squared: 1.44
    const auto tables = emit_all(fixture);
    const auto expected = crossover_rows(s);
    // For example "normal" gives 2+1+1+1 = 5, "lognormal TOST" gives 2+1+2+1 = 6, and the ratio
    // forms case gives 2+0+1+0 = 3.
    size_t count = 2 + (c.ratio_forms ? 0 : 1) + (c.tost ? (c.ratio_forms ? 1 : 2) : 1) + (c.ignore_period ? 0 : 1);
    ASSERT_EQ(tables.size(), count);
    for (const TableInstance& t : tables) check_rows(s, t, expected.at(t.name));
  }
}

// Half rows by hand: a half-difference mean of 1.5 shows as 3 (N
// unchanged); on the log scale 1.2 shows as 1.44 and 2e154 as not
// applicable; a minus-infinity limit is not doubled. With a normal ratio,
// Statistics shows the half rows' spread as not applicable while ConfLimits
// doubles it.
TEST(CrossoverRows, HalfRowsByHand) {
  for (uint8_t lognormal : {0, 1}) {
    TableFixture fixture(false);
    BorvaState* s = fixture.state();
    DesignCells design(s, KIND_CROSSOVER);
    s->lognormal = lognormal;
    s->ratio = lognormal;
    // The normal pass runs with a normal ratio, so it also covers the differing treatment of the
    // spread in Statistics and ConfLimits.
    s->normal_ratio = !lognormal;
    fill_distinct(s);
    A& h1 = s->acc_seq1_trt_half[0];
    A& h2 = s->acc_seq2_trt_half[0];
    h1.n = 7;
    h1.mean = 1.5;
    h1.geometric_mean = 1.2;
    h2.geometric_mean = 2e154;
    // Both limits are set because the same cell shows the geometric mean's limit on the log scale
    // and the mean's limit otherwise; the check at the end of the loop serves both passes.
    h1.mean_lcl = h1.geomean_lcl = platform::data::missing_value(0xB2);
    h1.std_dev = 0.25;
    const auto tables = emit_all(fixture);
    const TableInstance& stats = tables[1];
    const TableInstance& conf = tables[2];
    // The names guard the fixed table positions used above, so a changed table order stops the
    // test here instead of comparing unrelated cells.
    ASSERT_EQ(stats.name, "Statistics");
    ASSERT_EQ(conf.name, "ConfLimits");
    // Statistics: ResponseVariables Sequence Treatment Period N Mean LCL ...
    EXPECT_EQ(stats.rows[4][4].number, 7.0);
    if (lognormal) {
      // Written as a product because the bits must match the rounded multiplication, which a
      // decimal literal need not do.
      EXPECT_EQ(bits(stats.rows[4][5].number), bits(1.2 * 1.2));
      EXPECT_EQ(bits(stats.rows[5][5].number), bits(not_applicable()));
    } else {
      EXPECT_EQ(stats.rows[4][5].number, 3.0);
      EXPECT_EQ(bits(stats.rows[4][8].number), bits(not_applicable()));  // StdDev, normal ratio
      EXPECT_EQ(conf.rows[4][9].number, 0.5);                            // StdDev doubled in ConfLimits
    }
    EXPECT_EQ(bits(stats.rows[4][6].number), bits(platform::data::missing_value(0xB2)));
  }
}

// The lead cell and the cells of two analyses under NOBYVAR: each block
// starts from its own names, and the cells a table does not read keep what
// an earlier table wrote.
TEST(CrossoverRows, NobyvarBlocksAndLeadNames) {
  TableFixture fixture(false, 2);
  BorvaState* s = fixture.state();
  DesignCells design(s, KIND_CROSSOVER);
  s->variables_in_one_table = 1;
  s->acc_main[1].variable = 4;         // "x"
  s->acc_main[1].second_variable = 5;  // "LongerName"
  s->pair_name_width = 12;
  fill_distinct(s);
  fixture.run([](BorvaState* st) {
    define_design_tables(st);
    // Both analyses go to slot 0: the first call opens the table and the second closes it, so one
    // table with two rows per analysis comes out. The current analysis has to be set before each
    // call because it selects the names.
    for (int32_t k = 0; k < 2; ++k) {
      st->current_analysis = k;
      emit_table(st, 0, k == 0, k == 1);
    }
  });
  const auto& outputs = fixture.recording().outputs;
  ASSERT_EQ(outputs.size(), 1u);
  const auto& info = std::get<TableInstance>(outputs[0]);
  ASSERT_EQ(info.rows.size(), 4u);
  // The column is 13 wide for a pair width of 12, which leaves room for the blank between the
  // names. Rows 0 and 1 belong to the first analysis and rows 2 and 3 to the second.
  EXPECT_EQ(info.rows[0][0].text, padded("before after", 13));
  EXPECT_EQ(info.rows[2][0].text, padded("x LongerName", 13));
  EXPECT_EQ(info.rows[3][2].text, "LongerName");  // width 10: the zero byte after it is not read
  // Cells 2 and 3 hold the two names of the last analysis.
  EXPECT_EQ(std::string(s->row_cells[3], 2), "x ");
  EXPECT_EQ(std::string(s->row_cells[2], 10), "LongerName");
}

}  // namespace
}  // namespace table_test
