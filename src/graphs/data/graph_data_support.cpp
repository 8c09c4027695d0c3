// Value conventions, object creation, column forms and output of the graph
// data objects (see graph_data_support.h).
#include "graphs/data/graph_data_support.h"

#include <cmath>
#include <cstring>

#include "graphrequest/graph_request.h"
#include "graphs/data/graph_data_objects.h"
#include "graphs/plots/remembered_texts.h"
#include "host/host_services.h"
#include "host/message_id.h"
#include "host/object_messages.h"
#include "host/text_session.h"
#include "module_messages.h"
#include "procedure/numeric_rules.h"
#include "procedure/read_observations.h"
#include "procedure/step_support.h"
#include "zav/verify.h"

namespace zav {

namespace graph_data {

namespace {

// Below this magnitude a + k (p - q) with k <= 4 cannot overflow.
constexpr double PLAIN_BOUND = LARGEST_DOUBLE / 16.0;
// Large operands are scaled by this power of two (exact for normal values).
constexpr double SCALE = 0.0625;

// With each operand at most 1/16 of the largest double and k at most 4, a + k (p - q) reaches at
// most 9/16 of it, and a + (a - b) at most 3/16. A NaN fails the comparisons, so it takes the
// scaled path of the caller.
bool all_plain(double a, double p, double q) {
  return std::fabs(a) <= PLAIN_BOUND && std::fabs(p) <= PLAIN_BOUND && std::fabs(q) <= PLAIN_BOUND;
}

// a + (a - b) scaled by SCALE (never overflows for finite operands).
double scaled_mirror(double a, double b) { return a * SCALE + (a * SCALE - b * SCALE); }

// The columns being kept while they are sent (keep_columns_in), or null.
KeptColumns* columns_kept = nullptr;
// Starts at 1 while a new KeptColumns has generation 0, so one that was never filled cannot match.
std::uint64_t kept_columns_generation = 1;

// MSG_ADD_COLUMN of one column, kept as well when columns are kept.
void send_column(HostObject* object, ObjectItem* items, int32_t count) {
  // The items are copied before the message goes out, so what is kept is the column as it was
  // made. ends takes the running total: columns of 4 and 6 items give ends 4 and 10.
  if (columns_kept != nullptr) {
    columns_kept->items.insert(columns_kept->items.end(), items, items + count);
    columns_kept->ends.push_back(static_cast<int32_t>(columns_kept->items.size()));
    ++columns_kept->columns;
  }
  send_message(object, nullptr, MSG_ADD_COLUMN, count, items);
}

}  // namespace

// held is set only by stop_keeping_columns, so a definition whose keeping has not been ended is
// not taken for a complete one.
bool kept_columns_hold(const KeptColumns& kept, const BorvaState* state) {
  return kept.held && kept.state == state && kept.session == text_session() &&
         kept.generation == kept_columns_generation;
}

// Raising the counter invalidates the kept sets at once without a list of them; their vectors stay
// allocated until keep_columns_in empties them.
void forget_kept_columns() { ++kept_columns_generation; }

// Only the pointer is stored, so kept must stay alive and in place until stop_keeping_columns. The
// session and generation are noted here, at the start, so a forget_kept_columns during the keeping
// also makes the result unusable.
void keep_columns_in(const BorvaState* state, KeptColumns* kept) {
  columns_kept = kept;
  kept->session = text_session();
  kept->generation = kept_columns_generation;
  kept->state = state;
  kept->held = false;
  kept->columns = 0;
  kept->items.clear();
  kept->ends.clear();
}

void stop_keeping_columns() {
  if (columns_kept != nullptr) columns_kept->held = true;
  columns_kept = nullptr;
}

void send_kept_columns(HostObject* object, const KeptColumns& kept) {
  // Sent from a copy: the host may write into the items it is given.
  ObjectItem items[16];
  // Each column runs from the previous end up to its own: ends 4 and 10 send items 0 to 3, then 4
  // to 9.
  int32_t begin = 0;
  for (const int32_t end : kept.ends) {
    const int32_t count = end - begin;
    // Checked before the copy, which would otherwise run past the array. The column forms here
    // make at most 10 items, and a form with more than 16 needs a larger array.
    ZAV_ASSERT(count <= 16);
    std::memcpy(items, kept.items.data() + begin, static_cast<size_t>(count) * sizeof(ObjectItem));
    send_message(object, nullptr, MSG_ADD_COLUMN, count, items);
    begin = end;
  }
}

bool is_usable(double value) { return !is_missing_input(value); }

// One analysis with too large a sum switches the whole BY group. The comparison is strict: a sum
// of exactly 2147483647 still repeats rows. Accumulator arrays that do not exist and sums that are
// not usable are passed over.
bool rows_carry_frequencies(BorvaState* state) {
  if (state->freq_variable < 0) return false;
  constexpr double LARGEST_ROWS = 2147483647.0;
  for (int32_t index = 0; index < READ_INDEX_COUNT; ++index) {
    const AnalysisAccumulator* array = accumulator_array(state, index);
    if (array == nullptr) continue;
    for (int32_t k = 0; k < state->analysis_count; ++k)
      if (is_usable(array[k].n) && array[k].n > LARGEST_ROWS) return true;
  }
  return false;
}

double usable_or_missing(double value) { return is_usable(value) ? value : standard_missing(); }

// Example with L the largest double: a = 0.5 L, k = 0.5, p = 0.5 L, q = 0 is scaled to 0.03125 L +
// 0.015625 L = 0.046875 L, which is within 0.0625 L and gives 0.75 L. With k = 2 the scaled sum is
// 0.09375 L, so the result is the missing value.
double offset_point(double a, double k, double p, double q) {
  if (!is_usable(a) || !is_usable(p) || !is_usable(q)) return standard_missing();
  if (all_plain(a, p, q)) return a + k * (p - q);
  const double scaled = a * SCALE + k * (p * SCALE - q * SCALE);
  // The test comes before the division, since dividing a larger value by SCALE would itself
  // overflow.
  if (std::fabs(scaled) > LARGEST_DOUBLE * SCALE) return standard_missing();
  return scaled / SCALE;
}

// Scaling both sides by the same positive factor keeps their order. With a = 5 and b = 0 the
// mirror is 10: h = 11 lies beyond it, h = 10 does not.
bool beyond_mirror(double h, double a, double b) {
  if (all_plain(h, a, b)) return h > a + (a - b);
  return h * SCALE > scaled_mirror(a, b);
}

bool below_mirror(double h, double a, double b) {
  if (all_plain(h, a, b)) return h < a + (a - b);
  return h * SCALE < scaled_mirror(a, b);
}

TextHandle literal_text(const char* text) { return graph_literal(text); }

TextHandle column_name(const char* stem, int32_t analysis) { return column_text(stem, analysis + 1); }

HostObject* create_graph_data_object(BorvaState* state, const char* name, TextHandle label,
                                     int32_t announced_rows) {
  ObjectItem items[8] = {
      item_string(TAG_CLASS_FAMILY, "qrx", 3),
      item_string(TAG_CLASS_NAME, "data", 4),
      item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr),
      item_int(TAG_POSITION, -1),
      item_text(TAG_NAME, literal_text(name)),
      item_text(TAG_LABEL, label),
      item_int(TAG_ROW_COUNT_GIVEN, 1),
      item_int(TAG_ROW_COUNT, announced_rows),
  };
  // A negative announced_rows drops the last two items, so the row count items must stay at the
  // end of the array.
  const int32_t count = announced_rows < 0 ? 6 : 8;
  const int32_t status = send_message(state->output_manager, nullptr, MSG_CREATE_OBJECT, count, items);
  // The host answers in the TAG_RESULT item, read by its position: moving that item means changing
  // this index too.
  auto* object = static_cast<HostObject*>(items[2].value.ptr);
  // A refused object ends the step as an error of the host: a message says
  // so and the return code is raised, so that the failure cannot pass for
  // success.
  if (status < 0 || object == nullptr) {
    log_message(msg::GRAPH_DATA_OBJECT_REFUSED);
    // A null object can come with a status that is no error; STATUS_NO_METHOD then stands in, so
    // the step still ends with a failure code.
    end_step_with_system_error(state, status < 0 ? status : STATUS_NO_METHOD);
  }
  return object;
}

void end_graph_data_columns(BorvaState* state, HostObject* object) {
  const int32_t status = send_message(object, nullptr, MSG_END_COLUMNS, 0, nullptr);
  if (status < 0) {
    log_message(msg::GRAPH_DATA_OBJECT_REFUSED);
    end_step_with_system_error(state, status);
  }
}

void add_number_column(HostObject* object, const char* name, TextHandle label, const char* template_name,
                       double* cell, const VariableInfo* source) {
  add_number_column(object, literal_text(name), label, template_name, cell, source);
}

void add_number_column(HostObject* object, TextHandle name, TextHandle label, const char* template_name,
                       double* cell, const VariableInfo* source) {
  // A null template becomes NO_TEXT, which leaves the item out further down.
  add_number_column_of_template(object, name, label, template_name != nullptr ? literal_text(template_name) : NO_TEXT,
                                cell, source);
}

void add_number_column_of_template(HostObject* object, TextHandle name, TextHandle label, TextHandle template_text,
                                   double* cell, const VariableInfo* source) {
  // Six is the full form, with source, label and template all present; another optional item needs
  // a larger array.
  ObjectItem items[6];
  int32_t n = 0;
  items[n++] = item_int(TAG_COLUMN_TYPE, COLUMN_DOUBLE);
  if (source != nullptr) items[n++] = item_pointer(TAG_SOURCE_VARIABLE, ITEM_VARIABLE, const_cast<VariableInfo*>(source));
  items[n++] = item_text(TAG_NAME, name);
  if (label != NO_TEXT) items[n++] = item_text(TAG_LABEL, label);
  if (template_text != NO_TEXT) items[n++] = item_text(TAG_TEMPLATE, template_text);
  // The column carries the address of the cell, not its value. Kept columns send the same address
  // again, so the cell must not move between BY groups that share them.
  items[n++] = item_pointer(TAG_DATA, ITEM_POINTER, cell);
  send_column(object, items, n);
}

void add_integer_column(HostObject* object, const char* name, TextHandle label, int32_t* cell) {
  ObjectItem items[4] = {
      item_int(TAG_COLUMN_TYPE, COLUMN_INT),
      item_text(TAG_NAME, literal_text(name)),
      item_text(TAG_LABEL, label),
      item_pointer(TAG_DATA, ITEM_POINTER, cell),
  };
  send_column(object, items, 4);
}

void add_text_column(HostObject* object, const char* name, TextHandle label, const char* template_name,
                     char* cell, int32_t length) {
  add_text_column(object, literal_text(name), label, template_name, cell, length);
}

void add_text_column(HostObject* object, TextHandle name, TextHandle label, const char* template_name,
                     char* cell, int32_t length) {
  // Only the widths are raised to 1: a length of 0 sends TAG_LENGTH 0 with both widths 1.
  const int32_t width = length > 1 ? length : 1;
  ObjectItem items[11];
  int32_t n = 0;
  items[n++] = item_int(TAG_COLUMN_TYPE, COLUMN_CHARACTER);
  items[n++] = item_text(TAG_NAME, name);
  if (label != NO_TEXT) items[n++] = item_text(TAG_LABEL, label);
  if (template_name != nullptr) items[n++] = item_text(TAG_TEMPLATE, literal_text(template_name));
  items[n++] = item_pointer(TAG_DATA, ITEM_POINTER, cell);
  items[n++] = item_int(TAG_LENGTH, length);
  // Both attributes use the same pair of tags, so only the order ties a value to its name: each
  // value must directly follow its name.
  items[n++] = item_text(TAG_ATTR_NAME, literal_text("MinimumWidth"));
  items[n++] = item_int(TAG_ATTR_VALUE, width);
  items[n++] = item_text(TAG_ATTR_NAME, literal_text("MaximumWidth"));
  items[n++] = item_int(TAG_ATTR_VALUE, width);
  send_column(object, items, n);
}

// MSG_SCOPE with a name item opens the scope; close_data_scope sends the same message without
// items.
void open_data_scope(BorvaState* state) {
  ObjectItem scope = item_string(TAG_SCOPE_NAME, "DS", 2);
  send_message(state->output_manager, nullptr, MSG_SCOPE, 1, &scope);
}

void close_data_scope(BorvaState* state) { send_message(state->output_manager, nullptr, MSG_SCOPE, 0, nullptr); }

void open_graph_data_output(BorvaState* state, HostObject* object, HostObject** output, void** reference) {
  // The first two items have the same tag and kind and differ only by position: item 0 receives
  // the output handle, item 1 passes the finished object.
  ObjectItem items[4] = {
      item_pointer(TAG_NONE, ITEM_OBJECT, nullptr),
      item_pointer(TAG_NONE, ITEM_OBJECT, object),
      item_text(TAG_TEMPLATE, literal_text(GRAPH_DATA_TEMPLATE)),
      item_pointer(TAG_REFERENCE, ITEM_HANDLE_POINTER, reference),
  };
  const int32_t status = send_message(state->output_manager, nullptr, MSG_OPEN_OUTPUT, 4, items);
  *output = static_cast<HostObject*>(items[0].value.ptr);
  if (status < 0) {
    log_message(msg::GRAPH_DATA_OBJECT_REFUSED);
    end_step_with_system_error(state, status);
  }
}

void close_graph_data_output(BorvaState* state, HostObject* output) {
  ObjectItem item = item_pointer(TAG_NONE, ITEM_OBJECT, output);
  send_message(state->output_manager, nullptr, MSG_CLOSE_OUTPUT, 1, &item);
}

void blank(char* buffer, int32_t capacity) {
  if (buffer != nullptr && capacity > 0) std::memset(buffer, ' ', static_cast<size_t>(capacity));
}

// No terminator is written, so the text must be read by the returned length or the capacity.
// "data" gives "data" and two blanks with capacity 6 and returns 4; with capacity 3 it gives "dat"
// and returns 3.
int32_t copy_blank_padded(char* buffer, int32_t capacity, const char* text) {
  blank(buffer, capacity);
  if (buffer == nullptr || text == nullptr) return 0;
  // strnlen stops at the capacity, so a longer text is cut; a negative capacity counts as 0 rather
  // than turning into a huge size.
  const size_t length = strnlen(text, static_cast<size_t>(capacity > 0 ? capacity : 0));
  std::memcpy(buffer, text, length);
  return static_cast<int32_t>(length);
}

}  // namespace graph_data

}  // namespace zav
