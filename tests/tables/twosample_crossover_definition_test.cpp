// The two-sample and crossover table definitions on one table of cases:
// for each option set, the tables created and every column's name, type,
// width, label, attributes, bound cell and the tables' dynamics, as the
// stand-in host recorded them. The expectations are written out here from
// the table layouts, not taken from the module's description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tables/column_checks.h"
#include "tables/table_output.h"
#include "tables/twosample_crossover_cells.h"

using namespace zav;

namespace table_test {
namespace {

using platform::output::ColumnRecord;
using platform::output::DefinedTable;

// Checks the table definitions of both designs by running define_design_tables for each case and
// comparing what the host recorded with layouts spelled out here. A case gives the option values
// and the expected tables with their columns in order; the lookup maps then supply label, form,
// cell and slot by name. Each recorded column goes to check_column, which combines its layout with
// a width worked out from the state's texts and the message catalogue. A second test drives the
// widths down to their lower limit and to a cell's capacity.
struct Info {
  int label;  // CATALOG_PROCEDURE message; 0 none; -1 the CLASS name
  Form form;
  int cell;   // row_cells index of a character column, -1 numeric
};

// Every column by name, then the exceptions by "Table.Name" (two-sample
// "2:" or crossover "X:" prefix when the designs differ).
const std::map<std::string, Info>& infos() {
  // The cell numbers depend on which text columns share a table. In the two-sample design Class
  // takes cell 2, so Method sits in cell 3 beside it, but in cell 2 in TTests, EquivTests and
  // Equality, which have no Class. In the crossover design Method stays in cell 3 throughout.
  // Cells 6 to 8 serve Test and the comparators in some tables and Period, Response and Treatment
  // in CrossoverVarInfo.
  static const std::map<std::string, Info> m = {
      {"N", {603, Form::statistic, -1}},
      {"Mean", {605, Form::statistic, -1}},
      {"GeomMean", {643, Form::statistic, -1}},
      {"LowerCLMean", {604, Form::statistic, -1}},
      {"LowerCLGeomMean", {604, Form::statistic, -1}},
      {"UpperCLMean", {606, Form::statistic, -1}},
      {"UpperCLGeomMean", {606, Form::statistic, -1}},
      {"StdDev", {609, Form::statistic, -1}},
      {"CV", {644, Form::statistic, -1}},
      {"LowerCLStdDev", {607, Form::plain, -1}},
      {"LowerCLCV", {645, Form::plain, -1}},
      {"UpperCLStdDev", {611, Form::plain, -1}},
      {"UpperCLCV", {646, Form::plain, -1}},
      {"UMPULowerCLStdDev", {608, Form::plain, -1}},
      {"UMPULowerCLCV", {647, Form::plain, -1}},
      {"UMPUUpperCLStdDev", {610, Form::plain, -1}},
      {"UMPUUpperCLCV", {648, Form::plain, -1}},
      {"StdErr", {612, Form::statistic, -1}},
      {"Minimum", {711, Form::statistic, -1}},
      {"Maximum", {712, Form::statistic, -1}},
      {"tValue", {723, Form::statistic, -1}},
      {"DF", {724, Form::statistic, -1}},
      {"EquivTests.tValue", {621, Form::statistic, -1}},
      {"EquivTests.DF", {622, Form::statistic, -1}},
      {"Probt", {0, Form::pvalue, -1}},
      {"LowerBound", {631, Form::statistic, -1}},
      {"UpperBound", {632, Form::statistic, -1}},
      {"LowerComparator", {0, Form::comparator, 7}},
      {"UpperComparator", {0, Form::comparator, 8}},
      {"Assessment", {741, Form::text, 9}},
      {"Test", {740, Form::text, 6}},
      {"Null", {630, Form::statistic, -1}},
      {"NumDF", {733, Form::statistic, -1}},
      {"DenDF", {734, Form::statistic, -1}},
      {"FValue", {732, Form::statistic, -1}},
      {"ProbF", {735, Form::probability, -1}},
      {"Variances", {722, Form::text, 5}},
      {"CVs", {649, Form::text, 5}},
      // two-sample
      {"2:Variable", {701, Form::lead, 0}},
      {"2:Class", {-1, Form::text, 2}},
      {"2:Method", {721, Form::text, 3}},
      {"2:TTests.Method", {721, Form::text, 2}},
      {"2:EquivTests.Method", {721, Form::text, 2}},
      {"2:Equality.Method", {731, Form::text, 2}},
      // crossover
      {"X:ResponseVariables", {748, Form::lead, 0}},
      {"X:CrossoverVarInfo.Period", {746, Form::one_char, 6}},
      {"X:Response", {747, Form::text, 7}},
      {"X:CrossoverVarInfo.Treatment", {745, Form::text, 8}},
      {"X:Treatment", {745, Form::text, 2}},
      {"X:Period", {746, Form::text, 10}},
      {"X:Sequence", {749, Form::text, 11}},
      {"X:Method", {721, Form::text, 3}},
      {"X:Equality.Method", {731, Form::text, 3}},
  };
  return m;
}

// Tries the most specific key first, so an exception wins over the general entry. Two-sample
// TTests.Method is found at once as "2:TTests.Method" (cell 2), while ConfLimits.Method falls
// through to "2:Method" (cell 3). EquivTests.tValue matches the second key and gets message 621;
// tValue in TTests reaches the bare name and gets 723. An unknown column fails the test but still
// returns a layout, so the remaining columns are checked.
Info info_of(bool crossover, const std::string& table, const std::string& column) {
  const std::string design = crossover ? "X:" : "2:";
  for (const std::string& key : {design + table + "." + column, table + "." + column, design + column, column}) {
    auto it = infos().find(key);
    if (it != infos().end()) return it->second;
  }
  ADD_FAILURE() << "no layout for " << table << "." << column;
  return {0, Form::statistic, -1};
}

// The cases are positional initializers, so a field added or moved here must be added or moved in
// each of them. The sides values are 0 for SIDES=2, 1 for L and 2 for U. The lognormal cases also
// set ratio, which matters for the difference text's width. The tables are listed in the order of
// their creation, because the test compares them with the recorded definitions by index.
struct Case {
  const char* title;
  bool crossover;
  uint8_t lognormal, ratio, normal_ratio, ratio_forms, tost;
  int32_t sides;
  uint8_t ci_equal, ci_umpu, cochran;
  bool weight;
  uint8_t nobyvar, ignore_period;
  double alpha;
  std::vector<std::string> tables;  // "Name: columns ..."
};

// Both kinds of StdDev limits are listed whatever the CI option: the CI=NONE case expects these
// columns as well. Adjacent literals are joined without a separator, so a line that is continued
// must end in a blank or two names would merge.
const char* kNormStats =
    "N Mean LowerCLMean UpperCLMean StdDev LowerCLStdDev UpperCLStdDev UMPULowerCLStdDev UMPUUpperCLStdDev StdErr "
    "Minimum Maximum";
// Unlike the normal list this one has no standard error, so Minimum follows the CV limits
// directly.
const char* kLogStats =
    "N GeomMean LowerCLGeomMean UpperCLGeomMean CV LowerCLCV UpperCLCV UMPULowerCLCV UMPUUpperCLCV Minimum Maximum";
const char* kNormConf =
    "Mean LowerCLMean UpperCLMean StdDev LowerCLStdDev UpperCLStdDev UMPULowerCLStdDev UMPUUpperCLStdDev";
const char* kLogConf = "GeomMean LowerCLGeomMean UpperCLGeomMean CV LowerCLCV UpperCLCV UMPULowerCLCV UMPUUpperCLCV";
// The bounds and comparators surround the confidence limits, so a row reads in order: lower bound,
// comparator, interval, comparator, upper bound.
const char* kNormLimits =
    "Mean LowerBound LowerComparator LowerCLMean UpperCLMean UpperComparator UpperBound Assessment";
const char* kLogLimits =
    "GeomMean LowerBound LowerComparator LowerCLGeomMean UpperCLGeomMean UpperComparator UpperBound Assessment";
// The tValue and DF here take their own labels, through the "EquivTests." entries of infos().
const char* kEquivTests = "Test Null tValue DF Probt";
const char* kEquality = "Method NumDF DenDF FValue ProbF";

// The colon stays attached to the table name and is cut off again by the test.
std::string t(const std::string& name, const std::string& columns) { return name + ": " + columns; }

const std::vector<Case>& cases() {
  // The lead column's name ends in a blank so that the other column names can be appended to it.
  const std::string v = "Variable ";
  const std::string r = "ResponseVariables ";
  // The expected sets show how options change the tables. With TOST, TTests gives way to
  // EquivLimits and EquivTests. With IGNOREPERIOD the crossover tables lose the Sequence, Method
  // and Variances or CVs columns, and Equality is not created. The ratio forms case goes further:
  // Statistics keeps only N, Minimum and Maximum among its numeric columns, and neither limits
  // table appears.
  static const std::vector<Case> all = {
      {"two-sample normal, SIDES=2, CI=EQUAL", false, 0, 0, 0, 0, 0, 0, 1, 0, 0, false, 0, 0, 0.05,
       {t("Statistics", v + "Class " + kNormStats), t("ConfLimits", v + "Class Method Variances " + kNormConf),
        t("TTests", v + "Method Variances tValue DF Probt"), t("Equality", v + kEquality)}},
      {"two-sample lognormal, SIDES=L, CI=UMPU, COCHRAN, WEIGHT", false, 1, 1, 0, 0, 0, 1, 0, 1, 1, true, 0, 0, 0.05,
       {t("Statistics", v + "Class " + kLogStats), t("ConfLimits", v + "Class Method CVs " + kLogConf),
        t("TTests", v + "Method CVs tValue DF Probt"), t("Equality", v + kEquality)}},
      {"two-sample ratio of means, SIDES=U, CI=NONE, NOBYVAR", false, 0, 1, 1, 0, 0, 2, 0, 0, 0, false, 1, 0, 0.1,
       {t("Statistics", v + "Class " + kNormStats), t("ConfLimits", v + "Class Method Variances " + kNormConf),
        t("TTests", v + "Method Variances tValue DF Probt"), t("Equality", v + kEquality)}},
      {"two-sample TOST, CI=EQUAL and UMPU, COCHRAN", false, 0, 0, 0, 0, 1, 0, 1, 1, 1, false, 0, 0, 0.05,
       {t("Statistics", v + "Class " + kNormStats), t("ConfLimits", v + "Class Method Variances " + kNormConf),
        t("EquivLimits", v + "Class Method Variances " + kNormLimits),
        t("EquivTests", v + "Method Variances " + kEquivTests), t("Equality", v + kEquality)}},
      {"two-sample TOST lognormal, SIDES=L", false, 1, 1, 0, 0, 1, 1, 1, 0, 0, false, 0, 0, 0.17,
       {t("Statistics", v + "Class " + kLogStats), t("ConfLimits", v + "Class Method CVs " + kLogConf),
        t("EquivLimits", v + "Class Method CVs " + kLogLimits), t("EquivTests", v + "Method CVs " + kEquivTests),
        t("Equality", v + kEquality)}},
      {"crossover normal", true, 0, 0, 0, 0, 0, 0, 1, 0, 0, false, 0, 0, 0.05,
       {t("CrossoverVarInfo", r + "Period Response Treatment"),
        t("Statistics", r + "Sequence Treatment Period " + kNormStats),
        t("ConfLimits", r + "Sequence Treatment Period Method Variances " + kNormConf),
        t("TTests", r + "Treatment Period Method Variances tValue DF Probt"), t("Equality", r + kEquality)}},
      {"crossover IGNOREPERIOD, SIDES=L, NOBYVAR", true, 0, 0, 0, 0, 0, 1, 1, 1, 0, false, 1, 1, 0.05,
       {t("CrossoverVarInfo", r + "Period Response Treatment"), t("Statistics", r + "Treatment Period " + kNormStats),
        t("ConfLimits", r + "Treatment Period " + kNormConf), t("TTests", r + "Treatment tValue DF Probt")}},
      {"crossover lognormal TOST, CI=UMPU", true, 1, 1, 0, 0, 1, 0, 0, 1, 0, false, 0, 0, 0.05,
       {t("CrossoverVarInfo", r + "Period Response Treatment"),
        t("Statistics", r + "Sequence Treatment Period " + kLogStats),
        t("ConfLimits", r + "Sequence Treatment Period Method CVs " + kLogConf),
        t("EquivLimits", r + "Treatment Period Method CVs " + kLogLimits),
        t("EquivTests", r + "Treatment Period Method CVs " + kEquivTests), t("Equality", r + kEquality)}},
      {"crossover ratio forms (IGNOREPERIOD) TOST, SIDES=U", true, 0, 1, 1, 1, 1, 2, 1, 0, 0, false, 0, 1, 0.05,
       {t("CrossoverVarInfo", r + "Period Response Treatment"), t("Statistics", r + "Treatment Period N Minimum Maximum"),
        t("EquivTests", r + "Treatment " + kEquivTests)}},
      {"crossover IGNOREPERIOD TOST lognormal, CI=NONE", true, 1, 1, 0, 0, 1, 0, 0, 0, 0, false, 0, 1, 0.05,
       {t("CrossoverVarInfo", r + "Period Response Treatment"), t("Statistics", r + "Treatment Period " + kLogStats),
        t("ConfLimits", r + "Treatment Period " + kLogConf), t("EquivLimits", r + "Treatment " + kLogLimits),
        t("EquivTests", r + "Treatment " + kEquivTests)}},
  };
  return all;
}

// Taken from the catalogue at run time, so a reworded message changes the expected widths without
// an edit here.
int length_of(int message) { return static_cast<int>(platform::message_text(zav::CATALOG_PROCEDURE, message).size()); }

// Starts at 1, so empty texts and zero or negative lengths still give a column one character wide.
int widest(std::initializer_list<int> lengths) {
  int w = 1;
  for (int l : lengths) w = std::max(w, l);
  return w;
}

// The expected width of a character column.
int expected_width(const Case& c, const BorvaState* s, const std::string& table, const std::string& column) {
  // The difference rows need room for this text in the level columns. The lognormal cases set
  // ratio too and therefore use message 508.
  const int diff = length_of(c.ratio ? 508 : 507);
  // A null label counts as length 0, as for the second class level in the two-sample TOST cases.
  auto label = [](const char* l) { return l ? static_cast<int>(std::strlen(l)) : 0; };
  if (column == "Variable") return widest({s->variable_name_width});
  // One wider than the stored width: 20 gives 21, and -1 gives 0, which widest raises to 1.
  if (column == "ResponseVariables") return widest({s->pair_name_width + 1});
  if (column == "Class") return widest({label(s->class_label[0]), label(s->class_label[1]), diff});
  // In this table the column holds the names of the treatment variables, elsewhere the treatment
  // labels, so this test has to come before the general one.
  if (column == "Treatment" && table == "CrossoverVarInfo")
    return widest({s->treatment_name_length[0], s->treatment_name_length[1]});
  if (column == "Treatment") return widest({label(s->treatment_label[0]), label(s->treatment_label[1]), diff});
  if (column == "Period") return table == "CrossoverVarInfo" ? 1 : widest({diff});
  if (column == "Response") return widest({s->variable_name_width});
  if (column == "Sequence") return widest({length_of(510)});
  // Equality has a single method text of its own, so it must be picked out before the general
  // Method rule below.
  if (column == "Method" && table == "Equality") return widest({length_of(509)});
  // Message 29 counts only with COCHRAN; otherwise its 0 leaves the maximum unchanged.
  if (column == "Method") return widest({length_of(752), length_of(28), c.cochran ? length_of(29) : 0});
  if (column == "Variances" || column == "CVs") return widest({length_of(24), length_of(23)});
  if (column == "Test") return widest({length_of(504), length_of(505), length_of(506)});
  if (column == "Assessment") return widest({length_of(501), length_of(502), length_of(503)});
  // Numeric columns end up here as well, since check_column asks for a width for each column. A
  // new text column without a rule above would also be expected to have width 1.
  return 1;  // comparators
}

// The row_values entry of a numeric column: its position, plus one in the
// crossover ConfLimits, TTests, EquivLimits and EquivTests tables.
int entry_of(const Case& c, const std::string& table, int p) {
  // Positions count the text columns too. Two-sample TTests has tValue at position 3 and reads
  // row_values[3]; crossover TTests has it at position 5 and reads row_values[6]. The crossover's
  // Statistics and Equality tables are not shifted.
  const bool shifted = table == "ConfLimits" || table == "TTests" || table == "EquivLimits" || table == "EquivTests";
  return c.crossover && shifted ? p + 1 : p;
}

// The argument p is the column's zero-based position in its table, lead column included; entry_of
// needs it to find the number the column must be bound to.
void check_column(const Case& c, const BorvaState* s, const std::string& table, const ColumnRecord& col, int p) {
  SCOPED_TRACE(table + "." + col.name);
  const Info info = info_of(c.crossover, table, col.name);
  // The form from the layout is only a starting point, because it can depend on the table the
  // column stands in.
  const Form form = form_in_table(info.form, table, col.name);
  // Labels.
  if (info.label == -1) {
    EXPECT_TRUE(col.has_label);
    // The class name goes with an explicit length, so the string is built from both and not from a
    // terminator.
    EXPECT_EQ(col.label, std::string(s->class_name, static_cast<size_t>(s->class_name_length)));
  } else {
    expect_label(col, info.label);
  }
  // Cells and types.
  if (info.cell >= 0) expect_cell(col, true, s->row_cells[info.cell]);
  else expect_cell(col, false, &s->row_values[entry_of(c, table, p)]);
  // What these designs decide: the widths of expected_width, the lead
  // column's _print flag of the design; their statistics have no one format.
  FormDetails details;
  details.width = expected_width(c, s, table, col.name);
  details.print_flag = c.crossover ? "_printResponseVariables" : "_printVariable";
  details.nobyvar = c.nobyvar;
  details.ci_equal = c.ci_equal;
  details.ci_umpu = c.ci_umpu;
  details.table = table;
  details.sides = c.sides;
  check_form(col, form, details);
}

// The slot indexes both table_objects and template_names in the state. The flag label_first is the
// expected order in which label and name were given to the host.
struct TableInfo {
  int slot, label, label_lognormal;
  bool label_first;
};

TableInfo table_info(bool crossover, const std::string& name) {
  // Only the two-sample Equality table has a different label for lognormal data, 650 in place of
  // 730.
  static const std::map<std::string, TableInfo> two = {
      {"Statistics", {0, 700, 700, false}}, {"ConfLimits", {1, 713, 713, true}}, {"TTests", {2, 720, 720, false}},
      {"EquivLimits", {3, 640, 640, true}}, {"EquivTests", {4, 641, 641, false}}, {"Equality", {5, 730, 650, true}},
  };
  // CrossoverVarInfo takes slot 0, so each table shared with the two-sample design sits one slot
  // higher, for example Equality in 6 and not 5.
  static const std::map<std::string, TableInfo> cross = {
      {"CrossoverVarInfo", {0, 642, 642, false}}, {"Statistics", {1, 700, 700, false}},
      {"ConfLimits", {2, 713, 713, true}},        {"TTests", {3, 720, 720, false}},
      {"EquivLimits", {4, 640, 640, true}},       {"EquivTests", {5, 641, 641, false}},
      {"Equality", {6, 730, 730, true}},
  };
  // A table name missing from the map makes at() throw, so a misspelt case cannot pass unnoticed.
  return (crossover ? cross : two).at(name);
}

// Each case gets a fresh fixture, so no option or pointer carries over from the one before. The
// options are written straight into the state, the definitions run in one host step, and the
// recording is then compared table by table. The ASSERT checks guard the indexing that follows
// them and end the whole test when they fail, including the cases still to come.
TEST(TwoSampleCrossoverDefinitions, TablesColumnsCellsAndDynamics) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.title);
    TableFixture fixture(false);
    BorvaState* s = fixture.state();
    DesignCells design(s, c.crossover ? KIND_CROSSOVER : KIND_TWO_SAMPLE);
    s->lognormal = c.lognormal;
    s->ratio = c.ratio;
    s->normal_ratio = c.normal_ratio;
    s->ratio_forms = c.ratio_forms;
    s->tost = c.tost;
    // Lognormal is tested first because those cases have ratio set as well. TOST moves the kind up
    // by three, so this relies on each TOST kind being three above its plain counterpart.
    s->test_kind = (c.lognormal ? TEST_LOGNORMAL_RATIO : c.ratio ? TEST_NORMAL_RATIO : TEST_DIFF) + (c.tost ? 3 : 0);
    s->sides = c.sides;
    s->ci_equal_tailed = c.ci_equal;
    s->ci_umpu = c.ci_umpu;
    s->cochran = c.cochran;
    // Any non-negative number stands for a weight variable here; -1 means none.
    s->weight_variable = c.weight ? 3 : -1;
    s->variables_in_one_table = c.nobyvar;
    s->ignore_period = c.ignore_period;
    s->alpha = c.alpha;
    s->pair_name_width = 20;
    // One long label and one null label: the width must follow the first and tolerate the second.
    if (!c.crossover && c.tost) design.set_class("Arm", "a level label longer than the texts", nullptr);
    // The longer text is second among the names (9 characters against 1) and first among the
    // labels (21 against 4), so a width taken from one side only would show up.
    if (c.crossover && c.lognormal) design.set_treatments("T", "Reference", "Reference formulation", "Test");
    const int32_t slots = c.crossover ? 7 : 6;
    auto result = fixture.run([](BorvaState* st) {
      if (st->analysis_kind == KIND_CROSSOVER)
        define_design_tables(st);
      else
        define_design_tables(st);
    });
    EXPECT_EQ(result.return_code, 0);
    // The count covers all slots of the design, including those of tables the options leave out.
    EXPECT_EQ(s->table_count, slots);
    const auto& rec = fixture.recording();
    // GoogleTest evaluates the streamed message only on failure, so front() is not called on an
    // empty list.
    EXPECT_TRUE(rec.violations.empty()) << rec.violations.front();
    ASSERT_EQ(rec.definitions.size(), c.tables.size());
    std::vector<bool> created(static_cast<size_t>(slots), false);
    for (size_t k = 0; k < c.tables.size(); ++k) {
      std::vector<std::string> words = split(c.tables[k]);
      // Drops the colon that t() put after the name, so "TTests:" becomes "TTests".
      const std::string name = words[0].substr(0, words[0].size() - 1);
      words.erase(words.begin());
      SCOPED_TRACE(name);
      const DefinedTable& def = rec.definitions[k];
      const TableInfo ti = table_info(c.crossover, name);
      created[static_cast<size_t>(ti.slot)] = true;
      EXPECT_EQ(def.class_name, "data");
      EXPECT_EQ(def.name, name);
      EXPECT_EQ(def.label, platform::message_text(zav::CATALOG_PROCEDURE, c.lognormal ? ti.label_lognormal : ti.label));
      EXPECT_EQ(def.label_before_name, ti.label_first);
      EXPECT_TRUE(def.columns_ended);
      EXPECT_STREQ(s->template_names[ti.slot], ("Quor.Borva." + name).c_str());
      // The fixture has already released the tables when this runs, but it does not clear their
      // slots. The pointer may be compared with null and must not be followed.
      EXPECT_NE(s->table_objects[ti.slot], nullptr);
      ASSERT_EQ(def.columns.size(), words.size());
      for (size_t p = 0; p < words.size(); ++p) {
        EXPECT_EQ(def.columns[p].name, words[p]);
        check_column(c, s, name, def.columns[p], static_cast<int>(p));
      }
      // Dynamics, right after the lead column.
      const double level = (1.0 - c.alpha) * 100.0 + 1.110223024625157e-13;
      if (name == "ConfLimits") {
        ASSERT_EQ(def.dynamics.size(), c.crossover ? 2u : 3u);
        EXPECT_EQ(def.dynamics[0].name, "confmean");
        EXPECT_EQ(def.dynamics[0].value.item_type, zav::ITEM_DOUBLE);
        // Compared bit for bit, so the small addend in level counts. For alpha 0.05 the level is
        // near 95, where neighbouring doubles are about 1.4e-14 apart, so the addend moves the
        // result by several steps and is not rounded away.
        EXPECT_EQ(bits(def.dynamics[0].value.number), bits(level));
        EXPECT_EQ(def.dynamics[1].name, c.lognormal ? "confcv" : "confstd");
        EXPECT_EQ(bits(def.dynamics[1].value.number), bits(level));
        // Only the two-sample table carries reqspace as a third dynamic, which is why the expected
        // count above differs by design.
        if (!c.crossover) {
          EXPECT_EQ(def.dynamics[2].name, "reqspace");
          EXPECT_EQ(def.dynamics[2].value.item_type, zav::ITEM_INT);
          EXPECT_EQ(def.dynamics[2].value.integer, c.weight ? 5 : 6);
        }
        for (const auto& d : def.dynamics) EXPECT_EQ(d.columns_before, 1);
      } else if (name == "EquivLimits") {
        ASSERT_EQ(def.dynamics.size(), 1u);
        EXPECT_EQ(def.dynamics[0].name, "confequiv");
        EXPECT_EQ(def.dynamics[0].value.item_type, zav::ITEM_INT);
        // The level for two one-sided tests is 100(1 - 2 alpha): 90 for alpha 0.05 and 66 for
        // 0.17, passed as an integer and not as a double.
        EXPECT_EQ(def.dynamics[0].value.integer, c.alpha == 0.17 ? 66 : 90);
        EXPECT_EQ(def.dynamics[0].columns_before, 1);
      } else {
        EXPECT_TRUE(def.dynamics.empty());
      }
    }
    // Tables the options leave out must keep a null slot. In the two-sample TOST cases, for
    // example, slot 2 (TTests) stays empty.
    for (int32_t slot = 0; slot < slots; ++slot) {
      if (!created[static_cast<size_t>(slot)]) {
        EXPECT_EQ(s->table_objects[slot], nullptr) << slot;
      }
    }
  }
}

