// The --json text writer against nlohmann::json itself: every value, string
// and nesting written as text must be byte for byte what nlohmann's
// dump(1, ' ', false, replace) gives for the same values, and a run of
// tricky outputs must read as the document's tree of those values (built
// here with nlohmann from the records, independently of the writer).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "output/data_objects.h"
#include "output/json_document.h"
#include "output/json_output.h"
#include "output/json_writer.h"
#include "output/listing.h"

namespace zav::output {
namespace {

using data::missing_value;
using nlohmann::json;

std::string dumped(const json& j) { return j.dump(1, ' ', false, json::error_handler_t::replace); }

// Texts equal, or where they part (a whole diff of long texts would be
// unreadable and slow).
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const size_t from = at < 60 ? 0 : at - 60;
  return ::testing::AssertionFailure() << "the texts part at byte " << at << " of " << got.size() << " / "
                                       << want.size() << ":\n got: " << got.substr(from, 120)
                                       << "\nwant: " << want.substr(from, 120);
}

template <class Write>
std::string written(Write write) {
  std::string text;
  StringSink sink(text);
  {
    JsonWriter writer(sink);
    write(writer);
  }
  return text;
}

const double kDoubles[] = {
    0.0, -0.0, 1.0, -1.0, 3.0, 1000.0, 0.1, 1.0 / 3.0, -2.7912345, 1e-300, 1e300, -1e300,
    4.9406564584124654e-324,  // the least denormal
    2.2250738585072009e-308,  // the largest denormal
    DBL_MIN, DBL_MAX, -DBL_MAX, DBL_EPSILON,
    9007199254740992.0, 9007199254740993.0, 1e15, 1e16, 1e17, 123456789012345680.0, 1e21, 1e22,
    0.000001, 0.0000001, 95.00000000000011, 10.512824997000001,
};

TEST(JsonWriter, NumbersAreNlohmannsText) {
  for (double v : kDoubles) {
    EXPECT_EQ(written([&](JsonWriter& w) { w.number(v); }), json(v).dump()) << v;
  }
  // Every missing value, NaN and infinity is null.
  for (double v : {std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, missing_value(0xD1), missing_value(0xD2),
                   missing_value(0xB2), missing_value(0xBE)})
    EXPECT_EQ(written([&](JsonWriter& w) { w.number(v); }), "null");
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{913}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()})
    EXPECT_EQ(written([&](JsonWriter& w) { w.integer(v); }), json(v).dump()) << v;
  EXPECT_EQ(written([](JsonWriter& w) { w.boolean(true); }), "true");
  EXPECT_EQ(written([](JsonWriter& w) { w.boolean(false); }), "false");
  EXPECT_EQ(written([](JsonWriter& w) { w.null(); }), "null");
}

// A document writer keeps the text of the numbers it wrote lately and copies
// it when one comes again: with numbers that repeat, and more of them than
// it keeps (so that kept ones are pushed out), the text stays nlohmann's.
TEST(JsonWriter, ADocumentWritersRepeatedNumbersAreNlohmannsText) {
  std::mt19937_64 random(29);
  std::vector<double> pool(std::begin(kDoubles), std::end(kDoubles));
  while (pool.size() < 3000) {
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) pool.push_back(random() % 2 ? v : std::ldexp(static_cast<double>(random() % 100000), -7));
  }
  json want = json::array();
  std::string text;
  StringSink sink(text);
  {
    JsonWriter writer(sink, JsonWriter::kLargeBuffer);
    writer.begin_array();
    for (int i = 0; i < 20000; ++i) {
      const double v = pool[random() % (i < 10000 ? 200 : pool.size())];
      writer.number(v);
      want.push_back(v);
    }
    writer.end_array();
  }
  EXPECT_TRUE(same_text(text, dumped(want)));
}

