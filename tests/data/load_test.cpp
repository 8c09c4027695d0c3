// Loading data sets: CSV fields and quoting, variable types and lengths,
// missing values, companion files, names and the data folder, and every
// load error with its file and line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "data/dataset.h"
#include "data/loader_internal.h"
#include "data/values.h"
#include "data/temp_dir.h"

namespace platform::data {
namespace {

uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

LoadResult load_text(std::string_view csv, std::string_view meta = {}) {
  return parse_dataset("T", csv, "t.csv", meta, "t.meta");
}

TEST(CsvLoad, TypesLengthsAndValues) {
  auto r = load_text(
      "id,name , x,note\r\n"
      "1,ann,2.5,\"a, b\"\r\n"
      "2, bo ,.,\"say \"\"hi\"\"\"\r\n"
      "3,,-1e3,\"two\nlines\"\r\n"
      "\r\n"
      "4,caroline,.B,  \"  keep blanks  \"  \n");
  ASSERT_TRUE(r) << r.error().message();
  const Dataset& d = *r.value();
  ASSERT_EQ(d.variable_count(), 4u);
  EXPECT_EQ(d.observation_count(), 4);
  EXPECT_EQ(d.variable(1).name, "name");  // blanks around an unquoted field are dropped
  EXPECT_EQ(d.variable(0).type, VarType::Numeric);
  EXPECT_EQ(d.variable(0).length, 8);
  EXPECT_EQ(d.variable(1).type, VarType::Character);
  EXPECT_EQ(d.variable(1).length, 8);  // "caroline"
  EXPECT_EQ(d.variable(1).format.name(), "$8.");
  EXPECT_EQ(d.variable(2).type, VarType::Numeric);
  EXPECT_EQ(d.variable(3).type, VarType::Character);
  EXPECT_EQ(d.variable(3).length, 13);  // "  keep blanks  " keeps its leading blanks; trailing ones do not count
  EXPECT_EQ(d.variable(0).format.name(), "BEST12.");
  EXPECT_EQ(d.text(1, 1), "bo");
  EXPECT_EQ(d.text(1, 2), "");
  EXPECT_EQ(d.text(3, 0), "a, b");
  EXPECT_EQ(d.text(3, 1), "say \"hi\"");
  EXPECT_EQ(d.text(3, 2), "two\nlines");
  EXPECT_EQ(d.text(3, 3), "  keep blanks");
  EXPECT_EQ(d.number(2, 0), 2.5);
  EXPECT_EQ(bits(d.number(2, 1)), 0xFFFFD10000000000ull);
  EXPECT_EQ(d.number(2, 2), -1000);
  EXPECT_EQ(bits(d.number(2, 3)), 0xFFFFBD0000000000ull);  // .B
  // each observation remembers the line it starts on: the quoted line end
  // and the empty line count
  EXPECT_EQ(d.record(0).line, 2);
  EXPECT_EQ(d.record(2).line, 4);
  EXPECT_EQ(d.record(3).line, 7);
  EXPECT_EQ(d.record(3).number, 4);
  EXPECT_EQ(d.find("NOTE"), 3);
  EXPECT_EQ(d.find("x  "), 2);
  EXPECT_EQ(d.find("y"), -1);
}

TEST(CsvLoad, NumericOnlyWhenEveryFieldIsANumberOrMissingCode) {
  struct Case { const char* column; VarType type; };
  const Case cases[] = {
      {"a\n1\n.\n\n.Z\n._\n+.5\n1.e2\n", VarType::Numeric},
      {"a\n1\nx\n", VarType::Character},
      {"a\n1\n.AB\n", VarType::Character},
      {"a\nx\n1e999\n", VarType::Character},  // in a text column it is text like any other
      {"a\nnan\nAnn\n", VarType::Character},
      {"a\ninf\nx\n", VarType::Character},
      {"a\n1e-400\n", VarType::Numeric},     // underflows: reads as the nearest double
      {"a\n0x10\n", VarType::Character},
      {"a\n1e\n", VarType::Character},
      {"a\n\"12\"\n", VarType::Numeric},  // quoting does not change what a field holds
      {"a\n.\n", VarType::Numeric},
  };
  for (const Case& c : cases) {
    auto r = load_text(c.column);
    ASSERT_TRUE(r) << c.column;
    EXPECT_EQ(r.value()->variable(0).type, c.type) << c.column;
  }
  // a character column shows the empty and "." fields as blank values; its
  // length is at least 1
  auto r = load_text("a,b\nx,\n.,\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value()->text(0, 1), "");
  EXPECT_EQ(r.value()->variable(1).type, VarType::Numeric);
  auto blank = load_text("a,b\n\"\",1\n\" \",2\n");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank.value()->variable(0).type, VarType::Numeric);  // "" and " " are empty fields
}

struct ErrorCase {
  const char* name;
  const char* csv;
  const char* meta;
  const char* file;
  int64_t line;
  const char* says;
};

// A character variable knows the field that made it character: the first
// that holds no number, or its first value when that is text already.
TEST(CsvLoad, CharacterVariablesKnowTheFieldThatMadeThem) {
  const LoadResult r = parse_dataset("T", "n,h,c,w\n1,1,1,bob\n2,0x10,\"1,5\",ann\n3,4,1d5,x\n", "t.csv");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r.value()->character_cause(0), "");
  EXPECT_EQ(r.value()->character_cause(1), "t.csv, line 3, field 2 holds 0x10, which is not a number");
  EXPECT_EQ(r.value()->character_cause(2), "t.csv, line 3, field 3 holds 1,5, which is not a number");
  EXPECT_EQ(r.value()->character_cause(3), "t.csv, line 2, field 4 holds bob, which is not a number");
  const LoadResult nul = parse_dataset("T", std::string("a,b\n1,x\n2,y\0z\n", 14), "t.csv");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(),
            "t.csv, line 3: field 2 (variable b): the value y\\x00z holds a NUL byte, which a character value cannot hold");
}

