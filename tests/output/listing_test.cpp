// The listing and JSON renderers over hand-made recorded tables: number
// formats and missing values, hidden columns, ProbtHeader, text cells, and
// the JSON document's numbers, nulls and trimmed texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "output/json_output.h"
#include "output/listing.h"
#include "output/value_format.h"

namespace platform::output {
namespace {

using data::missing_value;

struct FormatCase {
  double value;
  const char* format;
  const char* shown;
};

TEST(ValueFormat, FormatsAndMissingValues) {
  const FormatCase cases[] = {
      {0.00001, "PVALUE6.4", "<.0001"},    // below 10^-4
      {0.0001, "PVALUE6.4", "0.0001"},     // at the floor: shown
      {0.04567, "PVALUE6.4", "0.0457"},
      {1.0, "PVALUE6.4", "1.0000"},
      {12.3456789, "D8.4", "12.3457"},
      {123456.789, "D8.4", "123456.8"},    // decimals dropped to fit 8
      {0.0000123, "D8.4", "1.23E-5"},      // would round to 0: best
      {-0.00001, "7.2", "0.00"},           // no negative zero
      {2.7912, "7.2", "2.79"},
      {9, "BEST6.", "9"},
      {17.5, "BEST6.", "17.5"},
      {123456789, "BEST8.", "1.2346E8"},
      {0.8, "BEST8.", "0.8"},
      {missing_value(0xD1), "D8.4", "."},
      {missing_value(0xD2), "D8.4", ""},     // not applicable: blank
      {missing_value(0xB2), "D8.4", "M"},  // minus infinity code
      {missing_value(0xB6), "D8.4", "I"},  // plus infinity code
      {missing_value(0xBE), "BEST8.", "A"},
  };
  for (const FormatCase& c : cases) {
    auto f = NumberFormat::parse(c.format);
    ASSERT_TRUE(f) << c.format;
    EXPECT_EQ(f->name(), c.format);
    EXPECT_EQ(format_number(c.value, *f), c.shown) << c.format << " " << c.value;
  }
  EXPECT_FALSE(NumberFormat::parse("BEST"));
  EXPECT_FALSE(NumberFormat::parse("X8.2"));
  EXPECT_EQ(NumberFormat::parse("PVALUE")->name(), "PVALUE6.4");
}

// printf's "%.*G" (exponent without '+' and leading zeros) with the most
// significant digits (at most 15) that fit the width, "0" for zero; empty
// when none fit.
std::string printf_best(double v, int width) {
  if (v == 0) return "0";
  char buf[400];
  for (int p = std::min(width, 15); p >= 1; --p) {
    std::snprintf(buf, sizeof buf, "%.*G", p, v);
    std::string s = buf;
    if (const size_t e = s.find('E'); e != std::string::npos) {
      std::string exp = s.substr(e + 1);
      const bool negative = exp[0] == '-';
      exp.erase(0, 1);
      exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
      s = s.substr(0, e) + "E" + (negative ? "-" : "") + exp;
    }
    if (static_cast<int>(s.size()) <= width) return s;
  }
  return {};
}

// printf's "%.*f", without the sign of a value that rounds to zero.
std::string printf_fixed(double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// The listing (and data::best_digits, data::fixed_digits) write their digits
// with std::to_chars; printf is the reference for the same digits and
// rounding: halves, carries into a new digit, exponents of one to three
// digits, subnormals, whole numbers of either sign and around 1e15.
TEST(ValueFormat, DigitsAreThoseOfPrintf) {
  std::vector<double> values = {2.5,     0.125,   -0.0005, 0.0004999, 9.5,       99.95,   999999.5, 1e15 - 1,
                                1e15,    1e15 + 2, 123456789012345678.0,   9.999999999999999e22, 1e100,
                                1e-300,  4.9e-324, -2.2250738585072014e-308, 0.1 + 0.2, 1.0 / 3, -2.0 / 3,
                                9,       -5,      -123456, 99999999, 100000000, -999999999999999.0};
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int k = 0; k < 400; ++k) {  // mantissas at magnitudes 1e-12 .. 1e18
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
    values.push_back((k % 2 ? -1 : 1) * mantissa * std::pow(10.0, k % 31 - 12));
  }
  for (const double v : values) {
    for (int width = 1; width <= 16; ++width) {
      std::string expected = printf_best(v, width);
      EXPECT_EQ(data::best_digits(v, width, 15), expected) << v << " best digits " << width;
      if (expected.empty()) expected = std::string(static_cast<size_t>(width), '*');
      EXPECT_EQ(format_number(v, {NumberFormat::Kind::best, width, 0}), expected) << v << " BEST" << width;
      for (int decimals = 0; decimals <= 6; decimals += 3) {
        EXPECT_EQ(data::fixed_digits(v, decimals), printf_fixed(v, decimals)) << v << " fixed digits " << decimals;
        std::string fixed;
        for (int d = decimals; d >= 0 && fixed.empty(); --d)
          if (std::string s = printf_fixed(v, d); static_cast<int>(s.size()) <= width) fixed = s;
        EXPECT_EQ(format_number(v, {NumberFormat::Kind::fixed, width, decimals}), fixed.empty() ? expected : fixed)
            << v << " " << width << "." << decimals;
      }
    }
  }
}

Cell number(double v) { return Cell{false, v, {}}; }
Cell text(const std::string& t) { return Cell{true, 0.0, t}; }

ColumnRecord column(const char* name, const char* label, int32_t type) {
  ColumnRecord c;
  c.name = name;
  c.label = label;
  c.has_label = *label != 0;
  c.type = type;
  return c;
}

AttributeValue int_value(int16_t type, int64_t v) {
  AttributeValue a;
  a.item_type = type;
  a.integer = v;
  return a;
}

// A TTests-like table: a hidden lead column, a statistic, a p-value column
// with its header, one row.
TableInstance ttests() {
  TableInstance t;
  t.name = "TTests";
  t.template_name = "Quor.Borva.TTests";
  t.label = "T-Tests";
  t.path = {"weight"};
  t.titles = {"The BORVA Procedure", "", "Variable: weight"};
  ColumnRecord v = column("Variable", "Variable", 6);
  v.length = 10;
  v.has_length = true;
  v.attributes = {{"MinimumWidth", int_value(3, 10)}, {"MaximumWidth", int_value(3, 10)},
                  {"_printVariable", int_value(13, 0)}};
  ColumnRecord tv = column("tValue", "t Value", 5);
  ColumnRecord df = column("DF", "DF", 5);
  ColumnRecord p = column("Probt", "", 5);
  AttributeValue header;
  header.item_type = 66;
  header.text = "Pr > |t|";
  p.attributes = {{"ProbtHeader", header}};
  t.columns = {v, tv, df, p};
  t.rows = {{text("weight    "), number(-2.7912345), number(9), number(0.00001)}};
  return t;
}

TEST(Listing, TableWithHiddenColumnAndProbtHeader) {
  std::ostringstream out;
  ListingState state;
  state.line_width = 40;
  render_listing({ttests()}, out, state);
  std::string text = out.str();
  EXPECT_NE(text.find("The BORVA Procedure"), std::string::npos);
  EXPECT_NE(text.find("Variable: weight"), std::string::npos);
  EXPECT_NE(text.find("T-Tests"), std::string::npos);
  EXPECT_NE(text.find("Pr > |t|"), std::string::npos);
  EXPECT_NE(text.find("-2.79"), std::string::npos);
  EXPECT_NE(text.find("<.0001"), std::string::npos);
  // The lead column is hidden (its print attribute is 0): no "weight" cell,
  // only the heading.
  EXPECT_EQ(text.find("weight    "), std::string::npos);
  // The header line and the row line are aligned on the right of each column.
  std::istringstream lines(text);
  std::string header, row;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Pr > |t|") != std::string::npos) header = line;
    if (line.find("<.0001") != std::string::npos) row = line;
  }
  EXPECT_EQ(header.size(), row.size());
  EXPECT_EQ(header.find("DF") + 2, row.find(" 9 ") + 2);

