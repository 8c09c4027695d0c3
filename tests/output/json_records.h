// The records of a tricky run (tables, notes, graphs and data objects
// with every kind of cell, attribute and BY group) and the JSON tree
// expected of them, built with nlohmann from the records, independently of
// the writer: shared by the tests of the document's text and of its file.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/data_objects.h"
#include "output/json_document.h"
#include "output/json_output.h"
#include "output/listing.h"
#include "zav/host_records.h"

namespace platform::output::json_records {

using data::missing_value;
using nlohmann::json;

using nlohmann::ordered_json;
// Indents by one blank and leaves characters past ASCII unescaped. The replace handler matters
// because the records hold bytes that are not UTF-8, such as a lone \xe9: nlohmann's default
// strict handler would throw on them, while this one writes U+FFFD in their place.
inline std::string dumped(const json& j) { return j.dump(1, ' ', false, json::error_handler_t::replace); }
// A separate overload, because turning an ordered_json into a json would sort its members and lose
// the order that expected_run sets up.
inline std::string dumped(const ordered_json& j) { return j.dump(1, ' ', false, json::error_handler_t::replace); }

// Texts equal, or where they part (a whole diff of long texts would be
inline // unreadable and slow).
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  // The equal case returns first, so past this point the texts differ in a byte or in length. When
  // one is a prefix of the other, the scan stops at the end of the shorter one.
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // Starts up to 60 bytes before the difference: at byte 100 the excerpts cover bytes 40 to 159.
  // As from is not past at, and at is not past the end of either text, both substr calls stay in
  // range.
  const size_t from = at < 60 ? 0 : at - 60;
  return ::testing::AssertionFailure() << "the texts part at byte " << at << " of " << got.size() << " / "
                                       << want.size() << ":\n got: " << got.substr(from, 120)
                                       << "\nwant: " << want.substr(from, 120);
}

inline Cell number(double v) { return Cell{false, v, {}}; }
inline Cell text(const std::string& t) { return Cell{true, 0.0, t}; }

// Fills both number fields and the text whatever the type. Which one counts is decided by the
// type, as expected_attribute reads it: a double is passed as integer 0 and then its number.
inline AttributeValue attribute(int16_t type, int64_t integer, double number = 0.0, std::string text = {}) {
  AttributeValue a;
  a.item_type = type;
  a.integer = integer;
  a.number = number;
  a.text = std::move(text);
  return a;
}

