// The listing: the recorded output of a step laid out for a person to read
// on standard output (titles, group headings, each table with its label,
// column headers and formatted rows, notes and graph references).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_record.h"
#include "zav/recent_values.h"
#include "output/value_format.h"

namespace platform::output {

// How one column is shown: text cells left-aligned in a field of their own,
// numbers by a numeric format.
struct DisplayFormat {
  bool text = false;
  NumberFormat number;
  int text_width = 0;  // cell width for text columns

  std::string name() const;  // "$14." for text, else the number format's name
};

// The format the host shows a column in: the format its table's template
// gives the column's name (output/table_templates.h), else what the column
// itself carries (PVALUE, a ProbtHeader, width and decimals, decimals
// FORMAT_DECIMALS_BEST meaning best), else BEST8.
DisplayFormat display_format(const TableInstance& table, const ColumnRecord& column);

// The text shown for one cell of a column.
std::string display_cell(const Cell& cell, const ColumnRecord& column, const DisplayFormat& format);

// How a table's columns are laid out before its rows are seen: the columns
// shown, their formats and header texts. It depends only on the template
// and the columns as defined, so the instances of one table (one per BY
// group and variable) share it, and with it the text of the table's head
// (label and header lines) while their columns keep the same widths.
struct ShownColumn {
  size_t index = 0;          // in the table's columns
  DisplayFormat format;
  std::string header;
  size_t least_width = 1;    // the longest header word, a text column's minimum width, 1
  size_t wrapped_width = 0;  // the width `header_lines` are wrapped to (0: none yet)
  std::vector<std::string> header_lines;
};
struct TableLayout {
  std::string template_name;  // the key: the template and the columns
  Shared<Columns> columns;    // shared with the instances: most are told apart by identity
  std::vector<ShownColumn> shown;
  // The head as last listed: the label and the line width and column
  // widths it was laid out for, and its text (from the blank line above
  // the label through the last header line).
  std::string head_label;
  int head_line_width = 0;
  std::vector<size_t> head_widths;
  std::string head;
};

// What the listing remembers from one output to the next: the title lines
// last printed (titles are printed again only when they change), and the
// layouts of the tables last listed (a step's tables take turns: each BY
// group lists the same few). The rest is room reused from output to output:
// each output is laid out in `text` and written to the stream in one piece.
struct ListingState {
  std::vector<std::string> last_titles;
  std::string last_by;       // the BY line last printed
  ByGroup last_by_group;     // the values `last_by` was made from
  int line_width = 100;
  // More than the tables of any one design.
  zav::RecentValues<TableLayout, 32> layouts;
  std::string text;                  // the output being listed
  std::string cells;                 // the texts of its cells, one after another
  std::vector<size_t> cell_ends;     // per shown column, per row: where its text ends in `cells`
  std::vector<size_t> widths;        // per shown column
};

// The columns of a table the listing shows, by index, in order (the page
// of an output folder shows the same ones).
std::vector<size_t> listed_columns(const TableInstance& table);

// One output as the listing shows it, after those before it.
void render_output(const OutputEntry& entry, std::ostream& out, ListingState& state);
// A graph's line: its label (its name when it has none) and its template.
void render_graph_line(std::string_view shown, std::string_view template_name, std::ostream& out,
                       ListingState& state);
void render_listing(const std::vector<OutputEntry>& outputs, std::ostream& out, ListingState& state);
// The BY line of a group that has no output to carry it (its analysis
// failed), unless it is the line last listed.
void render_by_line(const ByGroup& by, std::ostream& out, ListingState& state);

}  // namespace platform::output
