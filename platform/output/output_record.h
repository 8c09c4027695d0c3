// The recorded output of a procedure step as the stand-in host keeps it:
// every table instance with its columns and rows (cells as the exact bytes
// the module bound), the notes and graphs in the order they were produced.
// The listing and the JSON document are both rendered from this model, and
// tests read it directly.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/by_groups.h"
#include "output/cell.h"
#include "output/cell_rows.h"
#include "output/shared_value.h"
#include "output/table_rows.h"
#include "zav/host_records.h"

namespace platform::output {

// The BY group an output belongs to (empty outside BY groups).
using ByGroup = std::vector<data::ByValue>;

// The value of a column attribute or a dynamic variable, kept with the item
// type it came in (ITEM_INT, ITEM_LONG, ITEM_DOUBLE, ITEM_BOOL, ITEM_TEXT).
struct AttributeValue {
  int16_t item_type = 0;
  int64_t integer = 0;  // INT, LONG and BOOL
  double number = 0.0;  // DOUBLE
  std::string text;     // TEXT

  bool operator==(const AttributeValue&) const = default;
};

struct Attribute {
  std::string name;
  AttributeValue value;

  bool operator==(const Attribute&) const = default;
};

// One column as the module defined it with MSG_ADD_COLUMN.
struct ColumnRecord {
  // Every member has its initializer: a record made in place (dozens for
  // each object of each BY group) is built member by member, not zeroed
  // whole first as value-initialization of a class without a constructor
  // of its own would.
  ColumnRecord() noexcept {}

  std::string name;
  std::string label;          // empty when the column was sent without one
  bool has_label = false;
  int32_t type = 0;           // TAG_COLUMN_TYPE: COLUMN_DOUBLE, COLUMN_CHARACTER, COLUMN_INT/LONG
  int32_t length = 0;         // TAG_LENGTH as sent (0 when absent)
  bool has_length = false;
  int32_t format_width = 0;   // TAG_FORMAT_WIDTH (0 when absent)
  int32_t format_decimals = 0;
  bool has_format_width = false;
  bool has_format_decimals = false;
  std::string format_name;    // TAG_FORMAT_NAME ("PVALUE"), empty when absent
  const void* cell = nullptr; // TAG_DATA: the bound cell
  // The cell holds a TextHandle (type 66): the column is kept as a text
  // column of format_width characters, read through the handle at each row.
  bool text_handle = false;
  std::vector<Attribute> attributes;

  // The attribute of that name, or null.
  const AttributeValue* attribute(const std::string& attr) const;
  // Bytes the host reads from a character cell at each row (0 for numbers).
  int32_t text_width() const;
  // The text behind a TextHandle cell, blank-padded or cut to text_width().
  std::string handle_text() const;
  // False when an attribute hides the column in the listing (PrintIt 0, a
  // "_print..." attribute 0).
  bool printed() const;
  // The header shown over the column: a "...Header" attribute's text when
  // there is one (ProbtHeader), else the label.
  std::string header() const;

  bool operator==(const ColumnRecord&) const = default;
};

using Columns = std::vector<ColumnRecord>;
using Dynamics = std::map<std::string, AttributeValue>;

// One opened output of a table. Its columns, dynamics, path and titles are
// those of the table and the step when it was opened, shared with the
// other instances opened while they stayed the same (see shared_value.h).
struct TableInstance {
  std::string name;
  std::string template_name;
  std::string label;
  Shared<std::vector<std::string>> path;    // labels of the open output groups, outermost first
  Shared<std::vector<std::string>> titles;  // title lines in effect when the output opened (line order)
  Shared<Columns> columns;
  Shared<Dynamics> dynamics;
  TableRows rows;
  ByGroup by;
};

struct NoteRecord {
  std::string name;
  std::string text;
  std::vector<std::string> path;
  ByGroup by;
  // The title lines in effect when the note was sent (line order): those of
  // the output it belongs to, which the listing shows above it.
  Shared<std::vector<std::string>> titles = {};
};

// The tag and type of one item of a message, in the order sent.
struct ItemShape {
  int16_t tag = 0;
  int16_t type = 0;

