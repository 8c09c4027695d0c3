// The step's recording: every output of the running step in the order it
// was opened, written to the listing and the sink as soon as it and every
// output before it are complete, the BY lines of failed BY groups in their
// place, and (unless recordings are kept) the written outputs dropped, the
// data objects kept only while graphs may still draw from them. The step
// hook starts each step's recording afresh and, at its end, writes what is
// left and lets the step's objects go.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "data/session.h"
#include "host_api.h"
#include "output/listing.h"
#include "output/output_internal.h"
#include "zav/verify.h"

namespace platform::output::internal {

StepRecording& recording() {
  Recorder& r = recorder();
  return r.running != nullptr ? *r.running : r.steps[platform::current_step_number()];
}

void violation(const std::string& what) { recording().violations.push_back(what); }

// The number the next output of the running step gets.
int64_t next_output_number(const StepRecording& rec) {
  return rec.first_output + static_cast<int64_t>(rec.outputs.size());
}

// The recorded output of that number, a table or a data object (still in
// `outputs`: it is open).
OutputEntry& open_output(int64_t number) {
  StepRecording& rec = recording();
  ZAV_ASSERT(number >= rec.first_output && number < next_output_number(rec));
  return rec.outputs[static_cast<size_t>(number - rec.first_output)];
}

// Writes the outputs that are complete, in order, up to the first table
// output still open (all of them at the end of the step), to the listing
// and the sink; then, unless recordings are kept, drops the written tables,
// notes and graphs (a graph is drawn as it is recorded, before it is
// written), and keeps the written data objects for the graphs of their
// output group still to come (see release_group_outputs).
void write_outputs(bool step_end) {
  Recorder& r = recorder();
  StepRecording& rec = recording();
  // The BY lines of failed groups due before the next output to be written.
  auto list_failed_groups = [&r, &rec] {
    size_t listed = 0;
    for (; listed < r.failed_groups.size() && r.failed_groups[listed].first <= rec.written; ++listed)
      if (r.listing) render_by_line(r.failed_groups[listed].second, *r.listing, r.listing_state);
    r.failed_groups.erase(r.failed_groups.begin(), r.failed_groups.begin() + static_cast<std::ptrdiff_t>(listed));
  };
  while (rec.written < next_output_number(rec)) {
    if (!step_end && std::binary_search(r.open_outputs.begin(), r.open_outputs.end(), rec.written)) break;
    if (!r.failed_groups.empty()) list_failed_groups();
    const OutputEntry& entry = rec.outputs[static_cast<size_t>(rec.written - rec.first_output)];
    if (r.listing) render_output(entry, *r.listing, r.listing_state);
    if (r.sink) r.sink->output(entry);
    ++rec.written;
  }
  if (!r.failed_groups.empty() && rec.written == next_output_number(rec)) list_failed_groups();
  if (r.keep || rec.written == rec.first_output) return;
  const auto done = rec.outputs.begin() + (rec.written - rec.first_output);
  // Graph data are kept for the graphs that draw from them, when anything
  // reads them.
  if (r.graph_rows_read)
    for (auto it = rec.outputs.begin(); it != done; ++it)
      if (const auto* data = std::get_if<DataObjectRecord>(&*it)) {
        // The graphs of a BY group draw from its own data objects only:
        // those of the groups before go once the next group's first is
        // written.
        if (!rec.kept.empty() && std::get<DataObjectRecord>(rec.kept.back()).by != data->by) {
          rec.kept.clear();
          r.kept_numbers.clear();
        }
        r.kept_numbers.push_back(rec.first_output + (it - rec.outputs.begin()));
        rec.kept.push_back(std::move(*it));
      }
  rec.outputs.erase(rec.outputs.begin(), done);
  rec.first_output = rec.written;
}

// An ERROR logged in a BY group: the group's analysis failed, and the
// listing shows its BY line where the group's outputs would stand (at
// once when every output before is written, else when they are).
void note_failed_group(const platform::LogEntry& entry) {
  if (entry.severity != platform::Severity::Error || entry.by.empty() || platform::current_step_number() == 0) return;
  Recorder& r = recorder();
  StepRecording& rec = recording();
  if (!r.failed_groups.empty() && r.failed_groups.back().second == entry.by) return;
  if (r.failed_groups.empty() && rec.written == next_output_number(rec)) {
    if (r.listing) render_by_line(entry.by, *r.listing, r.listing_state);
    return;
  }
  r.failed_groups.emplace_back(next_output_number(rec), entry.by);
}

// Unless recordings are kept: lets go of the written data objects output
// since output number `first` in BY group `by` (in the output group now
// closing, opened in that BY group), which no graph draws from once their
// group is closed. Objects of a later BY group output while the group was
// still open (a module may keep an analysis group open into the next BY
// group) stay for that BY group's graphs.
void release_group_outputs(int64_t first, const ByGroup& by) {
  Recorder& r = recorder();
  if (r.keep) return;
  StepRecording& rec = recording();
  const std::size_t from = static_cast<std::size_t>(
      std::lower_bound(r.kept_numbers.begin(), r.kept_numbers.end(), first) - r.kept_numbers.begin());
  std::size_t kept = from;
  for (std::size_t k = from; k < rec.kept.size(); ++k) {
    if (std::get<DataObjectRecord>(rec.kept[k]).by == by) continue;
    if (kept != k) {
      rec.kept[kept] = std::move(rec.kept[k]);
      r.kept_numbers[kept] = r.kept_numbers[k];
    }
    ++kept;
  }
  rec.kept.erase(rec.kept.begin() + static_cast<std::ptrdiff_t>(kept), rec.kept.end());
  r.kept_numbers.resize(kept);
  if (rec.kept.empty()) {
    std::vector<OutputEntry>().swap(rec.kept);
    std::vector<int64_t>().swap(r.kept_numbers);
  }
}

void start_step_recording(const platform::StepRequest& request) {
  Recorder& rec = recorder();
  rec.running = &rec.steps[platform::current_step_number()];
  *rec.running = StepRecording{};
  // Each step's listing starts with its titles, also when
  // they read as the step before's did.
  rec.listing_state.last_titles.clear();
  rec.listing_state.last_by.clear();
  rec.titles.clear();
  rec.path.clear();
  rec.instance_titles.forget();
  rec.instance_path.forget();
  rec.scope_depth = 0;
  rec.open_outputs.clear();
  rec.failed_groups.clear();
  rec.kept_numbers.clear();
  rec.free_definitions.clear();
  rec.gone_names.clear();
  rec.gone_name_ids.clear();
  rec.graph_data_outputs.clear();
  rec.factoids_ended = 0;
  rec.strict = request.strict;
  rec.graphics = request.graphics;
  rec.graph_rows_read = rec.keep || rec.sink || rec.strict || rec.checker ||
                        (request.graphics && !request.out_dir.empty());
}

void finish_step_recording(const platform::StepRequest&, platform::StepResult&) {
  Recorder& rec = recorder();
  // Objects left unreleased are handed to the host, which
  // reports them; their records go with the step, also
  // when writing the outputs ran out of memory. Unless
  // recordings are kept, nothing reads the step's data
  // objects once it has ended.
  auto let_go = [&rec] {
    rec.open_outputs.clear();
    track_left_objects();
    clear_objects();
    if (!rec.keep) {
      std::vector<OutputEntry>().swap(recording().kept);
      std::vector<int64_t>().swap(rec.kept_numbers);
    }
    rec.path.clear();
    rec.instance_path.forget();
    rec.running = nullptr;
  };
  try {
    write_outputs(true);
    if (rec.listing) rec.listing->flush();
  } catch (...) {
    let_go();
    throw;
  }
  let_go();
}

}  // namespace platform::output::internal