TEST(JsonWriter, StringsAreEscapedAsNlohmannEscapesThem) {
  const std::string long_plain(100000, 'x');  // beyond the writer's buffer
  const std::string cases[] = {
      "", "plain text", "say \"hi\"", "back\\slash", "\\\"", "tab\tnew\nline\rfeed\fbell\bend",
      std::string("nul\0byte", 8), "\x01\x1f", "del\x7f", "caf\xc3\xa9", "\xe2\x82\xac 5", "\xf0\x9f\x98\x80",
      "caf\xe9",             // Latin-1: not UTF-8
      "cut \xc3",            // a sequence cut short at the end
      "\xc3(",               // a lead byte without its continuation
      "\x80 alone", "\xc0\xaf overlong", "\xed\xa0\x80 surrogate", "\xff\xfe",
      long_plain, long_plain + "\"" + long_plain, long_plain + "\xff",
  };
  for (const std::string& s : cases) {
    EXPECT_EQ(written([&](JsonWriter& w) { w.string(s); }), dumped(json(s))) << s.substr(0, 40);
    // Names of members are escaped the same way.
    EXPECT_EQ(written([&](JsonWriter& w) {
                w.begin_object();
                w.key(s).integer(1);
                w.end_object();
              }),
              dumped(json{{s, 1}}))
        << s.substr(0, 40);
  }
}

TEST(JsonWriter, NestingIndentAndEmptyContainers) {
  json deep = json::array({1});
  for (int i = 0; i < 70; ++i) deep = json::array({deep, json::object()});  // past one step of blanks
  const json doc = {{"a", json::array()},
                    {"b", json::object()},
                    {"c", {{"d", json::array({json::array(), json::object(), nullptr, "x"})}, {"e", 2.5}}},
                    {"deep", deep}};
  std::function<void(JsonWriter&, const json&)> write = [&](JsonWriter& w, const json& j) {
    if (j.is_object()) {
      w.begin_object();
      for (const auto& [k, v] : j.items()) write(w.key(k), v);
      w.end_object();
    } else if (j.is_array()) {
      w.begin_array();
      for (const json& v : j) write(w, v);
      w.end_array();
    } else if (j.is_null()) {
      w.null();
    } else if (j.is_string()) {
      w.string(j.get<std::string>());
    } else if (j.is_number_integer()) {
      w.integer(j.get<int64_t>());
    } else {
      w.number(j.get<double>());
    }
  };
  EXPECT_EQ(written([&](JsonWriter& w) { write(w, doc); }), dumped(doc));
  EXPECT_EQ(written([&](JsonWriter& w) { write(w, json::array()); }), "[]");
  EXPECT_EQ(written([&](JsonWriter& w) { write(w, json::object()); }), "{}");
}

// Many values across the buffer's edges, and elements written apart and
// spliced into an open array, as the run writer does with its spool.
TEST(JsonWriter, BufferEdgesAndSplicedElements) {
  std::mt19937_64 random(13);
  json values = json::array();
  for (int i = 0; i < 10000; ++i) {
    const uint64_t bits = random();
    if (((bits >> 52) & 0x7FF) == 0x7FF) continue;  // NaN or infinity (compared, a signalling NaN traps)
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
    values.push_back(std::string(static_cast<size_t>(random() % 40), 'a' + static_cast<char>(i % 26)));
  }
  const json doc = {{"before", 1}, {"list", values}, {"z", "end"}};

  std::string apart;
  StringSink apart_sink(apart);
  {
    JsonWriter elements = JsonWriter::elements_at(apart_sink, 2);
    for (const json& v : values) {
      if (v.is_string()) elements.string(v.get<std::string>());
      else elements.number(v.get<double>());
    }
    EXPECT_EQ(elements.elements(), values.size());
  }
  const std::string text = written([&](JsonWriter& w) {
    w.begin_object();
    w.key("before").integer(1);
    w.key("list").begin_array();
    w.splice_elements(values.size(), [&](TextSink& sink) { sink.write(apart.data(), apart.size()); });
    w.end_array();
    w.key("z").string("end");
    w.end_object();
  });
  EXPECT_GT(text.size(), size_t{1} << 17);
  EXPECT_TRUE(same_text(text, dumped(doc)));
}

// ---- The document of a run, against a tree of the same records ----------

Cell number(double v) { return Cell{false, v, {}}; }
Cell text(const std::string& t) { return Cell{true, 0.0, t}; }

AttributeValue attribute(int16_t type, int64_t integer, double number = 0.0, std::string text = {}) {
  AttributeValue a;
  a.item_type = type;
  a.integer = integer;
  a.number = number;
  a.text = std::move(text);
  return a;
}

ColumnRecord column(const char* name, const char* label, int32_t type, int32_t length = 0) {
  ColumnRecord c;
  c.name = name;
  c.label = label;
  c.has_label = *label != 0;
  c.type = type;
  c.length = length;
  c.has_length = length != 0;
  return c;
}

