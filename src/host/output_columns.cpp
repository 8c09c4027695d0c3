// The output toolkit: columns by kind letter, generic data objects, facts
// and value arrays, each turned into the object messages the host reads.
#include "host/output_columns.h"

#include <cstring>

#include "host/host_services.h"
#include "host/object_messages.h"
#include "zav/column_kinds.h"

namespace zav {

namespace {

// What one kind letter stands for. A row with a format_name has its format sent by name;
// define_column then leaves out the width and decimals.
struct ColumnKind {
  char letter;
  const char* format_name;
  std::int32_t decimals;
  std::int32_t type;
  std::int32_t width;
};

constexpr ColumnKind kColumnKinds[] = {
    {'L', nullptr, 0, COLUMN_LONG, 6},       {'c', nullptr, 0, COLUMN_CHARACTER, 9},
    {'d', nullptr, 0, COLUMN_INT, 3},        {'g', nullptr, FORMAT_DECIMALS_BEST, COLUMN_DOUBLE, 12},
    {'i', nullptr, 0, COLUMN_INT, 6},        {'l', nullptr, 0, COLUMN_CHARACTER, 30},
    {'n', nullptr, FORMAT_DECIMALS_BEST, COLUMN_DOUBLE, 8},    {'p', "PVALUE", 0, COLUMN_DOUBLE, 6},
    {'s', nullptr, 2, COLUMN_DOUBLE, 5},     {'t', nullptr, 0, COLUMN_CHARACTER, 15},
};

// The cell length of a character kind: -256 for "l", -32 otherwise.
std::int32_t kind_length(const char* kind) { return kind && kind[0] == 'l' ? -256 : -32; }

// Logs the negative status and turns it into the 1 that the senders here return for failure, so
// their callers test for nonzero, not for a negative value.
std::int32_t log_refusal(std::int32_t status) {
  host_log_status(0, status);
  return 1;
}

// An empty object item for the host to fill in during the send; the caller reads the pointer back
// from the item afterwards.
ObjectItem object_slot(std::int16_t tag) { return item_pointer(tag, ITEM_OBJECT, nullptr); }

}  // namespace

// Only the first character of kind counts, so "p" and "pct" give the same row. A null, empty or
// unknown kind is no error here: it leaves a null format name and zeros.
void decode_column_kind(const char* kind, const char** format_name, std::int32_t* decimals, std::int32_t* type,
                        std::int32_t* width) {
  *format_name = nullptr;
  *decimals = 0;
  *type = 0;
  *width = 0;
  const char letter = kind ? kind[0] : '\0';
  for (const ColumnKind& k : kColumnKinds) {
    if (k.letter == letter) {
      *format_name = k.format_name;
      *decimals = k.decimals;
      *type = k.type;
      *width = k.width;
      return;
    }
  }
}

// Sends one of three item lists, chosen by the decoded kind: named format, character, or plain
// width and decimals. Returns 0, or 1 after logging a refusal.
std::int32_t define_column(HostObject* table, TextHandle label, const char* name, const char* kind, void* cell) {
  const char* format_name;
  std::int32_t decimals, type, width;
  decode_column_kind(kind, &format_name, &decimals, &type, &width);
  const std::int32_t length = kind_length(kind);
  ObjectItem items[6];
  // Each branch must set count to the number of items it fills, because the rest of the array
  // stays uninitialised.
  std::int64_t count;
  // Tested before the type, so kind "p" comes here although its type is COLUMN_DOUBLE: it sends
  // the name PVALUE and a length of -32, and its width of 6 is not sent.
  if (format_name) {
    items[0] = item_text(TAG_FORMAT_NAME, host_text_from_chars(format_name, -1));
    items[1] = item_text(TAG_NAME, host_text_from_chars(name, -1));
    items[2] = item_text(TAG_LABEL, label);
    items[3] = item_pointer(TAG_DATA, ITEM_POINTER, cell);
    items[4] = item_int(TAG_LENGTH, length);
    items[5] = item_int(TAG_COLUMN_TYPE, type);
    // Character columns carry a cell length in place of width and decimals: -256 for "l", -32 for
    // "c" and "t".
    count = 6;
  } else if (type == COLUMN_CHARACTER) {
    items[0] = item_text(TAG_NAME, host_text_from_chars(name, -1));
    items[1] = item_text(TAG_LABEL, label);
    items[2] = item_pointer(TAG_DATA, ITEM_POINTER, cell);
    items[3] = item_int(TAG_LENGTH, length);
    items[4] = item_int(TAG_COLUMN_TYPE, COLUMN_CHARACTER);
    count = 5;
  } else {
    items[0] = item_int(TAG_FORMAT_WIDTH, width);
    items[1] = item_int(TAG_FORMAT_DECIMALS, decimals);
    items[2] = item_text(TAG_NAME, host_text_from_chars(name, -1));
    items[3] = item_text(TAG_LABEL, label);
    items[4] = item_pointer(TAG_DATA, ITEM_POINTER, cell);
    items[5] = item_int(TAG_COLUMN_TYPE, type);
    count = 6;
  }
  // Only a negative status is a refusal; zero and positive values both count as success.
  const std::int32_t status = send_message(table, nullptr, MSG_ADD_COLUMN, count, items);
  return status < 0 ? log_refusal(status) : 0;
}

// Builds the table in a fixed order: create the object through manager, add each column, give it
// its named format if it has one, then end the columns. The first refusal is logged and gives
// null, and no later message is sent.
HostObject* create_generic_table(const GenericTableDescription* d, HostObject* manager) {
  ObjectItem create[6] = {
      item_string(TAG_CLASS_FAMILY, "qrx", 3),
      item_string(TAG_CLASS_NAME, "data", 4),
      object_slot(TAG_RESULT),
      item_int(TAG_POSITION, -1),
      item_text(TAG_LABEL, d->label),
      item_text(TAG_NAME, host_text_from_chars(d->name, -1)),
  };
  std::int32_t status = send_message(manager, nullptr, MSG_CREATE_OBJECT, 6, create);
  if (status < 0) {
    log_refusal(status);
    return nullptr;
  }
  // The new object comes back in the TAG_RESULT item, so this index must follow that item if the
  // list above is reordered.
  auto* object = static_cast<HostObject*>(create[2].value.ptr);
  for (std::int32_t i = 0; i < d->column_count; ++i) {
    // column_kinds holds one letter per column, and the letter is made into a text of its own for
    // the decoder: with "cnp", column 2 (counting from 0) gets the kind "p".
    const char kind[2] = {d->column_kinds[i], '\0'};
    const char* format_name;
    std::int32_t decimals, type, width;
    decode_column_kind(kind, &format_name, &decimals, &type, &width);
    // Unlike define_column, this sends the same seven items for every kind, including the width of
    // a column that has a named format; the format name follows in a message of its own.
    ObjectItem column[7] = {
        item_int(TAG_FORMAT_WIDTH, width),
        item_int(TAG_FORMAT_DECIMALS, decimals),
        item_text(TAG_NAME, host_text_from_chars(d->column_names[i], -1)),
        item_text(TAG_LABEL, d->column_labels[i]),
        item_pointer(TAG_DATA, ITEM_POINTER, d->cells[i]),
        item_int(TAG_LENGTH, kind_length(kind)),
        item_int(TAG_COLUMN_TYPE, type),
    };
    status = send_message(object, nullptr, MSG_ADD_COLUMN, 7, column);
    if (status < 0) {
      log_refusal(status);
      return nullptr;
    }
    if (format_name) {
      // The host's column numbers start at 1, so the column at i = 0 is number 1. The column has
      // to be added before this message can refer to it.
      ObjectItem format[2] = {
          item_int(TAG_COLUMN_NUMBER, i + 1),
          item_text(TAG_FORMAT_NAME, host_text_from_chars(format_name, -1)),
      };
      status = send_message(object, nullptr, MSG_SET_COLUMN_FORMAT, 2, format);
      if (status < 0) {
        log_refusal(status);
        return nullptr;
      }
    }
  }
  status = send_message(object, nullptr, MSG_END_COLUMNS, 0, nullptr);
  if (status < 0) {
    log_refusal(status);
    return nullptr;
  }
  return object;
}

// The kind decides how value is read: an int32 for "d" and "i", a double for "n" and "p", a
// NUL-terminated text for "l" and "s". A null value is accepted only for the two text kinds, which
// then send an empty text of width 0.
std::int32_t qrxaddfact(HostObject* object, TextHandle label, const void* value, const char* kind) {
  ObjectItem items[3];
  items[0] = item_text(TAG_LABEL, label);
  // Three items is the usual case; "d" and "i" lower the count because they fill no third item.
  std::int64_t count = 3;
  const char letter = kind ? kind[0] : '\0';
  switch (letter) {
    case 'd':
      // value still points to an int32 here; it is widened only when the item is built, so reading
      // eight bytes from it would run past the caller's variable.
      items[1] = item_long(TAG_ATTR_VALUE, *static_cast<const std::int32_t*>(value));
      count = 2;
      break;
    case 'i':
      items[1] = item_int(TAG_ATTR_VALUE, *static_cast<const std::int32_t*>(value));
      count = 2;
      break;
    case 'l': {
      const char* text = static_cast<const char*>(value);
      const auto length = static_cast<std::int32_t>(text ? std::strlen(text) : 0);
      items[1] = item_text(TAG_ATTR_VALUE, host_text_from_chars(text ? text : "", length));
      items[2] = item_int(TAG_FORMAT_WIDTH, length);
      break;
    }
    case 'n':
      items[1] = item_double(TAG_ATTR_VALUE, *static_cast<const double*>(value));
      items[2] = item_text(TAG_FORMAT_NAME, host_text_from_chars("BEST8.", -1));
      break;
    case 'p':
      items[1] = item_double(TAG_ATTR_VALUE, *static_cast<const double*>(value));
      items[2] = item_text(TAG_FORMAT_NAME, host_text_from_chars("PNAME6.", -1));
      break;
    case 's': {
      const char* text = static_cast<const char*>(value);
      std::size_t length = text ? std::strlen(text) : 0;
      // Unlike "l", this kind limits the text: 300 characters are sent as the first 256, with a
      // width of 256 to match.
      if (length > 256) length = 256;
      items[1] = item_text(TAG_ATTR_VALUE, host_text_from_chars(text ? text : "", static_cast<std::int32_t>(length)));
      items[2] = item_int(TAG_FORMAT_WIDTH, static_cast<std::int32_t>(length));
      break;
    }
    default:
      // An unknown kind is reported and nothing is sent; the result is 1, the same as for a
      // refusal by the host.
      host_internal_error("qrxaddfact: unknown format %s", kind ? kind : "");
      return 1;
  }
  const std::int32_t status = send_message(object, nullptr, MSG_ADD_FACT, count, items);
  return status < 0 ? log_refusal(status) : 0;
}

// Returns the host's status as it is and logs nothing, unlike qrxaddfact, so callers must test for
// a negative status themselves.
std::int32_t add_fact_entry(HostObject* object, TextHandle name, ObjectItem* value, std::int32_t copy) {
  ObjectItem items[2];
  items[0] = item_text(TAG_NONE, name);
  if (copy) {
    // The item is copied so that clearing its tag leaves the caller's item alone. The copy is
    // shallow: any pointer in it still refers to the caller's data.
    items[1] = *value;
    items[1].tag = TAG_NONE;
  } else {
    // Here the host gets the address of the caller's item, as a list of one, so the item must be
    // valid during the send and keeps its own tag.
    items[1] = item_counted(TAG_NONE, ITEM_LIST, value, 1);
  }
  return send_message(object, nullptr, MSG_ADD_FACT, 2, items);
}

// Looks the fact up in object and, if follow_parent is set, in its parents in turn. Always returns
// result, which stays all zero when nothing is found, so callers must look at the item to tell.
ObjectItem* get_fact_with_parent(ObjectItem* result, HostObject* object, TextHandle name,
                                 std::int32_t follow_parent) {
  std::memset(result, 0, sizeof *result);
  for (std::int32_t parents = 0;; ++parents) {
    // Built anew on each pass, because the host writes its answer into the second item and the
    // next lookup must start from an empty list again.
    ObjectItem lookup[2] = {item_text(TAG_NONE, name), item_counted(TAG_NONE, ITEM_LIST, nullptr, 0)};
    const std::int32_t status = send_message(object, nullptr, MSG_GET_FACT, 2, lookup);
    if (status == 0) {
      // A list answer holds the address of the stored item, which is copied out; a null address
      // leaves the zeroed result. Any other type is itself the value.
      if (lookup[1].type == ITEM_LIST) {
        if (lookup[1].address) std::memcpy(result, lookup[1].address, sizeof *result);
      } else {
        *result = lookup[1];
      }
      return result;
    }
    // Only a not-found status leads on to the parent; any other failure ends the search. The limit
    // also stops a chain of parents that loops: FACT_PARENT_LIMIT parents are tried after the
    // first object.
    if (!is_status_not_found(status) || !follow_parent || parents >= FACT_PARENT_LIMIT) return result;
    // The parent is itself kept as a fact of the object, under this reserved name of 7 characters.
    ObjectItem parent[2] = {item_string(TAG_NONE, "^P_S_T^", 7), make_item(TAG_NONE, 0)};
    if (send_message(object, nullptr, MSG_GET_FACT, 2, parent) != 0) return result;
    object = static_cast<HostObject*>(parent[1].value.ptr);
    if (!object) return result;
  }
}

namespace {

// The 17 items shared by the two square array senders; dim1 and dim2 name
// the dimensions (name handles or variables).
std::int32_t send_square_array(HostObject* object, TextHandle template_name, double* values, std::int32_t count,
                               std::int32_t option, TextHandle name, TextHandle label, TextHandle text,
                               ObjectItem dim2, ObjectItem dim1) {
  // count goes into both dimensions, so a count of 3 describes a 3 by 3 array. The label is sent
  // twice, under TAG_LABEL and TAG_ARRAY_LABEL.
  ObjectItem items[17] = {
      item_text(TAG_TEMPLATE, template_name),
      item_text(TAG_NAME, name),
      item_text(TAG_LABEL, label),
      item_pointer(TAG_ARRAY_VALUES, ITEM_VALUES, values),
      item_int(TAG_ARRAY_DIM1, count),
      item_int(TAG_ARRAY_DIM2, count),
      item_string(TAG_ARRAY_CODE, "sc", 2),
      item_int(TAG_ARRAY_OPTION, option),
      dim2,
      dim1,
      item_int(TAG_UPDATE_MODE, 2),
      item_text(TAG_ARRAY_LABEL, label),
      item_int(TAG_ARRAY_FLAG, 1),
      item_int(TAG_ARRAY_FLAG_B, 1),
      item_char(TAG_ARRAY_BYTE_A, 0),
      item_char(TAG_ARRAY_BYTE_B, 0),
      item_text(TAG_ARRAY_TEXT, text),
  };
  const std::int32_t status = send_message(object, nullptr, MSG_ADD_VALUE_ARRAY, 17, items);
  return status < 0 ? log_refusal(status) : 0;
}

void fill_name_handles(TextHandle* handles, const char* const* names, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) handles[i] = host_text_from_chars(names[i], -1);
}

}  // namespace

