// The one-sample and paired table definitions on one table of cases: for
// each option set, the tables created and every column's name, type, width,
// label, attributes, bound cell and the tables' dynamics, as the stand-in
// host recorded them from the messages. The expectations are written out
// here from the table layouts, not taken from the module's description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tables/column_checks.h"
#include "tables/table_fixture.h"
#include "tables/table_output.h"

using namespace zav;

namespace table_test {
namespace {

using platform::output::ColumnRecord;
using platform::output::DefinedTable;

// Keyed by name alone, so a column is expected to have the same label in every table that holds
// it, and a character column the same cell.
struct ColumnInfo {
  int label;   // CATALOG_PROCEDURE message (0: none)
  // The form before form_in_table adjusts it: StdDev is a statistic here and becomes printed in
  // ConfLimits.
  Form form;
  int cell;    // row_cells index of a character column, -1 numeric
};

// What every column of these tables is, by name.
const std::map<std::string, ColumnInfo>& column_infos() {
  // Difference and Ratio can share cell 3 because a paired case leads its tables with one or the
  // other.
  static const std::map<std::string, ColumnInfo> infos = {
      {"Variable", {601, Form::lead, 0}},        {"Variable1", {591, Form::lead, 0}},
      {"Variable2", {592, Form::lead, 2}},       {"Difference", {593, Form::lead, 3}},
      {"Ratio", {594, Form::lead, 3}},           {"N", {603, Form::statistic, -1}},
      {"Mean", {605, Form::statistic, -1}},      {"GeomMean", {643, Form::statistic, -1}},
      {"LowerCLMean", {604, Form::statistic, -1}}, {"LowerCLGeomMean", {604, Form::statistic, -1}},
      {"UpperCLMean", {606, Form::statistic, -1}}, {"UpperCLGeomMean", {606, Form::statistic, -1}},
      {"StdDev", {609, Form::statistic, -1}},    {"CV", {644, Form::statistic, -1}},
      {"LowerCLStdDev", {607, Form::plain, -1}}, {"LowerCLCV", {645, Form::plain, -1}},
      {"UpperCLStdDev", {611, Form::plain, -1}}, {"UpperCLCV", {646, Form::plain, -1}},
      {"UMPULowerCLStdDev", {608, Form::plain, -1}}, {"UMPULowerCLCV", {647, Form::plain, -1}},
      {"UMPUUpperCLStdDev", {610, Form::plain, -1}}, {"UMPUUpperCLCV", {648, Form::plain, -1}},
      {"StdErr", {612, Form::statistic, -1}},    {"Minimum", {613, Form::statistic, -1}},
      {"Maximum", {614, Form::statistic, -1}},   {"tValue", {621, Form::statistic, -1}},
      {"DF", {622, Form::statistic, -1}},        {"Probt", {0, Form::pvalue, -1}},
      {"LowerBound", {631, Form::statistic, -1}}, {"UpperBound", {632, Form::statistic, -1}},
      {"LowerComparator", {0, Form::comparator, 7}}, {"UpperComparator", {0, Form::comparator, 8}},
      {"Assessment", {741, Form::text, 9}},      {"Test", {740, Form::text, 6}},
      {"Null", {630, Form::statistic, -1}},
  };
  return infos;
}

// One option set and the tables it must produce. The test copies the options into the state before
// the definitions run, and check_column reads some of them again to work out the expected
// attributes.
struct Case {
  const char* title;
  bool paired;
  uint8_t lognormal, ratio, ratio_forms, tost;
  // As the titles below show, 0 stands for SIDES=2, 1 for SIDES=L and 2 for SIDES=U; the
  // ProbtHeader message is 623 plus this value.
  int32_t sides;
  // CI=EQUAL sets the first flag, CI=UMPU the second, both together set both, and CI=NONE leaves
  // both 0.
  uint8_t ci_equal, ci_umpu, nobyvar;
  // Created tables, each "Name: column column ...".
  std::vector<std::string> tables;
};

// The order of the names in these lists is part of the expectation, since columns are compared
// position by position.
const char* kNormalStats =
    "N Mean LowerCLMean UpperCLMean StdDev LowerCLStdDev UpperCLStdDev UMPULowerCLStdDev UMPUUpperCLStdDev "
    "StdErr Minimum Maximum";
// Besides the geometric names and CV in place of StdDev, the lognormal list has no StdErr.
const char* kLogStats =
    "N GeomMean LowerCLGeomMean UpperCLGeomMean CV LowerCLCV UpperCLCV UMPULowerCLCV UMPUUpperCLCV Minimum "
    "Maximum";
// The ConfLimits lists are the Statistics lists without N, StdErr, Minimum and Maximum.
const char* kNormalConf =
    "Mean LowerCLMean UpperCLMean StdDev LowerCLStdDev UpperCLStdDev UMPULowerCLStdDev UMPUUpperCLStdDev";
const char* kLogConf = "GeomMean LowerCLGeomMean UpperCLGeomMean CV LowerCLCV UpperCLCV UMPULowerCLCV UMPUUpperCLCV";
const char* kTTests = "tValue DF Probt";
const char* kNormalEquivLimits =
    "Mean LowerBound LowerComparator LowerCLMean UpperCLMean UpperComparator UpperBound Assessment";
const char* kLogEquivLimits =
    "GeomMean LowerBound LowerComparator LowerCLGeomMean UpperCLGeomMean UpperComparator UpperBound Assessment";
const char* kEquivTests = "Test Null tValue DF Probt";

// Builds, for example, "TTests: Variable tValue DF Probt". The colon stays attached to the first
// word, and the test strips it after splitting.
std::string table(const char* name, const char* lead, const char* columns) {
  return std::string(name) + ": " + lead + " " + columns;
}

// Tables are listed in the order they must be created. With TOST, EquivLimits and EquivTests take
// the place of TTests; with the ratio forms, ConfLimits and EquivLimits are gone and Statistics
// keeps only N, Minimum and Maximum besides its lead columns.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"one-sample normal, SIDES=2, CI=EQUAL", false, 0, 0, 0, 0, 0, 1, 0, 0,
       {table("Statistics", "Variable", kNormalStats), table("ConfLimits", "Variable", kNormalConf),
        table("TTests", "Variable", kTTests)}},
      {"one-sample lognormal, SIDES=L, CI=UMPU", false, 1, 1, 0, 0, 1, 0, 1, 0,
       {table("Statistics", "Variable", kLogStats), table("ConfLimits", "Variable", kLogConf),
        table("TTests", "Variable", kTTests)}},
      {"one-sample normal, SIDES=U, CI=NONE, NOBYVAR", false, 0, 0, 0, 0, 2, 0, 0, 1,
       {table("Statistics", "Variable", kNormalStats), table("ConfLimits", "Variable", kNormalConf),
        table("TTests", "Variable", kTTests)}},
      {"one-sample TOST normal", false, 0, 0, 0, 1, 0, 1, 0, 0,
       {table("Statistics", "Variable", kNormalStats), table("ConfLimits", "Variable", kNormalConf),
        table("EquivLimits", "Variable", kNormalEquivLimits), table("EquivTests", "Variable", kEquivTests)}},
      {"one-sample TOST lognormal, SIDES=L", false, 1, 1, 0, 1, 1, 1, 0, 0,
       {table("Statistics", "Variable", kLogStats), table("ConfLimits", "Variable", kLogConf),
        table("EquivLimits", "Variable", kLogEquivLimits), table("EquivTests", "Variable", kEquivTests)}},
      {"paired difference, CI=EQUAL and UMPU", true, 0, 0, 0, 0, 0, 1, 1, 0,
       {table("Statistics", "Variable1 Variable2 Difference", kNormalStats),
        table("ConfLimits", "Variable1 Variable2 Difference", kNormalConf),
        table("TTests", "Variable1 Variable2 Difference", kTTests)}},
      {"paired lognormal ratio, NOBYVAR", true, 1, 1, 0, 0, 0, 1, 0, 1,
       {table("Statistics", "Variable1 Variable2 Ratio", kLogStats),
        table("ConfLimits", "Variable1 Variable2 Ratio", kLogConf),
        table("TTests", "Variable1 Variable2 Ratio", kTTests)}},
      {"paired ratio of means through the forms", true, 0, 1, 1, 0, 0, 1, 0, 0,
       {table("Statistics", "Variable1 Variable2 Ratio", "N Minimum Maximum"),
        table("TTests", "Variable1 Variable2 Ratio", kTTests)}},
      {"paired ratio forms with TOST", true, 0, 1, 1, 1, 2, 1, 0, 0,
       {table("Statistics", "Variable1 Variable2 Ratio", "N Minimum Maximum"),
        table("EquivTests", "Variable1 Variable2 Ratio", kEquivTests)}},
  };
  return all;
}

