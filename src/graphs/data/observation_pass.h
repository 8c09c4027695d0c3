// The observation objects of a BY group as the designs describe and fill
// them: the objects of the pass with their column counts, the row sender
// that repeats rows for frequencies within the bound of one object, the
// column forms that every observation object shares, and the three entries
// of each design (definitions, seed rows, rows of one observation).
#pragma once

#include <cstdint>
#include <string>

#include "graphs/data/graph_data_objects.h"
#include "host/object_messages.h"
#include "procedure/borva_state.h"
#include "zav/host_records.h"

namespace zav {

namespace graph_data {

// One observation object being described and filled.
struct ObservationObject {
  zav::HostObject* object = nullptr;
  int32_t columns = 0;
  int64_t rows = 0;
  int64_t row_limit = 0;  // MAX_GRAPH_DATA_CELLS / columns
  zav::FoundMessage add_row;  // its MSG_ADD_ROW, found once its columns are ended
};

struct ObservationPass {
  BorvaState* state = nullptr;
  ObservationObject objects[MAX_OBSERVATION_OBJECTS];
  int32_t object_count = 0;
  int32_t frequency = 1;        // rows per row the emitter sends
  // Set when rows carry their frequencies (rows_carry_frequencies): each row
  // is sent once, with the observation's frequency in the "Frequency"
  // column, which the host reads from this step block.
  double* frequency_cell = nullptr;
  bool too_many_rows = false;   // an object met its bound; nothing more is sent
  int64_t exceeded_limit = 0;   // the row limit of that object
  bool means_placed[2] = {false, false};  // paired: [0]; crossover: per sequence
  // Crossover: the sequence (1 AB, 2 BA) whose names the sequence-name
  // buffers hold (0 before the first), and each sequence's names as the
  // buffers hold them: formatted from the message catalogue once a pass
  // (rows of the two sequences alternate), not for every row.
  int32_t sequence_named = 0;
  std::string sequence_names[2];

  // Sends one row (and its frequency repeats) to object k. Inline: the
  // pass sends a row or more for every observation.
  void send(int32_t k) {
    ObservationObject& o = objects[k];
    if (too_many_rows) return;
    if (o.rows + frequency > o.row_limit) [[unlikely]] {
      stop_at_limit(k);
      return;
    }
    o.rows += frequency;
    send_found(o.add_row, 0, nullptr);
    if (frequency > 1) send_repeats(k);
  }

 private:
  // The frequency - 1 repeats of the row just sent, with the missing value
  // in the observation cell.
  void send_repeats(int32_t k);
  // Object k met its bound: nothing more is sent.
  void stop_at_limit(int32_t k);
};

// Column forms of the observation objects, each counted on its object.
// The two observation-number columns, named "Observation" + suffix and
// "Observation" + suffix + "NoMiss".
void add_observation_columns(ObservationPass& pass, int32_t k, const char* suffix);
// A numeric column bound to element i of value slot `slot`, named by `stem`
// and the analysis, labelled `label`, under `template_name`; with a source
// variable its label (or name) is the column label.
void add_value_column(ObservationPass& pass, int32_t k, const char* stem, int32_t i, int32_t slot,
                      zav::TextHandle label, const char* template_name = "Y");
void add_source_column(ObservationPass& pass, int32_t k, const char* stem, int32_t i, int32_t slot,
                       int32_t variable);
void add_category_column(ObservationPass& pass, int32_t k, const char* name, zav::TextHandle label, int32_t* cell);
void add_text_category_column(ObservationPass& pass, int32_t k, const char* name, zav::TextHandle label,
                              int32_t buffer, int32_t length);
// "VarName%d": the analysis's name block of text buffer 0.
void add_variable_name_column(ObservationPass& pass, int32_t k, int32_t i, int32_t length);
// Creates object k of the design under its name with its label and
// announced row count (a hint for the host).
void create_observation_object(ObservationPass& pass, int32_t k, zav::TextHandle label, int64_t announced_rows);

// The name of a variable and its length (at most 32), and a text handle of
// it; null names count as empty.
struct VariableName {
  const char* text;
  int32_t length;
};
VariableName variable_name(BorvaState* state, int32_t variable);
// Copies the name blank-padded into text buffer `buffer` (33 bytes) and
// returns it as it is read from there.
VariableName scratch_name(BorvaState* state, int32_t buffer, int32_t variable);
// The text handle of a message formatted into text buffer `buffer`
// (blanked first), as many characters as the formatting wrote.
zav::TextHandle buffer_text(BorvaState* state, int32_t buffer, int32_t length);
char* text_buffer(BorvaState* state, int32_t buffer);
int32_t text_capacity(BorvaState* state, int32_t buffer);
// The name block of analysis i (text buffer 0).
char* name_block(BorvaState* state, int32_t i);

// Element i of value slot `slot`.
inline double& slot_value(BorvaState* state, int32_t slot, int32_t i) { return state->graph_value_arrays[slot][i]; }

// The mean of an accumulator as the graphs show it: the geometric mean for
// lognormal analyses.
double display_mean(const BorvaState* state, const AnalysisAccumulator& record);
// Writes the mean into the cell when it is usable.
void place_mean(double* cell, double mean);

// The entries of one design.
struct ObservationDesign {
  void (*define)(ObservationPass& pass);
  void (*seed)(ObservationPass& pass);                 // null: no seed rows
  // Sends the rows of the current observation (group: its CLASS level or
  // sequence, 1 or 2); false when it has no values to draw and sent none.
  bool (*emit)(ObservationPass& pass, int32_t group);
};
extern const ObservationDesign ONE_SAMPLE_DESIGN;
extern const ObservationDesign TWO_SAMPLE_DESIGN;
extern const ObservationDesign PAIRED_DESIGN;
extern const ObservationDesign CROSSOVER_DESIGN;

}  // namespace graph_data

}  // namespace zav
