// What every graph data object of a BY group shares: the value conventions
// (usable values, the missing value written into cells, limit arithmetic
// that never overflows), the creation of a host data object, its column
// forms, the "DS" output scope and the output of a finished object.
#pragma once

#include <cstdint>
#include <vector>

#include "procedure/borva_state.h"
#include "zav/host_records.h"

namespace zav {

namespace graph_data {

// A value the graph data copy into a cell: its exponent bits are not all
// ones (no missing value, NaN or infinity) and it is not NOT_COMPUTED.
bool is_usable(double value);
// The value when usable, else the host's standard missing value.
double usable_or_missing(double value);

// a + k * (p - q), for the far and view points of the statistics row:
// computed on values scaled by a power of two where a plain evaluation
// could overflow (the host runs with overflow trapped), and the missing
// value when the result is not a finite double. k lies in [0, 4].
double offset_point(double a, double k, double p, double q);
// True when h > a + (a - b), compared without forming a sum that could
// overflow: whether h lies beyond the mirror image of b about a.
bool beyond_mirror(double h, double a, double b);
// True when h < a + (a - b).
bool below_mirror(double h, double a, double b);

// Whether the observation objects of the BY group hold each observation
// once with its frequency in a "Frequency" column, rather than repeated
// as many times as its frequency: so when a FREQ variable is given and a
// frequency sum of the group passes 2^31 - 1, where a frequency, or the
// rows they make, is too large to repeat.
bool rows_carry_frequencies(BorvaState* state);

// No text: a label or template item that is left out.
inline constexpr zav::TextHandle NO_TEXT = 0;

// A text handle of a NUL-terminated literal, with its exact length
// (remembered for the step, as every BY group sends the same names).
zav::TextHandle literal_text(const char* text);

// The text of `stem` (one %d, a literal) with analysis + 1: a column name,
// remembered for the step by the stem and the number.
zav::TextHandle column_name(const char* stem, int32_t analysis);

// Creates a data object of class "data" in family "qrx" under the output
// manager (announced_rows < 0: no row count announced). A refusal ends the
// step with a logged error and RC_SYSTEM_ERROR.
zav::HostObject* create_graph_data_object(BorvaState* state, const char* name, zav::TextHandle label,
                                          int32_t announced_rows);
// Ends the object's columns; a refusal ends the step as above.
void end_graph_data_columns(BorvaState* state, zav::HostObject* object);

// Column forms. A label of NO_TEXT or a null template leaves its item out.
void add_number_column(zav::HostObject* object, zav::TextHandle name, zav::TextHandle label, const char* template_name,
                       double* cell, const zav::VariableInfo* source = nullptr);
// The same with the template as a host text (NO_TEXT leaves it out): for a
// caller that names one template for many columns and makes its text once.
void add_number_column_of_template(zav::HostObject* object, zav::TextHandle name, zav::TextHandle label,
                                   zav::TextHandle template_text, double* cell,
                                   const zav::VariableInfo* source = nullptr);
void add_number_column(zav::HostObject* object, const char* name, zav::TextHandle label, const char* template_name,
                       double* cell, const zav::VariableInfo* source = nullptr);
void add_integer_column(zav::HostObject* object, const char* name, zav::TextHandle label, int32_t* cell);
// A character column of `length` bytes with its minimum and maximum width
// max(length, 1).
void add_text_column(zav::HostObject* object, zav::TextHandle name, zav::TextHandle label, const char* template_name,
                     char* cell, int32_t length);
void add_text_column(zav::HostObject* object, const char* name, zav::TextHandle label, const char* template_name,
                     char* cell, int32_t length);

// The column messages of an object's definition, kept for the step while
// they are sent (keep_columns_in), so that the object of the same
// definition in the next BY group sends the same items again without
// making them: a definition whose items (names, labels, templates, source
// variables and cells) are the same in every BY group of the step, as
// the caller knows.
struct KeptColumns {
  std::uint64_t session = 0;
  std::uint64_t generation = 0;  // of forget_kept_columns
  const BorvaState* state = nullptr;
  bool held = false;
  int32_t columns = 0;
  std::vector<ObjectItem> items;
  std::vector<int32_t> ends;  // the end of each column's items in `items`
};
// Whether `kept` holds the columns of this step's state, kept in its text
// session.
bool kept_columns_hold(const KeptColumns& kept, const BorvaState* state);
// Every column sent from now on is kept in `kept` as well (emptied first);
// keep_columns_in(state, nullptr) ends the keeping, and `kept` holds the
// columns sent since.
void keep_columns_in(const BorvaState* state, KeptColumns* kept);
void stop_keeping_columns();
// MSG_ADD_COLUMN of every kept column in order.
void send_kept_columns(zav::HostObject* object, const KeptColumns& kept);
// Every column kept so far holds nothing from now on (the step's end: the
// next step's state may stand at the same address with other cells).
void forget_kept_columns();

// Opens the "DS" scope on the output manager, and closes it.
void open_data_scope(BorvaState* state);
void close_data_scope(BorvaState* state);

// MSG_OPEN_OUTPUT of a finished object under the graph data template, with
// `reference` the slot the host fills; the output handle goes to *output.
void open_graph_data_output(BorvaState* state, zav::HostObject* object, zav::HostObject** output, void** reference);
void close_graph_data_output(BorvaState* state, zav::HostObject* output);

// Blanks `capacity` bytes of `buffer`.
void blank(char* buffer, int32_t capacity);
// Blanks the buffer and copies at most capacity bytes of the NUL-terminated
// text into it (a null text counts as empty); returns the bytes copied.
int32_t copy_blank_padded(char* buffer, int32_t capacity, const char* text);

}  // namespace graph_data

}  // namespace zav
