// The host's output system: the output root, the step's output manager,
// table and data objects, output groups and opened outputs, answering the
// object messages of the module. It records every table instance with its
// rows (cells read through their bound addresses at each MSG_ADD_ROW), the
// notes and the titles, per step, for the listing, the JSON document and
// tests.
//
// Strict mode (the step's strict flag): a bound cell that the cell checker
// does not place inside a live block is a violation, and after each row of
// an open table output the host overwrites the table's numeric cells with
// kForgottenCell, so that a cell a row writer forgot to fill shows up as a
// violation at the next row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_record.h"
#include "zav/host_records.h"

namespace platform::output {

// The value the host leaves in numeric cells after each row in strict mode:
// a quiet NaN that is not a host missing value.
inline constexpr uint64_t kForgottenCellBits = 0x7FF8DEADC0DE5E17ull;

// A dynamic variable as the table received it, with the number of columns
// defined before it.
struct DynamicRecord {
  std::string name;
  AttributeValue value;
  int32_t columns_before = 0;
};

// How a data object's columns are being described (output_tables.cpp): as
// the last object of the same name described its own, matched column by
// column against that description, or one by one, their items kept in the
// form they are compared in for the next object of the name.
struct DescribedColumns;
struct ColumnsFollowed {
  enum State : uint8_t { unknown, following, one_by_one };
  State state = unknown;
  bool comparable = true;  // every column described one by one can be compared
  size_t matched = 0;      // columns matched while following
  std::shared_ptr<const DescribedColumns> model;  // the description followed
  std::vector<zav::ObjectItem> items;  // the items of the columns described one by one
  std::vector<size_t> ends;            // where the items of each of them end
};

// A table or data object as the module defined it (kept after its release
// while recordings are kept; otherwise taken again by a new object).
struct DefinedTable {
  std::string class_name;  // "data"
  std::string name;
  std::string label;
  bool label_before_name = false;
  Shared<Columns> columns;  // shared with the instances opened since it last changed
  std::vector<DynamicRecord> dynamics;
  // The dynamics by name as the instances hold them, made at the first
  // output after a change.
  MadeOnDemand<Dynamics> instance_dynamics;
  bool columns_ended = false;
  int32_t outputs_opened = 0;
  int32_t rows = 0;
  bool released = false;
  ColumnsFollowed followed;
};

// A title line message: set (line, text, subtitle or main title) or clear.
struct TitleEvent {
  bool clear = false;
  int32_t line = 0;
  std::string text;
  bool main_title = false;
  bool subtitle = false;
  int32_t update_mode = 0;
  int32_t heading_style = 0;
};

// An output group of the step: opened before outputs[opened_at], closed
// before outputs[closed_at] (-1 while open).
struct GroupRecord {
  std::string name;
  std::string label;
  int64_t opened_at = 0;
  int64_t closed_at = -1;
};

// Everything the output system recorded for one step. While recordings are
// kept (the default) `outputs` holds every output of the step; otherwise
// each table, note and graph is dropped once it has been written, and the
// data objects move to `kept` until their output group closes (the graphs
// of the group draw from them) or the step ends.
struct StepRecording {
  std::vector<OutputEntry> outputs;
  int64_t first_output = 0;   // the step's output number of outputs[0]
  int64_t written = 0;        // outputs written to the listing and the sink so far
  std::vector<OutputEntry> kept;  // data objects already written, when not kept
  std::vector<DefinedTable> definitions;
  std::vector<TitleEvent> titles;
  std::vector<GroupRecord> groups;
  std::vector<std::string> violations;
};

// The recording of step `step_number` (an empty one when it made no output).
const StepRecording& step_recording(int32_t step_number);
// Every table instance named `name` of the step, in order.
std::vector<const TableInstance*> step_tables(int32_t step_number, const std::string& name);
// Forgets every recording.
void clear_recordings();

// Says whether [cell, cell + size) lies inside a live block. Without one
// installed, strict steps ask the host's allocators (every cell the module
// binds lives in a block of theirs) and other steps check nothing.
using CellChecker = bool (*)(const void* cell, std::size_t size);
void set_cell_checker(CellChecker checker);

// The class records, for other areas that add messages to them (graphs).
zav::ObjectClass* output_root_class();
zav::ObjectClass* output_manager_class();
zav::ObjectClass* data_object_class();

// Appends an output (a graph, say) to the running step's recording, with
// the current group path where the entry has one.
void record_output(OutputEntry entry);
// An output that nothing reads beyond its listing (a graph when nothing
// reads graphs, see graphs_read): written to the listing at once when no
// output before it waits to be written and recordings are not kept, and
// `entry` is left for the caller to fill again; otherwise a copy is
// recorded as record_output records it. The listing is the same either way.
void record_listed_output(const OutputEntry& entry);
// Whether record_listed_output writes an output at once (moving texts only)
// rather than recording a copy with the current BY group.
bool listed_at_once();
// While listed_at_once(): writes a graph's line to the listing as
// record_listed_output writes a graph of that label (or name, without one)
// and template.
void list_graph_at_once(std::string_view shown, std::string_view template_name);
// The labels of the open output groups, outermost first.
std::vector<std::string> current_path();
// How many outputs the running step has opened so far (0 between steps):
// what it logs now stands after those outputs.
int64_t opened_outputs();
// Records a violation of the output protocol in the running step.
void record_violation(const std::string& what);
// Whether anything reads the running step's graphs and graph data beyond
// the listing's line for each graph: a kept recording, the sink (--json,
// the graphs page), graphs drawn to files, or a strict or checked step.
bool graphs_read();

// The output reference by which an object handle of the running step is
// named where a graph draws from it: "<name>#<n>" for the n-th opened
// output of that name, the name for a data object, "" for null and
// "unknown object" for a handle the output system did not make.
std::string output_reference(const void* handle);

// The factoid whose reference the handle is, the first time a graph asks
// for it; nothing for any other handle or a factoid already shown.
std::optional<FactoidRecord> take_factoid(const void* handle);

// The columns and rows of the output a reference names (an opened output,
// or a data object with its latest output or the rows added before one),
// for data sets opened over it; null for anything else.
struct ReferencedRows {
  std::string name;
  const std::vector<ColumnRecord>* columns = nullptr;
  std::vector<std::vector<Cell>> rows;  // a copy: the output may be let go
};
std::optional<ReferencedRows> referenced_rows(const void* handle);

// An item's text (ITEM_TEXT or ITEM_STRING) and its value with its type, as
// the output system reads them.
std::string item_text_of(const zav::ObjectItem& item);
// The same text written into `into`, without a string made for it (the
// columns of graph data and the graphs of a step describe thousands).
void assign_item_text(std::string& into, const zav::ObjectItem& item);
// The characters of that text where they are kept (the item's own, or the
// host's text of its handle): none for an item of another type or a handle
// without a text.
std::string_view item_chars(const zav::ObjectItem& item);
AttributeValue item_value_of(const zav::ObjectItem& item);

// Where each step's listing goes, output by output as each is complete
// (null: nowhere, the default; the host program points it at standard
// output).
void set_listing_stream(std::ostream* out);

// Receives every output once it is complete (a table when its output is
// closed or the step ends, anything else when it is recorded), in the order
// the outputs were opened, right after the listing shows it.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void output(const OutputEntry& entry) = 0;
};
void set_output_sink(OutputSink* sink);

// Whether steps keep their tables and notes after they are written (yes by
// default: tests read them). The host program turns it off, so that the
// memory of a run does not grow with its tables.
void set_keep_recordings(bool keep);

}  // namespace platform::output
