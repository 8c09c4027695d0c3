// The recorded output of a procedure step as the stand-in host keeps it:
// every table instance with its columns and rows (cells as the exact bytes
// the module bound), the notes and graphs in the order they were produced.
// The listing and the JSON document are both rendered from this model, and
// tests read it directly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "data/by_groups.h"
#include "zav/host_records.h"

namespace zav::output {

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
};

// One column as the module defined it with MSG_ADD_COLUMN.
struct ColumnRecord {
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
  std::vector<Attribute> attributes;

  // The attribute of that name, or null.
  const AttributeValue* attribute(const std::string& attr) const;
  // Bytes the host reads from a character cell at each row (0 for numbers).
  int32_t text_width() const;
  // False when an attribute hides the column in the listing (PrintIt 0, a
  // "_print..." attribute 0).
  bool printed() const;
  // The header shown over the column: a "...Header" attribute's text when
  // there is one (ProbtHeader), else the label.
  std::string header() const;
};

// One cell of a recorded row: a double bit for bit, or the exact bytes of a
// character cell.
struct Cell {
  bool is_text = false;
  double number = 0.0;
  std::string text;
};

struct TableInstance {
  std::string name;
  std::string template_name;
  std::string label;
  std::vector<std::string> path;    // labels of the open output groups, outermost first
  std::vector<std::string> titles;  // title lines in effect when the output opened (line order)
  std::vector<ColumnRecord> columns;
  std::map<std::string, AttributeValue> dynamics;
  std::vector<std::vector<Cell>> rows;
  ByGroup by;
};

struct NoteRecord {
  std::string name;
  std::string text;
  std::vector<std::string> path;
  ByGroup by;
};

struct GraphRecord {
  std::string name;
  std::string template_name;
  std::vector<std::pair<std::string, std::string>> dynamics;
  std::vector<std::string> data;
  ByGroup by;
};

using OutputEntry = std::variant<TableInstance, NoteRecord, GraphRecord>;

// One log message of a step, as the JSON document carries it.
struct LogRecord {
  int32_t catalog = 0;
  int32_t number = 0;
  std::string severity;  // "NOTE", "WARNING", "ERROR"
  std::string text;
};

// What one step produced, for the renderers.
struct StepOutput {
  std::string procedure;
  int32_t return_code = 0;
  std::vector<LogRecord> log;
  std::vector<OutputEntry> outputs;
};

}  // namespace zav::output