// What R's write.csv writes by default, pasted from R 4 here:
//   write.csv(data.frame(arm = c("A", "B", "B"), sbp.change = c(-5.1, NA, -8)))
// and the same with sbp_change and row.names = FALSE. The first load says
// all there is to change, one line each: the row names, the dotted name,
// the NA; a file whose only fault is its NA loads, the column as text.
TEST(CsvLoad, FilesOfRsWriteCsvSayWhatToChange) {
  const std::string bad_row_names =
      "line 1: '' is not a valid variable name: the first column has no name, so it looks like a column of row "
      "names, as R's write.csv writes without row.names = FALSE; write the file with row.names = FALSE, or give the "
      "column a name";
  const std::string bad_dotted =
      "line 1: 'sbp.change' is not a valid variable name (a letter or underscore, then letters, digits or "
      "underscores, at most 32 characters); it could be sbp_change";
  const std::string na_of = ", which is not a number; a missing value is an empty field or ., not NA";
  const struct {
    const char* file;
    std::string says;
  } cases[] = {
      {"\"\",\"arm\",\"sbp.change\"\n\"1\",\"A\",-5.1\n\"2\",\"B\",NA\n\"3\",\"B\",-8\n",
       "t.csv: 3 problems stop the file from being read:\n  " + bad_row_names + "\n  " + bad_dotted +
           "\n  line 3: field 3 (variable sbp.change) holds NA" + na_of},
      {"\"arm\",\"sbp.change\"\n\"A\",-5.1\n\"B\",NA\n\"B\",-8\n",
       "t.csv: 2 problems stop the file from being read:\n  " + bad_dotted +
           "\n  line 3: field 2 (variable sbp.change) holds NA" + na_of},
      // One problem is the error itself; NAs of other columns are named too.
      {"\"arm\",\"sbp.change\"\n\"A\",-5.1\n\"B\",1\n", "t.csv, " + bad_dotted},
      {"\"\",\"a\",\"b\"\n\"1\",NA,NA\n\"2\",NA,3\n",
       "t.csv: 3 problems stop the file from being read:\n  " + bad_row_names +
           "\n  line 2: field 2 (variable a) holds NA" + na_of + "\n  line 2: field 3 (variable b) holds NA" + na_of},
      // A fault of the rows' shape stands with the names'.
      {"\"a\",\"b.c\"\n1,2\n3\n",
       "t.csv: 2 problems stop the file from being read:\n  line 1: 'b.c' is not a valid variable name (a letter or "
       "underscore, then letters, digits or underscores, at most 32 characters); it could be b_c\n  line 3: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const LoadResult r = parse_dataset("T", c.file, "t.csv");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message().substr(0, c.says.size()), c.says);
  }
  const LoadResult na = parse_dataset("T", "\"arm\",\"sbp_change\"\n\"A\",-5.1\n\"B\",NA\n\"B\",-8\n", "t.csv");
  ASSERT_TRUE(na) << na.error().message();
  EXPECT_EQ(na.value()->variable(1).type, VarType::Character);  // the host's rule stands
  EXPECT_EQ(na.value()->character_cause(1), "t.csv, line 3, field 2 holds NA" + na_of);
}

// R's write.csv2 writes fields separated by semicolons (and decimal
// commas), quoted or not; pasted from R 4:
//   write.csv2(data.frame(extra = c(0.7, -1.6), group = 1, ID = 1:2), row.names = FALSE)
// The file is named as such, whatever else a scan of it would meet first.
// A semicolon within a field of a comma-separated file is data.
TEST(CsvLoad, FilesSeparatedBySemicolonsAreNamedAsSuch) {
  const std::string says =
      "t.csv, line 1: the fields of the first line are separated by semicolons, as R's write.csv2 writes them; this "
      "host reads fields separated by commas: write the file with write.csv (row.names = FALSE)";
  for (const char* file : {"\"extra\";\"group\";\"ID\"\n\"0,7\";1;1\n\"-1,6\";1;2\n",
                           "extra;group;ID\n0,7;1;1\n-1,6;1;2\n", "\xEF\xBB\xBF" "extra;group\n1;2\n"}) {
    SCOPED_TRACE(file);
    const LoadResult r = parse_dataset("T", file, "t.csv");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), says);
  }
  const LoadResult comma = parse_dataset("T", "a,\"b;c\"\n1,x;y\n", "t.csv");
  EXPECT_FALSE(comma);  // the name b;c is refused for itself
  EXPECT_EQ(comma.error().message().find("semicolons"), std::string::npos);
  const LoadResult data = parse_dataset("T", "a,b\n1,x;y\n", "t.csv");
  ASSERT_TRUE(data) << data.error().message();
}

