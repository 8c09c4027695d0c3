// The shared table protocol: refusals, the value copy rule, character
// cells, and the definition and rows of one described table.
#include "tables/table_protocol.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "host/output_columns.h"
#include "procedure/step_support.h"
#include "zav/verify.h"

namespace zav::tables {

namespace {

// The tiny addend that keeps confidence levels such as 65.99999999999999
// from truncating one short (bits 0x3D3F400000000004).
constexpr double kLevelAddend = 1.110223024625157e-13;
// Stops the compile if the decimal literal ever rounds to other bits, since a change in the last
// place could move a level across a whole number.
static_assert(std::bit_cast<uint64_t>(kLevelAddend) == 0x3D3F400000000004ull);

constexpr int32_t kMeasureBufferSize = 1280;

// True for both infinities and every NaN, whatever the sign or payload. The test reads the bits,
// so it tells nothing about which of them the value is.
bool exponent_all_ones(double v) {
  return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

TextHandle chars(const char* text) { return host_text_from_chars(text, static_cast<int32_t>(std::strlen(text))); }

ObjectItem attr_name(const char* name) { return item_text(TAG_ATTR_NAME, chars(name)); }

void send_dynamic(HostObject* table, const char* name, ObjectItem value) {
  ObjectItem items[2] = {attr_name(name), value};
  send_message(table, nullptr, MSG_SET_DYNAMIC, 2, items);
}

// Sends only the attributes whose flags the table's description sets. With alpha 0.05 the mean and
// spread levels are 95 and the equivalence level is 90, because the two one-sided tests use 1 - 2
// * alpha.
void send_dynamics(const BorvaState* state, HostObject* table, const TableSpec& spec) {
  const double level = (1.0 - state->alpha) * 100.0 + kLevelAddend;
  if (spec.dynamics & DYN_CONF_MEAN) send_dynamic(table, "confmean", item_double(TAG_ATTR_VALUE, level));
  if (spec.dynamics & DYN_CONF_SPREAD)
    send_dynamic(table, state->lognormal ? "confcv" : "confstd", item_double(TAG_ATTR_VALUE, level));
  if (spec.dynamics & DYN_REQSPACE) send_dynamic(table, "reqspace", item_int(TAG_ATTR_VALUE, spec.reqspace));
  // A WEIGHT variable (number 0 or above) takes one off the space asked for: a reqspace of 5 is
  // sent as 5 without weights and as 4 with them.
  if (spec.dynamics & DYN_REQSPACE_BY_WEIGHT)
    send_dynamic(table, "reqspace",
                 item_int(TAG_ATTR_VALUE, state->weight_variable < 0 ? spec.reqspace : spec.reqspace - 1));
  if (spec.dynamics & DYN_CONF_EQUIV) {
    const double equiv = (1.0 - 2.0 * state->alpha) * 100.0 + kLevelAddend;
    // This level goes out as an integer, unlike the two above, so the cast drops the fraction.
    // Without the addend 65.99999999999999 would be sent as 65 instead of 66.
    send_dynamic(table, "confequiv", item_int(TAG_ATTR_VALUE, static_cast<int32_t>(equiv)));
  }
}

// The caller treats nonzero as printed. PrintRule::none puts no condition on the column, so it
// leaves the switch and gives 1.
int32_t print_value(const BorvaState* state, PrintRule rule) {
  switch (rule) {
    case PrintRule::equal_or_umpu: return state->ci_equal_tailed == 1 || state->ci_umpu == 1;
    case PrintRule::equal_tailed: return state->ci_equal_tailed;
    case PrintRule::umpu: return state->ci_umpu;
    case PrintRule::none: break;
  }
  return 1;
}

// The index follows probt(): 0 is two-sided, 1 lower, 2 upper. Another value of sides takes the
// two-sided header, which also keeps the index inside the three entries.
TableText pvalue_header(const BorvaState* state, const ColumnSpec& column) {
  const int32_t sides = state->sides >= 0 && state->sides <= 2 ? state->sides : 0;
  return column.header_by_sides[sides];
}

// The label of a column: a catalogue message, or the CLASS variable's name.
TextHandle column_label(const BorvaState* state, const ColumnSpec& column) {
  if (column.class_name_label) return host_text_from_chars(state->class_name, state->class_name_length);
  return text_from_message(column.label);
}

// One MSG_ADD_COLUMN of the column bound to row_values[entry] (numeric) or
// to its row cell (character).
void add_column(BorvaState* state, HostObject* table, const ColumnSpec& column, int32_t entry) {
  // Every column of a table has its value cell within row_values, and a
  // character column a row cell of the step.
  ZAV_ASSERT(entry >= 0 && entry < ROW_VALUE_COUNT);
  // Only the upper bound is checked, because a negative cell is valid: it marks a column without a
  // row cell, and text_cell is then null.
  ZAV_ASSERT(column.cell < ROW_CELL_COUNT);
  // The column is given the address of its cell, not a value. The row writers later change the
  // contents in place, so the cells must stay where they are for as long as the table is open.
  double* value_cell = &state->row_values[entry];
  char* text_cell = column.cell >= 0 ? state->row_cells[column.cell] : nullptr;
  // Eleven is the longest list, that of a lead column with a print attribute: five items for type,
  // name, label, data and length, then three pairs of attribute name and value. A new item in that
  // case needs a larger array.
  ObjectItem items[11];
  int64_t count = 0;
  switch (column.form) {
    case ColumnForm::lead:
    case ColumnForm::text: {
      // One width serves as data length, minimum and maximum, which fixes the column at exactly
      // the bytes read from its cell.
      const int32_t w = column_width(state, column);
      items[count++] = item_int(TAG_COLUMN_TYPE, COLUMN_CHARACTER);
      items[count++] = item_text(TAG_NAME, chars(column.name));
      items[count++] = item_text(TAG_LABEL, column_label(state, column));
      items[count++] = item_pointer(TAG_DATA, ITEM_POINTER, text_cell);
      items[count++] = item_int(TAG_LENGTH, w);
      items[count++] = attr_name("MinimumWidth");
      items[count++] = item_int(TAG_ATTR_VALUE, w);
      items[count++] = attr_name("MaximumWidth");
      items[count++] = item_int(TAG_ATTR_VALUE, w);
      if (column.print_attribute) {
        items[count++] = attr_name(column.print_attribute);
        items[count++] = item_bool(TAG_ATTR_VALUE, state->variables_in_one_table != 0);
      }
      break;
    }
    case ColumnForm::statistic:
    case ColumnForm::probability:
      define_column(table, text_from_message(column.label), column.name,
                    column.form == ColumnForm::statistic ? "s" : "p", value_cell);
      // define_column has already added the column, so this skips the common send below, which
      // would add another one with no items.
      return;
    case ColumnForm::plain:
    case ColumnForm::plain_print:
      items[count++] = item_int(TAG_COLUMN_TYPE, COLUMN_DOUBLE);
      items[count++] = item_text(TAG_NAME, chars(column.name));
      items[count++] = item_text(TAG_LABEL, text_from_message(column.label));
      items[count++] = item_pointer(TAG_DATA, ITEM_POINTER, value_cell);
      if (column.form == ColumnForm::plain_print) {
        items[count++] = attr_name("PrintIt");
        items[count++] = item_bool(TAG_ATTR_VALUE, print_value(state, column.print) != 0);
      }
      break;
    // No label is sent here. The header depends on SIDES and travels as the ProbtHeader attribute
    // instead.
    case ColumnForm::pvalue:
      items[count++] = item_int(TAG_COLUMN_TYPE, COLUMN_DOUBLE);
      items[count++] = item_text(TAG_NAME, chars(column.name));
      items[count++] = item_pointer(TAG_DATA, ITEM_POINTER, value_cell);
      items[count++] = attr_name("ProbtHeader");
      items[count++] = item_text(TAG_ATTR_VALUE, text_from_message(pvalue_header(state, column)));
      break;
    case ColumnForm::comparator:
    case ColumnForm::one_char:
      items[count++] = item_int(TAG_COLUMN_TYPE, COLUMN_CHARACTER);
      items[count++] = item_text(TAG_NAME, chars(column.name));
      // The two one-character forms differ only in this item: a comparator column has no label of
      // its own.
      if (column.form == ColumnForm::one_char) items[count++] = item_text(TAG_LABEL, column_label(state, column));
      items[count++] = item_pointer(TAG_DATA, ITEM_POINTER, text_cell);
      items[count++] = item_int(TAG_LENGTH, 1);
      items[count++] = item_int(TAG_FORMAT_WIDTH, 1);
      break;
  }
  ZAV_ASSERT(count <= static_cast<int64_t>(std::size(items)));
  send_message(table, nullptr, MSG_ADD_COLUMN, count, items);
}

}  // namespace

// Logs the status, raises the code to RC_SYSTEM_ERROR and ends the step with
// everything the step holds released (the other tables, the manager, the
// reader and the step's memory).
void end_step_on_refusal(BorvaState* state, int32_t status) { end_step_with_system_error(state, status); }

double standard_missing_value() { return host_root->constants->standard_missing_value; }

// True when arithmetic on the value makes sense. Infinities, NaNs and the not-computed marker are
// excluded, so that doubling or squaring never alters them.
bool is_ordinary(double v) { return !exponent_all_ones(v) && !is_not_computed(v); }

double cell_value_doubled(double v) { return is_ordinary(v) ? 2.0 * v : cell_value(v); }

double cell_value_squared(double v) {
  // 1.3407807929942596e+154, the square root of the largest double: a value
  // at or above it cannot be squared.
  constexpr double kSquareLimit = std::bit_cast<double>(0x5FEFFFFFFFFFFFFFull);
  if (!is_ordinary(v)) return cell_value(v);
  // 3 gives 9, while 1e200 would overflow to infinity and is shown as the not-applicable missing
  // value instead.
  return v < kSquareLimit ? v * v : std::bit_cast<double>(MISSING_NOT_APPLICABLE_BITS);
}

// Infinities and NaNs are returned first, just as they came, so a particular missing code is not
// replaced by the standard one. Only the not-computed marker becomes the standard missing value.
double cell_value(double v) {
  if (exponent_all_ones(v)) return v;
  if (is_not_computed(v)) return standard_missing_value();
  return v;
}

// A cell number out of range would write past the step's row cells: the
// text is then not written, and the step ends with a system error.
void set_cell_message(BorvaState* state, int32_t cell, TableText message) {
  if (ZAV_NEVER(cell < 0 || cell >= ROW_CELL_COUNT)) return;
  char* text = state->row_cells[cell];
  const int32_t capacity = state->row_cell_capacity[cell];
  // A cell that the step did not set up has no buffer or no capacity, and the text is dropped
  // without an error.
  if (!text || capacity <= 0) return;
  std::memset(text, ' ', static_cast<size_t>(capacity));
  message_to_buffer(text, capacity, message);
}

void set_cell_text(BorvaState* state, int32_t cell, const char* bytes, int32_t length) {
  if (ZAV_NEVER(cell < 0 || cell >= ROW_CELL_COUNT)) return;
  char* text = state->row_cells[cell];
  const int32_t capacity = state->row_cell_capacity[cell];
  if (!text || capacity <= 0) return;
  // Cells have a fixed width and no terminator, so the blanks must go in first. Otherwise "Drug"
  // written over "Placebo" would read "Drugebo".
  std::memset(text, ' ', static_cast<size_t>(capacity));
  // A length of zero or less leaves the cell blank, and a longer text is cut: 12 bytes into a cell
  // of 8 lose the last 4.
  if (length > 0) std::memcpy(text, bytes, static_cast<size_t>(std::min(length, capacity)));
}

namespace {

// The names the lead writers asked for in the running step, by data set and
// variable number: every table of an analysis shows the same one or two, in
// every BY group. A name points into the host's variable descriptor, which
// stays valid and unchanged for the data set's life; the names are
// forgotten at the start of every step.
struct KeptName {
  // Part of the key, because the same variable number means another variable in another data set.
  const zav::DatasetHandle* dataset;
  int32_t number = -1;  // -1: none kept
  VariableName name;
};
constexpr int32_t kKeptNames = 32;
KeptName kept_names[kKeptNames] = {};

}  // namespace

void forget_variable_names() {
  // Clearing the number is enough, since a lookup accepts an entry only when its number equals a
  // requested number of 0 or above.
  for (KeptName& k : kept_names) k.number = -1;
}

// Each number has one possible place, its remainder by 32. Numbers 3 and 35 therefore replace each
// other, which costs another host call but never gives a wrong name, as number and data set are
// both compared.
VariableName variable_name(BorvaState* state, int32_t number) {
  auto* dataset = reinterpret_cast<zav::DatasetHandle*>(state->dataset);
  // The unsigned cast keeps the index in range for a negative number: -1 becomes 4294967295 and
  // lands on entry 31, where a signed remainder would give -1.
  KeptName& kept = kept_names[static_cast<uint32_t>(number) % kKeptNames];
  if (number >= 0 && kept.number == number && kept.dataset == dataset) return kept.name;
  zav::VariableInfo* info = nullptr;
  VariableName name;
  const int32_t status = host_get_variable_info(dataset, number, &info);
  // A refused lookup or an empty name returns a default VariableName and is not kept, so the next
  // call asks the host again.
  if (status == 0 && info && info->name && info->name_length > 0) {
    name.text = info->name;
    name.length = info->name_length;
    kept = {dataset, number, name};
  }
  return name;
}

// Writes at offset *used and moves it on by the bytes copied, so calls can be chained. With
// capacity 10 and *used 7, a text of 5 adds 3 bytes and later calls add nothing. Bytes after *used
// are not blanked here.
void append_to_cell(BorvaState* state, int32_t cell, int32_t* used, const char* bytes, int32_t length) {
  if (ZAV_NEVER(cell < 0 || cell >= ROW_CELL_COUNT)) return;
  ZAV_ASSERT(*used >= 0 && *used <= state->row_cell_capacity[cell]);
  const int32_t room = state->row_cell_capacity[cell] - *used;
  const int32_t n = std::min(length, room);
  if (n <= 0) return;
  std::memcpy(state->row_cells[cell] + *used, bytes, static_cast<size_t>(n));
  *used += n;
}

// Each result is a single character, matching the length of 1 that comparator columns declare. A
// value other than 0 or 1 gives a blank.
const char* comparator_text(int32_t within) { return within == 1 ? "<" : within == 0 ? ">" : " "; }

TableText difference_message(const BorvaState* state) {
  return state->ratio ? msg::TEXT_RATIO : msg::TEXT_DIFFERENCE;
}

// Measures by writing the message into a scratch buffer with the same function that
// set_cell_message uses, so that width and cell text agree.
int32_t message_length(TableText message) {
  char scratch[kMeasureBufferSize];
  return message_to_buffer(scratch, kMeasureBufferSize, message);
}

namespace {

int32_t label_length(const char* label) { return label ? static_cast<int32_t>(std::strlen(label)) : 0; }

}  // namespace

// Each rule yields at least 1, even when the labels or names are empty, and the result is then
// limited to the capacity of the column's cell.
int32_t column_width(const BorvaState* state, const ColumnSpec& column) {
  int32_t w = 1;
  switch (column.width) {
    case WidthRule::class_levels:
      // The difference or ratio text is measured along with the level labels: labels of 4 and 7
      // characters beside a text of 10 give 10.
      w = std::max({1, label_length(state->class_label[0]), label_length(state->class_label[1]),
                    message_length(difference_message(state))});
      break;
    case WidthRule::treatment_levels:
      w = std::max({1, label_length(state->treatment_label[0]), label_length(state->treatment_label[1]),
                    message_length(difference_message(state))});
      break;
    case WidthRule::difference_text:
      w = std::max(1, message_length(difference_message(state)));
      break;
    case WidthRule::method:
      w = std::max({1, message_length(msg::TEXT_POOLED), message_length(msg::TEXT_SATTERTHWAITE)});
      // The Cochran text widens the column only when that test was requested.
      if (state->cochran) w = std::max(w, message_length(msg::TEXT_COCHRAN));
      break;
    case WidthRule::pair_plus_one:
      w = std::max(1, state->pair_name_width + 1);
      break;
    case WidthRule::treatment_names:
      w = std::max({1, state->treatment_name_length[0], state->treatment_name_length[1]});
      break;
    case WidthRule::variable_name:
      w = state->variable_name_width > 0 ? state->variable_name_width : 1;
      break;
    case WidthRule::pair_name:
      // The 3 extra characters are added only to a known width: 12 gives 15, but 0 gives 1 and not
      // 3.
      w = state->pair_name_width > 0 ? state->pair_name_width + 3 : 1;
      break;
    case WidthRule::messages: {
      w = 0;
      // Measuring stops at the first empty message, so a column's messages must be filled from the
      // front without gaps.
      for (int k = 0; k < kMaxWidthMessages && has_text(column.messages[k]); ++k) {
        const int32_t length = message_length(column.messages[k]);
        w = k == 0 ? std::max(length, 1) : std::max(w, length);
      }
      if (w < 1) w = 1;
      break;
    }
    case WidthRule::one:
    case WidthRule::none:
      w = 1;
      break;
  }
  // The host reads w bytes of the cell at every row: never more than it holds.
  if (column.cell >= 0) {
    const int32_t capacity = state->row_cell_capacity[column.cell];
    if (capacity > 0 && w > capacity) w = capacity;
  }
  return w;
}

// The order of messages matters: the object is created, the lead columns are added, then the
// dynamic attributes, then the other columns, and MSG_END_COLUMNS closes the definition. The
// slot's template name is filled in first.
void define_table(BorvaState* state, const DesignSpec& design, const TableSpec& table) {
  const int32_t slot = table.slot;
  static constexpr char kProductPath[] = "Quor.Borva.";
  char* template_name = state->template_names[slot];
  const size_t path_length = sizeof kProductPath - 1;
  // The name is cut so that the 11 characters of the path, the name and the terminator fit in
  // TEMPLATE_NAME_SIZE. A table named "ConfLimits" gives "Quor.Borva.ConfLimits".
  const size_t name_length = std::min(std::strlen(table.name), TEMPLATE_NAME_SIZE - 1 - path_length);
  std::memcpy(template_name, kProductPath, path_length);
  std::memcpy(template_name + path_length, table.name, name_length);
  template_name[path_length + name_length] = '\0';

  const TextHandle name = chars(table.name);
  // A design without a separate lognormal label falls back to the ordinary one.
  const TableText label_message =
      state->lognormal && has_text(table.label_lognormal) ? table.label_lognormal : table.label;
  const TextHandle label = text_from_message(label_message);
  // The host returns the new object in the third item, which is read below as create[2]. Label and
  // name may change places because they come after it.
  ObjectItem create[6] = {
      item_string(TAG_CLASS_FAMILY, "qrx", 3),
      item_string(TAG_CLASS_NAME, "data", 4),
      item_pointer(TAG_RESULT, ITEM_OBJECT, nullptr),
      item_int(TAG_POSITION, -1),
      table.label_first ? item_text(TAG_LABEL, label) : item_text(TAG_NAME, name),
      table.label_first ? item_text(TAG_NAME, name) : item_text(TAG_LABEL, label),
  };
  const int32_t status = send_message(host_object(state->output_manager), nullptr, MSG_CREATE_OBJECT, 6, create);
  // The object is stored before the status is checked, so that the step already holds whatever was
  // returned when a refusal releases everything.
  store_object(state->table_objects[slot], create[2].value.ptr);
  if (status < 0) end_step_on_refusal(state, status);

  HostObject* object = host_object(state->table_objects[slot]);
  ResolvedColumns columns;
  resolve_columns(state, design, table, &columns);
  for (int32_t p = 0; p < columns.count; ++p) {
    // With 2 lead columns out of 8, the attributes go out once, just before the column at position
    // 2.
    if (p == columns.lead_count) send_dynamics(state, object, table);
    // The value entry follows the position in the resolved list plus the table's offset, so the
    // row writer must fill row_values by the same count.
    add_column(state, object, *columns.columns[p], p + table.value_offset);
  }
  // When there are only lead columns the loop never reaches lead_count, and the attributes are
  // sent here instead.
  if (columns.count == columns.lead_count) send_dynamics(state, object, table);

  const int32_t end = send_message(object, nullptr, MSG_END_COLUMNS, 0, nullptr);
  if (end < 0) end_step_on_refusal(state, end);
}

}  // namespace zav::tables