// An empty label and a length of 0 both stand for "not given" and leave their has_ flags false.
// The label is dereferenced, so it must not be null.
inline ColumnRecord column(const char* name, const char* label, int32_t type, int32_t length = 0) {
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
inline std::map<std::string, AttributeValue> every_dynamic() {
  // The map orders names by byte value, so Zed comes before _under and _under before alpha. The
  // value of "missing" is a NaN and is expected as null, while -0.0 is finite and stays a number.
  return {{"alpha", attribute(zav::ITEM_DOUBLE, 0, 0.05)},
          {"missing", attribute(zav::ITEM_DOUBLE, 0, missing_value(0xD1))},
          {"negzero", attribute(zav::ITEM_DOUBLE, 0, -0.0)},
          {"count", attribute(zav::ITEM_INT, 42)},
          {"big", attribute(zav::ITEM_LONG, -2147483648LL)},
          {"flag", attribute(zav::ITEM_BOOL, 1)},
          {"off", attribute(zav::ITEM_BOOL, 0)},
          {"label", attribute(zav::ITEM_TEXT, 0, 0.0, "a \"quoted\"\tlabel \xe9")},
          {"Zed", attribute(zav::ITEM_TEXT, 0, 0.0, "")},  // upper case sorts first
          {"_under", attribute(zav::ITEM_INT, 7)}};
}

// Three values that take the three branches of expected_by: a number, a missing number and a text.
// The missing one carries the number 0.0, which must not show up in the document: its value is
// null and its formatted text is ".".
inline ByGroup by_group() {
  data::ByValue numeric{"dose", true, false, 2.5, "", "2.5"};
  data::ByValue missing{"visit", true, true, 0.0, "", "."};
  data::ByValue label{"site", false, false, 0.0, "Z\xfcrich \"A\"", "Z\xfcrich \"A\""};
  return {numeric, missing, label};
}

inline TableInstance tricky_table() {
  TableInstance t;
  t.name = "TTests";
  t.template_name = "Quor.Borva.TTests";
  t.label = "T-Tests of \"y\"";
  // \x01 is a control character, which JSON must escape, and the lone \xe9 is not valid UTF-8.
  t.path = {"outer", "Variable: y\x01", "caf\xe9"};  // nested groups
  t.titles = {"The BORVA Procedure", "", "tab\there"};
  ColumnRecord p = column("Probt", "", zav::COLUMN_DOUBLE);
  p.attributes = {{"ProbtHeader", attribute(zav::ITEM_TEXT, 0, 0.0, "Pr > |t|")}};
  t.columns = {column("Variable", "Variable", zav::COLUMN_CHARACTER, 10), column("Mean", "Mean", zav::COLUMN_DOUBLE), p,
               column("DF", "D\\F", zav::COLUMN_DOUBLE)};
  // Cells at the edges of number and text output. 0.1 + 0.2 needs 17 digits to read back the same,
  // and 9007199254740993 is 2^53 + 1, which a double cannot hold, so the cell is 9007199254740992.
  // The missing values, the NaN and the infinity are expected as null. In the second text the two
  // trailing blanks go but the newline before them stays.
  t.rows = {{text("y         "), number(-0.0), number(1e-300), number(3.0)},
            {text("say \"a\"\n  "), number(missing_value(0xD1)), number(4.9406564584124654e-324), number(1e300)},
            {text("\xff\xfe bad  "), number(std::nan("")), number(-HUGE_VAL), number(0.1 + 0.2)},
            {text(""), number(DBL_MAX), number(missing_value(0xD2)), number(9007199254740993.0)}};
  t.dynamics = every_dynamic();
  t.by = by_group();
  return t;
}

// A table without columns, rows, dynamics or BY group: the expected tree still has these members,
// as empty arrays and an empty object.
inline TableInstance empty_table() {
  TableInstance t;
  t.name = "Empty";
  t.template_name = "Other.Template";
  return t;
}

// Makes one of two shapes. With a data set, the expected data is ["WORK.B"] and there is an inline
// member but no factoids. Without one, the data comes from the references, and factoids and files
// are filled instead.
inline GraphRecord tricky_graph(bool with_data_set) {
  GraphRecord g;
  g.name = "Histogram";
  g.label = "Distribution of \"y\"";
  g.template_name = "Quor.Borva.Graphics.HistDens1";
  g.path = {"Variable: y"};
  // Repeated names keep the last value; names come out sorted.
  g.dynamics = {{"_Y", attribute(zav::ITEM_TEXT, 0, 0.0, "Y1")},
                {"_H0", attribute(zav::ITEM_DOUBLE, 0, 0.5)},
                {"_Y", attribute(zav::ITEM_TEXT, 0, 0.0, "Y2")},
                {"_A", attribute(zav::ITEM_BOOL, 1)}};
  g.statistics = {{"_MEAN", attribute(zav::ITEM_DOUBLE, 0, missing_value(0xD1))}, {"_N", attribute(zav::ITEM_INT, 10)}};
  if (with_data_set) {
    g.has_data_set = true;
    g.data_set = "WORK.B";
    // The repeated name again: the expected inline object holds _X once, with the value 4.
    g.inline_pairs = {{"_X", attribute(zav::ITEM_LONG, 3)}, {"_X", attribute(zav::ITEM_LONG, 4)}};
  } else {
    // The empty reference is expected as null and keeps its place, so the list has three entries.
    g.data = {"", "GraphDataStats#1", "caf\xe9#2"};
    FactoidRecord f;
    f.name = "Phantom.Factoid";
    f.template_name = "common.factoid";
    f.reference = "Phantom.Factoid#1";
    // A fact carries its value and its formatted text side by side, and both are expected: 0.00001
    // as the value and "<.0001" as the text.
    f.facts = {{"Pr > F", attribute(zav::ITEM_DOUBLE, 0, 0.00001), "PVALUE", 0, 0, "<.0001"},
               {"Model", attribute(zav::ITEM_TEXT, 0, 0.0, "y = x"), "", 0, 0, "y = x"}};
    f.dynamics = {{"Model", attribute(zav::ITEM_TEXT, 0, 0.0, "Model")}};
    g.factoids = {f};
    g.files = {"out/s1-g02-Histogram.svg", "out/s1-g02-Histogram.png"};
  }
  g.by = by_group();
  return g;
}

inline DataObjectRecord tricky_data(bool with_rows) {
  DataObjectRecord d;
  d.name = "GraphDataStats";
  d.label = "Stats \"of\" y";
  d.reference = "GraphDataStats#1";
  d.graph_data = true;
  d.path = {"Variable: y"};
  d.columns = {column("Level", "Level \xe9", zav::COLUMN_CHARACTER, 6), column("N", "N", zav::COLUMN_INT),
               column("Total", "Total", zav::COLUMN_LONG), column("Mean", "Mean", zav::COLUMN_DOUBLE)};
  // The store is built from the columns, so they must be complete before this line, and rows can
  // be pushed only after it.
  d.rows = CellRows(d.columns);
  if (with_rows) {
    // The texts fill the column's width of 6 bytes with blanks, which expected_cell takes off
    // again: a"b is what remains here.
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
inline json expected_number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The item type picks the field to read. A double that is not finite becomes null, a bool becomes
// true or false instead of 1 or 0, and the default case takes the integer types, such as ITEM_INT
// and ITEM_LONG.
inline json expected_attribute(const AttributeValue& v) {
  switch (v.item_type) {
    case zav::ITEM_DOUBLE: return expected_number(v.number);
    case zav::ITEM_BOOL: return v.integer != 0;
    case zav::ITEM_TEXT: return v.text;
    default: return v.integer;
  }
}

inline json expected_cell(const Cell& cell) {
  if (!cell.is_text) return expected_number(cell.number);
  // Works on a copy, as the cell is const. Only blanks are cut, so a tab or newline at the end
  // stays, and a cell of nothing but blanks becomes an empty string.
  std::string t = cell.text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

inline json expected_pairs(const std::vector<Attribute>& pairs) {
  json object = json::object();
  // Assigning by name lets a later pair replace an earlier one: _Y with Y1 and then Y2 ends as Y2.
  for (const Attribute& p : pairs) object[p.name] = expected_attribute(p.value);
  return object;
}

inline json expected_dynamics(const std::map<std::string, AttributeValue>& dynamics) {
  json object = json::object();
  for (const auto& [name, value] : dynamics) object[name] = expected_attribute(value);
  return object;
}

inline json expected_by(const ByGroup& by) {
  json list = json::array();
  // An array rather than an object, so the BY variables keep their order. The missing flag is
  // looked at before the number, and for numeric values alone.
  for (const data::ByValue& b : by)
    list.push_back({{"name", b.name},
                    {"value", b.numeric ? (b.missing ? json(nullptr) : expected_number(b.number)) : json(b.text)},
                    {"formatted", b.formatted}});
  return list;
}

// The column sets a document has described: template and columns, in the
// order of their ids.
using ExpectedColumnSets = std::vector<std::pair<std::string, json>>;

// An output as the document holds it; a table refers to the column sets of
// `sets` (adding its own when they are new), or without them carries its
// columns alone.
inline json expected_output(const OutputEntry& entry, ExpectedColumnSets* sets = nullptr) {
  if (const auto* t = std::get_if<TableInstance>(&entry)) {
    json columns = json::array(), rows = json::array();
    for (const ColumnRecord& c : t->columns)
      columns.push_back({{"name", c.name},
                         {"label", c.header()},
                         {"type", c.type == zav::COLUMN_CHARACTER ? "text" : "number"},
                         {"format", display_format(*t, c).name()}});
    for (const auto& row : t->rows) {
      json r = json::array();
      for (const Cell& cell : row) r.push_back(expected_cell(cell));
      rows.push_back(r);
    }
    // Each inner pair begins with a string, which is what makes nlohmann read the braces as an
    // object and not as an array of arrays.
    json out = {{"kind", "table"},     {"name", t->name},   {"template", t->template_name}, {"label", t->label},
                {"path", t->path},     {"titles", t->titles}, {"rows", rows},
                {"dynamics", expected_dynamics(t->dynamics)}, {"by", expected_by(t->by)}};
    if (!sets) {
      out["columns"] = columns;
      return out;
    }
    // The template is part of the key: two tables with equal columns but different templates get
    // separate ids.
    const std::pair<std::string, json> set{t->template_name, columns};
    size_t id = 0;
    while (id < sets->size() && (*sets)[id] != set) ++id;
    // The search ran to the end, so the set is new. Its id is the old size, which is the index
    // push_back gives it. Only this first table carries the columns; later ones with the same set
    // have just columns_id. In tricky_run the first table gets 0 and the empty one 1.
    if (id == sets->size()) {
      sets->push_back(set);
      out["columns"] = columns;
    }
    out["columns_id"] = id;
    return out;
  }
  if (const auto* n = std::get_if<NoteRecord>(&entry))
    return {{"kind", "note"}, {"name", n->name}, {"text", n->text}, {"path", n->path}, {"by", expected_by(n->by)}};
  if (const auto* g = std::get_if<GraphRecord>(&entry)) {
    json data = json::array();
    // The data set's name goes before the references.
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
    // Inline pairs and factoids appear only when there are some, unlike dynamics and statistics,
    // which are there even when empty.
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
  // Indexed by the column's type code: 3 and 4 give "integer", 5 "number" and 6 "text". A table's
  // columns know just "text" and "number".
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

// Members in name order, but for a step's outputs, which come first.
inline ordered_json expected_run(const std::vector<StepOutput>& steps) {
  // Lives across the steps, so ids run on through the whole run and a later step can refer to
  // columns described in an earlier one. Outputs must be visited in document order for the ids to
  // agree.
  ExpectedColumnSets sets;  // one document's
  ordered_json list = ordered_json::array();
  for (const StepOutput& s : steps) {
    json log = json::array(), outputs = json::array();
    for (const LogRecord& m : s.log) {
      json entry = {{"catalog", m.catalog}, {"number", m.number}, {"severity", m.severity}, {"text", m.text}};
      if (!m.by.empty()) entry["by"] = expected_by(m.by);  // only a message of a BY group names it
      log.push_back(entry);
    }
    for (const OutputEntry& e : s.outputs) outputs.push_back(expected_output(e, &sets));
    ordered_json step;
    // An ordered_json keeps members in the order of assignment, so these four lines fix the order
    // in the text. The nested values are plain json and stay sorted by name.
    step["outputs"] = outputs;
    step["log"] = log;
    step["procedure"] = s.procedure;
    step["return_code"] = s.return_code;
    list.push_back(step);
  }
  ordered_json run;
  run["steps"] = list;
  return run;
}

inline std::vector<StepOutput> tricky_run() {
  StepOutput first;
  first.procedure = "BORVA";
  first.return_code = 4;
  // Only the second message has a BY group, so the log covers entries with and without the by
  // member.
  first.log = {{zav::CATALOG_HOST, 913, "NOTE", "The BORVA step ended."}, {zav::CATALOG_PROCEDURE, 46, "WARNING", "Bad \xff byte, \"quoted\"\n", by_group()}};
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

// Runs the writer into a string, so its text can be held against a dump of expected_run for the
// same steps.
inline std::string run_text(const std::vector<StepOutput>& steps) {
  std::ostringstream out;
  write_run_json(steps, out);
  return out.str();
}

}  // namespace platform::output::json_records