// Under VALIDVARNAME=ANY a name is taken as written, up to the length of a
// name and without NUL; what no name literal could reach stays refused.
TEST(CsvLoad, NamesUnderTheAnyRule) {
  detail::LoadOptions any;
  any.names = detail::NameRule::kAny;
  const std::string n32(32, 'n');
  const struct {
    std::string header;  // of two columns
    std::string second;  // the second variable's name, or the start of the error
    bool loads;
  } cases[] = {
      {"Ozone,Solar.R", "Solar.R", true},
      {"a,x y", "x y", true},
      {"a,caf\xc3\xa9", "caf\xc3\xa9", true},
      {"a," + n32, n32, true},
      {"a," + n32 + "n", "t.csv, line 1: '" + n32 + "n' is not a valid variable name (at most 32 bytes", false},
      {",b", "t.csv, line 1: '' is not a valid variable name: the first column has no name", false},
      {"Solar.R,solar.r", "t.csv, line 1: duplicate variable name 'solar.r' (columns 1 and 2)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const LoadResult r = detail::parse_dataset_text("T", c.header + "\n1,2\n", "t.csv", "", "", any);
    if (c.loads) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(r.value()->variable(1).name, c.second);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message().rfind(c.second, 0), 0u) << r.error().message();
    }
  }
  // The default rule refuses the dotted name the other rule takes.
  EXPECT_FALSE(parse_dataset("T", "Ozone,Solar.R\n1,2\n", "t.csv"));
}

// The name a bad one could be is valid, and never one the file has already.
TEST(CsvLoad, NamesABadNameCouldBe) {
  const struct {
    const char* csv;
    const char* says;  // after "is not a valid variable name (...)"
  } cases[] = {
      {"a,2b\n1,2\n", "; it could be _2b"},
      {"a,x-y z\n1,2\n", "; it could be x_y_z"},
      {"a,caf\xc3\xa9\n1,2\n", "; it could be caf__"},
      {"a,n123456789012345678901234567890123.4\n1,2\n", "; it could be n1234567890123456789012345678901"},
      {"x_y,x.y\n1,2\n", "at most 32 characters)"},  // x_y is taken
      {"a,-\n1,2\n", "at most 32 characters)"},      // nothing to make one of
  };
  for (const auto& c : cases) {
    const LoadResult r = parse_dataset("T", c.csv, "t.csv");
    ASSERT_FALSE(r) << c.csv;
    const std::string& what = r.error().what;
    ASSERT_GE(what.size(), std::strlen(c.says)) << what;
    EXPECT_EQ(what.substr(what.size() - std::strlen(c.says)), c.says) << what;
  }
}

