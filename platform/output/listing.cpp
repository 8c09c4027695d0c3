// Lays the recorded output out as the listing.
#include "output/listing.h"

#include <cstring>


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "core/text_lines.h"
#include "data/values.h"
#include "host_api.h"

namespace platform::output {

namespace {

// Reads the embedded column_formats.txt: "name<TAB>format" lines, '#'
// comments. A line that is not one of these stops the host at start: the
// file is part of the build.
std::map<std::string, NumberFormat> read_template_formats() {
  std::map<std::string, NumberFormat> formats;
  for_each_line(platform::embedded_column_formats_text(), [&](std::string_view text) {
    const std::string line(text);
    if (line.empty() || line[0] == '#') return;
    const size_t tab = line.find('\t');
    const auto format = tab == std::string::npos ? std::nullopt : NumberFormat::parse(line.substr(tab + 1));
    if (!format) {
      std::fprintf(stderr, "host: column_formats.txt: bad line \"%s\"\n", line.c_str());
      std::abort();
    }
    formats[line.substr(0, tab)] = *format;
  });
  return formats;
}

}  // namespace

const std::map<std::string, NumberFormat>& template_formats() {
  static const std::map<std::string, NumberFormat> formats = read_template_formats();
  return formats;
}

namespace {

// The Statistics template lists the summary statistics only: the confidence
// limits that the module also binds there are shown by the ConfLimits table.
bool template_shows(const TableInstance& table, const ColumnRecord& column) {
  return table.template_name != "Quor.Borva.Statistics" || column.name.find("CL") == std::string::npos;
}

int int_attribute(const ColumnRecord& column, const char* name, int fallback) {
  const AttributeValue* v = column.attribute(name);
  return v ? static_cast<int>(v->integer) : fallback;
}

// The words of a header, split at white space.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return words;
    const size_t b = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    words.push_back(text.substr(b, i - b));
  }
}

