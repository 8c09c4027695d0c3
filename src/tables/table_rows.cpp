// The row writer of every table: each RowSpec names the record or result
// block its numbers come from, the rule they are written by and the texts
// it puts into character cells; each numeric column names the quantity it
// shows. The columns in use, and so the cells, come from the same resolved
// list as the table's definition.
#include <algorithm>
#include <bit>
#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"
#include "host/object_messages.h"
#include "module_messages.h"
#include "tables/table_protocol.h"

namespace zav::tables {

namespace {

// Goes into a cell as it stands, without cell_value. It marks a quantity that has no meaning for
// the row; standard_missing_value() marks one for which there is no number.
double not_applicable_value() { return std::bit_cast<double>(MISSING_NOT_APPLICABLE_BITS); }

// One view of the two equivalence block layouts (equal and unequal variances).
struct EquivalenceView {
  // equivalence_view fills these fields by position, so a field added or moved here must be added
  // or moved in each of its three return lists too. Two neighbouring doubles swapped in only one
  // place would still compile.
  double t_lower, t_upper, df_lower, df_upper, prob_lower, prob_upper, lower_limit, upper_limit;
  int32_t lower_within, upper_within, equivalent;
};

// The row holds pointers to members, not data, so one constant row description serves every
// analysis: they are applied here to the results of current_analysis. The unequal block wins if a
// row names both.
EquivalenceView equivalence_view(const BorvaState* state, const RowSpec& row) {
  const AnalysisResults& r = state->results[state->current_analysis];
  if (row.equivalence_unequal) {
    const EquivalenceTestUnequal& e = r.*row.equivalence_unequal;
    return {e.t_lower,    e.t_upper,     e.df_lower,    e.df_upper,     e.prob_lower, e.prob_upper,
            e.lower_limit, e.upper_limit, e.lower_within, e.upper_within, e.equivalent};
  }
  if (row.equivalence) {
    const EquivalenceTest& e = r.*row.equivalence;
    // This layout has a single df, given twice so that the lower and upper rows read it the same
    // way as the two separate ones of the unequal block.
    return {e.t_lower,     e.t_upper,     e.df,           e.df,           e.prob_lower, e.prob_upper,
            e.lower_limit, e.upper_limit, e.lower_within, e.upper_within, e.equivalent};
  }
  // With no block named, cell_value turns the numbers into the standard missing value, and the
  // flags of -1 give blank comparators and TEXT_NOT_ASSESSED.
  return {NOT_COMPUTED, NOT_COMPUTED, NOT_COMPUTED, NOT_COMPUTED, NOT_COMPUTED, NOT_COMPUTED,
          NOT_COMPUTED, NOT_COMPUTED, -1,           -1,           -1};
}

// The larger one-sided p-value when both are ordinary numbers, else the
// standard missing value: an overall test with one side unknown is unknown.
double overall_p_value(double lower, double upper) {
  // For 0.01 and 0.03 the result is 0.03. The check has to come first: std::max compares with <,
  // which is false for a NaN, so std::max(0.02, NaN) would return 0.02 and pass one side off as
  // the overall result.
  if (is_ordinary(lower) && is_ordinary(upper)) return std::max(lower, upper);
  return standard_missing_value();
}

// These five are treated alike in three places of accumulator_value: not applicable under
// RULE_UNEQUAL, not applicable for a normal ratio, and copied rather than squared for half
// differences on the log scale.
bool is_spread(Quantity q) {
  return q == Quantity::spread || q == Quantity::spread_lcl || q == Quantity::spread_ucl ||
         q == Quantity::spread_umpu_lcl || q == Quantity::spread_umpu_ucl;
}

// A quantity of the row's accumulator record, written by the row's rule.
double accumulator_value(const BorvaState* state, const RowSpec& row, Quantity q) {
  using A = AnalysisAccumulator;
  const int32_t i = state->current_analysis;
  // Either the row names no record, or the state holds no array for the one it names; both must be
  // ruled out before indexing by analysis.
  if (!row.record || !(state->*row.record)) return standard_missing_value();
  const A& x = (state->*row.record)[i];
  const bool log = state->lognormal != 0;
  const bool half = (row.rule & RULE_HALF) != 0;
  const bool unequal = (row.rule & RULE_UNEQUAL) != 0;

  // Answered before any rule is looked at, so a count is never scaled: under RULE_HALF an n of 12
  // stays 12.
  if (q == Quantity::n) return cell_value(x.n);
  // Must precede the switch, whose spread cases do not look at `unequal` and would repeat the
  // pooled row's numbers in the unequal row.
  if (unequal && is_spread(q)) return not_applicable_value();
  if ((row.rule & RULE_SPREAD_NA_NORMAL_RATIO) && state->normal_ratio && (is_spread(q) || q == Quantity::std_err))
    return not_applicable_value();
  // Returns at once, so these extremes are not doubled or squared even under RULE_HALF. Without
  // acc_ratio the row's own minimum and maximum are used below.
  if ((q == Quantity::minimum || q == Quantity::maximum) && (row.rule & RULE_EXTREMES_FROM_RATIO) &&
      state->ratio_forms && state->acc_ratio) {
    const A& ratio = state->acc_ratio[i];
    return cell_value(q == Quantity::minimum ? ratio.minimum : ratio.maximum);
  }

  // The switch only picks a field, which leaves the scaling for half differences to be done once,
  // after it.
  double A::*field = nullptr;
  switch (q) {
    case Quantity::center: field = log ? &A::geometric_mean : &A::mean; break;
    case Quantity::center_lcl:
      field = unequal ? (log ? &A::geomean_lcl_unequal : &A::mean_lcl_unequal) : (log ? &A::geomean_lcl : &A::mean_lcl);
      break;
    case Quantity::center_ucl:
      field = unequal ? (log ? &A::geomean_ucl_unequal : &A::mean_ucl_unequal) : (log ? &A::geomean_ucl : &A::mean_ucl);
      break;
    // `half` matters here on the log scale only, where it selects a separate CV field; a std_dev
    // is doubled after the switch instead.
    case Quantity::spread: field = log ? (half ? &A::cv_4var : &A::cv) : &A::std_dev; break;
    case Quantity::spread_lcl: field = log ? (half ? &A::cv_4var_lcl : &A::cv_lcl) : &A::std_dev_lcl; break;
    case Quantity::spread_ucl: field = log ? (half ? &A::cv_4var_ucl : &A::cv_ucl) : &A::std_dev_ucl; break;
    case Quantity::spread_umpu_lcl:
      field = log ? (half ? &A::cv_4var_umpu_lcl : &A::cv_umpu_lcl) : &A::std_dev_umpu_lcl;
      break;
    case Quantity::spread_umpu_ucl:
      field = log ? (half ? &A::cv_4var_umpu_ucl : &A::cv_umpu_ucl) : &A::std_dev_umpu_ucl;
      break;
    case Quantity::std_err: field = &A::std_err; break;
    case Quantity::minimum: field = &A::minimum; break;
    case Quantity::maximum: field = &A::maximum; break;
    default: return standard_missing_value();
  }
  const double v = x.*field;
  if (!half) return cell_value(v);
  // Half differences: doubled on the data scale; on the log scale the
  // geometric means, limits and extremes squared, the CV columns copied.
  if (!log) return cell_value_doubled(v);
  // A doubled log difference is a squared ratio, as exp(2d) = exp(d)^2: a geometric mean of 1.5
  // becomes 2.25, where a mean of 1.5 on the data scale becomes 3.
  return is_spread(q) ? cell_value(v) : cell_value_squared(v);
}

// The number a column shows in a row.
double row_value(const BorvaState* state, const RowSpec& row, Quantity q) {
  const AnalysisResults& r = state->results[state->current_analysis];
  switch (q) {
    case Quantity::t_value:
      return row.test ? cell_value((r.*row.test).t_value) : standard_missing_value();
    case Quantity::df:
      // Replaces only df and prob; t_value still comes from row.test. The Cochran row of TTests
      // therefore names both blocks and shows the unequal test's t with Cochran's df and p-value.
      if ((row.rule & RULE_COCHRAN_DF) && row.cochran) return cell_value((r.*row.cochran).df);
      return row.test ? cell_value((r.*row.test).df) : standard_missing_value();
    case Quantity::prob:
      if ((row.rule & RULE_COCHRAN_DF) && row.cochran) return cell_value((r.*row.cochran).prob);
      return row.test ? cell_value((r.*row.test).prob) : standard_missing_value();
    case Quantity::lower_bound: return cell_value(state->lower_bound);
    case Quantity::upper_bound: return cell_value(state->upper_bound);
    case Quantity::equivalence_lower_limit: return cell_value(equivalence_view(state, row).lower_limit);
    case Quantity::equivalence_upper_limit: return cell_value(equivalence_view(state, row).upper_limit);
    case Quantity::equivalence_null:
    case Quantity::equivalence_t:
    case Quantity::equivalence_df:
    case Quantity::equivalence_prob: {
      const EquivalenceView e = equivalence_view(state, row);
      // The overall row has a p-value only. It must be handled before `lower` is set, since every
      // part other than lower is taken as upper from there on.
      if (row.part == EquivalencePart::overall)
        return q == Quantity::equivalence_prob ? cell_value(overall_p_value(e.prob_lower, e.prob_upper))
                                               : not_applicable_value();
      const bool lower = row.part == EquivalencePart::lower;
      switch (q) {
        // Each one-sided test has its own bound as null value: with bounds 0.8 and 1.25 the lower
        // row shows 0.8 and the upper row 1.25.
        case Quantity::equivalence_null: return cell_value(lower ? state->lower_bound : state->upper_bound);
        case Quantity::equivalence_t: return cell_value(lower ? e.t_lower : e.t_upper);
        case Quantity::equivalence_df: return cell_value(lower ? e.df_lower : e.df_upper);
        default: return cell_value(lower ? e.prob_lower : e.prob_upper);
      }
    }
    case Quantity::f_num_df:
    case Quantity::f_den_df:
    case Quantity::f_value:
    case Quantity::f_prob: {
      if (!row.folded_f) return standard_missing_value();
      const FoldedFTest& f = r.*row.folded_f;
      return cell_value(q == Quantity::f_num_df   ? f.num_df
                        : q == Quantity::f_den_df ? f.den_df
                        : q == Quantity::f_value  ? f.f_value
                                                  : f.prob_f);
    }
    case Quantity::none: return standard_missing_value();
    default: return accumulator_value(state, row, q);
  }
}

// Copies a zero-terminated label (nothing for a null one) into a cell.
void set_cell_label(BorvaState* state, int32_t cell, const char* label) {
  set_cell_text(state, cell, label ? label : "", label ? static_cast<int32_t>(std::strlen(label)) : 0);
}

// Copies bytes into a cell and ends them with a zero byte when it fits.
void set_cell_terminated(BorvaState* state, int32_t cell, const char* bytes, int32_t length) {
  // The order matters: set_cell_text blanks the whole cell, so a zero byte stored before it would
  // be lost. With a capacity of 32, a name of 5 bytes gets its zero at index 5 and blanks after
  // it, and a name of 32 bytes gets none.
  set_cell_text(state, cell, bytes, length);
  const int32_t capacity = state->row_cell_capacity[cell];
  const int32_t end = std::max(length, 0);
  if (state->row_cells[cell] && end < capacity) state->row_cells[cell][end] = '\0';
}

void write_row_text(BorvaState* state, const RowText& text) {
  // The cell number indexes the state's cell arrays, so an entry outside them is dropped here.
  if (text.cell < 0 || text.cell >= ROW_CELL_COUNT) return;
  const int32_t k = text.index == 1 ? 1 : 0;
  switch (text.kind) {
    case TextKind::literal:
      set_cell_text(state, text.cell, text.literal, static_cast<int32_t>(std::strlen(text.literal)));
      break;
    case TextKind::message: set_cell_message(state, text.cell, text.message); break;
    case TextKind::difference: set_cell_message(state, text.cell, difference_message(state)); break;
    case TextKind::class_label: set_cell_label(state, text.cell, state->class_label[k]); break;
    case TextKind::treatment_label: set_cell_label(state, text.cell, state->treatment_label[k]); break;
    case TextKind::response_name: {
      // Read from acc_main whatever record the row itself names; index 0 asks for its first
      // variable and index 1 for its second.
      const AnalysisAccumulator& a = state->acc_main[state->current_analysis];
      const VariableName name = variable_name(state, k == 0 ? a.variable : a.second_variable);
      set_cell_terminated(state, text.cell, name.text, name.length);
      break;
    }
    case TextKind::treatment_name: {
      const char* name = state->treatment_name[k];
      set_cell_terminated(state, text.cell, name ? name : "", name ? state->treatment_name_length[k] : 0);
      break;
    }
  }
}

// Comparator and assessment cells from the row's equivalence block.
void write_equivalence_text(BorvaState* state, const ColumnSpec& column, const RowSpec& row) {
  const EquivalenceView e = equivalence_view(state, row);
  switch (column.text) {
    case TextRole::assessment:
      set_cell_message(state, column.cell,
                       e.equivalent == 1   ? msg::TEXT_EQUIVALENT
                       : e.equivalent == 0 ? msg::TEXT_NOT_EQUIVALENT
                                           : msg::TEXT_NOT_ASSESSED);
      break;
    case TextRole::lower_comparator: set_cell_text(state, column.cell, comparator_text(e.lower_within), 1); break;
    case TextRole::upper_comparator: set_cell_text(state, column.cell, comparator_text(e.upper_within), 1); break;
    case TextRole::none: break;  // the row's texts fill every other character cell
  }
}

}  // namespace

// Cell texts stay in the state from one row to the next. A row that lists no text for a cell shows
// what an earlier row left there, as the Satterthwaite row of ConfLimits does with the Class text,
// so reordering rows or giving one a condition can change the texts of those after it.
void write_table_rows(BorvaState* state, const DesignSpec& design, const TableSpec& table) {
  if (!table_is_created(state, table)) return;
  ResolvedColumns columns;
  resolve_columns(state, design, table, &columns);
  HostObject* object = host_object(state->table_objects[table.slot]);
  for (int32_t r = 0; r < table.row_count; ++r) {
    const RowSpec& row = table.rows[r];
    if (!row_is_written(state, row.condition)) continue;
    for (const RowText& text : row.texts) {
      // Must come before write_row_text, which takes strlen of the literal.
      if (text.kind == TextKind::literal && !text.literal) continue;  // an unused entry
      if (row_is_written(state, text.condition)) write_row_text(state, text);
    }
    // Starts after the lead columns, whose cells the caller has already set.
    for (int32_t p = columns.lead_count; p < columns.count; ++p) {
      const ColumnSpec& column = *columns.columns[p];
      switch (cell_kind(column.form)) {
        case CellKind::number:
          // The index counts lead and text columns too, so numbers are not packed together: with
          // one lead column, one text column and an offset of 0, the first number goes to
          // row_values[2].
          state->row_values[p + table.value_offset] = row_value(state, row, column.quantity);
          break;
        case CellKind::text:
          write_equivalence_text(state, column, row);
          break;
        case CellKind::none:
          break;
      }
    }
    // The message carries no data of its own, so every cell of the row has to be in place before
    // it is sent.
    send_message(object, nullptr, MSG_ADD_ROW, 0, nullptr);
  }
}

}  // namespace zav::tables