TEST(CsvLoad, ErrorsNameFileAndLine) {
  const ErrorCase cases[] = {
      {"ragged row", "a,b\n1,2\n3\n", "", "t.csv", 3, "1 fields where the first line names 2"},
      {"ragged long row", "a,b\n1,2,3\n", "", "t.csv", 2, "3 fields"},
      {"unterminated quote", "a,b\n1,2\n3,\"open\n4,5\n", "", "t.csv", 3, "unterminated quoted field"},
      {"text after quote", "a\n\"x\"y\n", "", "t.csv", 2, "after a closing quote"},
      {"bad name", "a,2b\n1,2\n", "", "t.csv", 1, "'2b' is not a valid variable name"},
      {"bad name character", "a,b-c\n1,2\n", "", "t.csv", 1, "'b-c' is not a valid"},
      {"empty name", "a,\n1,2\n", "", "t.csv", 1, "'' is not a valid variable name: column 2 of the first line has no name"},
      {"long name", "a123456789012345678901234567890123\n1\n", "", "t.csv", 1, "at most 32"},
      {"duplicate name", "x,y,X\n1,2,3\n", "", "t.csv", 1, "duplicate variable name 'X' (columns 1 and 3)"},
      {"empty file", "", "", "t.csv", 0, "the file is empty"},
      {"meta: not a number", "g,y\n1,2\n", "# labels\nvalue-label g 1 \"one\"\nvalue-label g two \"two\"\n",
       "t.meta", 3, "'two' is not a number, but g is numeric"},
      {"meta: quoted number", "g\n1\n", "value-label g \"1\" \"one\"\n", "t.meta", 1,
       "the value \"1\" is in quotes, but g is numeric"},
      {"meta: number out of range", "g\n1\n", "value-label g 1e999 \"big\"\n", "t.meta", 1,
       "the number 1e999 is out of range"},
      {"meta: unknown variable", "g\n1\n", "\nlabel h \"x\"\n", "t.meta", 2, "no variable 'h'"},
      {"meta: quoted name", "g\n1\n", "label \"g\" \"x\"\n", "t.meta", 1,
       "the variable name \"g\" is in quotes; write it without them"},
      {"meta: quoted statement", "g\n1\n", "\"label\" g \"x\"\n", "t.meta", 1, "\"label\" is in quotes"},
      {"number out of range", "a,x\n1,2\n2,-1e999\n", "", "t.csv", 3,
       "field 2 (variable x): the number -1e999 is out of range"},
      {"infinity", "x,a\n1,b\nInf,c\n", "", "t.csv", 3, "field 1 (variable x): Inf is not a finite number"},
      {"nan", "x\n-NaN\n1\nnan\n", "", "t.csv", 2, "-NaN is not a finite number"},
      {"long bad name", "a,b-\x01", "", "t.csv", 1, "'b-\\x01' is not a valid"},
      {"meta: unknown statement", "g\n1\n", "lable g \"x\"\n", "t.meta", 1, "unknown statement 'lable'"},
      {"meta: unterminated", "g\n1\n", "label g \"x\n", "t.meta", 1, "unterminated"},
      {"meta: bad format", "g\n1\n", "format g 8,2\n", "t.meta", 1, "'8,2' is not a format"},
      {"meta: char format on number", "g\n1\n", "format g $5.\n", "t.meta", 1, "$5. is a character format but g is numeric"},
      {"meta: number format on char", "c\nx\n", "format c 5.1\n", "t.meta", 1, "5.1 is a numeric format but c is character"},
      {"meta: second label", "g\n1\n", "label g \"a\"\nlabel G \"b\"\n", "t.meta", 2, "a second label for g"},
      {"meta: second value", "g\n1\n", "value-label g 1 \"a\"\nvalue-label g 1.0 \"b\"\n", "t.meta", 2, "a second label for the value"},
      {"meta: missing text", "g\n1\n", "label g\n", "t.meta", 1, "expected: label NAME"},
  };
  for (const ErrorCase& c : cases) {
    auto r = load_text(c.csv, c.meta);
    ASSERT_FALSE(r) << c.name;
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().file, c.file) << c.name;
    EXPECT_EQ(r.error().line, c.line) << c.name;
    EXPECT_NE(r.error().what.find(c.says), std::string::npos) << c.name << ": " << r.error().what;
    if (c.line > 0) {
      EXPECT_NE(r.error().message().find(std::string(c.file) + ", line " + std::to_string(c.line) + ": "),
                std::string::npos) << r.error().message();
    }
  }
}