// The width starts at 1, so the result is at least 1 even if every message were empty.
int message_width(std::initializer_list<int> messages) {
  size_t w = 1;
  for (int m : messages) w = std::max(w, platform::message_text(zav::CATALOG_PROCEDURE, m).size());
  return static_cast<int>(w);
}

// Checks one recorded column against its expected layout at position p.
void check_column(const Case& c, const BorvaState* s, const std::string& table, const ColumnRecord& col, int p) {
  SCOPED_TRACE(table + "." + col.name);
  auto it = column_infos().find(col.name);
  // A column name missing from the map stops the check here, before the iterator is dereferenced.
  ASSERT_NE(it, column_infos().end());
  const ColumnInfo& info = it->second;
  const Form form = form_in_table(info.form, table, col.name);
  expect_label(col, info.label);
  // A character column has a fixed cell, wherever it stands in the table. A numeric column takes
  // the value slot of its own position, with the lead columns counted: tValue is bound to
  // row_values[1] in a one-sample TTests table and to row_values[3] in a paired one.
  if (info.cell >= 0) expect_cell(col, true, s->row_cells[info.cell]);
  else expect_cell(col, false, &s->row_values[p]);
  // What these designs decide: a lead column as wide as the names (the
  // difference or ratio text three more), with the _print flag of its kind;
  // a text column as wide as its widest message; every statistic in 5.2.
  FormDetails details;
  if (form == Form::lead) {
    const bool effect = col.name == "Ratio" || col.name == "Difference";
    details.width = effect ? s->pair_name_width + 3 : s->variable_name_width;
    // Variable1 and Variable2 get null here, which makes check_form expect no attributes beyond
    // the two widths.
    details.print_flag = col.name == "Variable" ? "_printVariable"
                         : col.name == "Ratio" ? "_printRatio"
                         : col.name == "Difference" ? "_printDifference"
                                                    : nullptr;
  }
  // Only Test and Assessment have the text form, so the choice between the two message sets is
  // complete.
  if (form == Form::text)
    details.width = col.name == "Test" ? message_width({504, 505, 506}) : message_width({501, 502, 503});
  // The remaining details are filled in whatever the form is; check_form reads just those that
  // belong to the form it is given.
  details.nobyvar = c.nobyvar;
  details.ci_equal = c.ci_equal;
  details.ci_umpu = c.ci_umpu;
  details.table = table;
  details.sides = c.sides;
  // A width above 0 makes check_form compare the exact width and decimals of each statistic.
  details.statistic_width = 5;
  details.statistic_decimals = 2;
  check_form(col, form, details);
}

