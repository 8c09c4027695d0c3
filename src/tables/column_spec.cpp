// Choosing the columns of a table for the step's options.
#include "tables/column_spec.h"

#include "zav/verify.h"

namespace zav::tables {

// The three predicates here test a spec's condition bits against the step's options: each set bit
// can only rule the item out, so 0 always passes and combined bits must all hold. resolve_columns
// applies column_is_used to the design's lead columns, then to the table's own, and that order
// fixes every position.
bool table_is_created(const BorvaState* state, const TableSpec& table) {
  if ((table.condition & TABLE_NOT_RATIO_FORMS) && state->ratio_forms) return false;
  if ((table.condition & TABLE_NOT_TOST) && state->tost) return false;
  if ((table.condition & TABLE_ONLY_TOST) && !state->tost) return false;
  if ((table.condition & TABLE_NOT_IGNORE_PERIOD) && state->ignore_period) return false;
  return true;
}

// For example, ONLY_LOGNORMAL | NOT_RATIO_FORMS (1 | 8 = 9) keeps a column only with lognormal set
// and ratio_forms clear.
bool column_is_used(const BorvaState* state, const ColumnSpec& column) {
  const uint8_t c = column.condition;
  if ((c & ONLY_LOGNORMAL) && !state->lognormal) return false;
  if ((c & NOT_LOGNORMAL) && state->lognormal) return false;
  if ((c & ONLY_RATIO_FORMS) && !state->ratio_forms) return false;
  if ((c & NOT_RATIO_FORMS) && state->ratio_forms) return false;
  if ((c & ONLY_RATIO) && !state->ratio) return false;
  if ((c & NOT_RATIO) && state->ratio) return false;
  if ((c & NOT_IGNORE_PERIOD) && state->ignore_period) return false;
  return true;
}

bool row_is_written(const BorvaState* state, uint8_t condition) {
  if ((condition & ROW_NOT_IGNORE_PERIOD) && state->ignore_period) return false;
  if ((condition & ROW_ONLY_IGNORE_PERIOD) && !state->ignore_period) return false;
  // Index 0 already counts as a WEIGHT variable; only a negative value lets the row through.
  if ((condition & ROW_COCHRAN) && !(state->cochran && state->weight_variable < 0)) return false;
  return true;
}

// The result points into the design's and table's arrays, so these must outlive it.
void resolve_columns(const BorvaState* state, const DesignSpec& design, const TableSpec& table,
                     ResolvedColumns* out) {
  out->count = 0;
  for (int32_t k = 0; k < design.lead_count; ++k)
    if (column_is_used(state, design.lead_columns[k]) && out->count < kMaxColumns)
      out->columns[out->count++] = &design.lead_columns[k];
  // Taken before the table's columns join, so it counts only the lead columns kept.
  out->lead_count = out->count;
  // Positions continue: after one lead column, the first kept column is at 1, hence row_values[2]
  // with value_offset 1.
  for (int32_t k = 0; k < table.column_count; ++k)
    if (column_is_used(state, table.columns[k]) && out->count < kMaxColumns)
      out->columns[out->count++] = &table.columns[k];
  // The table's value cells follow its offset within row_values.
  ZAV_ASSERT(table.value_offset + out->count <= ROW_VALUE_COUNT);
}

// Matches the slot field, not the array index.
const TableSpec* find_table(const DesignSpec& design, int32_t slot) {
  for (int32_t k = 0; k < design.tables_listed; ++k)
    if (design.tables[k].slot == slot) return &design.tables[k];
  return nullptr;
}

}  // namespace zav::tables