  // Titles are printed once while they stay the same.
  std::ostringstream again;
  render_listing({ttests()}, again, state);
  EXPECT_EQ(again.str().find("The BORVA Procedure"), std::string::npos);
}

TEST(Listing, StatisticsTemplateLeavesTheLimitsToConfLimits) {
  TableInstance t;
  t.name = "Statistics";
  t.template_name = "Quor.Borva.Statistics";
  t.label = "Statistics";
  t.columns = {column("Mean", "Mean", 5), column("LowerCLMean", "Lower CL Mean", 5),
               column("UMPUUpperCLStdDev", "UMPU Upper CL Std Dev", 5), column("CLWidth", "CL Width", 5)};
  t.rows = {{number(1.58), number(0.7001), number(2.1472), number(1.4471)}};
  std::ostringstream out;
  ListingState state;
  render_listing({t}, out, state);
  EXPECT_NE(out.str().find("1.5800"), std::string::npos);
  EXPECT_EQ(out.str().find("0.7001"), std::string::npos);
  EXPECT_EQ(out.str().find("2.1472"), std::string::npos);
  // The template names the columns it leaves out: a new statistic whose name
  // happens to hold "CL" is listed.
  EXPECT_NE(out.str().find("1.4471"), std::string::npos);

  // The same columns under another template are listed.
  t.template_name = "Quor.Borva.ConfLimits";
  std::ostringstream conf;
  render_listing({t}, conf, state);
  EXPECT_NE(conf.str().find("0.7001"), std::string::npos);
  EXPECT_NE(conf.str().find("2.1472"), std::string::npos);
}

// A listing reuses the layout of a table whose template and columns it has
// listed before: tables taking turns, a header that changes, a column that
// is hidden or whose format changes must each read as in a fresh listing.
TEST(Listing, TablesTakingTurnsReadAsInAFreshListing) {
  const TableInstance a = ttests();
  TableInstance b = a;
  b.name = "Other";
  b.template_name = "Other.Template";
  b.columns[1].label = "A much longer header over t";
  TableInstance hidden = a;
  hidden.columns[2].attributes = {{"PrintIt", int_value(3, 0)}};
  TableInstance formatted = b;
  formatted.columns[1].has_format_width = formatted.columns[1].has_format_decimals = true;
  formatted.columns[1].format_width = 9;
  formatted.columns[1].format_decimals = 1;
  TableInstance wider = a;
  wider.rows[0][2] = number(123456789);  // a wider DF column: the header is laid out again
  TableInstance relabelled = a;            // the same columns and widths under another label
  relabelled.label = "T-Tests of weight";
  TableInstance unlabelled = a;
  unlabelled.label.clear();
  TableInstance two_rows = a;  // a second row, short of its last cell
  two_rows.rows.push_back({text("height    "), number(0.5), number(12)});
  ListingState shared;
  for (const TableInstance* t : std::vector<const TableInstance*>{&a, &b, &a, &hidden, &b, &formatted, &wider, &a,
                                                                  &relabelled, &unlabelled, &a, &two_rows, &a}) {
    ListingState fresh;
    fresh.last_titles = t->titles;
    std::ostringstream expected, listed;
    render_output(*t, expected, fresh);
    shared.last_titles = t->titles;
    render_output(*t, listed, shared);
    EXPECT_EQ(listed.str(), expected.str()) << t->name;
  }
}

// The BY line goes above the first output of each BY group, and again
// under titles printed anew or once the step start forgets it; values that
// differ but read the same make no new line.
TEST(Listing, ByLineOncePerGroupAndAfterNewTitles) {
  auto by = [](double g, const char* shown) { return ByGroup{data::ByValue{"g", true, false, g, "", shown}}; };
  TableInstance t = ttests();
  t.titles = {"First"};
  std::vector<OutputEntry> outputs;
  t.by = by(1, "1");
  outputs.push_back(t);
  outputs.push_back(t);
  outputs.push_back(NoteRecord{"Note", "A note.", {}, by(1, "1")});
  t.by = by(2, "2");
  outputs.push_back(t);
  t.by = by(2.0000001, "2");  // another value shown as "2": the same line
  outputs.push_back(t);
  t.titles = {"Second"};
  outputs.push_back(t);
  std::ostringstream out;
  ListingState state;
  state.line_width = 40;
  render_listing(outputs, out, state);
  state.last_by.clear();  // as at the start of a step
  render_output(t, out, state);

  // 17 dashes each side of " g=1 ": (40 - 5) / 2.
  const std::string rule(17, '-');
  std::vector<std::string> seen;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    if (line == rule + " g=1 " + rule) seen.push_back("g=1");
    if (line == rule + " g=2 " + rule) seen.push_back("g=2");
    if (line.find("First") != std::string::npos || line.find("Second") != std::string::npos ||
        line.find("A note.") != std::string::npos || line.find("T-Tests") != std::string::npos)
      seen.push_back(line.substr(line.find_first_not_of(' ')));
  }
  const std::vector<std::string> expected = {"First", "g=1", "T-Tests", "T-Tests", "A note.", "g=2", "T-Tests",
                                             "T-Tests", "Second", "g=2", "T-Tests", "g=2", "T-Tests"};
  EXPECT_EQ(seen, expected);
}