// The first number is the table's slot in template_names and table_objects, the second the message
// of its label. Slots are fixed, so a TOST case leaves slot 2 empty and does not move the later
// tables down.
const std::map<std::string, std::pair<int, int>> kTableSlotLabel = {
    {"Statistics", {0, 600}}, {"ConfLimits", {1, 602}}, {"TTests", {2, 620}},
    {"EquivLimits", {3, 640}}, {"EquivTests", {4, 641}},
};

// Each case sets the options in a state, runs define_design_tables as a step and walks the
// recorded definitions in step with the expected tables.
TEST(OneSamplePairedDefinitions, TablesColumnsCellsAndDynamics) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.title);
    TableFixture fixture(c.paired);
    BorvaState* s = fixture.state();
    s->lognormal = c.lognormal;
    s->ratio = c.ratio;
    s->ratio_forms = c.ratio_forms;
    // This flag is derived and not listed in the cases: it is 1 for a ratio without lognormal, as
    // in the two ratio-forms cases, and 0 for the lognormal ratio.
    s->normal_ratio = c.ratio && !c.lognormal;
    s->tost = c.tost;
    s->sides = c.sides;
    s->ci_equal_tailed = c.ci_equal;
    s->ci_umpu = c.ci_umpu;
    // The value set here must come back as the value of the lead column's _print flag.
    s->variables_in_one_table = c.nobyvar;
    s->alpha = 0.05;
    platform::StepResult result = fixture.run([](BorvaState* st) { define_design_tables(st); });
    EXPECT_EQ(result.return_code, 0);
    // The count is 5 for every case, even one that creates only two tables, so it cannot serve as
    // the number of tables created.
    EXPECT_EQ(s->table_count, 5);
    const auto& rec = fixture.recording();
    // The streamed front() is evaluated only when the expectation fails, so it is never called on
    // an empty list.
    EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
    // The loop below indexes the definitions by expected table, so a different count ends the
    // whole test here.
    ASSERT_EQ(rec.definitions.size(), c.tables.size());
    std::vector<bool> slot_used(5, false);
    for (size_t t = 0; t < c.tables.size(); ++t) {
      std::vector<std::string> words = split(c.tables[t]);
      // Drops the trailing colon, turning "TTests:" into "TTests".
      std::string name = words[0].substr(0, words[0].size() - 1);
      // With the name gone, the index of a word equals the position of its column.
      words.erase(words.begin());
      const DefinedTable& def = rec.definitions[t];
      SCOPED_TRACE(name);
      auto [slot, label] = kTableSlotLabel.at(name);
      slot_used[static_cast<size_t>(slot)] = true;
      EXPECT_EQ(def.class_name, "data");
      EXPECT_EQ(def.name, name);
      EXPECT_EQ(def.label, platform::message_text(zav::CATALOG_PROCEDURE, label));
      // Statistics is the one table whose label must be recorded ahead of its name.
      EXPECT_EQ(def.label_before_name, name == "Statistics");
      EXPECT_TRUE(def.columns_ended);
      EXPECT_STREQ(s->template_names[slot], ("Quor.Borva." + name).c_str());
      EXPECT_NE(s->table_objects[slot], nullptr);
      ASSERT_EQ(def.columns.size(), words.size());
      for (size_t p = 0; p < words.size(); ++p) {
        EXPECT_EQ(def.columns[p].name, words[p]);
        check_column(c, s, name, def.columns[p], static_cast<int>(p));
      }
      // Dynamics, right after the lead columns.
      const int lead = c.paired ? 3 : 1;
      if (name == "ConfLimits") {
        ASSERT_EQ(def.dynamics.size(), 3u);
        EXPECT_EQ(def.dynamics[0].name, "confmean");
        // The second level is named after the spread the table shows, CV for lognormal data and
        // the standard deviation otherwise.
        EXPECT_EQ(def.dynamics[1].name, c.lognormal ? "confcv" : "confstd");
        EXPECT_EQ(def.dynamics[2].name, "reqspace");
        EXPECT_EQ(def.dynamics[0].value.item_type, zav::ITEM_DOUBLE);
        // The comparison is on the bits, so a plain 95 would fail: a change in the order of the
        // arithmetic behind the level shows up here even when the printed value stays the same.
        EXPECT_EQ(bits(def.dynamics[0].value.number), bits(95.00000000000011));
        EXPECT_EQ(bits(def.dynamics[1].value.number), bits(95.00000000000011));
        EXPECT_EQ(def.dynamics[2].value.item_type, zav::ITEM_INT);
        EXPECT_EQ(def.dynamics[2].value.integer, 3);
        // The count of columns defined before each dynamic must equal the number of lead columns,
        // 1 or 3, which pins its place in the message order.
        for (const auto& d : def.dynamics) EXPECT_EQ(d.columns_before, lead);
      } else if (name == "EquivLimits") {
        ASSERT_EQ(def.dynamics.size(), 1u);
        EXPECT_EQ(def.dynamics[0].name, "confequiv");
        EXPECT_EQ(def.dynamics[0].value.item_type, zav::ITEM_INT);
        // The equivalence level is 100 * (1 - 2 * alpha), so alpha 0.05 gives 90, held as an
        // integer.
        EXPECT_EQ(def.dynamics[0].value.integer, 90);
        EXPECT_EQ(def.dynamics[0].columns_before, lead);
      } else {
        EXPECT_TRUE(def.dynamics.empty());
      }
    }
    // Slots of tables that were not created must stay null: 3 and 4 without TOST, and slot 1 as
    // well with the ratio forms.
    for (int slot = 0; slot < 5; ++slot) {
      if (!slot_used[static_cast<size_t>(slot)]) {
        EXPECT_EQ(s->table_objects[slot], nullptr) << slot;
      }
    }
  }
}