// Every item type a dynamic or a pair can carry.
std::map<std::string, AttributeValue> every_dynamic() {
  return {{"alpha", attribute(ITEM_DOUBLE, 0, 0.05)},
          {"missing", attribute(ITEM_DOUBLE, 0, missing_value(0xD1))},
          {"negzero", attribute(ITEM_DOUBLE, 0, -0.0)},
          {"count", attribute(ITEM_INT, 42)},
          {"big", attribute(ITEM_LONG, -2147483648LL)},
          {"flag", attribute(ITEM_BOOL, 1)},
          {"off", attribute(ITEM_BOOL, 0)},
          {"label", attribute(ITEM_TEXT, 0, 0.0, "a \"quoted\"\tlabel \xe9")},
          {"Zed", attribute(ITEM_TEXT, 0, 0.0, "")},  // upper case sorts first
          {"_under", attribute(ITEM_INT, 7)}};
}

ByGroup by_group() {
  data::ByValue numeric{"dose", true, false, 2.5, "", "2.5"};
  data::ByValue missing{"visit", true, true, 0.0, "", "."};
  data::ByValue label{"site", false, false, 0.0, "Z\xfcrich \"A\"", "Z\xfcrich \"A\""};
  return {numeric, missing, label};
}

TableInstance tricky_table() {
  TableInstance t;
  t.name = "TTests";
  t.template_name = "Quor.Borva.TTests";
  t.label = "T-Tests of \"y\"";
  t.path = {"outer", "Variable: y\x01", "caf\xe9"};  // nested groups
  t.titles = {"The BORVA Procedure", "", "tab\there"};
  ColumnRecord p = column("Probt", "", COLUMN_DOUBLE);
  p.attributes = {{"ProbtHeader", attribute(ITEM_TEXT, 0, 0.0, "Pr > |t|")}};
  t.columns = {column("Variable", "Variable", COLUMN_CHARACTER, 10), column("Mean", "Mean", COLUMN_DOUBLE), p,
               column("DF", "D\\F", COLUMN_DOUBLE)};
  t.rows = {{text("y         "), number(-0.0), number(1e-300), number(3.0)},
            {text("say \"a\"\n  "), number(missing_value(0xD1)), number(4.9406564584124654e-324), number(1e300)},
            {text("\xff\xfe bad  "), number(std::nan("")), number(-HUGE_VAL), number(0.1 + 0.2)},
            {text(""), number(DBL_MAX), number(missing_value(0xD2)), number(9007199254740993.0)}};
  t.dynamics = every_dynamic();
  t.by = by_group();
  return t;
}

TableInstance empty_table() {
  TableInstance t;
  t.name = "Empty";
  t.template_name = "Other.Template";
  return t;
}

GraphRecord tricky_graph(bool with_data_set) {
  GraphRecord g;
  g.name = "Histogram";
  g.label = "Distribution of \"y\"";
  g.template_name = "Quor.Borva.Graphics.HistDens1";
  g.path = {"Variable: y"};
  // Repeated names keep the last value; names come out sorted.
  g.dynamics = {{"_Y", attribute(ITEM_TEXT, 0, 0.0, "Y1")},
                {"_H0", attribute(ITEM_DOUBLE, 0, 0.5)},
                {"_Y", attribute(ITEM_TEXT, 0, 0.0, "Y2")},
                {"_A", attribute(ITEM_BOOL, 1)}};
  g.statistics = {{"_MEAN", attribute(ITEM_DOUBLE, 0, missing_value(0xD1))}, {"_N", attribute(ITEM_INT, 10)}};
  if (with_data_set) {
    g.has_data_set = true;
    g.data_set = "WORK.B";
    g.inline_pairs = {{"_X", attribute(ITEM_LONG, 3)}, {"_X", attribute(ITEM_LONG, 4)}};
  } else {
    g.data = {"", "GraphDataStats#1", "caf\xe9#2"};
    FactoidRecord f;
    f.name = "Phantom.Factoid";
    f.template_name = "common.factoid";
    f.reference = "Phantom.Factoid#1";
    f.facts = {{"Pr > F", attribute(ITEM_DOUBLE, 0, 0.00001), "PVALUE", 0, 0, "<.0001"},
               {"Model", attribute(ITEM_TEXT, 0, 0.0, "y = x"), "", 0, 0, "y = x"}};
    f.dynamics = {{"Model", attribute(ITEM_TEXT, 0, 0.0, "Model")}};
    g.factoids = {f};
    g.files = {"out/s1-g02-Histogram.svg", "out/s1-g02-Histogram.png"};
  }
  g.by = by_group();
  return g;
}

