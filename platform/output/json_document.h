// Where the --json document's text goes, and where a step's outputs wait
// while the step's log, which the document puts before them, is still
// growing. Either way the memory is a fixed buffer, however large the run.
//  - A regular file open for reading and writing: the outputs are written
//    straight into the file, a gap past the document's end, and moved once,
//    inside the file, to just after the log when the step ends. Each byte of
//    the outputs goes into the page cache once, and no second file grows
//    alongside the document.
//  - Anything else (a pipe, a device, a stream): the outputs are spooled to
//    a temporary file and copied after the log, by the kernel where it can
//    (sendfile), else through the buffer.
#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>

#include "output/json_writer.h"

namespace platform::output {

class DocumentTarget {
 public:
  virtual ~DocumentTarget() = default;
  // The document's text, in order.
  virtual TextSink& document() = 0;
  // The running step's outputs, in order.
  virtual TextSink& outputs() = 0;
  // Appends to the document the outputs written since the last call (all
  // the document's text the sink has had comes before them).
  virtual void place_outputs() = 0;
  // The document is complete: what is left to do to the file, and false
  // when any of the document could not be written.
  virtual bool finish() = 0;
};

// Where a step's outputs go into a file in place: this far past the
// document's end. The step's log goes into the gap as it is written, and
// the outputs then move back to just after it; a log that outgrows the gap
// moves them further out first. A step's log is a few hundred bytes, and
// the gap is a hole in the file, which costs nothing.
inline constexpr off_t kOutputsGap = off_t{1} << 20;

// The document into an open file descriptor (which the caller closes): in
// place when it is a regular file open for reading and writing, else
// through a spool.
std::unique_ptr<DocumentTarget> document_target(int fd, off_t outputs_gap = kOutputsGap);
// The document into a stream, through a spool.
std::unique_ptr<DocumentTarget> document_target(std::ostream& out);

// Moves `length` bytes of a file from offset `from` to offset `to`, the two
// ranges may overlap, through `buffer`. False when a read or a write fails
// or the file is shorter than the range.
bool move_file_range(int fd, off_t from, off_t length, off_t to, char* buffer, size_t buffer_size);

}  // namespace platform::output