// The caller supplies handles with room for count entries. They are filled before the send, since
// the items carry only their address, and the same list names both dimensions. The unnamed
// argument is ignored.
std::int32_t send_array_with_names(HostObject* object, TextHandle template_name, TextHandle* handles,
                                   double* values, std::int32_t count, const char* const* names,
                                   std::int32_t option, std::int32_t, TextHandle name, TextHandle label,
                                   TextHandle text) {
  fill_name_handles(handles, names, count);
  return send_square_array(object, template_name, values, count, option, name, label, text,
                           item_pointer(TAG_DIM2_NAMES, ITEM_HANDLE_POINTER, handles),
                           item_pointer(TAG_DIM1_NAMES, ITEM_HANDLE_POINTER, handles));
}

// Both dimensions point to the same variable information, so no name handles are made.
std::int32_t send_array_with_variables(HostObject* object, TextHandle template_name, double* values,
                                       std::int32_t count, VariableInfo* variable, std::int32_t option,
                                       std::int32_t, TextHandle name, TextHandle label, TextHandle text) {
  return send_square_array(object, template_name, values, count, option, name, label, text,
                           item_pointer(TAG_DIM2_VARIABLES, ITEM_VARIABLE, variable),
                           item_pointer(TAG_DIM1_VARIABLES, ITEM_VARIABLE, variable));
}