DataObjectRecord tricky_data(bool with_rows) {
  DataObjectRecord d;
  d.name = "GraphDataStats";
  d.label = "Stats \"of\" y";
  d.reference = "GraphDataStats#1";
  d.graph_data = true;
  d.path = {"Variable: y"};
  d.columns = {column("Level", "Level \xe9", COLUMN_CHARACTER, 6), column("N", "N", COLUMN_INT),
               column("Total", "Total", COLUMN_LONG), column("Mean", "Mean", COLUMN_DOUBLE)};
  d.rows = CellRows(d.columns);
  if (with_rows) {
    d.rows.push_back({text("a\"b   "), number(3), number(-7), number(-0.0)});
    d.rows.push_back({text("\xe9t\xe9   "), number(0), number(1e15), number(missing_value(0xD1))});
  }
  d.dynamics = every_dynamic();
  d.template_name = "Quor.Borva.Graphics.HistDens1";
  return d;
}

// The tree of the document, built with nlohmann from the records as the
// document describes them: members in name order (nlohmann's maps), text
// cells without trailing blanks, null for every number that is not finite.
json expected_number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

json expected_attribute(const AttributeValue& v) {
  switch (v.item_type) {
    case ITEM_DOUBLE: return expected_number(v.number);
    case ITEM_BOOL: return v.integer != 0;
    case ITEM_TEXT: return v.text;
    default: return v.integer;
  }
}

