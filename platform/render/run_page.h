// index.html of a run's output folder: the run's tables and graphs in
// output order, each step in its own section that opens with the step's
// statement, nested in the output groups as they were open (the listing's
// headings), with the BY line of each BY group. Tables show the columns the
// listing shows, formatted as there; graphs show their PNG, linked to the
// SVG, side by side in a grid as wide as the window. Graph data objects are
// not shown. The title lines of the tables are shown where the listing
// shows them, from the first line that changed. The step's log messages
// stand where they were logged among the outputs, in their output group and
// BY group (a BY group whose analysis failed shows its BY line and its
// ERROR); errors and warnings are marked by a word and a sign as well as a
// colour. A run of several steps, or of BY groups, gets contents at its top
// once it has ended, linking to each step and BY group.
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

#include "core/result.h"
#include "output/output_record.h"
#include "output/output_system.h"

namespace platform::render {

class RunPage : public output::OutputSink {
 public:
  // Makes DIR/index.html (creating DIR), titled `title` (the program's
  // file name); ok() says whether that worked, error() why not.
  explicit RunPage(const std::string& dir, const std::string& title = "quor output");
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
  // Every output the step opened is handed over in order, data objects
  // among them (they are counted, not shown).
  void add_output(const output::OutputEntry& entry);
  // The same, as the sink of a run's outputs (output/run_sink.h).
  void output(const output::OutputEntry& entry) override { add_output(entry); }
  // A message of the open step's log, logged when `opened` of its outputs
  // had been opened, in output group `path` and BY group `by`: shown after
  // the first `opened` outputs, at once when they are on the page.
  struct Message {
    std::string severity;  // "NOTE", "WARNING", "ERROR" or "TEXT" (a statement line shown with a message)
    std::string text;
    output::ByGroup by;
    std::vector<std::string> path;
  };
  void add_message(Message message, std::int64_t opened);
  // Closes the open step's section with its return code.
  void end_step(int32_t return_code);
  // The section of one finished step at once: begin_step, add_output for
  // each of its outputs, end_step.
  void add_step(const output::StepOutput& step);
  // Ends the page; else why it could not be written whole (error()).
  Status finish();

 private:
  // Writes text after what the page holds, then the end tags of what is
  // open.
  void append(const std::string& text);
  std::string closers() const;
  void close_groups(std::string& text, std::size_t keep);
  void close_figures(std::string& text);
  // Moves to output group `path` of BY group `by` (as its BY line), ahead
  // of what is written there next.
  void place(std::string& text, const std::vector<std::string>& path, const std::string& by);
  void write_message(const Message& message);
  // Writes the messages due once `added_` outputs are on the page (all of
  // them with `all`).
  void write_due_messages(bool all);
  // The contents of the run, for its top.
  std::string contents() const;
  // Closes the open step's groups and section, `last` before its end tag.
  void close_step(const std::string& last);

  // A step and its BY groups as the contents list them.
  struct ByEntry {
    std::string line;
    bool failed = false;  // an ERROR was logged in it
  };
  struct StepEntry {
    std::string statement;
    std::int32_t return_code = 0;
    bool ended = false;
    std::vector<ByEntry> by_groups;
  };

  std::string dir_;
  std::string title_;
  std::string path_;
  int fd_ = -1;
  std::string error_;
  std::int64_t head_end_ = 0;   // where the head ends and the steps begin
  std::int64_t body_end_ = 0;   // where the end tags begin in the file
  std::int64_t file_size_ = 0;
  int steps_ = 0;
  bool in_step_ = false;
  bool in_figures_ = false;        // a grid of figures is open
  std::vector<std::string> open_;  // labels of the open group divs
  std::string by_;                 // the BY line last shown in the step
  std::vector<std::string> titles_;  // the title lines last shown in the step
  std::int64_t added_ = 0;           // outputs of the step handed over
  std::vector<std::pair<std::int64_t, Message>> waiting_;  // messages due after later outputs
  std::vector<StepEntry> step_entries_;
  bool made_ = false;
  // What finish gives: the page whole, or its first failure.
  Status outcome() const;
  bool finished_ = false;
};

// Text for the page: invalid UTF-8 as U+FFFD, control characters as \xNN,
// the HTML special characters escaped.
std::string html_escape(const std::string& text);

}  // namespace platform::render
