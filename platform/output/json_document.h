// Where the --json document's text goes: an open file descriptor (a
// regular file, a pipe, a device) or a stream, written in order as the run
// goes. The memory is a fixed buffer, however large the run.
#pragma once

#include <memory>
#include <ostream>

#include "output/json_writer.h"

namespace platform::output {

class DocumentTarget {
 public:
  virtual ~DocumentTarget() = default;
  // The document's text, in order.
  virtual TextSink& document() = 0;
  // Whether the target writes out deferred numbers in that text
  // (json_numbers.h), so that the document's writer may leave them to it.
  virtual bool writes_numbers() const { return false; }
  // The document is complete: what is left to do to the file, and false
  // when any of the document could not be written.
  virtual bool finish() = 0;
  // The document is given up: nothing more of it is written, not even what
  // is waiting to be.
  virtual void give_up() {}
};

// The document into an open file descriptor (which the caller closes),
// from its offset on, written on a thread of its own which also writes out
// the document's deferred numbers. A regular file longer than the document
// is cut at the document's end, unless it is open for appending (the
// document then goes after what it holds, which is kept). `own`: the
// descriptor is a new file of the document's own, which nothing else
// writes through while the document is written (quor's file under a
// temporary name); it is then written past the page cache where the file
// system allows.
std::unique_ptr<DocumentTarget> document_target(int fd, bool own = false);
// The document into a stream.
std::unique_ptr<DocumentTarget> document_target(std::ostream& out);

}  // namespace platform::output