json expected_cell(const Cell& cell) {
  if (!cell.is_text) return expected_number(cell.number);
  std::string t = cell.text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

json expected_pairs(const std::vector<Attribute>& pairs) {
  json object = json::object();
  for (const Attribute& p : pairs) object[p.name] = expected_attribute(p.value);
  return object;
}

json expected_dynamics(const std::map<std::string, AttributeValue>& dynamics) {
  json object = json::object();
  for (const auto& [name, value] : dynamics) object[name] = expected_attribute(value);
  return object;
}

json expected_by(const ByGroup& by) {
  json list = json::array();
  for (const data::ByValue& b : by)
    list.push_back({{"name", b.name},
                    {"value", b.numeric ? (b.missing ? json(nullptr) : expected_number(b.number)) : json(b.text)},
                    {"formatted", b.formatted}});
  return list;
}

json expected_output(const OutputEntry& entry) {
  if (const auto* t = std::get_if<TableInstance>(&entry)) {
    json columns = json::array(), rows = json::array();
    for (const ColumnRecord& c : t->columns)
      columns.push_back({{"name", c.name},
                         {"label", c.header()},
                         {"type", c.type == COLUMN_CHARACTER ? "text" : "number"},
                         {"format", display_format(*t, c).name()}});
    for (const auto& row : t->rows) {
      json r = json::array();
      for (const Cell& cell : row) r.push_back(expected_cell(cell));
      rows.push_back(r);
    }
    return {{"kind", "table"},     {"name", t->name},   {"template", t->template_name}, {"label", t->label},
            {"path", t->path},     {"titles", t->titles}, {"columns", columns},         {"rows", rows},
            {"dynamics", expected_dynamics(t->dynamics)}, {"by", expected_by(t->by)}};
  }
  if (const auto* n = std::get_if<NoteRecord>(&entry))
    return {{"kind", "note"}, {"name", n->name}, {"text", n->text}, {"path", n->path}, {"by", expected_by(n->by)}};
  if (const auto* g = std::get_if<GraphRecord>(&entry)) {
    json data = json::array();
    if (g->has_data_set) data.push_back(g->data_set);
    for (const std::string& r : g->data) data.push_back(r.empty() ? json(nullptr) : json(r));
    json out = {{"kind", "graph"},
                {"name", g->name},
                {"label", g->label},
                {"template", g->template_name},
                {"path", g->path},
                {"dynamics", expected_pairs(g->dynamics)},
                {"statistics", expected_pairs(g->statistics)},
                {"data", data},
                {"files", g->files},
                {"by", expected_by(g->by)}};
    if (!g->inline_pairs.empty()) out["inline"] = expected_pairs(g->inline_pairs);
    if (!g->factoids.empty()) {
      json factoids = json::array();
      for (const FactoidRecord& f : g->factoids) {
        json facts = json::array();
        for (const FactRecord& fact : f.facts)
          facts.push_back({{"label", fact.label}, {"value", expected_attribute(fact.value)}, {"text", fact.text}});
        factoids.push_back({{"name", f.name},
                            {"template", f.template_name},
                            {"reference", f.reference},
                            {"facts", facts},
                            {"dynamics", expected_pairs(f.dynamics)}});
      }
      out["factoids"] = factoids;
    }
    return out;
  }
  const auto& d = std::get<DataObjectRecord>(entry);
  const char* types[] = {"", "", "", "integer", "integer", "number", "text"};
  json columns = json::array(), rows = json::array();
  for (const ColumnRecord& c : d.columns) columns.push_back({{"name", c.name}, {"label", c.label}, {"type", types[c.type]}});
  for (size_t r = 0; r < d.rows.size(); ++r) {
    json row = json::array();
    for (size_t c = 0; c < d.columns.size(); ++c) row.push_back(expected_cell(d.rows.cell(r, c)));
    rows.push_back(row);
  }
  return {{"kind", "data"},      {"name", d.name}, {"label", d.label},     {"reference", d.reference},
          {"template", d.template_name}, {"path", d.path}, {"columns", columns}, {"dynamics", expected_dynamics(d.dynamics)},
          {"rows", rows},        {"by", expected_by(d.by)}};
}

json expected_run(const std::vector<StepOutput>& steps) {
  json list = json::array();
  for (const StepOutput& s : steps) {
    json log = json::array(), outputs = json::array();
    for (const LogRecord& m : s.log)
      log.push_back({{"catalog", m.catalog}, {"number", m.number}, {"severity", m.severity}, {"text", m.text}});
    for (const OutputEntry& e : s.outputs) outputs.push_back(expected_output(e));
    list.push_back({{"procedure", s.procedure}, {"return_code", s.return_code}, {"log", log}, {"outputs", outputs}});
  }
  return {{"steps", list}};
}

std::vector<StepOutput> tricky_run() {
  StepOutput first;
  first.procedure = "BORVA";
  first.return_code = 4;
  first.log = {{zav::CATALOG_HOST, 913, "NOTE", "The BORVA step ended."}, {zav::CATALOG_PROCEDURE, 46, "WARNING", "Bad \xff byte, \"quoted\"\n"}};
  first.outputs = {tricky_table(),
                   empty_table(),
                   NoteRecord{"Freq", "The FREQ \"variable\" is f.\t", {"a", "b"}, by_group()},
                   NoteRecord{"", "", {}, {}},
                   tricky_graph(false),
                   tricky_graph(true),
                   tricky_data(true),
                   tricky_data(false)};
  StepOutput empty;  // no log, no outputs
  empty.procedure = "OPTIONS";
  StepOutput last;
  last.procedure = "borva";
  last.return_code = 8;
  last.log = {{zav::CATALOG_HOST, 1, "ERROR", "Stopped."}};
  last.outputs = {NoteRecord{"Only", "one", {}, {}}};
  return {first, empty, last};
}

std::string run_text(const std::vector<StepOutput>& steps) {
  std::ostringstream out;
  write_run_json(steps, out);
  return out.str();
}

TEST(JsonDocument, TrickyOutputsAreTheTreeOfTheirValues) {
  const std::vector<StepOutput> steps = tricky_run();
  const std::string text = run_text(steps);
  // The text is nlohmann's own layout of the values it holds...
  EXPECT_TRUE(same_text(text, dumped(run_to_json(steps)) + "\n"));
  // ...and those values are the records'.
  EXPECT_TRUE(same_text(text, dumped(expected_run(steps)) + "\n"));
  // Bytes that are not UTF-8 are U+FFFD, so the document always parses.
  EXPECT_NE(text.find("caf\xef\xbf\xbd"), std::string::npos);
  EXPECT_EQ(text.find('\xff'), std::string::npos);
}

TEST(JsonDocument, RunsOfNoStepsAndOfStepsWithoutOutputs) {
  EXPECT_EQ(run_text({}), "{\n \"steps\": []\n}\n");
  StepOutput bare;
  bare.procedure = "BORVA";
  EXPECT_EQ(run_text({bare}), dumped(expected_run({bare})) + "\n");
  EXPECT_NE(run_text({bare}).find("\"outputs\": []"), std::string::npos);
  // The tree readers give the same values as the document (compared as
  // text: the trees read back hold U+FFFD where the records hold bytes
  // that are not UTF-8).
  EXPECT_EQ(dumped(outputs_to_json(tricky_run()[0].outputs)), dumped(expected_run(tricky_run())["steps"][0]["outputs"]));
  json graph = expected_output(tricky_graph(false));
  graph.erase("by");
  EXPECT_EQ(dumped(graph_to_json(tricky_graph(false))), dumped(graph));
}

// Instances of one template take turns with columns that differ in a
// label, an attribute, a format or a width, at two depths (the run document
// and the tree readers): each one's columns are its own.
TEST(JsonDocument, TablesOfOneTemplateKeepTheirOwnColumns) {
  StepOutput step;
  step.procedure = "BORVA";
  const TableInstance base = tricky_table();
  TableInstance relabelled = base, attributed = base, formatted = base, wider = base;
  relabelled.columns[1].label = "Mean of y";
  attributed.columns[2].attributes[0].value.text = "Pr >= |t|";
  formatted.columns[1].format_name = "8.3";
  wider.columns[0].length = 12;
  for (const TableInstance* t : std::initializer_list<const TableInstance*>{&base, &relabelled, &base, &attributed, &formatted, &base, &wider, &relabelled})
    step.outputs.push_back(*t);
  EXPECT_TRUE(same_text(run_text({step}), dumped(expected_run({step})) + "\n"));
  EXPECT_EQ(dumped(outputs_to_json(step.outputs)), dumped(expected_run({step})["steps"][0]["outputs"]));
}

// What quor does: outputs handed over as they close, steps ended after
// their outputs, more outputs than one buffer holds.
TEST(JsonDocument, StreamedRunEqualsTheWholeRun) {
  std::vector<StepOutput> steps = tricky_run();
  for (int i = 0; i < 100; ++i) steps[2].outputs.push_back(tricky_table());
  std::ostringstream out;
  {
    JsonRunWriter writer(out);
    for (const StepOutput& step : steps) {
      for (const OutputEntry& entry : step.outputs) writer.output(entry);
      writer.end_step(step.procedure, step.return_code, step.log);
    }
    EXPECT_TRUE(writer.finish());
  }
  EXPECT_GT(out.str().size(), size_t{1} << 17);
  EXPECT_TRUE(same_text(out.str(), dumped(expected_run(steps)) + "\n"));
}

// ---- The document's file: in place, or through a spool ---------------------

// A file of its own in the temporary folder, removed at the end.
struct TempFile {
  TempFile() : path(std::filesystem::temp_directory_path() / ("json_writer_test_" + std::to_string(getpid()))) {}
  ~TempFile() { std::filesystem::remove(path); }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::filesystem::path path;
};

// Writes a run through JsonRunWriter into a file, as quor does, with
// buffers small enough that the run below goes through each of them many
// times; false when finish says the document was not written.
bool write_run_to_fd(const std::vector<StepOutput>& steps, int fd, off_t gap = kOutputsGap) {
  JsonRunWriter writer(document_target(fd, gap), 4096);
  for (const StepOutput& step : steps) {
    for (const OutputEntry& entry : step.outputs) writer.output(entry);
    writer.end_step(step.procedure, step.return_code, step.log);
  }
  return writer.finish();
}

// A run whose steps' outputs go into a file at their place: a step whose
// log is longer than a buffer (part of it is in the file before any of the
// outputs), a step without outputs between two with outputs, a step with
// outputs longer than a buffer (in the file before its log) and than a
// pipe holds.
const std::vector<StepOutput>& file_run() {
  static const std::vector<StepOutput> steps = [] {
    std::vector<StepOutput> run = tricky_run();
    StepOutput chatty;
    chatty.procedure = "BORVA";
    for (int i = 0; i < 40; ++i)
      chatty.log.push_back({zav::CATALOG_PROCEDURE, i, "WARNING", "Group " + std::to_string(i) + ": " + std::string(200, 'w')});
    chatty.outputs = {tricky_table(), NoteRecord{"After", "a long log", {}, {}}};
    run.insert(run.begin() + 1, chatty);
    for (int i = 0; i < 50; ++i) run.back().outputs.push_back(tricky_table());
    return run;
  }();
  return steps;
}

// The same document whatever the file: a regular file open for reading and
// writing, already longer than the document (in place, with the usual gap
// and with one shorter than every log, which the outputs move out of the
// way of), one open only for writing and a pipe (spooled, copied by the
// kernel).
TEST(JsonDocument, EveryKindOfFileGetsTheStreamsText) {
  const std::vector<StepOutput>& steps = file_run();
  const std::string want = run_text(steps);  // what the other tests hold against the tree of its values
  ASSERT_GT(want.size(), size_t{1} << 16);
  struct Case {
    const char* name;
    int mode;
    off_t gap;
  };
  for (const Case& c : {Case{"in place", O_RDWR, kOutputsGap}, Case{"in place, small gap", O_RDWR, 5},
                        Case{"spooled", O_WRONLY, kOutputsGap}}) {
    SCOPED_TRACE(c.name);
    TempFile file;
    { std::ofstream(file.path) << std::string(want.size() + 12345, '#'); }  // left over from an earlier run
    const int fd = ::open(file.path.c_str(), c.mode);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_run_to_fd(steps, fd, c.gap));
    if (c.mode == O_RDWR) {
      EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(want.size()));
    }
    ::close(fd);
    // The file open for writing alone was not emptied.
    const std::string got = file.text();
    EXPECT_TRUE(same_text(c.mode == O_RDWR ? got : got.substr(0, want.size()), want));
  }
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string piped;
  std::thread reader([&] {
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<size_t>(got));
  });
  EXPECT_TRUE(write_run_to_fd(steps, ends[1]));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_TRUE(same_text(piped, want));
}