// The confidence levels at the edges of their formulas: 97.9000000000001 for
// alpha 0.021, and confequiv 66 (not 65) for alpha 0.17.
TEST(OneSamplePairedDefinitions, ConfidenceLevelDynamics) {
  struct Level {
    double alpha;
    double confmean;
    int64_t confequiv;
  };
  // For alpha 0.021 the equivalence level is 100 * (1 - 0.042) = 95.8 and 95 is expected, so the
  // fraction is dropped and not rounded.
  for (const Level& level : {Level{0.021, 97.9000000000001, 95}, Level{0.17, 83.00000000000011, 66}}) {
    TableFixture fixture(false);
    // TOST is needed for the EquivLimits table, which carries confequiv.
    fixture.state()->tost = 1;
    fixture.state()->alpha = level.alpha;
    fixture.run([](BorvaState* st) { define_design_tables(st); });
    const auto& defs = fixture.recording().definitions;
    // The four are Statistics, ConfLimits, EquivLimits and EquivTests in that order, so index 1
    // below holds confmean and index 2 confequiv.
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(bits(defs[1].dynamics[0].value.number), bits(level.confmean)) << level.alpha;
    EXPECT_EQ(defs[2].dynamics[0].value.integer, level.confequiv) << level.alpha;
  }
}

