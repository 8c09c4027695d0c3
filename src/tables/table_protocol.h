// The parts of the table protocol that every design shares: the end of a
// step on a refused output object, the value copy rule of numeric cells,
// the filling of character cells, and the definition and row writing of
// one described table (column_spec.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "module_messages.h"
#include "procedure/borva_state.h"
#include "tables/column_spec.h"
#include "zav/host_records.h"

namespace zav::tables {

// The host object behind a BorvaState object pointer.
template <class T>
inline HostObject* host_object(T* object) {
  return reinterpret_cast<HostObject*>(object);
}

// Stores a host object into a BorvaState object field.
template <class T>
inline void store_object(T*& field, void* object) {
  field = reinterpret_cast<T*>(object);
}

// The step's end after a host object refused a message: the status goes to
// the log, error_flag is set and return_code raised to at least
// RC_SYSTEM_ERROR, and the step ends with it. Does not come back.
[[noreturn]] void end_step_on_refusal(BorvaState* state, int32_t status);

// The host's standard missing value (read from the host root at each call).
double standard_missing_value();

// The copy rule of numeric cells: missing codes and infinities pass
// unchanged, NOT_COMPUTED becomes the standard missing value.
double cell_value(double v);

// True for an ordinary number: not NOT_COMPUTED, exponent not all ones.
bool is_ordinary(double v);

// The double rule: the copy rule, an ordinary number doubled.
double cell_value_doubled(double v);

// The square rule: the copy rule, an ordinary number squared, or not
// applicable when it is too large to square.
double cell_value_squared(double v);

// Character cells: filled with blanks to their capacity, then the message
// text or the bytes copied in (bounded by the capacity, no terminator).
void set_cell_message(BorvaState* state, int32_t cell, TableText message);
void set_cell_text(BorvaState* state, int32_t cell, const char* text, int32_t length);

// "<" for a within flag of 1, ">" for 0, " " otherwise.
const char* comparator_text(int32_t within);

// The difference-row text: TEXT_RATIO when `ratio` is set, else TEXT_DIFFERENCE.
TableText difference_message(const BorvaState* state);

// The length of a table text as the host gives it.
int32_t message_length(TableText message);

// The name of variable `number` of the step's data set (empty when the host
// gives no descriptor), asked of the host once per step.
struct VariableName {
  const char* text = "";
  int32_t length = 0;
};
VariableName variable_name(BorvaState* state, int32_t number);
// Forgets the names variable_name kept from the step before.
void forget_variable_names();

// Appends `length` bytes at *used of a cell, never past its capacity.
void append_to_cell(BorvaState* state, int32_t cell, int32_t* used, const char* bytes, int32_t length);

// The width of a character column by its rule, clamped to its cell.
int32_t column_width(const BorvaState* state, const ColumnSpec& column);

// Runs the definition protocol for one table of the design: template name,
// MSG_CREATE_OBJECT (the result into table_objects[slot]), the lead
// columns, the dynamics, the other columns, MSG_END_COLUMNS.
void define_table(BorvaState* state, const DesignSpec& design, const TableSpec& table);

// The rows of a table the options call for (table_rows.cpp): for each row
// the options call for, its texts, then every column's cell from the row's
// record or block, then MSG_ADD_ROW (the lead cells must be set first).
void write_table_rows(BorvaState* state, const DesignSpec& design, const TableSpec& table);

}  // namespace zav::tables
