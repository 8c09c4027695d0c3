// Writing index.html as the outputs close, a section per step.
#include "render/run_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/shown_text.h"
#include "output/listing.h"
#include "output/utf8_text.h"
#include "render/graph_files.h"

namespace platform::render {

namespace {

constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>quor output</title>
<style>
body { font-family: "DejaVu Sans", sans-serif; margin: 1.5em; color: #222; }
section.step { border-top: 2px solid #557; margin-top: 1.5em; }
pre.statement { background: #f4f4f8; padding: 0.4em 0.6em; white-space: pre-wrap; }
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

constexpr const char* kEnd = "</body></html>\n";

std::string by_text(const output::ByGroup& by) {
  std::string line;
  for (const data::ByValue& b : by) line += (line.empty() ? "" : " ") + b.name + "=" + b.formatted;
  return line;
}

void write_table(std::string& out, const output::TableInstance& table) {
  out += "<table><caption>" + html_escape(table.label.empty() ? table.name : table.label) + "</caption>\n<tr>";
  const std::vector<std::size_t> shown = output::listed_columns(table);
  std::vector<output::DisplayFormat> formats;
  for (const std::size_t k : shown) {
    formats.push_back(output::display_format(table, table.columns[k]));
    out += "<th>" + html_escape(table.columns[k].header()) + "</th>";
  }
  out += "</tr>\n";
  for (const auto& row : table.rows) {
    out += "<tr>";
    for (std::size_t j = 0; j < shown.size(); ++j) {
      const std::size_t k = shown[j];
      if (k >= row.size()) {
        out += "<td></td>";
        continue;
      }
      std::string cell = output::display_cell(row[k], table.columns[k], formats[j]);
      const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      cell = a == std::string::npos ? std::string() : cell.substr(a, b - a + 1);
      out += (formats[j].text ? "<td>" : "<td class=\"number\">") + html_escape(cell) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void write_graph(std::string& out, const output::GraphRecord& graph) {
  std::string png, svg;
  for (const std::string& f : graph.files) {
    const std::string name = std::filesystem::path(f).filename().string();
    (name.size() > 4 && name.substr(name.size() - 4) == ".png" ? png : svg) = name;
  }
  const std::string label = html_escape(graph.label.empty() ? graph.name : graph.label);
  out += "<figure>";
  if (!png.empty()) out += "<img src=\"" + html_escape(png) + "\" alt=\"" + label + "\">";
  out += "<figcaption>" + label;
  if (!svg.empty()) out += " (<a href=\"" + html_escape(svg) + "\">SVG</a>)";
  if (png.empty()) out += " (not drawn)";
  out += "</figcaption></figure>\n";
}

}  // namespace

std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : output::utf8_replaced(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: {
        const std::string e = platform::escaped_byte(static_cast<unsigned char>(c));
        if (e.empty()) out += c;
        else out += e;
      }
    }
  }
  return out;
}

RunPage::RunPage(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  path_ = (std::filesystem::path(dir) / "index.html").string();
  std::string temp;
  fd_ = open_temporary(dir, "index.html", &temp, &error_);
  if (fd_ < 0) return;
  append(kHead);
  if (error_.empty() && !put_in_place(temp, path_, &error_)) ::unlink(temp.c_str());
  if (!error_.empty()) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  made_ = true;
}

RunPage::~RunPage() { finish(); }

std::string RunPage::closers() const {
  std::string text;
  for (std::size_t k = 0; k < open_.size(); ++k) text += "</div>\n";
  if (in_step_) text += "</section>\n";
  return text + kEnd;
}

void RunPage::append(const std::string& text) {
  if (fd_ < 0 || !error_.empty()) return;
  const std::string tail = closers();
  std::string piece = text;
  piece += tail;
  std::int64_t at = body_end_;
  for (std::size_t done = 0; done < piece.size();) {
    const ssize_t n = ::pwrite(fd_, piece.data() + done, piece.size() - done, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return;
    }
    done += static_cast<std::size_t>(n);
    at += n;
  }
  if (at < file_size_ && ::ftruncate(fd_, at) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  file_size_ = at;
  body_end_ += static_cast<std::int64_t>(text.size());
}

void RunPage::close_groups(std::string& text, std::size_t keep) {
  while (open_.size() > keep) {
    text += "</div>\n";
    open_.pop_back();
  }
}

void RunPage::begin_step(const std::string& statement) {
  if (finished_) return;
  if (in_step_) close_step("");
  ++steps_;
  std::string text = "<section class=\"step\"><h2>Step " + std::to_string(steps_) + "</h2>\n";
  if (!statement.empty()) text += "<pre class=\"statement\">" + html_escape(statement) + "</pre>\n";
  by_.clear();
  in_step_ = true;  // the section's end tag is among the closers from here on
  append(text);
}

void RunPage::add_output(const output::OutputEntry& entry) {
  if (finished_ || std::holds_alternative<output::DataObjectRecord>(entry)) return;
  if (!in_step_) begin_step("");
  const std::vector<std::string>& path =
      std::visit([](const auto& e) -> const std::vector<std::string>& { return e.path; }, entry);
  const std::string line = by_text(std::visit([](const auto& e) -> const output::ByGroup& { return e.by; }, entry));
  std::string text;
  std::size_t common = 0;
  while (common < open_.size() && common < path.size() && open_[common] == path[common] && line == by_) ++common;
  close_groups(text, common);
  if (line != by_) {
    by_ = line;
    if (!by_.empty()) text += "<p class=\"by\">" + html_escape(by_) + "</p>\n";
  }
  for (std::size_t k = open_.size(); k < path.size(); ++k) {
    text += "<div class=\"group\"><h3>" + html_escape(path[k]) + "</h3>\n";
    open_.push_back(path[k]);
  }
  if (const auto* table = std::get_if<output::TableInstance>(&entry)) write_table(text, *table);
  if (const auto* graph = std::get_if<output::GraphRecord>(&entry)) write_graph(text, *graph);
  if (const auto* note = std::get_if<output::NoteRecord>(&entry))
    text += "<p class=\"note\">" + html_escape(note->text) + "</p>\n";
  append(text);
}

void RunPage::close_step(const std::string& last) {
  std::string text;
  close_groups(text, 0);
  text += last + "</section>\n";
  in_step_ = false;
  append(text);
}

void RunPage::end_step(int32_t return_code) {
  if (finished_ || !in_step_) return;
  close_step("<p class=\"rc\">Return code " + std::to_string(return_code) + "</p>\n");
}

void RunPage::add_step(const output::StepOutput& step) {
  begin_step(step.procedure);
  for (const output::OutputEntry& entry : step.outputs) add_output(entry);
  end_step(step.return_code);
}

bool RunPage::finish() {
  if (finished_) return made_ && error_.empty();
  if (in_step_) close_step("");
  finished_ = true;
  if (fd_ < 0) return false;
  // The end tags are in the file already: nothing is left to write.
  if (::close(fd_) != 0 && error_.empty()) error_ = std::strerror(errno);
  fd_ = -1;
  return error_.empty();
}

}  // namespace platform::render