// Widths: a variable-name width of 0 gives lead columns of width 1; a text
// column is never wider than the cell it reads (a cell of 5 bytes gives an
// Assessment column of 5), so the host never reads past the cell.
TEST(OneSamplePairedDefinitions, WidthsStayWithinTheirCells) {
  TableFixture fixture(true);
  BorvaState* s = fixture.state();
  s->variable_name_width = 0;
  s->pair_name_width = 0;
  s->tost = 1;
  // Cell 9 feeds Assessment and cell 6 feeds Test. The capacities are cut before the step runs
  // because the column widths are settled when the tables are defined.
  s->row_cell_capacity[9] = 5;
  s->row_cell_capacity[6] = 3;
  auto result = fixture.run([](BorvaState* st) {
    define_design_tables(st);
    // Slots 3 and 4 are EquivLimits and EquivTests, emitted in the same step after their
    // definition.
    emit_table(st, 3, 1, 1);
    emit_table(st, 4, 1, 1);
  });
  EXPECT_EQ(result.return_code, 0);
  const auto& rec = fixture.recording();
  ASSERT_EQ(rec.definitions.size(), 4u);
  // The third lead column is Difference; with a pair name width of 0 it too is expected to be 1
  // wide, not the three more than the names that check_column uses.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(rec.definitions[0].columns[static_cast<size_t>(k)].length, 1);
  const ColumnRecord& assessment = rec.definitions[2].columns.back();
  EXPECT_EQ(assessment.name, "Assessment");
  EXPECT_EQ(assessment.length, 5);
  // Index 3 is the first column after the three lead columns of a paired table.
  const ColumnRecord& test = rec.definitions[3].columns[3];
  EXPECT_EQ(test.name, "Test");
  EXPECT_EQ(test.length, 3);
  // The definitions above show the declared widths; the emitted table shows that the text itself
  // was cut to the same 5 bytes.
  auto limits = platform::output::step_tables(result.step_number, "EquivLimits");
  ASSERT_EQ(limits.size(), 1u);
  // equivalent is 0 in the zero-filled record: message 502, cut to the cell.
  EXPECT_EQ(limits[0]->rows[0].back().text, platform::message_text(zav::CATALOG_PROCEDURE, 502).substr(0, 5));
}

}  // namespace
}  // namespace table_test