// A note sent under an analysis's titles, before its first table, is listed
// under those titles and the BY line: the titles once, the BY line once
// beneath them, then the notes, then the table (which repeats neither). In
// the next BY group, under the same titles, only the BY line comes again.
TEST(Listing, NotesStandUnderTheTitlesAndByLineOfTheirOutput) {
  auto by = [](double g, const char* shown) { return ByGroup{data::ByValue{"g", true, false, g, "", shown}}; };
  const TableInstance table = ttests();
  std::vector<OutputEntry> outputs;
  for (int g = 1; g <= 2; ++g) {
    const ByGroup group = by(g, g == 1 ? "1" : "2");
    for (const char* text : {"Frequency variable: f", "Weight variable: w"})
      outputs.push_back(NoteRecord{"Note", text, {"weight"}, group, table.titles});
    TableInstance t = table;
    t.by = group;
    outputs.push_back(t);
  }
  std::ostringstream out;
  ListingState state;
  state.line_width = 40;
  render_listing(outputs, out, state);

  // Line width 40: "The BORVA Procedure" (19) indented (40 - 19) / 2 = 10,
  // "Variable: weight" (16) 12; 17 dashes each side of " g=1 ".
  const std::string rule(17, '-');
  const std::string first = "\n" + std::string(10, ' ') + "The BORVA Procedure\n" + std::string(12, ' ') +
                            "Variable: weight\n\n" + rule + " g=1 " + rule +
                            "\n\nFrequency variable: f\n\nWeight variable: w\n";
  const std::string second = "\n" + rule + " g=2 " + rule + "\n\nFrequency variable: f\n\nWeight variable: w\n";
  const std::string text = out.str();
  // The first line that is not blank from `from` on, without its indent.
  auto next_line = [&text](size_t from) {
    const size_t b = text.find_first_not_of(" \n", from);
    return text.substr(b, text.find('\n', b) - b);
  };
  ASSERT_EQ(text.substr(0, first.size()), first) << text;
  EXPECT_EQ(next_line(first.size()), "T-Tests") << text;
  const size_t at = text.find(second);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(next_line(at + second.size()), "T-Tests") << text;
  // Nothing else between: the titles and each BY line once.
  EXPECT_EQ(text.find("The BORVA Procedure", first.size()), std::string::npos) << text;
  EXPECT_EQ(text.find(" g=1 ", first.size()), std::string::npos) << text;
  EXPECT_EQ(text.find(" g=2 ", at + second.size()), std::string::npos) << text;
}

