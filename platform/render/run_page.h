// index.html of a run's output folder: the run's tables and graphs in
// output order, each step in its own section that opens with the step's
// statement, nested in the output groups as they were open (the listing's
// headings), with the BY line of each BY group. Tables show the columns the
// listing shows, formatted as there; graphs show their PNG, linked to the
// SVG. Graph data objects are not shown.
//
// The page grows as the outputs close: each output is added to the file at
// once, followed by the end tags of what is still open, which the next
// output writes over. So the file is a whole page at every moment, and a
// run that is stopped leaves a page of everything written before. The file
// is made new (a temporary file renamed into place), so a link planted in
// the folder under its name is replaced, never written through. Its text is
// valid UTF-8: bytes that are not become U+FFFD, control characters are
// shown as \xNN, and markup is escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_record.h"

namespace platform::render {

class RunPage {
 public:
  // Makes DIR/index.html (creating DIR); ok() says whether that worked,
  // error() why not.
  explicit RunPage(const std::string& dir);
  ~RunPage();
  RunPage(const RunPage&) = delete;
  RunPage& operator=(const RunPage&) = delete;

  bool ok() const { return fd_ >= 0 && error_.empty(); }
  const std::string& path() const { return path_; }
  // The first failure (the system's reason), empty while none.
  const std::string& error() const { return error_; }

  // Opens the section of a step, headed by its procedure statement.
  void begin_step(const std::string& statement);
  // Adds one output of the open step (opening a section when none is).
  void add_output(const output::OutputEntry& entry);
  // Closes the open step's section with its return code.
  void end_step(int32_t return_code);
  // The section of one finished step at once: begin_step, add_output for
  // each of its outputs, end_step.
  void add_step(const output::StepOutput& step);
  // Ends the page; false when it could not be written whole.
  bool finish();

 private:
  // Writes text after what the page holds, then the end tags of what is
  // open.
  void append(const std::string& text);
  std::string closers() const;
  void close_groups(std::string& text, std::size_t keep);
  // Closes the open step's groups and section, `last` before its end tag.
  void close_step(const std::string& last);

  std::string path_;
  int fd_ = -1;
  std::string error_;
  std::int64_t body_end_ = 0;   // where the end tags begin in the file
  std::int64_t file_size_ = 0;
  int steps_ = 0;
  bool in_step_ = false;
  std::vector<std::string> open_;  // labels of the open group divs
  std::string by_;                 // the BY line last shown in the step
  bool made_ = false;
  bool finished_ = false;
};

// Text for the page: invalid UTF-8 as U+FFFD, control characters as \xNN,
// the HTML special characters escaped.
std::string html_escape(const std::string& text);

}  // namespace platform::render
