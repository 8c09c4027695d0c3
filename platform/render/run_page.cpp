// Writing index.html, a section per step.
#include "render/run_page.h"

#include <filesystem>
#include <system_error>

#include "output/listing.h"

namespace zav::render {

namespace {

constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>quor output</title>
<style>
body { font-family: "DejaVu Sans", sans-serif; margin: 1.5em; color: #222; }
section.step { border-top: 2px solid #557; margin-top: 1.5em; }
div.group { margin-left: 1em; padding-left: 0.8em; border-left: 3px solid #ccd; }
p.by { font-weight: bold; color: #335; }
table { border-collapse: collapse; margin: 0.6em 0 1.2em 0; font-size: 0.9em; }
caption { font-weight: bold; text-align: left; padding-bottom: 0.3em; }
th, td { border: 1px solid #bbc; padding: 0.2em 0.6em; }
td.number { text-align: right; font-family: "DejaVu Sans Mono", monospace; }
figure { margin: 0.6em 0 1.4em 0; }
figure img { max-width: 100%; border: 1px solid #ddd; }
p.note { font-style: italic; }
</style></head><body>
<h1>quor output</h1>
)";

std::string by_text(const output::ByGroup& by) {
  std::string line;
  for (const data::ByValue& b : by) line += (line.empty() ? "" : " ") + b.name + "=" + b.formatted;
  return line;
}

void write_table(std::ostream& out, const output::TableInstance& table) {
  out << "<table><caption>" << html_escape(table.label.empty() ? table.name : table.label) << "</caption>\n<tr>";
  std::vector<std::size_t> shown;
  std::vector<output::DisplayFormat> formats;
  for (std::size_t k = 0; k < table.columns.size(); ++k) {
    if (!table.columns[k].printed()) continue;
    shown.push_back(k);
    formats.push_back(output::display_format(table, table.columns[k]));
    out << "<th>" << html_escape(table.columns[k].header()) << "</th>";
  }
  out << "</tr>\n";
  for (const auto& row : table.rows) {
    out << "<tr>";
    for (std::size_t j = 0; j < shown.size(); ++j) {
      const std::size_t k = shown[j];
      if (k >= row.size()) {
        out << "<td></td>";
        continue;
      }
      std::string cell = output::display_cell(row[k], table.columns[k], formats[j]);
      const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      cell = a == std::string::npos ? std::string() : cell.substr(a, b - a + 1);
      out << (formats[j].text ? "<td>" : "<td class=\"number\">") << html_escape(cell) << "</td>";
    }
    out << "</tr>\n";
  }
  out << "</table>\n";
}

void write_graph(std::ostream& out, const output::GraphRecord& graph) {
  std::string png, svg;
  for (const std::string& f : graph.files) {
    const std::string name = std::filesystem::path(f).filename().string();
    (name.size() > 4 && name.substr(name.size() - 4) == ".png" ? png : svg) = name;
  }
  const std::string label = html_escape(graph.label.empty() ? graph.name : graph.label);
  out << "<figure>";
  if (!png.empty()) out << "<img src=\"" << html_escape(png) << "\" alt=\"" << label << "\">";
  out << "<figcaption>" << label;
  if (!svg.empty()) out << " (<a href=\"" << html_escape(svg) << "\">SVG</a>)";
  if (png.empty()) out << " (not drawn)";
  out << "</figcaption></figure>\n";
}

}  // namespace

std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

RunPage::RunPage(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  path_ = (std::filesystem::path(dir) / "index.html").string();
  out_.open(path_, std::ios::trunc);
  if (out_) out_ << kHead;
}

RunPage::~RunPage() { finish(); }

void RunPage::add_step(const output::StepOutput& step) {
  if (!out_ || finished_) return;
  ++steps_;
  out_ << "<section class=\"step\"><h2>Step " << steps_ << ": " << html_escape(step.procedure) << " (return code "
       << step.return_code << ")</h2>\n";
  std::vector<std::string> open;  // group labels of the open divs
  std::string by;
  for (const output::OutputEntry& entry : step.outputs) {
    if (std::holds_alternative<output::DataObjectRecord>(entry)) continue;
    const std::vector<std::string>& path = std::visit([](const auto& e) -> const std::vector<std::string>& { return e.path; }, entry);
    const std::string line = by_text(std::visit([](const auto& e) -> const output::ByGroup& { return e.by; }, entry));
    std::size_t common = 0;
    while (common < open.size() && common < path.size() && open[common] == path[common] && line == by) ++common;
    while (open.size() > common) {
      out_ << "</div>\n";
      open.pop_back();
    }
    if (line != by) {
      by = line;
      if (!by.empty()) out_ << "<p class=\"by\">" << html_escape(by) << "</p>\n";
    }
    for (std::size_t k = open.size(); k < path.size(); ++k) {
      out_ << "<div class=\"group\"><h3>" << html_escape(path[k]) << "</h3>\n";
      open.push_back(path[k]);
    }
    if (const auto* table = std::get_if<output::TableInstance>(&entry)) write_table(out_, *table);
    if (const auto* graph = std::get_if<output::GraphRecord>(&entry)) write_graph(out_, *graph);
    if (const auto* note = std::get_if<output::NoteRecord>(&entry))
      out_ << "<p class=\"note\">" << html_escape(note->text) << "</p>\n";
  }
  while (!open.empty()) {
    out_ << "</div>\n";
    open.pop_back();
  }
  out_ << "</section>\n";
  out_.flush();
}

bool RunPage::finish() {
  if (finished_) return static_cast<bool>(out_);
  finished_ = true;
  if (!out_) return false;
  out_ << "</body></html>\n";
  out_.close();
  return static_cast<bool>(out_);
}

}  // namespace zav::render