// A graph's line reaches the stream when the graph is listed, in order
// among the other outputs: a few short lines, more lines than the listing's
// buffers hold at once, and one line longer than all of them.
TEST(Listing, GraphLinesGoOutInOrderAsTheyAreListed) {
  auto graph = [](std::string label) {
    GraphRecord g;
    g.name = "Named";
    g.label = std::move(label);
    g.template_name = "Quor.Borva.Graphics.QQPlot";
    return g;
  };
  auto line = [](const std::string& shown) { return "\nGraph: " + shown + " (Quor.Borva.Graphics.QQPlot)\n"; };
  const NoteRecord note{"Note", "between", {}, {}, {}};
  std::vector<OutputEntry> outputs{graph("first"), graph(""), note};
  std::string expected = line("first") + line("Named") + "\nbetween\n";
  for (int k = 0; k < 150; ++k) {  // about 6,000 bytes of lines, then a note
    outputs.push_back(graph("many " + std::to_string(k)));
    expected += line("many " + std::to_string(k));
  }
  outputs.push_back(note);
  expected += "\nbetween\n";
  const std::string long_label(6000, 'x');
  for (const std::string& label : {std::string("short"), long_label, std::string("last")}) {
    outputs.push_back(graph(label));
    expected += line(label);
  }

  std::ostringstream out;
  ListingState state;
  render_listing(outputs, out, state);
  EXPECT_EQ(out.str(), expected);

  // Output by output: each line is in the stream as soon as its graph is
  // listed, nothing held back for the next output.
  std::ostringstream by_one;
  ListingState one;
  for (const OutputEntry& entry : outputs) render_output(entry, by_one, one);
  EXPECT_EQ(by_one.str(), expected);
  std::ostringstream alone;
  ListingState alone_state;
  render_output(outputs.back(), alone, alone_state);
  EXPECT_EQ(alone.str(), line("last"));
}