  bool operator==(const ItemShape&) const = default;
};

struct DataObjectRecord;
// One fact of a factoid (MSG_ADD_FACT): its label, its value with the item
// type it came in, the format it was sent with (a name, or width and
// decimals) and the value as that format shows it.
struct FactRecord {
  std::string label;
  AttributeValue value;
  std::string format_name;
  int32_t format_width = 0;
  int32_t format_decimals = 0;
  std::string text;
};

// A factoid as the module filled it before it ended it: the small table of
// facts a graph that attaches its reference shows as an inset.
struct FactoidRecord {
  std::string name;           // "Phantom.Factoid"
  std::string template_name;  // "common.factoid"
  std::string reference;      // the reference its end returned
  std::vector<FactRecord> facts;
  std::vector<Attribute> dynamics;
};

// One graph as the module emitted it (MSG_EMIT_GRAPH or MSG_EMIT_BOX_GRAPH):
// head texts, every pair exactly as sent (texts and doubles with their item
// types, repeated names kept), and what it draws from, each data object
// named by its output reference ("" for an empty entry).
struct GraphRecord {
  int32_t message = 0;
  std::string name;
  std::string label;
  std::string second_label;
  std::string template_name;
  std::vector<std::string> path;          // labels of the open output groups, outermost first
  std::vector<ItemShape> items;           // every item of the message
  std::vector<Attribute> inline_pairs;    // pairs sent as items of the message itself
  std::vector<Attribute> statistics;      // the statistics list
  std::vector<Attribute> dynamics;        // the dynamics list
  std::vector<std::string> data;          // data objects, or the data array
  std::string data_item_a;                // data-array form: its two extra objects
  std::string data_item_b;
  std::string data_set;                   // data-set form: the data set's name
  bool has_data_set = false;
  // Data-set form: the data set's variables and observations when the graph
  // was emitted (the data set is gone once the module releases it), which
  // the template reads as its data object 0.
  std::shared_ptr<const DataObjectRecord> data_set_rows;
  std::string category_column;            // box form
  int32_t box_code = 0;
  std::vector<std::string> files;         // the drawn SVG and PNG, when graphs go to a folder
  ByGroup by;                             // the BY group it belongs to
  // The factoids whose references it attached first (a factoid goes with
  // exactly one graph: the next one that attaches it).
  std::vector<FactoidRecord> factoids;
};

// One data object (class "data") as the module described and filled it: its
// columns (COLUMN_INT cells are int32, kept in Cell::number), its dynamics
// and every row read from the bound cells (rows[r][c] reads back a Cell;
// the values are kept compactly, see cell_rows.h). Objects output inside an
// MSG_SCOPE "DS" are graph data: recorded and named by graphs through
// `reference`, never printed as tables.
struct DataObjectRecord {
  std::string name;
  std::string label;
  std::string reference;  // the TAG_REFERENCE text graphs name it by
  bool graph_data = false;
  std::vector<std::string> path;
  Shared<Columns> columns;  // the definition's, shared while neither changes
  std::map<std::string, AttributeValue> dynamics;
  CellRows rows;
  ByGroup by;
  std::string template_name;  // the template it was output under

  // The column of that name, or null.
  const ColumnRecord* column(const std::string& column_name) const;
};

using OutputEntry = std::variant<TableInstance, NoteRecord, GraphRecord, DataObjectRecord>;

// One log message of a step, as the JSON document carries it.
struct LogRecord {
  int32_t catalog = 0;
  int32_t number = 0;
  std::string severity;  // "NOTE", "WARNING", "ERROR"
  std::string text;
  ByGroup by{};  // the BY group it was logged in; empty outside BY groups
};

// What one step produced, for the renderers.
struct StepOutput {
  std::string procedure;
  int32_t return_code = 0;
  std::vector<LogRecord> log;
  std::vector<OutputEntry> outputs;
};

}  // namespace platform::output