// A file that stops taking text (past the file size limit, as on a full
// disk) is reported by finish, in place and spooled, whether the limit
// falls in the outputs or in the log.
TEST(JsonDocument, AFileThatStopsTakingTextIsReported) {
  struct SizeLimit {
    explicit SizeLimit(rlim_t bytes) : old_handler(std::signal(SIGXFSZ, SIG_IGN)) {
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit limit = old;
      limit.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit() {
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, old_handler);
    }
    rlimit old{};
    void (*old_handler)(int);
  };
  const std::vector<StepOutput>& steps = file_run();
  struct Case {
    rlim_t limit;
    int mode;
    off_t gap;
  };
  for (const Case& c : {Case{100, O_RDWR, kOutputsGap}, Case{100, O_WRONLY, kOutputsGap}, Case{20000, O_RDWR, 5},
                        Case{20000, O_WRONLY, kOutputsGap}}) {
    SCOPED_TRACE(std::to_string(c.limit) + (c.mode == O_RDWR ? " in place" : " spooled"));
    TempFile file;
    const int fd = ::open(file.path.c_str(), c.mode | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    bool written = true;
    {
      SizeLimit size_limit(c.limit);
      written = write_run_to_fd(steps, fd, c.gap);
    }
    ::close(fd);
    EXPECT_FALSE(written);
  }
}

// Ranges moved inside a file against std::memmove of the same bytes:
// toward either end, overlapping or not, in pieces shorter or longer than
// the distance, and a range past the end of the file.
TEST(JsonDocument, MovesInsideAFileAreMemmoves) {
  struct Case {
    off_t from, length, to;
    size_t buffer;
  };
  const Case cases[] = {
      {100, 500, 3, 7},   {100, 500, 3, 4096},  // toward the start, overlapping
      {3, 500, 100, 7},   {3, 500, 100, 4096},  // toward the end, overlapping
      {0, 100, 900, 16},  {900, 100, 0, 16},    // apart
      {10, 300, 11, 64},  {11, 300, 10, 64},    // by one byte
      {5, 0, 50, 8},      {40, 40, 40, 8},      // nothing to do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.length) + " " + std::to_string(c.to));
    std::string bytes(1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 53);
    TempFile file;
    { std::ofstream(file.path, std::ios::binary) << bytes; }
    const int fd = ::open(file.path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::vector<char> buffer(c.buffer);
    EXPECT_TRUE(move_file_range(fd, c.from, c.length, c.to, buffer.data(), buffer.size()));
    ::close(fd);
    std::memmove(bytes.data() + c.to, bytes.data() + c.from, static_cast<size_t>(c.length));
    EXPECT_EQ(file.text(), bytes);
  }
  TempFile file;
  { std::ofstream(file.path) << std::string(100, 'x'); }
  const int fd = ::open(file.path.c_str(), O_RDWR);
  char buffer[16];
  EXPECT_FALSE(move_file_range(fd, 50, 100, 0, buffer, sizeof buffer));  // past the end
  ::close(fd);
}

}  // namespace
}  // namespace zav::output
