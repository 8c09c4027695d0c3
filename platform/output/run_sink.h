// Where a run's outputs go besides the listing: each output, as the output
// system hands it over, to the run's JSON document and then to a second
// sink (a host program's output folder page), and each step's end to the
// document. A front end makes one, points set_output_sink at it for the
// run, and tells it when each step ends.
//
// Memory running out inside the document gives the document up rather
// than the run: an output half written leaves it torn, so nothing more is
// written to it, document_failed() says so (the front end then reports
// that the document could not be written and does not finish it), and the
// step goes on to end with the memory error. The page is not the
// document's concern: what it throws goes to the caller.
#pragma once

#include <string>

#include "host_api.h"
#include "output/json_output.h"
#include "output/output_system.h"

namespace platform::output {

class RunSink : public OutputSink {
 public:
  // Either may be null: a run without a document, or without a page.
  RunSink(JsonRunWriter* document, OutputSink* page) : document_(document), page_(page) {}

  // One output: to the document, then to the page. When memory runs out in
  // the document, the document is given up and the bad_alloc thrown on,
  // before the page sees the output.
  void output(const OutputEntry& entry) override;
  // The end of a step in the document (nothing once it is given up); false
  // when memory ran out writing it, which gives the document up.
  bool end_step(const std::string& procedure, const platform::StepResult& result);
  // Whether the document was given up because memory ran out in it.
  bool document_failed() const { return failed_; }

 private:
  JsonRunWriter* document_;  // null once given up
  OutputSink* page_;
  bool failed_ = false;
};

}  // namespace platform::output