// Sends values as one row of count columns through the same message as the square arrays, but with
// a shorter item list. As there, handles must have room for count entries.
std::int32_t send_array_row(HostObject* object, TextHandle template_name, TextHandle* handles, double* values,
                            std::int32_t count, const char* const* names, std::int32_t option, std::int32_t,
                            TextHandle name, TextHandle label) {
  fill_name_handles(handles, names, count);
  ObjectItem items[12] = {
      item_text(TAG_TEMPLATE, template_name),
      item_text(TAG_NAME, name),
      item_text(TAG_LABEL, label),
      item_pointer(TAG_ARRAY_VALUES, ITEM_VALUES, values),
      item_int(TAG_ARRAY_DIM1, 1),
      item_int(TAG_ARRAY_DIM2, count),
      item_int(TAG_ARRAY_OPTION, option),
      item_pointer(TAG_DIM1_NAMES, ITEM_HANDLE_POINTER, handles),
      item_int(TAG_ARRAY_FLAG, 0),
      item_text(TAG_ARRAY_LABEL, label),
      item_int(TAG_ARRAY_FLAG, 1),
      item_int(TAG_ARRAY_FLAG_B, 1),
  };
  const std::int32_t status = send_message(object, nullptr, MSG_ADD_VALUE_ARRAY, 12, items);
  return status < 0 ? log_refusal(status) : 0;
}

}  // namespace zav