// Text columns never read past their cells: a Sequence column over the
// 5-byte cell stays within it whatever the message's length, and a zero
// variable-name width gives a lead column of width 1.
TEST(TwoSampleCrossoverDefinitions, WidthsStayWithinTheirCells) {
  TableFixture fixture(false);
  BorvaState* s = fixture.state();
  DesignCells design(s, KIND_CROSSOVER);
  // Only the stated capacity shrinks, the buffer keeps its 5 bytes, so the width has to come from
  // row_cell_capacity.
  s->row_cell_capacity[11] = 2;
  s->variable_name_width = 0;
  // The lead column is one wider than this value, so -1 makes its computed width 0 and tests the
  // lower limit of 1.
  s->pair_name_width = -1;
  design.set_treatments("", "", nullptr, nullptr);
  fixture.run([](BorvaState* st) { define_design_tables(st); });
  const auto& defs = fixture.recording().definitions;
  // Statistics, the second definition, is read below, so both must exist before they are indexed.
  ASSERT_GE(defs.size(), 2u);
  EXPECT_EQ(defs[0].columns[0].length, 1);  // ResponseVariables
  EXPECT_EQ(defs[0].columns[2].length, 1);  // Response
  EXPECT_EQ(defs[0].columns[3].length, 1);  // Treatment names both empty
  EXPECT_EQ(defs[1].columns[1].name, "Sequence");
  // The message's length applies unless it exceeds the reduced capacity of 2.
  EXPECT_EQ(defs[1].columns[1].length, std::min(2, length_of(510)));
}

}  // namespace
}  // namespace table_test