// Numbers too small for a double read as the nearest one (IEEE 754: the
// smallest subnormal is 2^-1074, about 4.94e-324; half of it rounds to 0).
TEST(CsvLoad, UnderflowingNumbersReadAsTheNearestDouble) {
  auto r = load_text("x\n1e-400\n-1e-400\n4.9406564584124654e-324\n2e-324\n2.2250738585072014e-308\n");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(bits(r.value()->number(0, 0)), bits(0.0));
  EXPECT_EQ(bits(r.value()->number(0, 1)), bits(-0.0));
  EXPECT_EQ(r.value()->number(0, 2), std::ldexp(1.0, -1074));
  EXPECT_EQ(r.value()->number(0, 3), 0.0);
  EXPECT_EQ(r.value()->number(0, 4), std::ldexp(1.0, -1022));
}

// A name from the file is shown short and with its control bytes escaped.
TEST(CsvLoad, BadNamesAreShownShortAndEscaped) {
  const std::string name = std::string(1 << 20, 'n') + "-";
  auto r = load_text("a," + name + "\n1,2\n");
  ASSERT_FALSE(r);
  EXPECT_LT(r.error().what.size(), 300u);
  EXPECT_NE(r.error().what.find("'nnnnnnnn"), std::string::npos) << r.error().what;
  EXPECT_NE(r.error().what.find("...' is not a valid variable name"), std::string::npos) << r.error().what;
  auto nul = load_text(std::string("a,b\0c\n1,2\n", 11));
  ASSERT_FALSE(nul);
  EXPECT_NE(nul.error().what.find("'b\\x00c' is not a valid"), std::string::npos) << nul.error().what;
}

TEST(CompanionFile, LabelsFormatsAndValueLabels) {
  auto r = load_text("grp,sex,y,z\n1,F,2.5,3\n2,M,3.25,4\n",
                     "# the study\n"
                     "label y \"Response, in \"\"mg\"\"\"\n"
                     "format y 8.2\n"
                     "format Z best5.\n"
                     "value-label grp 1 \"Control\"\n"
                     "value-label grp 2 \"Treated group\"\n"
                     "value-label grp .A \"Absent\"\n"
                     "value-label sex F \"Female\"\n"
                     "format sex $3.\n");
  ASSERT_TRUE(r) << r.error().message();
  const Dataset& d = *r.value();
  EXPECT_EQ(d.variable(2).label, "Response, in \"mg\"");
  EXPECT_EQ(d.variable(2).format.width, 8);
  EXPECT_EQ(d.formatted(2, 1), "    3.25");
  EXPECT_EQ(d.variable(3).format.name(), "BEST5.");
  EXPECT_EQ(d.formatted(3, 0), "    3");
  // value labels without a format: as wide as the longest label
  EXPECT_EQ(d.variable(0).format.width, 13);
  EXPECT_EQ(d.formatted(0, 0), "Control      ");
  EXPECT_EQ(d.formatted(0, 1), "Treated group");
  // value labels with a format of their own keep its width
  EXPECT_EQ(d.variable(1).format.width, 3);
  EXPECT_EQ(d.formatted(1, 0), "Fem");
  EXPECT_EQ(d.formatted(1, 1), "M  ");
  EXPECT_TRUE(d.variable(0).label.empty());
}

TEST(DataLibrary, FindsFilesByNameAndNeverOutsideTheFolder) {
  zav_test::TempDir dir;
  dir.write("Class.csv", "name,height\nann,1.5\nbo,1.75\n");
  dir.write("class.meta", "label height \"Height (m)\"\n");
  dir.write("study/visits.csv", "id,v\n1,2\n");
  dir.write("secret.csv", "s\n1\n");
  DataLibrary lib(dir.path() / "inner");
  std::filesystem::create_directories(dir.path() / "inner");
  dir.write("inner/a.csv", "x\n1\n");
  // every name that is not NAME or LIB.NAME is refused before any file is looked for
  for (const char* bad : {"../secret", "..", "/etc/passwd", "a/b", "a.b.c", "1abc", "", ".a", "a.", "a b",
                          "inner\\a", "a123456789012345678901234567890123"}) {
    auto r = lib.load(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().what.find("not a valid data set name"), std::string::npos) << bad;
  }
  EXPECT_TRUE(lib.load("A"));
  EXPECT_FALSE(lib.load("secret"));  // one level up: not in the folder

  DataLibrary top(dir.path());
  auto c = top.load("CLASS");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c.value()->variable(1).label, "Height (m)");
  EXPECT_EQ(c.value()->name(), "CLASS");
  auto v = top.load("Study.Visits");
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(v.value()->observation_count(), 1);
  auto none = top.load("nothere");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().what.find("does not exist"), std::string::npos);
  EXPECT_NE(none.error().file.find("nothere.csv"), std::string::npos);
  EXPECT_FALSE(top.load("nolib.x"));
}

