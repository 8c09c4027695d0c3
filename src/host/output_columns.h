// The output toolkit: one column of a table or data object from a column
// kind letter (define_column), a whole generic data object from parallel
// arrays, named facts and their lookup through parent objects, and value
// arrays with named dimensions. A refused message is logged with
// host_log_status and reported to the caller; the step goes on.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

// Decodes the first letter of `kind`: format name ("PVALUE" or null),
// decimals, column type (TAG_COLUMN_TYPE) and format width. format_name and
// decimals are set before the letter is looked at; a letter outside the
// table gives type 0 and width 0 (no column type the host accepts).
void decode_column_kind(const char* kind, const char** format_name, std::int32_t* decimals, std::int32_t* type,
                        std::int32_t* width);

// Adds one column to a table or data object: label a text handle, name
// NUL-terminated, kind a kind text, cell the address the host reads at each
// row. Returns 0, or 1 after a refusal (logged).
std::int32_t define_column(HostObject* table, TextHandle label, const char* name, const char* kind, void* cell);

// What create_generic_table reads: one data object and its columns.
struct GenericTableDescription {
  TextHandle label;
  const char* name;
  const TextHandle* column_labels;
  const char* const* column_names;
  const char* column_kinds;  // one letter per column
  void* const* cells;
  std::int32_t column_count;
};

// Creates a data object under `manager` with the described columns and ends
// its columns; returns it, or null after a refusal (logged).
HostObject* create_generic_table(const GenericTableDescription* description, HostObject* manager);

// Adds one fact (label, value at `value`, kind letter d, i, l, n, p or s).
// Returns 0, or 1 after a refusal (logged) or an unknown letter (reported
// with host_internal_error).
std::int32_t qrxaddfact(HostObject* object, TextHandle label, const void* value, const char* kind);

// MSG_ADD_FACT with a positional name and value item: the item itself when
// copy is nonzero, else a one-item list pointing at it. Returns the status.
std::int32_t add_fact_entry(HostObject* object, TextHandle name, ObjectItem* value, std::int32_t copy);

// The most parent objects get_fact_with_parent follows before it gives up
// (a guard against a cycle of parents).
inline constexpr std::int32_t FACT_PARENT_LIMIT = 64;

// Reads the fact `name` of `object` into *result, following the "^P_S_T^"
// parent chain when follow_parent is nonzero and the fact is absent; a zero
// item when it is not found. Returns result.
ObjectItem* get_fact_with_parent(ObjectItem* result, HostObject* object, TextHandle name,
                                 std::int32_t follow_parent);

// Value arrays: count x count named by `names` (both dimensions), count x
// count named by a variable, and one row of count values. Each returns 0, or
// 1 after a refusal (logged). handles receives count text handles.
std::int32_t send_array_with_names(HostObject* object, TextHandle template_name, TextHandle* handles,
                                   double* values, std::int32_t count, const char* const* names,
                                   std::int32_t option, std::int32_t reserved, TextHandle name, TextHandle label,
                                   TextHandle text);
std::int32_t send_array_with_variables(HostObject* object, TextHandle template_name, double* values,
                                       std::int32_t count, VariableInfo* variable, std::int32_t option,
                                       std::int32_t reserved, TextHandle name, TextHandle label, TextHandle text);
std::int32_t send_array_row(HostObject* object, TextHandle template_name, TextHandle* handles, double* values,
                            std::int32_t count, const char* const* names, std::int32_t option,
                            std::int32_t reserved, TextHandle name, TextHandle label);

}  // namespace zav