namespace platform::output {

const StepRecording& step_recording(int32_t step_number) { return internal::recorder().steps[step_number]; }

std::vector<const TableInstance*> step_tables(int32_t step_number, const std::string& name) {
  std::vector<const TableInstance*> tables;
  for (const OutputEntry& e : step_recording(step_number).outputs)
    if (const auto* t = std::get_if<TableInstance>(&e))
      if (t->name == name) tables.push_back(t);
  return tables;
}

void clear_recordings() {
  internal::recorder().steps.clear();
  internal::recorder().running = nullptr;
}

void set_cell_checker(CellChecker checker) { internal::recorder().checker = checker; }

void set_listing_stream(std::ostream* out) { internal::recorder().listing = out; }

void set_output_sink(OutputSink* sink) { internal::recorder().sink = sink; }

void set_keep_recordings(bool keep) { internal::recorder().keep = keep; }

void record_output(OutputEntry entry) {
  std::visit([](auto& e) { e.by = data::current_by_group(); }, entry);
  internal::recording().outputs.push_back(std::move(entry));
  internal::write_outputs(false);
}

// Written at once when write_outputs would write it now and drop it after:
// nothing before it unwritten, no failed group's BY line due, no sink and no
// kept recording.
bool listed_at_once() {
  const internal::Recorder& r = internal::recorder();
  const StepRecording& rec = internal::recording();
  return !r.keep && !r.sink && r.failed_groups.empty() && rec.written == internal::next_output_number(rec);
}

void record_listed_output(const OutputEntry& entry) {
  if (!listed_at_once()) {
    record_output(entry);
    return;
  }
  // The BY group is not set: nothing reads it.
  internal::Recorder& r = internal::recorder();
  StepRecording& rec = internal::recording();
  if (r.listing) render_output(entry, *r.listing, r.listing_state);
  ++rec.written;
  rec.first_output = rec.written;
}

void list_graph_at_once(std::string_view shown, std::string_view template_name) {
  internal::Recorder& r = internal::recorder();
  StepRecording& rec = internal::recording();
  if (r.listing) render_graph_line(shown, template_name, *r.listing, r.listing_state);
  ++rec.written;
  rec.first_output = rec.written;
}

std::vector<std::string> current_path() {
  std::vector<std::string> labels;
  for (const auto& open : internal::recorder().path) labels.push_back(open.label);
  return labels;
}

int64_t opened_outputs() {
  const internal::Recorder& r = internal::recorder();
  return r.running != nullptr ? internal::next_output_number(*r.running) : 0;
}

void record_violation(const std::string& what) { internal::violation(what); }

bool graphs_read() { return internal::recorder().graph_rows_read; }

}  // namespace platform::output
