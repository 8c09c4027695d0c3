// Writing index.html as the outputs close, a section per step.
#include "render/run_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/shown_text.h"
#include "output/listing.h"
#include "output/utf8_text.h"
#include "output/descriptor_writes.h"
#include "output/run_temporaries.h"
#include "zav/verify.h"

namespace platform::render {

namespace {

// The class names are tied to the strings the writers below put out: write_message lowercases a
// message's severity to get the class, so an ERROR picks up div.log.error. Rename a class in both
// places or the style silently stops applying.
constexpr const char* kStyle = R"(<style>
body { font-family: "DejaVu Sans", sans-serif; margin: 1.5em; color: #222; }
nav.contents { background: #f4f4f8; padding: 0.4em 1em; margin-bottom: 1em; }
nav.contents h2 { font-size: 1.1em; margin: 0.3em 0; }
nav.contents li { margin: 0.2em 0; }
nav.contents code { white-space: pre-wrap; }
nav.contents span.groups { font-size: 0.9em; }
nav.contents span.groups a { margin-right: 0.8em; white-space: nowrap; }
section.step { border-top: 2px solid #557; margin-top: 1.5em; }
pre.statement { background: #f4f4f8; padding: 0.4em 0.6em; white-space: pre-wrap; }
div.group { margin-left: 1em; padding-left: 0.8em; border-left: 3px solid #ccd; }
p.by { font-weight: bold; color: #335; }
p.title { text-align: center; font-weight: bold; margin: 0.3em 0; }
table { border-collapse: collapse; margin: 0.6em 0 1.2em 0; font-size: 0.9em; }
caption { font-weight: bold; text-align: left; padding-bottom: 0.3em; }
th, td { border: 1px solid #bbc; padding: 0.2em 0.6em; }
td.number { text-align: right; font-family: "DejaVu Sans Mono", monospace; }
div.figures { display: grid; grid-template-columns: repeat(auto-fill, minmax(min(100%, 500px), 1fr)); column-gap: 1.2em; }
figure { margin: 0.6em 0 1.4em 0; }
figure img { max-width: 100%; height: auto; border: 1px solid #ddd; }
p.note { font-style: italic; }
div.log { margin: 0.3em 0; padding: 0.25em 0.6em; border-left: 4px solid #99a; white-space: pre-wrap; }
div.log.note { color: #445; }
div.log.warning { border-left-color: #b86e00; background: #fff4dc; }
div.log.error { border-left-color: #c00; background: #fde6e6; color: #700; }
span.severity { font-weight: bold; }
pre.logtext { margin: 0; padding: 0 0.6em; color: #445; white-space: pre-wrap; }
p.rc.failed { color: #700; font-weight: bold; }
p.by.failed { color: #700; }
</style>)";

// The page's head up to its first heading.
std::string page_head(const std::string& title) {
  // The title is escaped in both places it appears. The constructor writes this head and finish
  // writes it again at the top of the page that has contents.
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
         "</title>\n" + kStyle + "</head><body>\n<h1>" + html_escape(title) + "</h1>\n";
}

// The sign and word a message is marked by, beside its colour.
const char* severity_mark(const std::string& severity) {
  // The marks are ready-made HTML character references, so callers insert them as they are. Passed
  // through html_escape, their ampersand would be escaped and the reader would see the code
  // instead of the sign.
  if (severity == "ERROR") return "&#x2716; ERROR:";
  if (severity == "WARNING") return "&#x26A0; WARNING:";
  return "NOTE:";
}

// place gives the sections and BY lines these ids and contents links to them, so both must build
// them here. Steps count from 1 and groups from 0: by_id(3, 0) is "step-3-by-1".
std::string step_id(int step) { return "step-" + std::to_string(step); }
std::string by_id(int step, std::size_t group) { return step_id(step) + "-by-" + std::to_string(group + 1); }

// Kept apart from page_head because it is the last part of every tail that closers builds, and
// finish adds it once more after copying the body.
constexpr const char* kEnd = "</body></html>\n";

// Joins the pairs with single spaces, as in "sex=F age=12". An output outside BY groups gives an
// empty string, which place takes to mean that there is no BY line.
std::string by_text(const output::ByGroup& by) {
  std::string line;
  for (const data::ByValue& b : by) line += (line.empty() ? "" : " ") + b.name + "=" + b.formatted;
  return line;
}

void write_table(std::string& out, const output::TableInstance& table) {
  out += "<table><caption>" + html_escape(table.label.empty() ? table.name : table.label) + "</caption>\n<tr>";
  // shown holds indexes into the table's columns, while formats runs parallel to shown. Below, k
  // therefore picks the column and the cell, and j picks the format.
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
      // A row may hold fewer cells than the table has columns. An empty cell keeps the later ones
      // under their headers.
      if (k >= row.size()) {
        out += "<td></td>";
        continue;
      }
      std::string cell = output::display_cell(row[k], table.columns[k], formats[j]);
      // Blanks at both ends are cut, since alignment comes from the number class and not from
      // padding: "   12.5 " becomes "12.5", and a cell of blanks only becomes empty.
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
    // Only the file name is kept, so the link is relative to the folder of the page:
    // "out/plot.png" is linked as "plot.png". A name ending in ".png" fills the image slot and any
    // other name the link slot, a later file replacing an earlier one in the same slot.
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

// Puts the page written under its temporary name over the page; when that
// fails, the temporary is removed.
Status put_page_in_place(const std::string& temp, const std::string& page) {
  Status placed = output::put_in_place(temp, page);
  if (!placed) output::remove_temporary(temp);
  return placed;
}

}  // namespace

std::string html_escape(const std::string& text) {
  std::string out;
  // Invalid UTF-8 is replaced first, then the text is taken byte by byte. The double quote is
  // escaped as well because results also stand inside double-quoted attributes, such as the alt
  // text in write_graph.
  for (char c : output::utf8_replaced(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: {
        // An empty result means the byte needs no escape and is copied as it is.
        const std::string e = platform::escaped_byte(static_cast<unsigned char>(c));
        if (e.empty()) out += c;
        else out += e;
      }
    }
  }
  return out;
}

RunPage::RunPage(const std::string& dir, const std::string& title) : dir_(dir), title_(title) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  path_ = (std::filesystem::path(dir) / "index.html").string();
  // The descriptor opened here stays in use after the rename, so later appends reach the file that
  // now carries the page's name.
  Result<output::Temporary> made = output::open_temporary(dir, "index.html");
  if (!made) {
    error_ = made.error().why;
    return;
  }
  const output::Temporary temp = made.take();
  fd_ = temp.fd;
  append(page_head(title_));
  // Only the head has been written so far, so its length is where the steps begin. finish copies
  // from this offset when it puts the contents between head and steps.
  head_end_ = body_end_;
  if (error_.empty())
    if (const Status placed = put_page_in_place(temp.path, path_); !placed) error_ = placed.error().why;
  // With fd_ back at -1, ok() is false and append does nothing, so later calls on a page that
  // could not be made write nothing and error_ keeps the first reason.
  if (!error_.empty()) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  made_ = true;
}

// finish returns at once if it has run already. A failure met here is dropped, so a caller that
// needs to know of it calls finish itself.
RunPage::~RunPage() { (void)finish(); }

// Built from the current state, inner tags before outer ones. Callers must therefore update
// in_figures_, open_ and in_step_ before they call append, or the tail would not match the text
// just written.
std::string RunPage::closers() const {
  std::string text;
  if (in_figures_) text += "</div>\n";
  for (std::size_t k = 0; k < open_.size(); ++k) text += "</div>\n";
  if (in_step_) text += "</section>\n";
  return text + kEnd;
}

// Writes text and tail at body_end_, over the previous tail, then moves body_end_ past the text
// alone. With body_end_ at 500, a text of 100 bytes and a tail of 15, the file ends at 615 and the
// next append starts at 600. After a failure nothing more is written, and body_end_ stays where it
// was.
void RunPage::append(const std::string& text) {
  if (fd_ < 0 || !error_.empty()) return;
  const std::string tail = closers();
  std::string piece = text;
  piece += tail;
  std::int64_t at = body_end_;
  for (std::size_t done = 0; done < piece.size();) {
    const ssize_t n = ::pwrite(fd_, piece.data() + done, piece.size() - done, at);
    if (n < 0) {
      // An interrupted call has written nothing and is repeated. A short write goes on from the
      // bytes already done.
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return;
    }
    done += static_cast<std::size_t>(n);
    at += n;
  }
  // If the new end lies before the old one, the rest of the old tail would be left behind the
  // closing tag, so it is cut off.
  if (at < file_size_ && ::ftruncate(fd_, at) != 0) {
    error_ = std::strerror(errno);
    return;
  }
  file_size_ = at;
  body_end_ += static_cast<std::int64_t>(text.size());
}

void RunPage::close_figures(std::string& text) {
  if (!in_figures_) return;
  text += "</div>\n";
  in_figures_ = false;
}

// Closes groups from the innermost outwards until keep of them are left. An open figure grid is
// ended first if any group is to close, since its end tag has to come before theirs.
void RunPage::close_groups(std::string& text, std::size_t keep) {
  if (open_.size() > keep) close_figures(text);
  while (open_.size() > keep) {
    text += "</div>\n";
    open_.pop_back();
  }
}

void RunPage::begin_step(const std::string& statement) {
  if (finished_) return;
  // A step left open is closed without a return code. Its entry keeps ended false, so the contents
  // show no error for it.
  if (in_step_) close_step("");
  ++steps_;
  std::string text = "<section class=\"step\" id=\"" + step_id(steps_) + "\"><h2>Step " + std::to_string(steps_) +
                     "</h2>\n";
  if (!statement.empty()) text += "<pre class=\"statement\">" + html_escape(statement) + "</pre>\n";
  // The BY line, the titles and the output count belong to one step. Without the reset, a step
  // starting with the same BY line or titles as the last would not show them, and message
  // positions would be counted from the wrong output.
  by_.clear();
  titles_.clear();
  added_ = 0;
  waiting_.clear();
  // The entry must exist before anything is placed in the step, because place and write_message
  // record BY groups in the last entry.
  step_entries_.push_back({statement, 0, false, {}});
  in_step_ = true;  // the section's end tag is among the closers from here on
  append(text);
}

void RunPage::place(std::string& text, const std::vector<std::string>& path, const std::string& by) {
  // Counts the leading groups that can stay open. With A and B open and a path of A, C, one stays:
  // B is closed and C opened. A changed BY line makes the count 0, so all groups are closed and
  // opened anew under the new line.
  std::size_t common = 0;
  while (common < open_.size() && common < path.size() && open_[common] == path[common] && by == by_) ++common;
  close_groups(text, common);
  if (by != by_) {
    close_figures(text);
    // The group is entered before it is the page's: memory running out in
    // between leaves a BY line that has its entry.
    std::vector<ByEntry>& groups = step_entries_.back().by_groups;
    if (!by.empty()) groups.push_back({by, false});
    by_ = by;
    titles_.clear();  // the listing shows the titles again with a new BY line
    if (!by_.empty())
      text += "<p class=\"by\" id=\"" + by_id(steps_, groups.size() - 1) + "\">" + html_escape(by_) + "</p>\n";
  }
  for (std::size_t k = open_.size(); k < path.size(); ++k) {
    text += "<div class=\"group\"><h3>" + html_escape(path[k]) + "</h3>\n";
    open_.push_back(path[k]);
  }
}

void RunPage::add_output(const output::OutputEntry& entry) {
  if (finished_) return;
  if (!in_step_) begin_step("");
  // Messages logged before this output opened must go ahead of it, so they are written before the
  // count goes up. Those due right after it follow at the end.
  write_due_messages(false);
  ++added_;
  // A data object is counted but not drawn. Messages give their position as a number of opened
  // outputs, so leaving it out of the count would hold later messages back too long.
  if (!std::holds_alternative<output::DataObjectRecord>(entry)) {
    const std::vector<std::string>& path =
        std::visit([](const auto& e) -> const std::vector<std::string>& { return e.path; }, entry);
    const std::string line = by_text(std::visit([](const auto& e) -> const output::ByGroup& { return e.by; }, entry));
    std::string text;
    place(text, path, line);
    const auto* graph = std::get_if<output::GraphRecord>(&entry);
    if (!graph) close_figures(text);
    // The title lines as the listing shows them, from the first one that
    // changed (the lines before are on the page above): above a table, and
    // above a note sent under title lines, which belongs to their output.
    auto write_titles = [&text, this](const std::vector<std::string>& titles) {
      if (titles == titles_) return;
      // With A, B on the page and A, C to show, only C is written. Blank titles are not written
      // but still take part in the comparison.
      std::size_t same = 0;
      while (same < titles.size() && same < titles_.size() && titles[same] == titles_[same]) ++same;
      for (std::size_t k = same; k < titles.size(); ++k)
        if (!titles[k].empty()) text += "<p class=\"title\">" + html_escape(titles[k]) + "</p>\n";
      titles_ = titles;
    };
    if (const auto* table = std::get_if<output::TableInstance>(&entry)) {
      write_titles(table->titles);
      write_table(text, *table);
    }
    if (graph) {
      if (!in_figures_) text += "<div class=\"figures\">\n";
      in_figures_ = true;
      write_graph(text, *graph);
    }
    if (const auto* note = std::get_if<output::NoteRecord>(&entry)) {
      if (!note->titles.empty()) write_titles(note->titles);
      text += "<p class=\"note\">" + html_escape(note->text) + "</p>\n";
    }
    append(text);
  }
  write_due_messages(false);
}

void RunPage::add_message(Message message, std::int64_t opened) {
  if (finished_) return;
  if (!in_step_) begin_step("");
  // A message that is due still queues behind any that wait, which keeps the messages in the order
  // they were logged. With two outputs added, one logged after the third waits until that output
  // is on the page.
  if (opened <= added_ && waiting_.empty()) {
    write_message(message);
    return;
  }
  waiting_.emplace_back(opened, std::move(message));
}

void RunPage::write_due_messages(bool all) {
  std::size_t done = 0;
  // Stops at the first message not yet due, even if a later one is, so that the order holds.
  for (; done < waiting_.size() && (all || waiting_[done].first <= added_); ++done) write_message(waiting_[done].second);
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(done));
}

void RunPage::write_message(const Message& message) {
  std::string text;
  place(text, message.path, by_text(message.by));
  close_figures(text);
  if (message.severity == "TEXT") {
    text += "<pre class=\"logtext\">" + html_escape(message.text) + "</pre>\n";
  } else {
    std::string kind = message.severity;
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    text += "<div class=\"log " + kind + "\"" + (message.severity == "ERROR" ? " role=\"alert\"" : "") +
            "><span class=\"severity\">" + severity_mark(message.severity) + "</span> " + html_escape(message.text) +
            "</div>\n";
    // place has just moved to the message's BY group, so the last entry is the one the error
    // belongs to. The contents then mark its link as failed.
    std::vector<ByEntry>& groups = step_entries_.back().by_groups;
    if (message.severity == "ERROR" && !by_.empty() && !groups.empty()) groups.back().failed = true;
  }
  append(text);
}

void RunPage::close_step(const std::string& last) {
  write_due_messages(true);
  std::string text;
  // The first call ends the grid only if groups are open; the second ends one that stands directly
  // in the section.
  close_groups(text, 0);
  close_figures(text);
  text += last + "</section>\n";
  // Cleared before append, since the text already holds the section's end tag and closers would
  // add a second one.
  in_step_ = false;
  append(text);
}

void RunPage::end_step(int32_t return_code) {
  if (finished_ || !in_step_) return;
  step_entries_.back().return_code = return_code;
  step_entries_.back().ended = true;
  // Codes up to 4 are shown plainly and higher ones as an error: 4 gives just the code, 8 the
  // failed line. contents uses the same limit, so change both together.
  if (return_code > 4) {
    close_step("<p class=\"rc failed\">&#x2716; ERROR: Return code " + std::to_string(return_code) +
               ": the step did not end cleanly (see its messages above)</p>\n");
  } else {
    close_step("<p class=\"rc\">Return code " + std::to_string(return_code) + "</p>\n");
  }
}

void RunPage::add_step(const output::StepOutput& step) {
  begin_step(step.procedure);
  for (const output::OutputEntry& entry : step.outputs) add_output(entry);
  end_step(step.return_code);
}

std::string RunPage::contents() const {
  std::string text = "<nav class=\"contents\"><h2>Contents</h2>\n<ol>\n";
  for (std::size_t k = 0; k < step_entries_.size(); ++k) {
    const StepEntry& e = step_entries_[k];
    // Entries are stored from 0 and steps numbered from 1 in begin_step, so the first entry links
    // to step-1.
    const int step = static_cast<int>(k) + 1;
    text += "<li><a href=\"#" + step_id(step) + "\">Step " + std::to_string(step) + "</a>";
    if (!e.statement.empty()) text += ": <code>" + html_escape(e.statement) + "</code>";
    if (e.ended && e.return_code > 4) text += " <strong>&#x2716; ERROR: return code " + std::to_string(e.return_code) + "</strong>";
    if (!e.by_groups.empty()) {
      text += "<br><span class=\"groups\">";
      for (std::size_t g = 0; g < e.by_groups.size(); ++g) {
        text += "<a href=\"#" + by_id(step, g) + "\">" + html_escape(e.by_groups[g].line);
        if (e.by_groups[g].failed) text += " &#x2716; ERROR";
        text += "</a> ";
      }
      text += "</span>";
    }
    text += "</li>\n";
  }
  return text + "</ol></nav>\n";
}

Status RunPage::outcome() const {
  if (made_ && error_.empty()) return {};
  ZAV_ASSERT(!error_.empty());  // a page not made has the reason
  return Failure{error_};
}

Status RunPage::finish() {
  // A second call only repeats the result of the first, so calling finish before the destructor
  // runs is fine.
  if (finished_) return outcome();
  if (in_step_) close_step("");
  finished_ = true;
  if (fd_ < 0) return outcome();
  // A run of several steps, or of BY groups, gets its contents at the top:
  // the page is written again, the contents after its head and then the
  // steps as they stand, and renamed over the page.
  bool listed = step_entries_.size() > 1;
  for (const StepEntry& e : step_entries_) listed = listed || !e.by_groups.empty();
  if (listed && error_.empty()) {
    // The new page is built beside the old one and replaces it only when complete. If anything
    // fails before that, the page without contents stays under its name and the reason is
    // returned.
    Result<output::Temporary> made = output::open_temporary(dir_, "index.html");
    if (!made) {
      error_ = made.error().why;
    } else {
      const auto [fd, temp] = made.take();
      const std::string top = page_head(title_) + contents();
      bool ok = output::write_all(fd, top.data(), top.size());
      // The body is copied in pieces of 1 MiB, so memory use does not grow with the page.
      std::vector<char> piece(std::size_t{1} << 20);
      for (std::int64_t at = head_end_; ok && at < body_end_;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(body_end_ - at, static_cast<std::int64_t>(piece.size())));
        const ssize_t n = ::pread(fd_, piece.data(), want, at);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes means the file is shorter than body_end_ says. The copy would be
        // incomplete, so it counts as a failure.
        if (n <= 0) {
          ok = false;
          break;
        }
        ok = output::write_all(fd, piece.data(), static_cast<std::size_t>(n));
        at += n;
      }
      // The copy stopped at body_end_, ahead of the old tail. close_step has already closed the
      // section and its groups, so only the document's own end tags are needed.
      ok = ok && output::write_all(fd, kEnd, std::strlen(kEnd));
      if (!ok && error_.empty()) error_ = std::strerror(errno ? errno : EIO);
      if (::close(fd) != 0 && error_.empty()) error_ = std::strerror(errno);
      if (!error_.empty()) output::remove_temporary(temp);
      else if (const Status placed = put_page_in_place(temp, path_); !placed) error_ = placed.error().why;
    }
  }
  // The end tags are in the file already: nothing is left to write.
  if (::close(fd_) != 0 && error_.empty()) error_ = std::strerror(errno);
  fd_ = -1;
  return outcome();
}

}  // namespace platform::render