// The header words laid into lines of at most width characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& w : split_words(text)) {
    if (!line.empty() && line.size() + 1 + w.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Appends s centred in width characters (the indent only: no padding after).
void append_centred(std::string& out, std::string_view s, int width) {
  const int indent = (width - static_cast<int>(s.size())) / 2;
  out.append(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  out.append(s);
}

void print_titles(const std::vector<std::string>& titles, std::string& out, ListingState& state) {
  state.last_titles = titles;
  out += '\n';
  for (const std::string& t : titles) {
    if (t.empty()) continue;
    append_centred(out, t, state.line_width);
    out += '\n';
  }
}

// The BY line above the output of each BY group, as a rule with the values
// in it: "------ dose=0.5 sex=F ------", again after the titles are printed.
void print_by_line(const ByGroup& by, bool titles_printed, std::string& out, ListingState& state) {
  if (by.empty() && state.last_by.empty()) return;
  // The outputs of a BY group follow one another: the line is made again
  // only when the group's values are not those it was made from.
  if (state.last_by.empty() || by != state.last_by_group) {
    state.last_by_group = by;
    std::string line = data::by_line(by);
    const bool changed = line != state.last_by;
    state.last_by = std::move(line);
    if (!changed && !titles_printed) return;
  } else if (!titles_printed) {
    return;
  }
  if (state.last_by.empty()) return;
  const std::string& text = state.last_by;
  const int text_width = static_cast<int>(text.size()) + 2;  // with a blank on either side
  const int rule = std::max(6, (std::min(state.line_width, 80) - text_width) / 2);
  const int indent = (state.line_width - (2 * rule + text_width)) / 2;
  out += '\n';
  out.append(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
  out.append(static_cast<size_t>(rule), '-');
  out += ' ';
  out += text;
  out += ' ';
  out.append(static_cast<size_t>(rule), '-');
  out += '\n';
}

// The layouts a listing keeps: more than the tables of any one design.
constexpr size_t kKeptLayouts = 32;

// The layout of a table's columns: one the state holds for the same
// template and columns, else made anew (in place of the oldest when the
// state holds enough).
TableLayout& layout_of(const TableInstance& table, ListingState& state) {
  auto& layouts = state.layouts;
  for (TableLayout& layout : layouts)
    if (layout.template_name == table.template_name && layout.columns == table.columns) return layout;
  if (layouts.size() == kKeptLayouts) layouts.erase(layouts.begin());
  TableLayout& layout = layouts.emplace_back();
  layout.template_name = table.template_name;
  layout.columns = table.columns;
  layout.shown.clear();
  for (size_t c = 0; c < table.columns.size(); ++c) {
    const ColumnRecord& column = table.columns[c];
    if (!column.printed() || !template_shows(table, column)) continue;
    ShownColumn s;
    s.index = c;
    s.format = display_format(table, column);
    s.header = column.header();
    for (const std::string& w : split_words(s.header)) s.least_width = std::max(s.least_width, w.size());
    if (s.format.text) {
      const size_t lo = static_cast<size_t>(std::max(1, int_attribute(column, "MinimumWidth", 1)));
      s.least_width = std::max(s.least_width, std::min(lo, static_cast<size_t>(s.format.text_width)));
    }
    layout.shown.push_back(std::move(s));
  }
  return layout;
}

// The text shown for a cell, appended to out: a text cell cut to a text
// column's width, without trailing blanks; a number as its format shows it.
void append_cell(std::string& out, const Cell& cell, const DisplayFormat& format) {
  if (cell.is_text) {
    std::string_view t = cell.text;
    if (format.text && format.text_width > 0 && static_cast<int>(t.size()) > format.text_width)
      t = t.substr(0, static_cast<size_t>(format.text_width));
    out.append(data::trim_right(t));
    return;
  }
  append_number(out, cell.number, format.number);
}

// Appends s in at least width characters (a longer text stays whole).
void append_padded(std::string& out, std::string_view s, size_t width, bool left_align) {
  const size_t fill = s.size() < width ? width - s.size() : 0;
  if (!left_align) out.append(fill, ' ');
  out.append(s);
  if (left_align) out.append(fill, ' ');
}

// Ends the line that began at `start` after its indent of `indent`
// characters: its trailing blanks go, the indent stays.
void end_line(std::string& out, size_t start, size_t indent) {
  const size_t keep = start + indent;
  size_t n = out.size();
  while (n > keep && out[n - 1] == ' ') --n;
  out.resize(n);
  out += '\n';
}

// The head of a table laid out to the column widths: a blank line, the
// label centred over the columns and a blank line, the header lines
// (each column's header wrapped to its width, the lines at the bottom).
void lay_out_head(const TableInstance& table, std::vector<ShownColumn>& shown, const std::vector<size_t>& widths,
                  size_t table_width, size_t indent, std::string& out) {
  size_t header_lines = 0;
  for (size_t k = 0; k < shown.size(); ++k) {
    ShownColumn& s = shown[k];
    if (s.wrapped_width != widths[k]) {
      s.header_lines = wrap(s.header, widths[k]);
      s.wrapped_width = widths[k];
    }
    header_lines = std::max(header_lines, s.header_lines.size());
  }
  out += '\n';
  if (!table.label.empty()) {
    out.append(indent, ' ');
    append_centred(out, table.label, static_cast<int>(table_width));
    out += "\n\n";
  }
  for (size_t l = 0; l < header_lines; ++l) {
    const size_t start = out.size();
    out.append(indent, ' ');
    for (size_t k = 0; k < shown.size(); ++k) {
      const ShownColumn& s = shown[k];
      const size_t first = header_lines - s.header_lines.size();
      if (k) out += "  ";
      append_padded(out, l >= first ? std::string_view(s.header_lines[l - first]) : std::string_view(), widths[k],
                    s.format.text);
    }
    end_line(out, start, indent);
  }
}

void render_table(const TableInstance& table, std::string& out, ListingState& state) {
  const bool titles_printed = table.titles != state.last_titles;
  if (titles_printed) print_titles(table.titles, out, state);
  print_by_line(table.by, titles_printed, out, state);

  TableLayout& layout = layout_of(table, state);
  std::vector<ShownColumn>& shown = layout.shown;
  if (shown.empty()) return;

  // The cells' texts, column by column, and the column widths.
  const size_t rows = table.rows.size();
  std::string& cells = state.cells;
  std::vector<size_t>& ends = state.cell_ends;
  std::vector<size_t>& widths = state.widths;
  cells.clear();
  ends.resize(shown.size() * rows);
  widths.resize(shown.size());
  size_t table_width = 0;
  for (size_t k = 0; k < shown.size(); ++k) {
    const ShownColumn& s = shown[k];
    size_t widest = 0;
    for (size_t r = 0; r < rows; ++r) {
      const size_t begin = cells.size();
      const auto& row = table.rows[r];
      if (s.index < row.size()) append_cell(cells, row[s.index], s.format);
      ends[k * rows + r] = cells.size();
      widest = std::max(widest, cells.size() - begin);
    }
    size_t width = std::max(widest, s.least_width);
    if (s.header.size() <= std::max<size_t>(width, 14)) width = std::max(width, s.header.size());
    widths[k] = width;
    table_width += width + (table_width ? 2 : 0);
  }
  const int indent_count = (state.line_width - static_cast<int>(table_width)) / 2;
  const size_t indent = static_cast<size_t>(indent_count > 0 ? indent_count : 0);

  // The head, as last laid out while the widths and the label stay.
  if (layout.head_widths != widths || layout.head_label != table.label || layout.head_line_width != state.line_width) {
    layout.head.clear();
    lay_out_head(table, shown, widths, table_width, indent, layout.head);
    layout.head_widths = widths;
    layout.head_label = table.label;
    layout.head_line_width = state.line_width;
  }
  out += layout.head;

  for (size_t r = 0; r < rows; ++r) {
    const size_t start = out.size();
    out.append(indent, ' ');
    for (size_t k = 0; k < shown.size(); ++k) {
      if (k) out += "  ";
      const size_t cell = k * rows + r;
      const size_t begin = cell == 0 ? 0 : ends[cell - 1];
      append_padded(out, std::string_view(cells).substr(begin, ends[cell] - begin), widths[k], shown[k].format.text);
    }
    end_line(out, start, indent);
  }
}

}  // namespace

std::string DisplayFormat::name() const {
  if (text) return "$" + std::to_string(text_width) + ".";
  return number.name();
}

DisplayFormat display_format(const TableInstance& table, const ColumnRecord& column) {
  DisplayFormat f;
  if (column.type == zav::COLUMN_CHARACTER) {
    f.text = true;
    f.text_width = column.text_width();
    int max_width = int_attribute(column, "MaximumWidth", f.text_width);
    if (max_width > 0 && max_width < f.text_width) f.text_width = max_width;
    return f;
  }
  if (table.template_name.rfind("Quor.Borva.", 0) == 0) {
    auto it = template_formats().find(column.name);
    if (it != template_formats().end()) {
      f.number = it->second;
      return f;
    }
  }
  if (column.format_name.rfind("PVALUE", 0) == 0 || column.header() != column.label) {
    f.number = NumberFormat::parse(column.format_name.rfind("PVALUE", 0) == 0 ? column.format_name
                                                                               : "PVALUE6.4")
                   .value_or(NumberFormat{NumberFormat::Kind::pvalue, 6, 4});
    return f;
  }
  if (!column.format_name.empty()) {
    if (auto parsed = NumberFormat::parse(column.format_name)) {
      f.number = *parsed;
      return f;
    }
  }
  if (column.has_format_width && column.format_width > 0) {
    if (column.format_decimals == 89 || !column.has_format_decimals) {
      f.number = {NumberFormat::Kind::best, column.format_width, 0};
    } else {
      f.number = {NumberFormat::Kind::fixed, column.format_width, column.format_decimals};
    }
    return f;
  }
  f.number = {NumberFormat::Kind::best, 8, 0};
  return f;
}

std::string display_cell(const Cell& cell, const ColumnRecord&, const DisplayFormat& format) {
  std::string text;
  append_cell(text, cell, format);
  return text;
}

void render_output(const OutputEntry& entry, std::ostream& out, ListingState& state) {
  std::string& text = state.text;
  text.clear();
  if (const auto* table = std::get_if<TableInstance>(&entry)) {
    render_table(*table, text, state);
  } else if (const auto* note = std::get_if<NoteRecord>(&entry)) {
    // A note stands under the titles of its output and the BY line, as the
    // first table of the output would: the table then repeats neither.
    // Title lines changed since the last output are printed, as for a table;
    // a note sent with no title lines in effect changes nothing.
    const bool titles_printed = !note->titles.empty() && note->titles != state.last_titles;
    if (titles_printed) print_titles(note->titles, text, state);
    print_by_line(note->by, titles_printed, text, state);
    text += '\n';
    text += note->text;
    text += '\n';
  } else if (const auto* graph = std::get_if<GraphRecord>(&entry)) {
    render_graph_line(graph->label.empty() ? graph->name : graph->label, graph->template_name, out, state);
    return;
  }
  if (!text.empty()) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void render_graph_line(std::string_view shown, std::string_view template_name, std::ostream& out,
                       ListingState& state) {
  // Sized once and copied in place: the line of every graph of a large
  // step goes through here.
  static constexpr std::string_view kHead = "\nGraph: ", kOpen = " (", kClose = ")\n";
  std::string& text = state.text;
  text.resize(kHead.size() + shown.size() + kOpen.size() + template_name.size() + kClose.size());
  char* at = text.data();
  for (const std::string_view part : {kHead, shown, kOpen, template_name, kClose}) {
    if (!part.empty()) std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void render_by_line(const ByGroup& by, std::ostream& out, ListingState& state) {
  std::string& text = state.text;
  text.clear();
  print_by_line(by, false, text, state);
  if (!text.empty()) out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void render_listing(const std::vector<OutputEntry>& outputs, std::ostream& out, ListingState& state) {
  for (const OutputEntry& entry : outputs) render_output(entry, out, state);
}

std::vector<size_t> listed_columns(const TableInstance& table) {
  std::vector<size_t> shown;
  for (size_t c = 0; c < table.columns.size(); ++c)
    if (table.columns[c].printed() && template_shows(table, table.columns[c])) shown.push_back(c);
  return shown;
}

}  // namespace platform::output
