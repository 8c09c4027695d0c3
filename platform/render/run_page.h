// index.html of a run's output folder: the run's tables and graphs in
// output order, each step in its own section, nested in the output groups
// as they were open (the listing's headings), with the BY line of each BY
// group. Tables show their printed columns formatted as in the listing;
// graphs show their PNG, linked to the SVG. Graph data objects are not
// shown. The page is written step by step, as each step ends.
#pragma once

#include <fstream>
#include <string>

#include "output/output_record.h"

namespace zav::render {

class RunPage {
 public:
  // Opens DIR/index.html (creating DIR); ok() says whether that worked.
  explicit RunPage(const std::string& dir);
  ~RunPage();
  RunPage(const RunPage&) = delete;
  RunPage& operator=(const RunPage&) = delete;

  bool ok() const { return static_cast<bool>(out_); }
  const std::string& path() const { return path_; }
  // Appends the section of one finished step.
  void add_step(const output::StepOutput& step);
  // Ends the page; false when it could not be written whole.
  bool finish();

 private:
  std::string path_;
  std::ofstream out_;
  int steps_ = 0;
  bool finished_ = false;
};

// Text with the HTML special characters escaped.
std::string html_escape(const std::string& text);

}  // namespace zav::render