// A file is read once, and again when it (or its companion file) changed.
TEST(DataLibrary, ReadsAChangedFileAgain) {
  zav_test::TempDir dir;
  dir.write("a.csv", "x\n1\n");
  DataLibrary lib(dir.path());
  auto first = lib.load("a");
  ASSERT_TRUE(first);
  EXPECT_EQ(lib.load("A").value(), first.value());  // unchanged: the same data set
  dir.write("a.csv", "x,y\n1,2\n3,4\n");
  auto second = lib.load("a");
  ASSERT_TRUE(second);
  EXPECT_EQ(second.value()->variable_count(), 2u);
  EXPECT_EQ(second.value()->observation_count(), 2);
  dir.write("a.meta", "label y \"Why\"\n");
  auto third = lib.load("a");
  ASSERT_TRUE(third);
  EXPECT_EQ(third.value()->variable(1).label, "Why");
  dir.write("a.csv", "x,y\n1\n");  // now ragged: the error, not the old data set
  EXPECT_FALSE(lib.load("a"));
}

// An entry named NAME.csv that is no file is reported as what it is.
TEST(DataLibrary, FoldersAndPipesAreNoDataSets) {
  zav_test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "f.csv");
  ASSERT_EQ(mkfifo((dir.path() / "p.csv").c_str(), 0600), 0);
  dir.write("m.csv", "x\n1\n");
  std::filesystem::create_directories(dir.path() / "m.meta");
  DataLibrary lib(dir.path());
  const std::pair<const char*, const char*> cases[] = {
      {"f", "no data set f: it is a folder, not a file"},
      {"p", "no data set p: it is not a regular file"},
      {"m", "the companion file cannot be read: it is a folder"},
  };
  for (const auto& [name, says] : cases) {
    auto r = lib.load(name);
    ASSERT_FALSE(r) << name;
    EXPECT_NE(r.error().what.find(says), std::string::npos) << r.error().what;
  }
}

TEST(DataLibrary, LoadsFullyOrNotAtAll) {
  zav_test::TempDir dir;
  dir.write("bad.csv", "x,y\n1,2\n3,4\n5\n");
  DataLibrary lib(dir.path());
  auto r = lib.load("bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().line, 4);
  EXPECT_NE(r.error().file.find("bad.csv"), std::string::npos);
  // a bad companion file stops the load as well
  dir.write("good.csv", "x\n1\n");
  dir.write("good.meta", "format x $3.\n");
  auto g = lib.load("good");
  ASSERT_FALSE(g);
  EXPECT_NE(g.error().file.find("good.meta"), std::string::npos);
  // once mended, the data set loads (nothing of the failed load was kept)
  dir.write("bad.csv", "x,y\n1,2\n3,4\n5,6\n");
  auto again = lib.load("BAD");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again.value()->observation_count(), 3);
  // in-memory texts follow the same model
  lib.add_text("mem", "a,b\n1,x\n", "label a \"A\"\n");
  auto m = lib.load("MEM");
  ASSERT_TRUE(m);
  EXPECT_EQ(m.value()->variable(0).label, "A");
  EXPECT_EQ(m.value()->variable(1).type, VarType::Character);
}

TEST(DatasetBuilder, SameModelWithoutAFile) {
  auto r = DatasetBuilder("mem")
               .numeric("x", {1, standard_missing(), 3})
               .character("c", {"ab  ", "", "abc"})
               .meta("label x \"The x\"\nvalue-label c ab \"AB\"\n")
               .build();
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r.value()->variable(1).length, 3);
  EXPECT_EQ(r.value()->text(1, 0), "ab");
  EXPECT_EQ(r.value()->variable(0).label, "The x");
  EXPECT_EQ(r.value()->formatted(1, 0), "AB");
  EXPECT_FALSE(DatasetBuilder("m").numeric("x", {1}).numeric("X", {2}).build());
  EXPECT_FALSE(DatasetBuilder("m").numeric("x", {1}).numeric("y", {2, 3}).build());
  EXPECT_FALSE(DatasetBuilder("../m").numeric("x", {1}).build());
}

}  // namespace
}  // namespace platform::data