TEST(Json, NumbersMissingValuesAndTrimmedText) {
  TableInstance t = ttests();
  const double third = 1.0 / 3.0;
  t.rows.push_back({text("height    "), number(third), number(missing_value(0xD1)), number(missing_value(0xD2))});
  StepOutput step;
  step.procedure = "BORVA";
  step.return_code = 4;
  step.log = {{zav::CATALOG_PROCEDURE, 46, "WARNING", "No pair."}};
  step.outputs = {t, NoteRecord{"Freq", "The FREQ variable is f.", {}, {}}};
  nlohmann::json doc = run_to_json({step});
  const auto& s = doc["steps"][0];
  EXPECT_EQ(s["procedure"], "BORVA");
  EXPECT_EQ(s["return_code"], 4);
  EXPECT_EQ(s["log"][0]["catalog"], zav::CATALOG_PROCEDURE);
  EXPECT_EQ(s["log"][0]["number"], 46);
  EXPECT_EQ(s["log"][0]["severity"], "WARNING");
  const auto& table = s["outputs"][0];
  EXPECT_EQ(table["kind"], "table");
  EXPECT_EQ(table["template"], "Quor.Borva.TTests");
  EXPECT_EQ(table["path"][0], "weight");
  ASSERT_EQ(table["columns"].size(), 4u);  // the hidden column too
  EXPECT_EQ(table["columns"][0]["type"], "text");
  EXPECT_EQ(table["columns"][0]["format"], "$10.");
  EXPECT_EQ(table["columns"][3]["label"], "Pr > |t|");
  EXPECT_EQ(table["columns"][3]["format"], "PVALUE6.4");
  EXPECT_EQ(table["rows"][0][0], "weight");
  EXPECT_TRUE(table["rows"][1][2].is_null());
  EXPECT_TRUE(table["rows"][1][3].is_null());
  // The number text reads back to the same double.
  nlohmann::json back = nlohmann::json::parse(doc.dump());
  double read = back["steps"][0]["outputs"][0]["rows"][1][1].get<double>();
  EXPECT_EQ(std::memcmp(&read, &third, sizeof read), 0);
  EXPECT_EQ(s["outputs"][1]["kind"], "note");
}

}  // namespace
}  // namespace platform::output
